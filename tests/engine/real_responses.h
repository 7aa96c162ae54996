// The responses that real modems sent (tests/data/real-responses.tsv), read
// and shaped into the byte streams a port would deliver.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kovra/engine.h"

namespace kovra::test {

struct RealResponse {
  std::string id;
  std::string command;
  std::string form;
  std::string stream;   // the bytes as the port would deliver them
  uint16_t cmdId = 0x0001;
  uint8_t cmdType = AT_CMD_ACTION;
  uint8_t hostType = AT_CMD_ACTION;  // what the host leaves in AtResult.cmdType
};

inline std::string unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 >= s.size()) {
      out += s[i];
      continue;
    }
    const char c = s[++i];
    if (c == 'r') out += '\r';
    else if (c == 'n') out += '\n';
    else if (c == 't') out += '\t';
    else if (c == 'x' && i + 2 < s.size()) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

inline std::string withCrLf(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) out += '\r';
    out += s[i];
  }
  return out;
}

inline bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The stream for a row: bodies get their framing and a final OK, reports and
// lines their line ends, recordings with LF line ends their CRs back.
inline std::string streamFor(const std::string& form, std::string text) {
  if (form == "body-LF" || form == "dump-LF") text = withCrLf(text);
  const bool body = form.rfind("body", 0) == 0;
  const bool line = form.rfind("urc", 0) == 0 || form == "line" || form == "pdu";
  if (!body && !line) return text;
  if (text.rfind("\r\n", 0) != 0) text = "\r\n" + text;
  if (!endsWith(text, "\r\n")) text += "\r\n";
  if (body) text += "\r\nOK\r\n";
  return text;
}

// The request a row answers: its command's row and the form the suffix gives.
inline void pendingFor(RealResponse& r) {
  const std::string& c = r.command;
  std::size_t end = 0;
  if (!c.empty() && std::string("+^%*$").find(c[0]) != std::string::npos) {
    end = 1;
    while (end < c.size() && (std::isalnum(static_cast<unsigned char>(c[end])) || c[end] == '_')) ++end;
  }
  const std::string name = c.substr(0, end);
  uint32_t index = 0;
  if (!name.empty() && Find_Cmd_By_Name(&index, name.c_str()) == 0) r.cmdId = AtCmdTable[index].id;
  const std::string rest = c.substr(end);
  if (rest.rfind("=?", 0) == 0) r.cmdType = AT_CMD_TEST;
  else if (rest.rfind("?", 0) == 0) r.cmdType = AT_CMD_READ;
  else if (rest.rfind("=", 0) == 0) r.cmdType = AT_CMD_SET;
  else r.cmdType = AT_CMD_ACTION;
  r.hostType = r.cmdType;
  // A report arrives while some other request is pending, and the host has
  // left nothing of its own in the record.
  if (r.form.rfind("urc", 0) == 0 || c.find("URC") != std::string::npos) {
    r.cmdId = 0x0701;
    r.cmdType = AT_CMD_ACTION;
    r.hostType = 0;
  }
}

inline std::vector<RealResponse> loadRealResponses(const std::string& path) {
  std::vector<RealResponse> rows;
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    std::vector<std::string> cols;
    std::stringstream ss(line);
    std::string col;
    while (std::getline(ss, col, '\t')) cols.push_back(col);
    if (cols.size() < 4) continue;
    RealResponse r;
    r.id = cols[0];
    r.command = cols[1];
    r.form = cols[3];
    r.stream = streamFor(r.form, unescape(cols[2]));
    pendingFor(r);
    rows.push_back(std::move(r));
  }
  return rows;
}

}  // namespace kovra::test
