// The network connection on Linux: the dial-up service driven through our
// PPP controller, one reference per start, every request naming the
// service. The modem port is the service's interface device in the
// preferences.
#include <time.h>

#include <cstdlib>
#include <optional>
#include <string_view>

#include "dial/dial_sequence.h"
#include "kovra/ppp_client.h"
#include "platform/dynamic_store.h"
#include "platform/network_connection.h"
#include "platform/preferences.h"
#include "platform/uptime.h"

namespace kovra {

namespace {

constexpr const char* kPreferencesClientName = "NetworkConnection";
constexpr const char* kNoDeviceLine = "Network connection %s: the service has no interface device";
// Names the option, never its value: it may be the password.
constexpr const char* kTooLongLine = "Network connection %s: %s is longer than 255 bytes";

constexpr uint32_t kAuthPAP = 1;
constexpr uint32_t kAuthCHAP = 2;
constexpr uint32_t kAlertsNone = 0;
constexpr uint32_t kAlertsAll = 0xFFFFFFFF;

// The controller's phases as the platform's status numbers.
struct PhaseStatus {
  uint32_t phase;
  int status;
};
constexpr PhaseStatus kPhaseStatuses[] = {
    {PPP_PHASE_IDLE, kPPPStatusDisconnected},
    {PPP_PHASE_CONNECTING, kPPPStatusConnecting},
    {PPP_PHASE_RUNNING, kPPPStatusConnected},
    {PPP_PHASE_DISCONNECTING, kPPPStatusDisconnecting},
};

int statusOfPhase(uint32_t phase) {
  for (const PhaseStatus& p : kPhaseStatuses) {
    if (p.phase == phase) return p.status;
  }
  return kPPPStatusDisconnected;  // a phase we do not know has no link to show
}

const std::string* textMember(const Value* dictionary, const char* key) {
  if (dictionary == nullptr) return nullptr;
  const Value* value = dial::member(*dictionary, key);
  return value != nullptr && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

// The service's modem port: its interface device name, under /dev unless it
// is a path already. Empty when the service has none.
std::string deviceOfService(const std::string& serviceId) {
  // The identifier becomes part of a preferences path: a '/' in it would
  // reach outside the service.
  if (!isValidServiceId(serviceId)) return "";
  const auto handle = preferences().open(kPreferencesClientName);
  if (!handle) return "";
  const Value name = handle->getValue(std::string("/") + kSCPrefNetworkServices + "/" + serviceId + "/" +
                                      kSCEntNetInterface + "/" + kSCPropNetInterfaceDeviceName);
  if (!name.is_string() || name.get_ref<const std::string&>().empty()) return "";
  const std::string& text = name.get_ref<const std::string&>();
  return text.find('/') == std::string::npos ? "/dev/" + text : text;
}

// The controller takes a modem script by name, never a path to run.
std::string_view lastPathComponent(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The controller counts wall-clock seconds, the dialer up-time: what both
// agree on is the link's age.
double upTimeOfEpochSeconds(uint32_t epochSeconds) {
  const double age = static_cast<double>(::time(nullptr)) - static_cast<double>(epochSeconds);
  return upTimeSeconds() - age;
}

// The controller's options of one start, each kept in a bounded area that
// is wiped when the start is over.
struct StartOptions {
  dial::TextArea device, remoteAddress, authName, password, script;
  bool hasRemoteAddress = false, hasAuthName = false, hasPassword = false, hasScript = false;
  std::optional<uint32_t> authProtocol, mtu, alerts;

  // The name of the first option too long for its area, or null.
  const char* fill(const Value& userOptions, std::string_view deviceName) {
    if (!device.fill(deviceName)) return "the device name";
    const Value* ppp = dial::member(userOptions, kSCEntNetPPP);
    const struct {
      dial::TextArea& area;
      bool& present;
      const std::string* text;
      const char* key;
    } texts[] = {
        {remoteAddress, hasRemoteAddress, textMember(ppp, kSCPropNetPPPCommRemoteAddress),
         kSCPropNetPPPCommRemoteAddress},
        {authName, hasAuthName, textMember(ppp, kSCPropNetPPPAuthName), kSCPropNetPPPAuthName},
        {password, hasPassword, textMember(ppp, kSCPropNetPPPAuthPassword), kSCPropNetPPPAuthPassword},
    };
    for (const auto& t : texts) {
      if (t.text == nullptr) continue;
      if (!t.area.fill(*t.text)) return t.key;
      t.present = true;
    }
    if (const std::string* protocol = textMember(ppp, kSCPropNetPPPAuthProtocol)) {
      // Any other protocol leaves the controller's choice (any).
      if (*protocol == kSCValNetPPPAuthProtocolCHAP) authProtocol = kAuthCHAP;
      if (*protocol == kSCValNetPPPAuthProtocolPAP) authProtocol = kAuthPAP;
    }
    if (const Value* value = ppp != nullptr ? dial::member(*ppp, kSCPropNetPPPLCPMTU) : nullptr) {
      const int32_t n = dial::integerValue(*value);
      mtu = n > 0 ? static_cast<uint32_t>(n) : 0;
    }
    if (const Value* value = ppp != nullptr ? dial::member(*ppp, kPPPAlertEnableKey) : nullptr) {
      alerts = dial::integerValue(*value) == 0 ? kAlertsNone : kAlertsAll;
    }
    // The controller always takes the peer's DNS servers: the use-peer-DNS
    // entry has nothing to set.
    const Value* modem = dial::member(userOptions, kSCEntNetModem);
    if (const std::string* path = textMember(modem, kSCPropNetModemConnectionScript)) {
      if (!script.fill(lastPathComponent(*path))) return kSCPropNetModemConnectionScript;
      hasScript = true;
    }
    return nullptr;
  }

  // In the controller's order; the first refused option ends them.
  int send(uint32_t reference, const char* serviceId) const {
    const uint32_t protocolValue = authProtocol.value_or(0);
    const uint32_t mtuValue = mtu.value_or(0);
    const uint32_t alertsValue = alerts.value_or(0);
    const struct {
      uint32_t option;
      bool present;
      const void* value;
      uint32_t length;
    } sequence[] = {
        {PPP_OPT_DEV_NAME, true, device.data(), device.length()},
        {PPP_OPT_REMOTEADDR, hasRemoteAddress, remoteAddress.data(), remoteAddress.length()},
        {PPP_OPT_AUTH_NAME, hasAuthName, authName.data(), authName.length()},
        {PPP_OPT_AUTH_PASSWD, hasPassword, password.data(), password.length()},
        {PPP_OPT_AUTH_PROTO, authProtocol.has_value(), &protocolValue, sizeof protocolValue},
        {PPP_OPT_LCP_MTU, mtu.has_value(), &mtuValue, sizeof mtuValue},
        {PPP_OPT_ALERTENABLE, alerts.has_value(), &alertsValue, sizeof alertsValue},
        {PPP_OPT_CONN_SCRIPT, hasScript, script.data(), script.length()},
    };
    for (const auto& o : sequence) {
      if (!o.present) continue;
      const int result = PPPSetOption(reference, serviceId, o.option, o.value, o.length);
      if (result != 0) return result;
    }
    return 0;
  }
};

class ControllerNetworkConnection : public NetworkConnection {
 public:
  explicit ControllerNetworkConnection(std::string serviceId) : serviceId_(std::move(serviceId)) {}
  ~ControllerNetworkConnection() override { dial::closeReference(reference_); }
  ControllerNetworkConnection(const ControllerNetworkConnection&) = delete;
  ControllerNetworkConnection& operator=(const ControllerNetworkConnection&) = delete;

  // The controller keeps no link for a process that goes, so lingering is
  // what it does anyway.
  bool start(const Value& userOptions, bool /*linger*/) override {
    const std::string device = deviceOfService(serviceId_);
    if (device.empty()) {
      systemLogf(kNoDeviceLine, serviceId_.c_str());
      return false;
    }
    StartOptions options;
    if (const char* tooLong = options.fill(userOptions, device)) {
      systemLogf(kTooLongLine, serviceId_.c_str(), tooLong);
      return false;
    }
    // Each start has a reference of its own; the earlier one can reach
    // nothing the new one cannot.
    dial::closeReference(reference_);
    uint32_t opened = 0;
    if (PPPInit(&opened) != 0) return false;
    reference_ = static_cast<int>(opened);
    if (options.send(opened, serviceId_.c_str()) != 0) return false;
    return PPPConnect(opened, serviceId_.c_str()) == 0;
  }

  // The controller's disconnect always takes the link down at once.
  bool stop(bool /*force*/) override { return dial::hangUp(reference_, serviceId_) == 0; }

  Value copyStatistics() override {
    const auto status = controllerStatus();
    if (!status) return Value();
    return {{kSCEntNetPPP, {{kNetworkStatisticsBytesIn, status->inBytes},
                            {kNetworkStatisticsBytesOut, status->outBytes}}}};
  }

  Value copyExtendedStatus() override {
    const auto status = controllerStatus();
    if (!status) return Value();
    Value ppp = {{kSCPropNetPPPStatus, statusOfPhase(status->phase)}};
    if (status->connectTime != 0) ppp[kSCPropNetPPPConnectTime] = upTimeOfEpochSeconds(status->connectTime);
    Value extended = {{kSCEntNetPPP, std::move(ppp)}};
    // The controller has the address only while the link runs.
    if (status->phase == PPP_PHASE_RUNNING) {
      if (const auto address = localAddress()) {
        extended[kSCEntNetIPv4] = {{kSCPropNetIPv4Addresses, Value::array({*address})}};
      }
    }
    return extended;
  }

 private:
  std::optional<ppp_status> controllerStatus() const {
    ppp_status* reply = nullptr;
    const int result = dial::connectionStatus(reference_, serviceId_, &reply);
    if (result != 0 || reply == nullptr) {
      std::free(reply);
      return std::nullopt;
    }
    const ppp_status status = *reply;
    std::free(reply);
    return status;
  }

  std::optional<std::string> localAddress() const {
    void* value = nullptr;
    uint32_t length = 0;
    const int result = dial::localAddress(reference_, serviceId_, &value, &length);
    std::optional<std::string> address;
    if (result == 0 && value != nullptr) {
      std::string text(static_cast<const char*>(value), length);
      // A controller may count the terminating NUL.
      while (!text.empty() && text.back() == '\0') text.pop_back();
      if (!text.empty()) address = std::move(text);
    }
    std::free(value);
    return address;
  }

  const std::string serviceId_;
  int reference_ = dial::kNoReference;
};

class ControllerNetworkConnections : public NetworkConnections {
 public:
  std::shared_ptr<NetworkConnection> createNetworkConnection(const std::string& serviceId) override {
    return std::make_shared<ControllerNetworkConnection>(serviceId);
  }
};

}  // namespace

std::shared_ptr<NetworkConnections> makeControllerNetworkConnections() {
  return std::make_shared<ControllerNetworkConnections>();
}

}  // namespace kovra
