// Dispatch of any response text, with a pending request taken from the table
// by the input's first bytes. The same text is dispatched again after a long
// response of another kind: the reused working storage must leave no trace,
// so both results must be identical to the byte.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include "kovra/engine.h"

namespace {

std::string longListing() {
  std::string t = "\r\n";
  for (int i = 0; i < 60; ++i) t += "+CMGL: " + std::to_string(i) + ",1,,,,,\"a b\",\"\",25\r\n0791ABCDEF\r\n";
  return t + "\r\nOK\r\n";
}

void dispatch(AtResult* result, const AtRequest& req, const char* text) {
  std::memset(result, 0, sizeof *result);
  result->cmdType = req.cmdType;
  uint32_t matched = 0;
  Bk_Parse_At_Res_Message(result, &matched, text, &req);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static auto* first = new AtResult;
  static auto* again = new AtResult;
  static const std::string other = longListing();
  AtRequest req{};
  req.cmdId = AtCmdTable[data[0] % AT_CMD_TABLE_SIZE].id;
  req.cmdType = data[1] % 6;
  const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);

  dispatch(first, req, text.c_str());
  AtRequest listing{};
  listing.cmdId = 0x0106;
  listing.cmdType = AT_CMD_SET;
  dispatch(again, listing, other.c_str());
  dispatch(again, req, text.c_str());
  if (std::memcmp(first, again, sizeof *first) != 0) __builtin_trap();
  return 0;
}
