// PortManager: presence of the supported devices and the modem's network
// interface, read from the registry on every call.
#include "kovra/port_manager.h"

#include <climits>
#include <string_view>
#include <vector>

#include "kovra/usb_devices.h"
#include "platform/registry.h"

namespace kovra {

namespace {

constexpr const char* kModuleSupportDevices = "SupportDevices";
constexpr const char* kModuleSerialManager = "SerialManager";
constexpr const char* kPrefixEcm = "ecm";
constexpr const char* kPrefixModem = "modem";
constexpr const char* kPrefixEthernetName = "en";
constexpr char kSupportDeviceSeparator = '_';
constexpr const char* kMatchingFailedMessage = "IOServiceGetMatchingServices failed: %ld\n";

constexpr uint32_t kSearchAncestors = kSearchRecursively | kSearchParents;
constexpr uint32_t kSearchDescendants = kSearchRecursively;

// One service reference, given back however the caller leaves.
class HeldService {
 public:
  explicit HeldService(Handle service) : service_(service) {}
  ~HeldService() {
    if (service_ != 0) registry().release(service_);
  }
  HeldService(const HeldService&) = delete;
  HeldService& operator=(const HeldService&) = delete;
  Handle get() const { return service_; }

 private:
  Handle service_;
};

// The services of one query. Whatever path the caller leaves by, the
// services it did not take and then the iterator go back to the registry.
class MatchingServices {
 public:
  explicit MatchingServices(const Matching& matching)
      : result_(registry().getMatchingServices(&matching, &iterator_)) {
    if (result_ != kRegistrySuccess) iterator_ = 0;
  }
  ~MatchingServices() {
    if (iterator_ == 0) return;
    while (Handle left = registry().iteratorNext(iterator_)) registry().release(left);
    registry().release(iterator_);
  }
  MatchingServices(const MatchingServices&) = delete;
  MatchingServices& operator=(const MatchingServices&) = delete;

  KernReturn result() const { return result_; }
  bool ok() const { return iterator_ != 0; }
  Handle next() { return iterator_ == 0 ? 0 : registry().iteratorNext(iterator_); }

 private:
  Handle iterator_ = 0;
  KernReturn result_;
};

Matching classMatching(const char* className) { return Matching{className, Value::object()}; }

bool beginsWith(const Value& text, std::string_view prefix) {
  return text.is_string() && text.get_ref<const std::string&>().starts_with(prefix);
}

// Read as C's atoi reads: leading blanks, a sign, the digits up to the first
// other character; no digits give 0. Where atoi's result would be undefined
// (out of range), the number saturates.
int atoiLike(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long n = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    n = n * 10 + (text[i] - '0');
    if (n > static_cast<long long>(INT_MAX) + 1) break;
  }
  if (negative) n = -n;
  if (n > INT_MAX) return INT_MAX;
  if (n < INT_MIN) return INT_MIN;
  return static_cast<int>(n);
}

// Cut at every separator, as a string's component split does: "1_2_" gives
// three parts, "12" one.
std::vector<std::string_view> splitAt(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, start)) {
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

}  // namespace

PortManager* PortManager::sharedPortManager() {
  static PortManager* instance = new PortManager();  // lives as long as the process
  return instance;
}

void PortManager::setCurrentDevice(const Value& locationId) {
  currentDevice_ = locationId.is_number() ? locationId : Value();
}

Value PortManager::getLocationIDFromService(Handle service) const {
  return registry().searchProperty(service, kKeyLocationId, kSearchAncestors);
}

long PortManager::getDeviceVendorID(Handle service) const {
  const Value vendor = registry().searchProperty(service, kKeyVendor, kSearchAncestors);
  return vendor.is_number_integer() ? vendor.get<long>() : 0;
}

bool PortManager::belongsToCurrentDevice(Handle service) const {
  const Value location = getLocationIDFromService(service);
  if (location.is_null()) return true;
  return location.is_number() && currentDevice_.is_number() && location == currentDevice_;
}

bool PortManager::checkDevice(const char* className, const std::string& prefix) const {
  if (className == nullptr) return false;
  const std::string_view wanted(className);
  MatchingServices services(classMatching(className));
  if (!services.ok()) return false;
  while (Handle next = services.next()) {
    HeldService service(next);
    if (!belongsToCurrentDevice(service.get())) continue;
    if (beginsWith(registry().searchProperty(service.get(), kKeyPortName, kSearchAncestors), prefix)) {
      return true;
    }
    // The maker's own network interfaces need no port name.
    if (wanted == kClassEthernetInterface &&
        getDeviceVendorID(service.get()) == static_cast<long>(makerVendorId())) {
      return true;
    }
  }
  return false;
}

bool PortManager::hasNDISDevice() const { return checkDevice(kClassEthernetInterface, kPrefixEcm); }

bool PortManager::hasRASDevice() const { return checkDevice(kClassSerialPort, kPrefixModem); }

bool PortManager::isVidPidAlive(int vendor, int product) const {
  const Matching matching{kClassUsbDevice, Value{{kKeyVendor, static_cast<int32_t>(vendor)},
                                                 {kKeyProduct, static_cast<int32_t>(product)}}};
  MatchingServices services(matching);
  if (!services.ok()) {
    systemLogf(kMatchingFailedMessage, static_cast<long>(services.result()));
    return false;
  }
  HeldService first(services.next());
  return first.get() != 0;
}

bool PortManager::isDeviceAttached() const {
  // The entries are the values of a list (or of a dictionary, as a
  // collection's enumerator gives them); any other kind of module is not a
  // collection and counts as not configured.
  const Value devices = ConfigManager::sharedConfigManager()->getConfigurationByModule(kModuleSupportDevices);
  if (!(devices.is_array() || devices.is_object()) || devices.empty()) return true;
  for (const Value& entry : devices) {
    if (!entry.is_string()) continue;
    const auto parts = splitAt(entry.get_ref<const std::string&>(), kSupportDeviceSeparator);
    if (parts.size() != 2) continue;
    if (isVidPidAlive(atoiLike(parts[0]), atoiLike(parts[1]))) return true;
  }
  return false;
}

std::optional<std::string> PortManager::getBSDNameOfService(Handle service) const {
  const Value name = registry().searchProperty(service, kKeyBsdName, kSearchDescendants);
  if (!name.is_string()) return std::nullopt;
  return name.get<std::string>();
}

std::optional<std::string> PortManager::getBSDNameOfNDISDeviceNoDriver() const {
  MatchingServices services(classMatching(kClassUsbInterface));
  while (Handle next = services.next()) {
    HeldService service(next);
    const Value name = registry().searchProperty(service.get(), kKeyBsdName, kSearchDescendants);
    if (beginsWith(name, kPrefixEthernetName)) return getBSDNameOfService(service.get());
  }
  return std::nullopt;
}

std::optional<std::string> PortManager::getBSDNameOfNDISDevice() const {
  if (!boolValue(ConfigManager::sharedConfigManager()->getConfigurationByModule(kModuleSerialManager))) {
    return getBSDNameOfNDISDeviceNoDriver();
  }
  MatchingServices services(classMatching(kClassEthernetInterface));
  while (Handle next = services.next()) {
    HeldService service(next);
    if (beginsWith(registry().searchProperty(service.get(), kKeyPortName, kSearchAncestors), kPrefixEcm)) {
      return getBSDNameOfService(service.get());
    }
  }
  return std::nullopt;
}

}  // namespace kovra
