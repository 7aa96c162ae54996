// The system's network settings as the dialing and the host use them: which
// network service runs over a port or interface, the DNS servers configured
// for a service, the live addresses of a service, and the wireless
// interface. The library never writes the settings: to change a service's
// DNS servers it posts a notification, and a listener outside the library
// applies it.
#ifndef KOVRA_NETSETTINGS_SC_PREFERENCES_TOOLS_H
#define KOVRA_NETSETTINGS_SC_PREFERENCES_TOOLS_H

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kovra/dns_setting.h"
#include "kovra/hostfw.h"
#include "platform/preferences.h"

namespace kovra {

// The notification that asks the listener to apply a DNS dictionary.
constexpr const char* kDnsSettingNotification = KOVRA_DNS_SETTING_NAME;
constexpr const char* kDnsSettingObject = KOVRA_DNS_SETTING_OBJECT;
constexpr const char* kDnsSettingServiceIdKey = KOVRA_DNS_SETTING_SERVICE_ID_KEY;
constexpr const char* kDnsSettingDnsKey = KOVRA_DNS_SETTING_DNS_KEY;

// Names the handles are opened with.
constexpr const char* kPreferencesClientName = "SCPreferencesTools";
constexpr const char* kAddressSessionName = "GetIPSession";

class SCPreferencesTools {
 public:
  // Packet-data types of the dial-up settings ("pdpType").
  static constexpr int kPdpTypeIPv4 = 0;
  static constexpr int kPdpTypeIPv6 = 2;
  static constexpr int kPdpTypeIPv4v6 = 3;

  // The one in use: the shared one unless a test installed its own.
  static SCPreferencesTools* sharedSCPreferencesTools();
  // Not owned; null restores the shared one.
  static void useSCPreferencesTools(SCPreferencesTools* tools);

  SCPreferencesTools() = default;
  virtual ~SCPreferencesTools() = default;
  SCPreferencesTools(const SCPreferencesTools&) = delete;
  SCPreferencesTools& operator=(const SCPreferencesTools&) = delete;

  // A preferences handle for one lookup, in prefsRef_; false when the
  // preferences cannot be read.
  bool SCOpen();
  void SCClose();

  // The interface name a port path stands for: "/dev/cu.X" is X; anything
  // else stands for itself.
  std::optional<std::string> resolveBSDName(const std::optional<std::string>& name) const;

  // On the open handle: the service order of a set, and the interface
  // device name of a service in a set.
  std::optional<std::vector<std::string>> servicesOrder(const std::string& setPath) const;
  std::optional<std::string> getBSDNameOfService(const std::string& serviceId, const std::string& setPath) const;

  // The first service, in service order, whose interface device name
  // contains the interface name of `name` (a port path or interface name).
  virtual std::optional<std::string> getServiceIDOfBSDName(const std::string& name);

  // A copy of the service's configured DNS dictionary; null when it has none.
  Value getDnsSetOfServiceId(const std::string& serviceId);
  // Keeps a copy of the override's addresses, for the restore.
  void copyDnsSet(const std::vector<std::string>& dns);
  // Asks for the service's configured DNS servers followed by `dns`.
  virtual void setNetworkServiceId(const std::string& serviceId, const std::vector<std::string>& dns);
  // Asks for the service's configured DNS servers without those of the
  // last override.
  virtual void restoreDnsForNetworkService(const std::string& serviceId);
  // Posts the DNS-setting notification; nothing without an identifier or a
  // dictionary.
  void postNotificationWithServiceId(const std::string& serviceId, const Value& dnsInfo);

  // The service's live address of the type (kPdpTypeIPv4 or kPdpTypeIPv6).
  std::optional<std::string> getIpAddressOfServiceId(const std::optional<std::string>& serviceId, int pdpType);
  // The same for the service of a port or interface; kPdpTypeIPv4v6 gives
  // "IPv4\nIPv6" when both exist, else whichever does.
  std::optional<std::string> getIpAddressOfServiceByBSDName(const std::optional<std::string>& name, int pdpType);
  // The first wireless interface of the machine.
  std::optional<std::string> getBSDNameOfAirport();

 private:
  friend struct SCPreferencesToolsTestPeer;

  // Open only from SCOpen to SCClose, within one call.
  std::unique_ptr<PreferencesHandle> prefsRef_;
  // The addresses the last override added.
  std::vector<std::string> dnsSet_;
};

// The shared instance once it is made; null before.
extern std::atomic<SCPreferencesTools*> gSCPreferencesTools;

}  // namespace kovra

#endif
