// SerialManager's life: the shared instance, the working areas, the
// substitute report, and the LogicRouter it delivers to.
#include "kovra/serial_manager.h"

#include <cstring>
#include <string_view>

#include "dial/dial_sequence.h"
#include "kovra/engine.h"
#include "netsettings/sc_dial_manager.h"
#include "transport/reader_threads.h"
#include "transport/receive_pipeline.h"

namespace kovra {

namespace {

constexpr const char* kInitModule = "Init";
constexpr const char* kNoSubstituteKey = "InitWithNoYUSIMR";
// Put in place of a "+YDONR:" or "+YPASR:" report that stood alone.
constexpr std::string_view kSubstituteReport = "\r\n+YUSIMR: 2\r\n";

}  // namespace

SerialManager* SerialManager::sharedSerialManager() {
  static SerialManager* const shared = new SerialManager();
  return shared;
}

namespace {
// The substitute report unless the settings turn it off.
std::string_view substituteFromSettings() {
  const Value noSubstitute =
      ConfigManager::sharedConfigManager()->getConfigurationByModuleAndKey(kInitModule, kNoSubstituteKey);
  return boolValue(noSubstitute) ? std::string_view() : kSubstituteReport;
}
}  // namespace

SerialManager::SerialManager()
    : receive_(std::make_unique<ReceivePipeline>(substituteFromSettings())),
      readers_(std::make_unique<ReaderThreads>()),
      pppDialManager_(SCDialManager::sharedManager()) {}

// A reader still running would use the object after it is gone: stop it and
// wait (it ends within one turn). The reference of the last dial is closed:
// nothing could reach it afterwards.
SerialManager::~SerialManager() {
  stopReceiveRoutine();
  waitForReceiveRoutine(std::chrono::seconds(5));
  stopDeviceNotifications();
  dial::closeReference(modemHandle_);
  dial::wipePassword(userInformation_);
}

void SerialManager::registerLogicRouter(LogicRouter* router) { logicRouter_.store(router); }

}  // namespace kovra
