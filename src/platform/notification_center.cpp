#include "platform/notification_center.h"

namespace kovra {

namespace {
struct Installed {
  std::mutex mutex;
  std::shared_ptr<NotificationCenter> current;
  // Replaced ones: a post on another thread may still be under way.
  std::vector<std::shared_ptr<NotificationCenter>> retired;
};

Installed& installed() {
  static Installed* state = new Installed();  // lives as long as the process
  return *state;
}
}  // namespace

NotificationCenter& notificationCenter() {
  auto& state = installed();
  std::lock_guard lock(state.mutex);
  if (!state.current) state.current = makeDBusNotificationCenter();
  return *state.current;
}

void useNotificationCenter(std::shared_ptr<NotificationCenter> center) {
  auto& state = installed();
  std::lock_guard lock(state.mutex);
  if (state.current) state.retired.push_back(std::move(state.current));
  state.current = std::move(center);
}

}  // namespace kovra
