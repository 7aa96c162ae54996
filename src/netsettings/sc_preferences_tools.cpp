// The network settings in use, and the shared instance.
#include "netsettings/sc_preferences_tools.h"

#include <atomic>

namespace kovra {

namespace {
std::atomic<SCPreferencesTools*> installed{nullptr};
}  // namespace

SCPreferencesTools* SCPreferencesTools::sharedSCPreferencesTools() {
  if (SCPreferencesTools* tools = installed.load()) return tools;
  static SCPreferencesTools* const shared = new SCPreferencesTools();
  return shared;
}

void SCPreferencesTools::useSCPreferencesTools(SCPreferencesTools* tools) { installed.store(tools); }

// Until the system's network settings are read, the shared instance knows
// no network service: dialing then goes without a service identifier, and
// there are no DNS servers to change.
std::optional<std::string> SCPreferencesTools::getServiceIDOfBSDName(const std::string& /*name*/) {
  return std::nullopt;
}

void SCPreferencesTools::setNetworkServiceId(const std::string& /*serviceId*/,
                                             const std::vector<std::string>& /*dns*/) {}

void SCPreferencesTools::restoreDnsForNetworkService(const std::string& /*serviceId*/) {}

}  // namespace kovra
