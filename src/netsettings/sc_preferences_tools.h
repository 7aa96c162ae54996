// The system's network settings as the dialing code uses them: which network
// service runs over an interface, and the DNS servers of that service.
#ifndef KOVRA_NETSETTINGS_SC_PREFERENCES_TOOLS_H
#define KOVRA_NETSETTINGS_SC_PREFERENCES_TOOLS_H

#include <optional>
#include <string>
#include <vector>

namespace kovra {

class SCPreferencesTools {
 public:
  // The one in use: the shared one unless a test installed its own.
  static SCPreferencesTools* sharedSCPreferencesTools();
  // Not owned; null restores the shared one.
  static void useSCPreferencesTools(SCPreferencesTools* tools);

  SCPreferencesTools() = default;
  virtual ~SCPreferencesTools() = default;
  SCPreferencesTools(const SCPreferencesTools&) = delete;
  SCPreferencesTools& operator=(const SCPreferencesTools&) = delete;

  // The identifier of the network service whose interface is `name`.
  virtual std::optional<std::string> getServiceIDOfBSDName(const std::string& name);
  // The service's DNS servers become `dns`, until restored.
  virtual void setNetworkServiceId(const std::string& serviceId, const std::vector<std::string>& dns);
  // The service's DNS servers as they were before setNetworkServiceId.
  virtual void restoreDnsForNetworkService(const std::string& serviceId);
};

}  // namespace kovra

#endif
