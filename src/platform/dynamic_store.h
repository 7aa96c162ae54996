// The dynamic store: the live state of the network services (their
// addresses and DNS servers now), read only, by key
// "State:/Network/Service/<serviceID>/<entity>". A connection is opened by
// name for one lookup and closed by dropping it. Two homes: one JSON file
// per service on Linux (written by the PPP controller for the links it
// runs), and memory (tests, the simulator).
#ifndef KOVRA_PLATFORM_DYNAMIC_STORE_H
#define KOVRA_PLATFORM_DYNAMIC_STORE_H

#include <memory>
#include <optional>
#include <string>

#include "kovra/dns_setting.h"
#include "kovra/hostfw.h"

namespace kovra {

constexpr const char* kSCDynamicStoreDomainState = "State:";

// The key of one entity of a network service in a domain:
// "<domain>/Network/Service/<serviceId>/<entity>".
std::string networkServiceEntityKey(const std::string& domain, const std::string& serviceId,
                                    const std::string& entity);

// A key of the state domain taken apart; none for any other key.
struct ServiceEntityKey {
  std::string serviceId;
  std::string entity;
};
std::optional<ServiceEntityKey> parseServiceEntityKey(const std::string& key);

// A service identifier that may become a file name: letters, digits, '-',
// '_' and '.', not starting with '.', at most kMaxServiceIdLength long.
constexpr size_t kMaxServiceIdLength = KOVRA_DNS_SETTING_MAX_SERVICE_ID;
bool isValidServiceId(const std::string& serviceId);

class DynamicStoreConnection {
 public:
  virtual ~DynamicStoreConnection() = default;
  // A copy of the value at the key; null when absent.
  virtual Value copyValue(const std::string& key) = 0;
};

class DynamicStore {
 public:
  virtual ~DynamicStore() = default;
  // Null when no connection can be made.
  virtual std::unique_ptr<DynamicStoreConnection> open(const std::string& name) = 0;
};

// The store in use: the Linux files unless a test or the simulator
// installed another.
DynamicStore& dynamicStore();
void useDynamicStore(std::shared_ptr<DynamicStore> replacement);  // null: back to the files

}  // namespace kovra

#endif
