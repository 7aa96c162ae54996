// kovra-dnsd's listener: one connection to the bus and one thread. For each
// DNS-setting signal it asks the bus who sent it, checks the arguments,
// writes the service's DNS entity into the preferences and hands the
// servers to the system resolver. Signals are handled one at a time, in the
// order the bus delivers them, so two writes of the preferences never
// overlap.
#ifndef KOVRA_DNSD_LISTENER_H
#define KOVRA_DNSD_LISTENER_H

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sdbus-c++/sdbus-c++.h>

#include "preferences_file.h"
#include "resolver.h"

namespace kovra::dnsd {

// What became of one signal.
struct Outcome {
  bool applied = false;            // preferences written and servers handed on
  bool preferencesWritten = false;
  std::string sender;              // the sender's unique bus name
  std::optional<uid_t> uid;        // the sender's user, when the bus told it
  std::string serviceId;           // once checked
  std::string reason;              // why it was refused or fell short
  std::string resolver;            // where the servers went
};

struct ListenerConfig {
  bool sessionBus = false;
  // Trusted beside root and the listener's own user.
  std::vector<uid_t> trustedUsers;
  std::string preferencesPath = kDefaultPreferencesPath;
  std::string dynamicStoreDir = kDefaultDynamicStoreDir;
  ResolverConfig resolver;
  // Own KOVRA_DNS_LISTENER_NAME, so that a second listener does not start.
  bool ownName = true;
  // Called on the listener's thread after each signal.
  std::function<void(const Outcome&)> observer;
  // Where the log lines go; kovra::systemLog when empty.
  std::function<void(const std::string&)> log;
};

// A user by name or number; nullopt when there is none.
std::optional<uid_t> lookUpUser(const std::string& nameOrNumber);

class Listener {
 public:
  explicit Listener(ListenerConfig config);
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // Connects, owns the name and asks for the signal. False, with the
  // reason, when any of it fails.
  bool open(std::string* error);
  // Serves until requestStop(); false when the bus connection was lost.
  bool run();
  // From any thread or a signal handler.
  void requestStop();

 private:
  void onSignal(sdbus::Message& message);
  Outcome handle(sdbus::Message& message);
  std::optional<uid_t> senderUser(const std::string& sender, std::string* why);
  bool trusted(uid_t uid) const;
  void log(const std::string& message) const;

  ListenerConfig config_;
  std::unique_ptr<sdbus::IConnection> connection_;
  std::unique_ptr<sdbus::IProxy> bus_;
  sdbus::Slot match_;
  int wakeFd_ = -1;
  std::atomic<bool> stop_{false};
};

}  // namespace kovra::dnsd

#endif
