#include "platform/dynamic_store.h"

#include <mutex>
#include <vector>

#include "platform/dynamic_store_linux.h"

namespace kovra {

namespace {

constexpr std::string_view kServicePrefix = "/Network/Service/";

bool isIdentifierChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.';
}

struct Installed {
  std::mutex mutex;
  std::shared_ptr<DynamicStore> current;
  // Replaced ones: a caller on another thread may be opening a connection.
  std::vector<std::shared_ptr<DynamicStore>> retired;
};

Installed& installed() {
  static Installed* state = new Installed();  // lives as long as the process
  return *state;
}

}  // namespace

std::string networkServiceEntityKey(const std::string& domain, const std::string& serviceId,
                                    const std::string& entity) {
  return domain + std::string(kServicePrefix) + serviceId + "/" + entity;
}

std::optional<ServiceEntityKey> parseServiceEntityKey(const std::string& key) {
  const std::string prefix = std::string(kSCDynamicStoreDomainState) + std::string(kServicePrefix);
  if (key.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  const size_t slash = key.find('/', prefix.size());
  if (slash == std::string::npos) return std::nullopt;
  ServiceEntityKey parsed{key.substr(prefix.size(), slash - prefix.size()), key.substr(slash + 1)};
  if (parsed.serviceId.empty() || parsed.entity.empty() || parsed.entity.find('/') != std::string::npos) {
    return std::nullopt;
  }
  return parsed;
}

bool isValidServiceId(const std::string& serviceId) {
  if (serviceId.empty() || serviceId.size() > kMaxServiceIdLength || serviceId.front() == '.') return false;
  for (char c : serviceId) {
    if (!isIdentifierChar(c)) return false;
  }
  return true;
}

DynamicStore& dynamicStore() {
  auto& state = installed();
  std::lock_guard lock(state.mutex);
  if (!state.current) state.current = std::make_shared<LinuxDynamicStore>();
  return *state.current;
}

void useDynamicStore(std::shared_ptr<DynamicStore> replacement) {
  auto& state = installed();
  std::lock_guard lock(state.mutex);
  if (state.current) state.retired.push_back(std::move(state.current));
  state.current = std::move(replacement);
}

}  // namespace kovra
