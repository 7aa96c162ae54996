// The distributed notification center the library posts to: a name, an
// object and user information, delivered at once to every listener. On Linux
// it is a D-Bus signal (notification_center_dbus.cpp); tests keep the posts
// in memory.
#ifndef KOVRA_PLATFORM_NOTIFICATION_CENTER_H
#define KOVRA_PLATFORM_NOTIFICATION_CENTER_H

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kovra/hostfw.h"

namespace kovra {

class NotificationCenter {
 public:
  virtual ~NotificationCenter() = default;
  // False when the notification could not be sent (no bus, say); the
  // poster reports nothing, as the original center's posts report nothing.
  virtual bool post(const std::string& name, const std::string& object, const Value& userInfo) = 0;
};

// The one in use: D-Bus by default; a test or the simulator installs another.
NotificationCenter& notificationCenter();
void useNotificationCenter(std::shared_ptr<NotificationCenter> center);  // null restores D-Bus

// Keeps every post, for tests.
class MemoryNotificationCenter : public NotificationCenter {
 public:
  struct Posted {
    std::string name, object;
    Value userInfo;
  };
  bool post(const std::string& name, const std::string& object, const Value& userInfo) override {
    std::lock_guard lock(mutex_);
    posted_.push_back({name, object, userInfo});
    return true;
  }
  std::vector<Posted> posted() const {
    std::lock_guard lock(mutex_);
    return posted_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Posted> posted_;
};

// Posts on D-Bus (kovra/dns_setting.h): the system bus, or the session bus
// when settings module "DBus", key "Bus" is "session".
std::shared_ptr<NotificationCenter> makeDBusNotificationCenter();

}  // namespace kovra

#endif
