// Standard unsolicited reports that no end mark covers: registration,
// indicator, packet-domain, ringing, supplementary-service and time-zone
// reports. A modem set up by another program sends them whenever something
// changes, so they turn up in front of the answer to a request.
#pragma once

#include <array>
#include <cstring>
#include <string_view>

#include "kovra/engine.h"

namespace kovra::engine {

using std::string_view_literals::operator""sv;

struct StandardReport {
  std::string_view name;
  // A row of the command table has this name, so the report may also be the
  // answer to a read of that row (the table test holds this against the table).
  bool isRow;
};

inline constexpr std::array<StandardReport, 11> kStandardReports = {{
    {"+CREG"sv, true},   {"+CGREG"sv, true},  {"+CEREG"sv, false}, {"+C5GREG"sv, false},
    {"+CIEV"sv, false},  {"+CGEV"sv, false},  {"+CRING"sv, false}, {"+CSSI"sv, false},
    {"+CSSU"sv, false},  {"+CTZV"sv, false},  {"+CTZE"sv, false},
}};

inline const StandardReport* standardReport(std::string_view name) {
  for (const auto& report : kStandardReports) {
    if (name == report.name) return &report;
  }
  return nullptr;
}

// The report the line [line, end) is, by the text before its first colon
// (with or without a blank after the colon); null when it is none of them.
inline const StandardReport* standardReport(const char* line, const char* end) {
  if (line >= end || *line != '+') return nullptr;
  const void* colon = std::memchr(line, ':', static_cast<std::size_t>(end - line));
  if (colon == nullptr) return nullptr;
  return standardReport(std::string_view(line, static_cast<std::size_t>(static_cast<const char*>(colon) - line)));
}

// Whether a row of the command table has this name: a report of such a name
// may also be the answer to a request of that row.
inline bool isRowName(std::string_view name) {
  char n[AT_CMD_NAME_SIZE] = {};
  if (name.size() >= sizeof n) return false;
  if (!name.empty()) std::memcpy(n, name.data(), name.size());  // "" names the table's first row
  uint32_t index = 0;
  return Find_Cmd_By_Name(&index, n) == 0;
}

}  // namespace kovra::engine
