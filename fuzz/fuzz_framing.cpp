// Random chunks into a receive buffer, each complete response cut off and
// dispatched as the transport and the host would. The first byte picks the
// device type, so that both end-mark tables are exercised.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include "kovra/engine.h"
#include "kovra/hostfw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static char* buffer = new char[AT_RECV_BUFFER_SIZE];
  static auto* result = new AtResult;
  kovra::Value settings = kovra::Value::object();
  if (data[0] & 1) settings["Main"]["DeviceType"] = "Icera";
  if (data[0] & 2) settings["USSD"]["USSD_ProcessCUSDAsEndFlag"] = true;
  kovra::ConfigManager::sharedConfigManager()->setSettings(settings);

  buffer[0] = '\0';
  AtRequest req{};
  req.cmdId = 0x0701;
  req.cmdType = AT_CMD_ACTION;
  // Chunks: a length byte, then that many bytes.
  size_t at = 1;
  while (at < size) {
    const size_t n = std::min<size_t>(data[at] + 1u, size - at - 1);
    const std::string chunk(reinterpret_cast<const char*>(data + at + 1), n);
    at += n + 1;
    uint32_t complete = 0;
    if (Bk_PreProcess_SIO_Rdata(buffer, &complete, chunk.c_str()) != 0) buffer[0] = '\0';
    while (const char* end = Find_At_Res_End_Flg(buffer)) {
      const size_t len = static_cast<size_t>(end - buffer);
      if (len == 0) __builtin_trap();  // a response is never empty
      const std::string response(buffer, len);
      std::memmove(buffer, end, std::strlen(end) + 1);
      uint32_t matched = 0;
      Bk_Parse_At_Res_Message(result, &matched, response.c_str(), &req);
    }
  }
  return 0;
}
