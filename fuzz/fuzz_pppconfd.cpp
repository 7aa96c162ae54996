// The PPP controller's request framing and dispatch on random client byte
// streams, arriving in chunks as reads deliver them. No socket, no pppd: the
// start function refuses every connect that gets that far.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "controller.h"
#include "protocol.h"

using namespace kovra::pppconfd;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  ControllerConfig config;
  config.start = [](const PppdCommand&, std::unique_ptr<Link>*) { return ENOEXEC; };
  Controller controller(config);

  // The first byte sets the read size, as a slow or a fast client would.
  const size_t chunk = 1 + data[0] % 64;
  std::string buffered;
  for (size_t at = 1; at < size; at += chunk) {
    buffered.append(reinterpret_cast<const char*>(data) + at, std::min(chunk, size - at));
    for (;;) {
      Step step = nextRequest(buffered);
      if (step.kind == Step::kNeedMore) break;
      if (step.consumed > buffered.size()) __builtin_trap();
      buffered.erase(0, step.consumed);
      if (step.kind == Step::kRefused) {
        if (step.reply.size() < kHeaderSize) __builtin_trap();
        if (step.closeAfter) return 0;
        continue;
      }
      const Controller::Answer answer = controller.handle(1, step.request);
      if (!answer.deferred && answer.reply.size() < kHeaderSize) __builtin_trap();
    }
    if (buffered.size() > kMaxRequest) __builtin_trap();
  }
  if (!buffered.empty() && refuseTruncated(buffered).size() != kHeaderSize) __builtin_trap();
  return 0;
}
