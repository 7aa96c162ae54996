// SerialManager's life: the shared instance, the working areas, the
// substitute report, and the LogicRouter it delivers to.
#include "kovra/serial_manager.h"

#include <cstring>
#include <string_view>

#include "kovra/engine.h"

namespace kovra {

namespace {

constexpr const char* kInitModule = "Init";
constexpr const char* kNoSubstituteKey = "InitWithNoYUSIMR";
// Put in place of a "+YDONR:" or "+YPASR:" report that stood alone.
constexpr std::string_view kSubstituteReport = "\r\n+YUSIMR: 2\r\n";

// The receive buffer and its two scratch areas share the framing's size.
constexpr size_t kAreaSize = AT_RECV_BUFFER_SIZE;

}  // namespace

SerialManager* SerialManager::sharedSerialManager() {
  static SerialManager* const shared = new SerialManager();
  return shared;
}

SerialManager::SerialManager()
    : strResAtBuffer_(new char[kAreaSize]()),
      strResAtBufferTmpSave_(new char[kAreaSize]()),
      strResAtBufferTmpSend_(new char[kAreaSize]()) {
  const Value noSubstitute =
      ConfigManager::sharedConfigManager()->getConfigurationByModuleAndKey(kInitModule, kNoSubstituteKey);
  if (!boolValue(noSubstitute)) {
    static_assert(kSubstituteReport.size() < sizeof kMastResponse_);
    std::memcpy(kMastResponse_, kSubstituteReport.data(), kSubstituteReport.size());
    lengthMastResponse_ = static_cast<int>(kSubstituteReport.size());
  }
}

SerialManager::~SerialManager() { stopDeviceNotifications(); }

void SerialManager::registerLogicRouter(LogicRouter* router) { logicRouter_.store(router); }

}  // namespace kovra
