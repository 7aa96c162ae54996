/*
 * Applies DNS-setting signals from the bus to the preferences and the resolver. open connects and
 * subscribes; run then alternates between draining the connection and sleeping in poll. A drained
 * signal goes through onSignal to handle, which finds the sender's user, checks the arguments,
 * writes the preferences and then applies the servers. The Outcome filled on the way is what
 * onSignal logs and passes to the observer. open must have succeeded before run, which uses
 * connection_ unchecked.
 */
#include "listener.h"

#include <poll.h>
#include <pwd.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <limits>

#include "kovra/dns_setting.h"
#include "kovra/hostfw.h"

namespace kovra::dnsd {
namespace {

constexpr const char* kBusName = "org.freedesktop.DBus";
constexpr const char* kBusPath = "/org/freedesktop/DBus";
constexpr auto kCallTimeout = std::chrono::seconds(5);

// The rule names no sender, so signals from any bus client reach onSignal, and handle has to
// settle who sent them.
const std::string kMatch = "type='signal',path='" KOVRA_DNS_SETTING_PATH "',interface='" KOVRA_DNS_SETTING_INTERFACE
                           "',member='" KOVRA_DNS_SETTING_MEMBER "'";

// Milliseconds until the connection's absolute deadline, for poll.
int pollTimeout(uint64_t deadlineUsec) {
  // The largest value stands for no deadline, and -1 makes poll wait until a descriptor is ready.
  if (deadlineUsec == std::numeric_limits<uint64_t>::max()) return -1;
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  const uint64_t nowUsec = static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
  if (deadlineUsec <= nowUsec) return 0;
  // Rounded up, so that poll does not wake before the deadline and spin: 1500 microseconds left
  // give (1500 + 999) / 1000 = 2 ms, not 1. The cap below costs only an extra turn of run's loop,
  // which asks for the deadline anew.
  const uint64_t ms = (deadlineUsec - nowUsec + 999) / 1000;
  return ms > 60000 ? 60000 : static_cast<int>(ms);
}

}  // namespace

std::optional<uid_t> lookUpUser(const std::string& nameOrNumber) {
  uid_t number = 0;
  const char* end = nameOrNumber.data() + nameOrNumber.size();
  // "1000" is used up to its end and gives uid 1000 without a lookup; "1000x" stops at the x and
  // is looked up as a name.
  if (!nameOrNumber.empty() && std::from_chars(nameOrNumber.data(), end, number).ptr == end) return number;
  char buffer[4096];
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwnam_r(nameOrNumber.c_str(), &entry, buffer, sizeof buffer, &found) != 0 || !found) return std::nullopt;
  return found->pw_uid;
}

