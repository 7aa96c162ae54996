// The notification center on D-Bus: each notification the library posts is
// a signal (kovra/dns_setting.h gives its form).
//
// The center keeps its connection from one post to the next. A listener
// decides whether to trust a signal by asking the bus who sent it, after it
// has the signal in hand; a connection closed right after its post would
// often be gone by then, and the post refused. The connection is used under
// a lock, made again when the settings or the session bus address change,
// and made again once when a post on it fails (the bus restarted).
#include <sdbus-c++/sdbus-c++.h>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "kovra/dns_setting.h"
#include "kovra/hostfw.h"
#include "platform/notification_center.h"

namespace kovra {
namespace {

constexpr const char* kBusName = "org.freedesktop.DBus";
constexpr const char* kBusPath = "/org/freedesktop/DBus";
// The round trip after a post; a bus that does not answer within it is gone.
constexpr auto kBusTimeout = std::chrono::seconds(5);

// Which bus a connection is on: the system bus, or the session bus at an
// address.
struct BusChoice {
  bool session = false;
  std::string address;
  bool operator==(const BusChoice&) const = default;
};

BusChoice currentBus() {
  BusChoice choice;
  choice.session = isEqualToString(
      ConfigManager::sharedConfigManager()->getConfigurationByModuleAndKey(KOVRA_DBUS_SETTINGS_MODULE,
                                                                          KOVRA_DBUS_SETTINGS_BUS_KEY),
      KOVRA_DBUS_SESSION_BUS);
  if (choice.session) {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS")) choice.address = address;
  }
  return choice;
}

class DBusNotificationCenter : public NotificationCenter {
 public:
  bool post(const std::string& name, const std::string& object, const Value& userInfo) override {
    // The DNS setting is the one notification with a D-Bus form.
    if (name != KOVRA_DNS_SETTING_NAME) {
      systemLogf("notification %s: no D-Bus form, not sent", name.c_str());
      return false;
    }
    const auto serviceId = userInfo.is_object() ? userInfo.find(KOVRA_DNS_SETTING_SERVICE_ID_KEY) : userInfo.end();
    const auto dns = userInfo.is_object() ? userInfo.find(KOVRA_DNS_SETTING_DNS_KEY) : userInfo.end();
    if (serviceId == userInfo.end() || !serviceId->is_string() || dns == userInfo.end() || !dns->is_object()) {
      systemLog("notification DNSSetting: no service identifier or DNS dictionary, not sent");
      return false;
    }
    std::string dnsText;
    try {
      dnsText = dns->dump();
    } catch (const std::exception& error) {  // a text that is not UTF-8
      systemLogf("notification DNSSetting: the DNS dictionary has no JSON form (%s), not sent", error.what());
      return false;
    }

    std::lock_guard lock(mutex_);
    const BusChoice bus = currentBus();
    if (connection_ && !(bus == connectedTo_)) connection_.reset();
    std::string failure;
    // A kept connection may have outlived its bus: one more try on a new one.
    for (int attempt = 0; attempt < 2; ++attempt) {
      const bool fresh = !connection_;
      try {
        if (fresh) {
          connection_ = bus.session ? sdbus::createSessionBusConnection() : sdbus::createSystemBusConnection();
          connectedTo_ = bus;
        }
        auto sender = sdbus::createObject(*connection_, KOVRA_DNS_SETTING_PATH);
        sender->emitSignal(KOVRA_DNS_SETTING_MEMBER)
            .onInterface(KOVRA_DNS_SETTING_INTERFACE)
            .withArguments(object, serviceId->get<std::string>(), dnsText);
        // The bus answers in order: once it has answered this, it has the
        // signal, and the connection holds nothing unsent.
        auto daemon = sdbus::createProxy(*connection_, kBusName, kBusPath);
        std::string busId;
        daemon->callMethod("GetId").onInterface(kBusName).withTimeout(kBusTimeout).storeResultsTo(busId);
        return true;
      } catch (const std::exception& error) {
        failure = error.what();
        connection_.reset();
        if (fresh) break;
      }
    }
    systemLogf("notification DNSSetting not sent: the %s bus: %s", bus.session ? "session" : "system",
               failure.c_str());
    return false;
  }

 private:
  std::mutex mutex_;
  std::unique_ptr<sdbus::IConnection> connection_;  // under mutex_
  BusChoice connectedTo_;                           // under mutex_
};

}  // namespace

std::shared_ptr<NotificationCenter> makeDBusNotificationCenter() { return std::make_shared<DBusNotificationCenter>(); }

}  // namespace kovra
