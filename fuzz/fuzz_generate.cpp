// Line generation for any request to any row: random cmdType, paramLen and
// parameter bytes, texts without NULs included.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "kovra/engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  static auto* req = new AtRequest;
  std::memset(req, 0, sizeof *req);
  req->cmdId = AtCmdTable[data[0] % AT_CMD_TABLE_SIZE].id;
  req->cmdType = data[1] % 6;
  // With the top bit of the fourth byte set, the third and fourth give
  // paramLen; otherwise it is the number of parameter bytes that follow.
  req->paramLen = (data[3] & 0x80) != 0 ? static_cast<uint16_t>(data[2] | ((data[3] & 0x7F) << 8))
                                        : static_cast<uint16_t>(std::min<size_t>(size - 4, 0xFFFF));
  std::memcpy(req->params, data + 4, std::min<size_t>(size - 4, AT_PARAMS_SIZE));
  char line[AT_LINE_SIZE];
  if (Bk_Generate_At_Cmd_Line(line, req) == 0) {
    const size_t len = strnlen(line, AT_LINE_SIZE);
    if (len >= AT_LINE_SIZE || line[len - 1] != '\r') __builtin_trap();
    for (size_t i = 0; i + 1 < len; ++i) {
      if (static_cast<unsigned char>(line[i]) < 0x20) __builtin_trap();  // no smuggled line end
    }
  }
  char second[AT_SECOND_SEND_SIZE];
  BK_AT_SetSecondSend_Content(second, req);
  return 0;
}
