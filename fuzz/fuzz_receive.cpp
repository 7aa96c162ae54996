// Random chunks of random bytes, NUL bytes included, through the whole
// receive pipeline. Every text the router gets must be NUL-terminated within
// the buffer size and made only of bytes that came in (or of the substitute
// report and the CR LF the adjustments add); and the plain reading of the
// steps must hand over the same texts and keep the same buffer.
//
// The first byte picks the settings: bit 0 the Icera device type, bit 1 the
// USSD switch, bit 2 no substitute report. Then chunks: a length byte (the
// chunk is 4 * length + 1 bytes, at most what is left), then the bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "kovra/engine.h"
#include "kovra/hostfw.h"
#include "transport/plain_pipeline.h"
#include "transport/receive_pipeline.h"

namespace {

constexpr std::string_view kSubstitute = "\r\n+YUSIMR: 2\r\n";

class CheckingRouter : public kovra::LogicRouter {
 public:
  explicit CheckingRouter(const bool* allowed) : allowed_(allowed) {}
  void Receive(const char* text) override {
    const std::size_t n = strnlen(text, AT_RECV_BUFFER_SIZE);
    if (n == AT_RECV_BUFFER_SIZE) __builtin_trap();  // not terminated within the buffer
    for (std::size_t i = 0; i < n; ++i) {
      if (!allowed_[static_cast<unsigned char>(text[i])]) __builtin_trap();  // a byte that never came in
    }
    texts.emplace_back(text, n);
  }
  std::vector<std::string> texts;

 private:
  const bool* allowed_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  kovra::Value settings = kovra::Value::object();
  if (data[0] & 1) settings["Main"]["DeviceType"] = "Icera";
  if (data[0] & 2) settings["USSD"]["USSD_ProcessCUSDAsEndFlag"] = true;
  kovra::ConfigManager::sharedConfigManager()->setSettings(settings);
  const std::string_view substitute = (data[0] & 4) != 0 ? std::string_view() : kSubstitute;

  bool allowed[256] = {};
  allowed[static_cast<unsigned char>('\r')] = allowed[static_cast<unsigned char>('\n')] = true;
  for (char c : substitute) allowed[static_cast<unsigned char>(c)] = true;

  kovra::ReceivePipeline pipeline(substitute);
  kovra::test::PlainPipeline plain(substitute);
  CheckingRouter router(allowed), plainRouter(allowed);
  size_t at = 1;
  while (at < size) {
    const size_t n = std::min<size_t>(data[at] * 4u + 1u, size - at - 1);
    const uint8_t* chunk = data + at + 1;
    at += n + 1;
    for (size_t i = 0; i < n && chunk[i] != 0; ++i) allowed[chunk[i]] = true;
    pipeline.On_Recieve_SIO(chunk, n, &router);
    plain.chunk(chunk, n, &plainRouter);
    if (router.texts != plainRouter.texts) __builtin_trap();
    if (std::strcmp(pipeline.receiveBuffer(), plain.receiveBuffer()) != 0) __builtin_trap();
    if (pipeline.listIsSplit() != plain.listIsSplit() || pipeline.savedBytes() != plain.savedBytes() ||
        std::strcmp(pipeline.savedHead(), plain.savedHead()) != 0) {
      __builtin_trap();
    }
  }
  return 0;
}
