// A short tour of the engine: builds a few command lines and dispatches a few
// responses, printing what the engine made of them.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "kovra/at_blocks.h"
#include "kovra/engine.h"

namespace {

// CR and LF become visible two-character escapes so that a result prints on one line; other bytes,
// backslashes included, pass unchanged.
std::string escaped(const char* text) {
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '\r') out += "\\r";
    else if (*p == '\n') out += "\\n";
    else out += *p;
  }
  return out;
}

// The parameter block is copied raw into the request, so paramLen must fit both the source and
// req.params. With null params the field stays zeroed.
void showLine(uint16_t cmdId, uint8_t cmdType, const void* params, uint16_t paramLen) {
  AtRequest req{};
  req.cmdId = cmdId;
  req.cmdType = cmdType;
  req.paramLen = paramLen;
  if (params != nullptr) std::memcpy(req.params, params, paramLen);
  char line[AT_LINE_SIZE] = {};
  const int rc = Bk_Generate_At_Cmd_Line(line, &req);
  std::printf("line  0x%04x type %u -> %s\n", cmdId, cmdType, rc == 0 ? escaped(line).c_str() : "(refused)");
}

void showParse(uint16_t pendingId, uint8_t pendingType, const char* text) {
  AtRequest req{};
  req.cmdId = pendingId;
  req.cmdType = pendingType;
  auto result = std::make_unique<AtResult>();
  // Starts at zero so that the printf below has a defined value even if the parser leaves it
  // alone.
  uint32_t matched = 0;
  const int rc = Bk_Parse_At_Res_Message(result.get(), &matched, text, &req);
  std::printf("parse %-28s -> rc %d matched %u cmdId 0x%04x class %u dataLen %u\n", escaped(text).c_str(), rc,
              matched, result->cmdId, result->resultClass, result->dataLen);
}

}  // namespace

int main() {
  showLine(0x0701, AT_CMD_ACTION, nullptr, 0);
  showLine(0x0701, AT_CMD_READ, nullptr, 0);
  const AtIntBlock pdu{0};
  showLine(0x0104, AT_CMD_SET, &pdu, sizeof pdu);
  // The initializer fills the 31 bytes after the five digits with zeros, and sizeof passes all 36,
  // not just the text.
  char number[36] = "12345";
  showLine(0x0401, AT_CMD_ACTION, number, sizeof number);

  // The same text is parsed under two pending requests, so a difference between the two output
  // lines comes from the request.
  showParse(0x0701, AT_CMD_ACTION, "\r\n+CSQ: 20,99\r\n\r\nOK\r\n");
  showParse(0x0105, AT_CMD_READ, "\r\n+CSQ: 20,99\r\n\r\nOK\r\n");
  showParse(0x0111, AT_CMD_ACTION, "\r\n460001234567890\r\n\r\nOK\r\n");
  showParse(0x0701, AT_CMD_ACTION, "\r\nRING\r\n");
  showParse(0x0301, AT_CMD_SET, "\r\n+CME ERROR: 10\r\n");
  return 0;
}
