// The shared dialer: the call settings, the connection of the modem's
// dial-up service, its start and stop, and the status record the host
// polls.
#include "netsettings/sc_dial_manager.h"

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "dial/dial_sequence.h"
#include "platform/dynamic_store.h"
#include "platform/preferences.h"

namespace kovra {

std::atomic<SCDialManager*> gSCDialManager{nullptr};

namespace {

constexpr const char* kStartLine = "Start the PPP connection: %d";
constexpr const char* kStopLine = "Stop the PPP connection: %d";
constexpr const char* kStoreFailedLine = "[SCDialManager]SCDynamicStoreCreate: Error(%d)";

// The platform's error code for a failure without a cause of its own.
constexpr int kSCStatusFailed = 1001;

constexpr int kChapFlag = 3;
constexpr int kAlertsOn = 65535;
constexpr int kAlertsOff = 0;
constexpr bool kNoLinger = false;
constexpr bool kForced = true;

// A setting set to null counts as absent here.
const Value* member(const Value& dictionary, const char* key) {
  const Value* value = dial::member(dictionary, key);
  return value != nullptr && value->is_null() ? nullptr : value;
}

// A number read as the platform reads one: numbers and truth values by
// their value, a text by its leading decimal number, anything else 0.
double doubleValue(const Value& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
  if (value.is_string()) return std::strtod(value.get_ref<const std::string&>().c_str(), nullptr);
  return 0.0;
}

// The first address of the IPv4 entity, the connect time and the status of
// the PPP entity; null each that is missing.
struct ConnectionOption {
  Value address, connectTime, status;
};

ConnectionOption readConnectionOption(const Value& extended) {
  ConnectionOption found;
  if (const Value* ipv4 = member(extended, kSCEntNetIPv4)) {
    const Value* addresses = member(*ipv4, kSCPropNetIPv4Addresses);
    if (addresses != nullptr && addresses->is_array() && !addresses->empty()) found.address = addresses->front();
  }
  if (const Value* ppp = member(extended, kSCEntNetPPP)) {
    if (const Value* time = member(*ppp, kSCPropNetPPPConnectTime)) found.connectTime = *time;
    if (const Value* status = member(*ppp, kSCPropNetPPPStatus)) found.status = *status;
  }
  return found;
}

}  // namespace

SCDialManager* SCDialManager::sharedManager() {
  static SCDialManager* const shared = [] {
    auto* manager = new SCDialManager();  // lives as long as the process
    gSCDialManager.store(manager);
    return manager;
  }();
  return shared;
}

SCDialManager::SCDialManager() : pppConnectionStatus_(Value::object()), upTime_(upTimeDuration) {}

SCDialManager::~SCDialManager() {
  if (pppConnection_) pppConnection_->unscheduleFromRunLoop();
  dial::wipePassword(pppConfigration_);
}

void SCDialManager::setUpTimeSource(UpTimeSource source) {
  upTime_ = source ? std::move(source) : UpTimeSource(upTimeDuration);
}

void SCDialManager::setPPPConfigration(const Value& settings) {
  if (settings.is_null() || &settings == &pppConfigration_) return;
  dial::storeSettings(pppConfigration_, settings);
}

void SCDialManager::createPPPConnectionWithServiceID(const ServiceID& serviceID) {
  if (!serviceID || serviceID == pppServiceID_) return;
  pppServiceID_ = serviceID;
  if (pppConnection_) {
    pppConnection_->unscheduleFromRunLoop();
    pppConnection_.reset();
  }
  pppConnection_ = networkConnections().createNetworkConnection(*pppServiceID_);
}

const char* SCDialManager::authModeByFlag(int flag) {
  return flag == kChapFlag ? kSCValNetPPPAuthProtocolCHAP : kSCValNetPPPAuthProtocolPAP;
}

Value SCDialManager::createModemOptions() const {
  if (pppConfigration_.is_null()) return Value();
  Value modem = Value::object();
  if (const Value* script = member(pppConfigration_, kDialScriptKey)) {
    modem[kSCPropNetModemConnectionScript] = *script;
  }
  return modem;
}

Value SCDialManager::createPPPOptions() const {
  if (pppConfigration_.is_null()) return Value();
  const Value& settings = pppConfigration_;
  Value ppp = Value::object();
  // Settings passed on as they are.
  const struct {
    const char* setting;
    const char* option;
  } copied[] = {
      {dial::kTelNumberKey, kSCPropNetPPPCommRemoteAddress},
      {dial::kUserNameKey, kSCPropNetPPPAuthName},
      {dial::kPasswordKey, kSCPropNetPPPAuthPassword},
      {kDnsFlagKey, kSCPropNetPPPIPCPUsePeerDNS},
  };
  for (const auto& c : copied) {
    if (const Value* value = member(settings, c.setting)) ppp[c.option] = *value;
  }
  if (const Value* flag = member(settings, dial::kPppFlagKey)) {
    ppp[kSCPropNetPPPAuthProtocol] = authModeByFlag(dial::integerValue(*flag));
  }
  if (const Value* mtu = member(settings, dial::kMtuSizeKey); mtu != nullptr && dial::integerValue(*mtu) != 0) {
    ppp[kSCPropNetPPPLCPMTU] = *mtu;
  }
  if (const Value* disable = member(settings, dial::kDisableAlertWindowKey)) {
    ppp[kPPPAlertEnableKey] = boolValue(*disable) ? kAlertsOff : kAlertsOn;
  }
  return ppp;
}

Value SCDialManager::createUserOptions() const {
  if (pppConfigration_.is_null()) return Value::object();
  return {{kSCEntNetModem, createModemOptions()}, {kSCEntNetPPP, createPPPOptions()}};
}

bool SCDialManager::startPPPConnection() {
  Value options = createUserOptions();
  const bool started = pppConnection_ && pppConnection_->start(options, kNoLinger);
  wipeUserOptionsPassword(options);
  systemLogf(kStartLine, started ? 1 : 0);
  return started;
}

bool SCDialManager::stopPPPConnection() {
  const bool stopped = pppConnection_ && pppConnection_->stop(kForced);
  systemLogf(kStopLine, stopped ? 1 : 0);
  return stopped;
}

Value SCDialManager::getPPPDNSInfoByServeiceID(const ServiceID& serviceID) const {
  if (!serviceID) return Value();
  errno = 0;
  const auto store = dynamicStore().open(kDialManagerStoreName);
  if (!store) {
    // Our store gives no code of its own; errno is the closest to the
    // platform's last error, when the open set it.
    systemLogf(kStoreFailedLine, errno != 0 ? errno : kSCStatusFailed);
    return Value();
  }
  return store->copyValue(networkServiceEntityKey(kSCDynamicStoreDomainState, *serviceID, kSCEntNetDNS));
}

Value SCDialManager::processConnectTime(const Value& connectTime) const {
  if (connectTime.is_null()) return Value();
  const double now = durationSeconds(upTime_());
  const double elapsed = now - doubleValue(connectTime);
  if (elapsed > 0) return elapsed;
  return 0;
}

void SCDialManager::getPPPTransferData() {
  if (!pppConnection_ || !pppConnectionStatus_.is_object()) return;
  const Value statistics = pppConnection_->copyStatistics();
  const Value* ppp = member(statistics, kSCEntNetPPP);
  const Value* in = ppp != nullptr ? member(*ppp, kNetworkStatisticsBytesIn) : nullptr;
  const Value* out = ppp != nullptr ? member(*ppp, kNetworkStatisticsBytesOut) : nullptr;
  pppConnectionStatus_[kReceiveBytesKey] = in != nullptr ? *in : Value(0);
  pppConnectionStatus_[kSendBytesKey] = out != nullptr ? *out : Value(0);
}

void SCDialManager::getPPPConnectionOption() {
  const Value extended = pppConnection_ ? pppConnection_->copyExtendedStatus() : Value();
  const ConnectionOption found = readConnectionOption(extended);
  const Value elapsed = processConnectTime(found.connectTime);
  pppConnectionStatus_[kIPAddressesKey] = found.address.is_null() ? Value(kNoIPAddress) : found.address;
  pppConnectionStatus_[kConnectTimeKey] = elapsed.is_null() ? Value(0) : elapsed;
  pppConnectionStatus_[kConnectStatusKey] = found.status.is_null() ? Value(0) : found.status;
}

const Value& SCDialManager::getPPPConnectionStatus() {
  if (!pppConnectionStatus_.is_object()) pppConnectionStatus_ = Value::object();
  pppConnectionStatus_.clear();
  getPPPTransferData();
  getPPPConnectionOption();
  return pppConnectionStatus_;
}

}  // namespace kovra
