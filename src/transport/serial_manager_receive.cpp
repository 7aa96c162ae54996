// SerialManager's receive side: the background reader of the AT port, and
// each chunk it reads handed to the receive pipeline, which delivers to the
// LogicRouter on the reader thread.
//
// The host's shutdown waits for the reader instead of racing it:
//
//   manager->stopReceiveRoutine();                 // returns at once
//   manager->waitForReceiveRoutine(500ms);         // true: no reader runs any more
//   manager->closeATPort();
//   manager->registerLogicRouter(nullptr);
//
// A reader ends within one turn: one read wait of 100 ms, or the 10 ms pause
// after an empty read, plus the processing of one chunk. Closing the port or
// unregistering the router before the reader has ended would let it read a
// descriptor number that the system may already have handed out again, or
// deliver to a router the host is destroying.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "kovra/hostfw.h"
#include "kovra/logic_router.h"
#include "kovra/serial_manager.h"
#include "transport/chunk_text.h"
#include "transport/line_ops.h"
#include "transport/reader_threads.h"
#include "transport/receive_pipeline.h"

namespace kovra {

namespace {

constexpr const char* kReadDump = ">>>\n%s>>>\n";
constexpr int kLogDataRead = 1;
constexpr int kChunkSize = 1024;
constexpr std::chrono::microseconds kEmptyReadPause{10000};

}  // namespace

// A start while the reader asked to stop still runs starts nothing; the
// host hears false only when the system has no thread to give.
bool SerialManager::startReceiveRoutine(void* object) {
  return readers_->start(bStopReadThread_, [this, object] { readSerialDataInBackgroundThread(object); });
}

void SerialManager::stopReceiveRoutine() { bStopReadThread_.store(true); }

bool SerialManager::waitForReceiveRoutine(std::chrono::milliseconds timeout) { return readers_->wait(timeout); }

void SerialManager::readSerialDataInBackgroundThread(void* /*object*/) {
  // A read may end inside a character: its first bytes wait at the start of
  // the area and the next read lands behind them, so every chunk handed on
  // (and logged) holds whole characters. Bytes are never dropped for their
  // encoding: whatever is not UTF-8 goes on as it came.
  uint8_t area[transport::kMaxCutCharacter + kChunkSize] = {};
  std::size_t held = 0;
  transport::ReadDump dump;
  const auto handOn = [&](std::size_t length) {
    const std::string logged = dump.text(std::string_view(reinterpret_cast<const char*>(area), length));
    DCLog(kLogDataRead, formatText(kReadDump, logged.c_str()).c_str());
    On_Recieve_SIO(area, length);
  };
  while (!bStopReadThread_.load()) {
    std::memset(area + held, 0, sizeof area - held);
    const int count = readDataFromATPort(area + held, kChunkSize);
    if (count <= 0) {
      // A quiet port means the rest of a cut character is not on its way:
      // what was held goes on now rather than wait for the next chunk.
      if (held > 0) handOn(held);
      held = 0;
      lineOps().sleepFor(kEmptyReadPause);
      continue;
    }
    const std::size_t total = held + static_cast<std::size_t>(std::min(count, kChunkSize));
    // A NUL ends the chunk's text and what follows it is dropped, so nothing
    // behind it is held either.
    const std::size_t text = transport::textLength(area, total);
    const std::size_t complete = text < total ? text : total - transport::cutCharacterLength(area, total);
    held = text < total ? 0 : total - complete;
    if (complete > 0 || held == 0) handOn(complete);  // a read that only began a character waits
    std::memmove(area, area + complete, held);
  }
  bStopReadThread_.store(false);
}

void SerialManager::On_Recieve_SIO(const uint8_t* bytes, std::size_t length) {
  receive_->On_Recieve_SIO(bytes, length, logicRouter_.load());
}

}  // namespace kovra

namespace {

// Every router made for a C host stays alive: a reader may still be inside
// one that a later registration replaced.
std::mutex& callbackRoutersMutex() {
  static std::mutex* m = new std::mutex();  // lives as long as the process
  return *m;
}
std::vector<std::unique_ptr<kovra::CallbackLogicRouter>>& callbackRouters() {
  static auto* routers = new std::vector<std::unique_ptr<kovra::CallbackLogicRouter>>();
  return *routers;
}

}  // namespace

extern "C" void KovraRegisterReceiveCallback(KovraReceiveFn receive, void* context) {
  kovra::SerialManager* manager = kovra::SerialManager::sharedSerialManager();
  if (receive == nullptr) {
    manager->registerLogicRouter(nullptr);
    return;
  }
  std::lock_guard lock(callbackRoutersMutex());
  auto& routers = callbackRouters();
  routers.push_back(std::make_unique<kovra::CallbackLogicRouter>(receive, context));
  manager->registerLogicRouter(routers.back().get());
}
