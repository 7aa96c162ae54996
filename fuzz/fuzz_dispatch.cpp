// Dispatch of any response text, with a pending request taken from the table
// by the input's first bytes.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include "kovra/engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static auto* result = new AtResult;
  AtRequest req{};
  req.cmdId = AtCmdTable[data[0] % AT_CMD_TABLE_SIZE].id;
  req.cmdType = data[1] % 6;
  std::memset(result, 0, sizeof *result);
  result->cmdType = req.cmdType;
  const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
  uint32_t matched = 0;
  Bk_Parse_At_Res_Message(result, &matched, text.c_str(), &req);
  return 0;
}
