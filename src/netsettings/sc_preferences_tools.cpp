// The shared instance, the preferences handle, and finding the network
// service of a port.
#include "netsettings/sc_preferences_tools.h"

#include <string_view>

namespace kovra {

std::atomic<SCPreferencesTools*> gSCPreferencesTools{nullptr};

namespace {

std::atomic<SCPreferencesTools*> installed{nullptr};

constexpr std::string_view kCalloutPrefix = "/dev/cu.";
constexpr std::string_view kDevicePrefix = "/dev/";

// The Linux side of the platform's "/dev/cu." rule: a device path such as
// "/dev/ttyUSB2" stands for its node name, so that preferences naming the
// interface "ttyUSB2" find it. Device names are matched as substrings, so
// preferences that hold the whole path "/dev/ttyUSB2" still match. A port
// link outside /dev (a simulated modem's) is searched for whole.
std::string interfaceNameOfDevicePath(std::string name) {
  if (std::string_view(name).starts_with(kDevicePrefix)) name.erase(0, kDevicePrefix.size());
  return name;
}

std::string joinPath(const std::string& a, const char* b) { return a + "/" + b; }

}  // namespace

SCPreferencesTools* SCPreferencesTools::sharedSCPreferencesTools() {
  if (SCPreferencesTools* tools = installed.load()) return tools;
  static SCPreferencesTools* const shared = [] {
    auto* tools = new SCPreferencesTools();  // lives as long as the process
    gSCPreferencesTools.store(tools);
    return tools;
  }();
  return shared;
}

void SCPreferencesTools::useSCPreferencesTools(SCPreferencesTools* tools) { installed.store(tools); }

bool SCPreferencesTools::SCOpen() {
  prefsRef_ = preferences().open(kPreferencesClientName);
  return prefsRef_ != nullptr;
}

void SCPreferencesTools::SCClose() { prefsRef_.reset(); }

std::optional<std::string> SCPreferencesTools::resolveBSDName(const std::optional<std::string>& name) const {
  if (!name) return std::nullopt;
  if (std::string_view(*name).starts_with(kCalloutPrefix)) return name->substr(kCalloutPrefix.size());
  return name;
}

std::optional<std::vector<std::string>> SCPreferencesTools::servicesOrder(const std::string& setPath) const {
  if (!prefsRef_) return std::nullopt;
  const Value ipv4 = prefsRef_->getValue(joinPath(joinPath(joinPath(setPath, kSCCompNetwork), kSCCompGlobal),
                                                  kSCEntNetIPv4));
  if (!ipv4.is_object()) return std::nullopt;
  const auto order = ipv4.find(kSCPropNetServiceOrder);
  if (order == ipv4.end() || !order->is_array()) return std::nullopt;
  // An entry that is not a text names no service.
  std::vector<std::string> ids;
  for (const Value& id : *order) {
    if (id.is_string()) ids.push_back(id.get<std::string>());
  }
  return ids;
}

std::optional<std::string> SCPreferencesTools::getBSDNameOfService(const std::string& serviceId,
                                                                   const std::string& setPath) const {
  if (!prefsRef_) return std::nullopt;
  // The set names its services by link to their definitions.
  const auto target =
      prefsRef_->getLink(joinPath(joinPath(joinPath(setPath, kSCCompNetwork), kSCCompService), serviceId.c_str()));
  if (!target) return std::nullopt;
  const Value interface = prefsRef_->getValue(joinPath(*target, kSCEntNetInterface));
  if (!interface.is_object()) return std::nullopt;
  const auto device = interface.find(kSCPropNetInterfaceDeviceName);
  if (device == interface.end() || !device->is_string()) return std::nullopt;
  return device->get<std::string>();
}

std::optional<std::string> SCPreferencesTools::getServiceIDOfBSDName(const std::string& name) {
  if (!SCOpen()) return std::nullopt;
  std::optional<std::string> found;
  const auto resolved = resolveBSDName(name);
  const Value setPath = prefsRef_->topLevelValue(kSCPrefCurrentSet);
  if (resolved && setPath.is_string()) {
    const std::string wanted = interfaceNameOfDevicePath(*resolved);
    const std::string set = setPath.get<std::string>();
    if (const auto order = servicesOrder(set); order && !wanted.empty()) {
      for (const std::string& id : *order) {
        const auto device = getBSDNameOfService(id, set);
        if (device && device->find(wanted) != std::string::npos) {
          found = id;
          break;
        }
      }
    }
  }
  SCClose();
  return found;
}

}  // namespace kovra
