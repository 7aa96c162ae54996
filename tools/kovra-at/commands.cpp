/*
 * Turns the ways a person names a command into the ids, types and table rows the engine works
 * with, and back again. Row searches go through the engine's finders, which return 0 on success
 * and write an index into AtCmdTable; anything unresolved comes back as an empty optional.
 * commandOfLine does the reverse of building a line: it strips line ends and "AT", picks a name,
 * then reads the type from what follows.
 */
#include "commands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kovra/engine.h"

namespace kovra::at {

namespace {

// Indexed by type code minus one in both directions, so the order has to follow the AT_CMD_ACTION
// to AT_CMD_TEST codes.
constexpr const char* kTypeNames[] = {"action", "set", "read", "test"};

bool allOf(std::string_view text, const char* digits) {
  return !text.empty() && text.find_first_not_of(digits) == std::string_view::npos;
}

}  // namespace

std::optional<uint32_t> rowOf(std::string_view nameOrId) {
  uint32_t index = 0;
  std::optional<unsigned long> id;
  if (nameOrId.size() > 2 && (nameOrId.substr(0, 2) == "0x" || nameOrId.substr(0, 2) == "0X") &&
      allOf(nameOrId.substr(2), "0123456789abcdefABCDEF")) {
    id = std::strtoul(std::string(nameOrId.substr(2)).c_str(), nullptr, 16);
  } else if (allOf(nameOrId, "0123456789")) {
    // Base 10 keeps a leading zero harmless: "0701" is 701, that is 0x02BD, not 0x0701.
    id = std::strtoul(std::string(nameOrId).c_str(), nullptr, 10);
  }
  if (id) {
    // The range test comes before the narrowing cast; otherwise 0x10701 would be cut to 0x0701 and
    // find another command's row.
    if (*id > 0xFFFF || Find_Cmd_By_ID(&index, static_cast<uint16_t>(*id)) != 0) return std::nullopt;
    return index;
  }
  if (Find_Cmd_By_Name(&index, std::string(nameOrId).c_str()) != 0) return std::nullopt;
  return index;
}

std::optional<uint8_t> cmdTypeOf(std::string_view word) {
  for (uint8_t t = AT_CMD_ACTION; t <= AT_CMD_TEST; ++t) {
    if (word == kTypeNames[t - 1]) return t;
  }
  return std::nullopt;
}

std::string cmdTypeName(uint8_t cmdType) {
  if (cmdType >= AT_CMD_ACTION && cmdType <= AT_CMD_TEST) return kTypeNames[cmdType - 1];
  if (cmdType == 0) return "none";
  return "type " + std::to_string(cmdType);
}

std::string rowLabel(uint16_t id) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%04x", id);
  uint32_t index = 0;
  if (Find_Cmd_By_ID(&index, id) != 0) return std::string(hex) + " (no row)";
  return std::string(hex) + " \"" + AtCmdTable[index].name + "\"";
}

std::optional<SentCommand> commandOfLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  if (line.substr(0, 2) != "AT") return std::nullopt;
  const std::string_view rest = line.substr(2);

  const char* best = "";
  for (const AtCmdEntry& row : AtCmdTable) {
    const std::size_t len = strnlen(row.name, sizeof row.name);
    // Only a strictly longer name replaces the best so far, so table order cannot let a short name
    // hide a longer one that also matches.
    if (len > std::strlen(best) && rest.substr(0, len) == std::string_view(row.name, len)) best = row.name;
  }
  uint32_t index = 0;
  if (Find_Cmd_By_Name(&index, best) != 0) return std::nullopt;

  const std::string_view suffix = rest.substr(std::strlen(best));
  uint8_t cmdType = AT_CMD_ACTION;
  // "=?" has to be tried before "=", or each test command would be taken for a set.
  if (suffix.substr(0, 2) == "=?") {
    cmdType = AT_CMD_TEST;
  } else if (suffix.substr(0, 1) == "?") {
    cmdType = AT_CMD_READ;
  } else if (suffix.substr(0, 1) == "=") {
    cmdType = AT_CMD_SET;
  }
  return SentCommand{AtCmdTable[index].id, cmdType};
}

}  // namespace kovra::at
