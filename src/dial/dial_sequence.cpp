// The dial sequence both transports share, and the later requests on the
// reference it opens.
#include "dial/dial_sequence.h"

#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "netsettings/sc_preferences_tools.h"

namespace kovra::dial {

namespace {

constexpr const char* kServiceIdLine = "ServiceID: %s";
constexpr const char* kDeviceNameLine = "BSDModem: %s";
// Names the setting, never its value: it may be the password.
constexpr const char* kTooLongLine = "PPP dial refused: setting %s is longer than 255 bytes";

constexpr int kRefused = -1;

constexpr uint32_t kAlertsNone = 0;
constexpr uint32_t kAlertsAll = 0xFFFFFFFF;

constexpr int32_t kPdpIpv6 = 2;
constexpr int32_t kPdpIpv4v6 = 3;

int32_t clamped(long long n) {
  if (n < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (n > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(n);
}

int32_t leadingInteger(const std::string& text) {
  size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  long long n = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    // Past 32 bits the value is held at the bound, so stop before long long
    // could overflow.
    if (n <= std::numeric_limits<int32_t>::max()) n = n * 10 + (text[at] - '0');
  }
  return clamped(negative ? -n : n);
}

std::string_view textSetting(const Value& settings, const char* key) {
  const Value* value = member(settings, key);
  if (value == nullptr || !value->is_string()) return {};
  return value->get_ref<const std::string&>();
}

const char* orNull(const std::optional<std::string>& text) { return text ? text->c_str() : nullptr; }

uint32_t byteLength(std::string_view text) {
  // No path or script name comes near 4 GB; the bound keeps the cast honest.
  return static_cast<uint32_t>(std::min<size_t>(text.size(), std::numeric_limits<uint32_t>::max()));
}

// A new reference in place of the old one. Each dial opens its own, and the
// earlier one is closed first so that a host that dials again and again
// does not leak a descriptor per dial; nothing else can reach it any more.
int reopen(int& reference) {
  closeReference(reference);
  uint32_t opened = 0;
  const int result = PPPInit(&opened);
  if (result == 0) reference = static_cast<int>(opened);
  return result;
}

}  // namespace

const Value* member(const Value& dictionary, const char* key) {
  if (!dictionary.is_object()) return nullptr;
  const auto it = dictionary.find(key);
  return it == dictionary.end() ? nullptr : &*it;
}

int32_t integerValue(const Value& value) {
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  if (value.is_number_unsigned()) {
    const auto n = value.get<uint64_t>();
    return n > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                          : static_cast<int32_t>(n);
  }
  if (value.is_number_integer()) return clamped(value.get<int64_t>());
  if (value.is_number_float()) {
    const double d = value.get<double>();
    if (std::isnan(d)) return 0;
    if (d <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    if (d >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(d);
  }
  if (value.is_string()) return leadingInteger(value.get_ref<const std::string&>());
  return 0;
}

void wipePassword(Value& settings) {
  if (!settings.is_object()) return;
  const auto found = settings.find(kPasswordKey);
  if (found == settings.end() || !found->is_string()) return;
  std::string& text = found->get_ref<std::string&>();
  explicit_bzero(text.data(), text.size());
}

void storeSettings(Value& stored, const Value& settings) {
  wipePassword(stored);
  stored = settings;
}

int32_t integerSetting(const Value& settings, const char* key) {
  const Value* value = member(settings, key);
  return value == nullptr ? 0 : integerValue(*value);
}

TextArea::~TextArea() { explicit_bzero(bytes_, sizeof bytes_); }

bool TextArea::fill(std::string_view text) {
  explicit_bzero(bytes_, sizeof bytes_);
  length_ = 0;
  if (text.size() >= kSize) return false;
  if (!text.empty()) std::memcpy(bytes_, text.data(), text.size());  // an empty view may have no data
  length_ = static_cast<uint32_t>(text.size());
  return true;
}

const char* DialTexts::fill(const Value& settings) {
  const struct {
    TextArea& area;
    const char* key;
  } texts[] = {{telNumber, kTelNumberKey}, {userName, kUserNameKey}, {password, kPasswordKey}};
  for (const auto& text : texts) {
    if (!text.area.fill(textSetting(settings, text.key))) return text.key;
  }
  return nullptr;
}

int setDialOptions(uint32_t reference, const char* serviceID, std::string_view deviceName, const DialTexts& texts,
                   const Value& settings, const std::string& scriptPath) {
  const uint32_t authProtocol = static_cast<uint32_t>(integerSetting(settings, kPppFlagKey));
  const uint32_t alerts = integerSetting(settings, kDisableAlertWindowKey) != 0 ? kAlertsNone : kAlertsAll;
  const uint32_t mtu = static_cast<uint32_t>(integerSetting(settings, kMtuSizeKey));
  const struct {
    uint32_t option;
    const void* value;
    uint32_t length;
  } options[] = {
      {PPP_OPT_DEV_NAME, deviceName.data(), byteLength(deviceName)},
      {PPP_OPT_REMOTEADDR, texts.telNumber.data(), texts.telNumber.length()},
      {PPP_OPT_AUTH_NAME, texts.userName.data(), texts.userName.length()},
      {PPP_OPT_AUTH_PASSWD, texts.password.data(), texts.password.length()},
      {PPP_OPT_AUTH_PROTO, &authProtocol, sizeof authProtocol},
      {PPP_OPT_ALERTENABLE, &alerts, sizeof alerts},
      {PPP_OPT_LCP_MTU, &mtu, sizeof mtu},
      {PPP_OPT_CONN_SCRIPT, scriptPath.data(), byteLength(scriptPath)},
  };
  for (const auto& o : options) {
    // An MTU of 0 leaves the controller's own.
    if (o.option == PPP_OPT_LCP_MTU && mtu == 0) continue;
    const int result = PPPSetOption(reference, serviceID, o.option, o.value, o.length);
    if (result != 0) return result;
  }
  return 0;
}

int dial(const DialRequest& request, int& reference, std::optional<std::string>& serviceID) {
  DialTexts texts;
  if (const char* tooLong = texts.fill(request.settings)) {
    systemLogf(kTooLongLine, tooLong);
    return kRefused;
  }

  serviceID = SCPreferencesTools::sharedSCPreferencesTools()->getServiceIDOfBSDName(std::string(request.deviceName));
  if (serviceID) systemLogf(kServiceIdLine, serviceID->c_str());

  const int opened = reopen(reference);
  if (opened != 0) return opened;
  const auto ref = static_cast<uint32_t>(reference);

  if (request.logDeviceName) {
    systemLogf(kDeviceNameLine, std::string(request.deviceName).c_str());
  }
  const int set = setDialOptions(ref, orNull(serviceID), request.deviceName, texts, request.settings,
                                 request.scriptPath);
  if (set != 0) return set;
  return PPPConnect(ref, orNull(serviceID));
}

void closeReference(int& reference) {
  if (reference < 0) return;
  PPPDispose(static_cast<uint32_t>(reference));
  reference = kNoReference;
}

int hangUp(int reference, const std::optional<std::string>& serviceID) {
  if (reference < 0) return kRefused;
  return PPPDisconnect(static_cast<uint32_t>(reference), orNull(serviceID));
}

int connectionStatus(int reference, const std::optional<std::string>& serviceID, ppp_status** status) {
  if (reference < 0) return kRefused;
  return PPPStatus(static_cast<uint32_t>(reference), orNull(serviceID), status);
}

int localAddress(int reference, const std::optional<std::string>& serviceID, void** value, uint32_t* length) {
  if (reference < 0) return kRefused;
  return PPPGetOption(static_cast<uint32_t>(reference), orNull(serviceID), PPP_OPT_IPCP_LOCALADDR, value, length);
}

bool overridesDns(int32_t pdpType) { return pdpType == kPdpIpv6 || pdpType == kPdpIpv4v6; }

void changeDns(const std::optional<std::string>& serviceID, int restore, const std::vector<std::string>& dns) {
  if (!serviceID) return;
  SCPreferencesTools* tools = SCPreferencesTools::sharedSCPreferencesTools();
  if (restore != 0) {
    tools->restoreDnsForNetworkService(*serviceID);
  } else {
    tools->setNetworkServiceId(*serviceID, dns);
  }
}

}  // namespace kovra::dial
