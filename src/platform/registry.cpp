#include "platform/registry.h"

#include <mutex>

#include "platform/registry_udev.h"

namespace kovra {

namespace {
struct Installed {
  std::mutex mutex;
  std::shared_ptr<Registry> current;
  // Replaced registries: a port or a run-loop task may still point into them.
  std::vector<std::shared_ptr<Registry>> retired;
};

Installed& installed() {
  static Installed* state = new Installed();  // lives as long as the process
  return *state;
}
}  // namespace

Registry& registry() {
  auto& state = installed();
  std::lock_guard lock(state.mutex);
  if (!state.current) state.current = makeUdevRegistry();
  return *state.current;
}

void useRegistry(std::shared_ptr<Registry> replacement) {
  auto& state = installed();
  std::lock_guard lock(state.mutex);
  if (state.current) state.retired.push_back(std::move(state.current));
  state.current = std::move(replacement);
}

}  // namespace kovra