Listener::Listener(ListenerConfig config) : config_(std::move(config)) {
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

Listener::~Listener() {
  // The match and the proxy were made from the connection, so they go before it.
  match_.reset();
  bus_.reset();
  connection_.reset();
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

void Listener::log(const std::string& message) const {
  if (config_.log) {
    config_.log(message);
  } else {
    systemLog(message);
  }
}

bool Listener::open(std::string* error) {
  // The constructor cannot report a failed eventfd, so it shows here.
  if (wakeFd_ < 0) {
    *error = "cannot make an event descriptor";
    return false;
  }
  const char* busKind = config_.sessionBus ? "session" : "system";
  try {
    connection_ = config_.sessionBus ? sdbus::createSessionBusConnection() : sdbus::createSystemBusConnection();
  } catch (const sdbus::Error& failure) {
    *error = std::string("cannot connect to the ") + busKind + " bus: " + failure.getMessage();
    return false;
  }
  try {
    if (config_.ownName) connection_->requestName(KOVRA_DNS_LISTENER_NAME);
  } catch (const sdbus::Error& failure) {
    *error = "cannot own " KOVRA_DNS_LISTENER_NAME " (another listener runs?): " + failure.getMessage();
    return false;
  }
  try {
    bus_ = sdbus::createProxy(*connection_, kBusName, kBusPath);
    // The callback holds this, so the listener must stay at its address while match_ lives.
    match_ = connection_->addMatch(kMatch, [this](sdbus::Message& message) { onSignal(message); });
  } catch (const sdbus::Error& failure) {
    *error = "cannot ask the bus for the DNS-setting signal: " + failure.getMessage();
    return false;
  }
  return true;
}

bool Listener::run() {
  while (!stop_.load()) {
    sdbus::IConnection::PollData wait{};
    try {
      // Drain everything first: a message the library has already read into its queue no longer
      // makes the socket readable, and poll would sleep on it.
      while (!stop_.load() && connection_->processPendingRequest()) {
      }
      wait = connection_->getEventLoopPollData();
    } catch (const sdbus::Error& failure) {
      log("the bus connection is lost: " + failure.getMessage());
      return false;
    }
    if (stop_.load()) break;
    struct pollfd fds[2] = {{wait.fd, wait.events, 0}, {wakeFd_, POLLIN, 0}};
    // wakeFd_ is never read, so after requestStop poll returns at once, even when the request came
    // just after the check above. The ready flags are not looked at, since the next turn tries the
    // connection anyway; EINTR goes round to test stop_.
    if (::poll(fds, 2, pollTimeout(wait.timeout_usec)) < 0 && errno != EINTR) {
      log("poll failed");
      return false;
    }
  }
  return true;
}

void Listener::requestStop() {
  stop_.store(true);
  const uint64_t one = 1;
  // Async-signal-safe; a full counter already wakes the loop.
  [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

std::optional<uid_t> Listener::senderUser(const std::string& sender, std::string* why) {
  try {
    uint32_t uid = 0;
    // The call blocks the listener's thread, so the timeout bounds how long an unanswered query
    // holds up later signals.
    bus_->callMethod("GetConnectionUnixUser")
        .onInterface(kBusName)
        .withTimeout(kCallTimeout)
        .withArguments(sender)
        .storeResultsTo(uid);
    return static_cast<uid_t>(uid);
  } catch (const sdbus::Error& failure) {
    *why = "the bus does not know the sender's user: " + failure.getMessage();
    return std::nullopt;
  }
}

bool Listener::trusted(uid_t uid) const {
  if (uid == 0 || uid == ::getuid()) return true;
  for (const uid_t user : config_.trustedUsers) {
    if (uid == user) return true;
  }
  return false;
}

void Listener::onSignal(sdbus::Message& message) {
  Outcome outcome = handle(message);
  const std::string who =
      " (sender " + outcome.sender + ", uid " + (outcome.uid ? std::to_string(*outcome.uid) : "unknown") + ")";
  if (outcome.applied) {
    log("DNS of service " + outcome.serviceId + " applied, servers to " + outcome.resolver + who);
  } else if (outcome.preferencesWritten) {
    log("DNS of service " + outcome.serviceId + " written to the preferences, not to the resolver: " +
        outcome.reason + who);
  } else {
    log("DNS setting refused: " + outcome.reason + who);
  }
  if (config_.observer) config_.observer(outcome);
}

Outcome Listener::handle(sdbus::Message& message) {
  Outcome outcome;
  outcome.sender = message.getSender();
  outcome.uid = senderUser(outcome.sender, &outcome.reason);
  if (!outcome.uid) return outcome;
  if (!trusted(*outcome.uid)) {
    outcome.reason = "the sender is not trusted";
    return outcome;
  }

  std::string object, serviceId, dnsText;
  try {
    message >> object >> serviceId >> dnsText;
    std::string type, contents;
    message.peekType(type, contents);
    // A type still to be read after the three texts means a fourth argument. The throw lands in
    // the same catch as an argument of the wrong type, so both give one reason.
    if (!type.empty() && type[0] != '\0') throw sdbus::Error("org.kovra.Error.Arguments", "too many arguments");
  } catch (const sdbus::Error&) {
    outcome.reason = "the arguments are not three texts";
    return outcome;
  }
  std::optional<DnsRequest> request = checkRequest(object, serviceId, dnsText, &outcome.reason);
  if (!request) return outcome;
  outcome.serviceId = request->serviceId;

  OrderedValue service;
  if (writeServiceDns(config_.preferencesPath, *request, &service, &outcome.reason) != PreferencesResult::kWritten) {
    return outcome;
  }
  outcome.preferencesWritten = true;
  // From here on the preferences stay changed whatever fails, and onSignal logs that case on its
  // own.
  const std::optional<std::string> interface = linkInterface(service, config_.dynamicStoreDir, request->serviceId);
  if (!interface) {
    outcome.reason = "the service has no network interface now";
    return outcome;
  }
  if (!applyServers(config_.resolver, *interface, *request, &outcome.resolver, &outcome.reason)) return outcome;
  outcome.applied = true;
  outcome.reason.clear();
  return outcome;
}

}  // namespace kovra::dnsd
