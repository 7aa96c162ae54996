// The C++ interface: settings set and read back, and a session asking a
// modem of its own (an AtSender that answers every line) for the signal.
// Exit status 0 when the answer arrives whole.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "kovra/at_blocks.h"
#include "kovra/hostfw.h"
#include "kovra/session.h"

namespace {

// Answers each line from a thread of its own, as a serial port's reader
// would deliver the modem's bytes.
class AnsweringModem : public kovra::AtSender {
 public:
  void attach(kovra::Session* session) { session_ = session; }
  // Before the session goes: the last answer's thread may still be in it.
  void finish() {
    if (reply_.joinable()) reply_.join();
  }
  int SendAtCmd(const char* line) override {
    finish();
    const bool csq = std::strcmp(line, "AT+CSQ\r") == 0;
    reply_ = std::thread([this, csq] { session_->Receive(csq ? "\r\n+CSQ: 17,2\r\n\r\nOK\r\n" : "\r\nERROR\r\n"); });
    return 0;
  }

 private:
  kovra::Session* session_ = nullptr;
  std::thread reply_;
};

}  // namespace

int main() {
  kovra::ConfigManager* config = kovra::ConfigManager::sharedConfigManager();
  config->setSettings({{"Main", {{"DeviceType", "Generic"}}}});
  if (config->getConfigurationByModuleAndKey("Main", "DeviceType") != "Generic") {
    std::fprintf(stderr, "session_user: settings not read back\n");
    return 1;
  }

  AnsweringModem modem;
  kovra::Session session(modem);
  modem.attach(&session);
  auto request = std::make_unique<AtRequest>();
  request->cmdId = 0x0701;  // +CSQ
  request->cmdType = AT_CMD_ACTION;
  const kovra::Session::Result result = session.request(*request);
  modem.finish();
  if (!result.ok() || result.record == nullptr) {
    std::fprintf(stderr, "session_user: %s\n", kovra::Session::statusName(result.status));
    return 1;
  }
  AtTwoIntBlock csq;
  std::memcpy(&csq, result.record->data, sizeof csq);
  std::printf("session: +CSQ rssi %d, ber %d\n", static_cast<int>(csq.first), static_cast<int>(csq.second));
  return csq.first == 17 && csq.second == 2 ? 0 : 1;
}
