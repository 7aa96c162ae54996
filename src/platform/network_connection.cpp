#include "platform/network_connection.h"

#include <string.h>

#include <mutex>
#include <vector>

namespace kovra {

namespace {

struct Installed {
  std::mutex mutex;
  std::shared_ptr<NetworkConnections> current;
  // Replaced ones: a connection made by one may still be held.
  std::vector<std::shared_ptr<NetworkConnections>> retired;
};

Installed& installed() {
  static Installed* state = new Installed();  // lives as long as the process
  return *state;
}

}  // namespace

NetworkConnections& networkConnections() {
  auto& state = installed();
  std::lock_guard lock(state.mutex);
  if (!state.current) state.current = makeControllerNetworkConnections();
  return *state.current;
}

void useNetworkConnections(std::shared_ptr<NetworkConnections> replacement) {
  auto& state = installed();
  std::lock_guard lock(state.mutex);
  if (state.current) state.retired.push_back(std::move(state.current));
  state.current = std::move(replacement);
}

void wipeUserOptionsPassword(Value& userOptions) {
  if (!userOptions.is_object()) return;
  const auto ppp = userOptions.find(kSCEntNetPPP);
  if (ppp == userOptions.end() || !ppp->is_object()) return;
  const auto password = ppp->find(kSCPropNetPPPAuthPassword);
  if (password == ppp->end() || !password->is_string()) return;
  std::string& text = password->get_ref<std::string&>();
  explicit_bzero(text.data(), text.size());
}

}  // namespace kovra
