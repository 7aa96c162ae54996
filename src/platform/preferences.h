// The system's network preferences, read only: one tree of dictionaries in
// which a path "/A/B/C" names doc["A"]["B"]["C"], and an object
// {"__LINK__": "/absolute/path"} stands for the value at that path. A handle
// is opened by name for one lookup and closed by dropping it; it holds the
// tree as it was at the open, so that one lookup never sees half a change.
// Two homes: a JSON file (read afresh at every open, so a write by the DNS
// listener is seen at the next lookup) and memory (tests, the simulator).
#ifndef KOVRA_PLATFORM_PREFERENCES_H
#define KOVRA_PLATFORM_PREFERENCES_H

#include <memory>
#include <optional>
#include <string>

#include "kovra/hostfw.h"

namespace kovra {

// Keys of the preferences tree.
constexpr const char* kSCPrefCurrentSet = "CurrentSet";
constexpr const char* kSCPrefNetworkServices = "NetworkServices";
constexpr const char* kSCCompNetwork = "Network";
constexpr const char* kSCCompGlobal = "Global";
constexpr const char* kSCCompService = "Service";
constexpr const char* kSCEntNetIPv4 = "IPv4";
constexpr const char* kSCEntNetIPv6 = "IPv6";
constexpr const char* kSCEntNetInterface = "Interface";
constexpr const char* kSCEntNetDNS = "DNS";
constexpr const char* kSCPropNetServiceOrder = "ServiceOrder";
constexpr const char* kSCPropNetInterfaceDeviceName = "DeviceName";
constexpr const char* kSCPropNetNetInfoServerAddresses = "ServerAddresses";
constexpr const char* kSCPropNetIPv4Addresses = "Addresses";
constexpr const char* kSCPropNetIPv6Addresses = "Addresses";

// The key that makes an object a link.
constexpr const char* kPreferencesLinkKey = "__LINK__";
// Links followed in one lookup, chains through intermediate components
// included; a longer chain is taken for a loop and gives nothing.
constexpr int kMaxPreferencesLinks = 16;

class PreferencesHandle {
 public:
  // `owner` is held as long as the handle is open, so that its maker can
  // tell how many handles are still open.
  PreferencesHandle(std::string name, Value document, std::shared_ptr<const void> owner = nullptr);
  PreferencesHandle(const PreferencesHandle&) = delete;
  PreferencesHandle& operator=(const PreferencesHandle&) = delete;

  const std::string& name() const { return name_; }

  // The value at the top-level key, as stored (a link is not followed); null
  // when absent.
  Value topLevelValue(const std::string& key) const;
  // The value at an absolute path, every link on the way and at the end
  // followed; null when absent, when the path is not absolute, or when the
  // links loop. "/" is the whole tree.
  Value getValue(const std::string& path) const;
  // The target of the link at the path (links before its last component are
  // followed); none when the value there is not a link.
  std::optional<std::string> getLink(const std::string& path) const;

 private:
  std::string name_;
  Value document_;
  std::shared_ptr<const void> owner_;
};

// Opens handles on the system's preferences.
class Preferences {
 public:
  virtual ~Preferences() = default;
  // Null when the preferences cannot be read.
  virtual std::unique_ptr<PreferencesHandle> open(const std::string& name) = 0;
};

// The preferences in use: the JSON file unless a test or the simulator
// installed others.
Preferences& preferences();
void usePreferences(std::shared_ptr<Preferences> replacement);  // null: back to the file

}  // namespace kovra

#endif
