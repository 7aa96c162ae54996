// Diagnostic chunks of any content and size into the diagnostic buffer, with
// each complete frame cut off as the legacy transport does.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "kovra/engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static char* buffer = new char[AT_RECV_BUFFER_SIZE];
  buffer[0] = '\0';
  size_t at = 0;
  while (at < size) {
    const size_t n = std::min<size_t>(data[at] * 64u + 1u, size - at - 1);
    if (Bk_PreProess_SIO_Rdata_Diag(buffer, data + at + 1, static_cast<uint32_t>(n)) != 0) buffer[0] = '\0';
    at += n + 1;
    while (char* end = Find_Diag_Res_End_Flg(buffer)) {
      const char* rest = end + std::strlen("@Diag_End@");
      std::memmove(buffer, rest, std::strlen(rest) + 1);
    }
    if (std::strlen(buffer) >= AT_RECV_BUFFER_SIZE) __builtin_trap();
  }
  return 0;
}
