// The dynamic store on Linux: one JSON file per network service,
// "<dir>/<serviceID>.json" = {"IPv4": {...}, "IPv6": {...}, "DNS": {...}},
// written whole (by rename) by the PPP controller while a link runs, so a
// reader sees either the old state or the new one.
#ifndef KOVRA_PLATFORM_DYNAMIC_STORE_LINUX_H
#define KOVRA_PLATFORM_DYNAMIC_STORE_LINUX_H

#include <string>

#include "platform/dynamic_store.h"

namespace kovra {

// Where the files are: settings module "SystemConfiguration", key
// "DynamicStorePath".
constexpr const char* kDynamicStorePathKey = "DynamicStorePath";
constexpr const char* kDefaultDynamicStorePath = "/run/kovra/services";

class LinuxDynamicStore : public DynamicStore {
 public:
  // The folder is taken from the settings at the open.
  std::unique_ptr<DynamicStoreConnection> open(const std::string& name) override;

  static std::string directory();
};

// The state file of one service, for the writer: "<dir>/<serviceId>.json";
// empty for an identifier that cannot be a file name.
std::string serviceStatePath(const std::string& dir, const std::string& serviceId);

// Replaces the state of a service atomically (a temporary file in the same
// folder, flushed to disk, then renamed over the old one). False, with
// nothing changed, for an invalid identifier, a state that is not an
// object, or a failed write.
bool writeServiceState(const std::string& dir, const std::string& serviceId, const Value& state);

}  // namespace kovra

#endif
