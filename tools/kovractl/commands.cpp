#include "commands.h"

#include <string.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "terminal.h"

namespace kovractl::commands {

namespace {

using kovra::client::Failure;
using kovra::client::FailureKind;

// The codes come from the environment (for scripts) or the terminal, never
// from the command line, where every user of the machine could read them.
constexpr const char* kPinVariable = "KOVRA_PIN";
constexpr const char* kPukVariable = "KOVRA_PUK";
constexpr const char* kNewPinVariable = "KOVRA_NEW_PIN";
constexpr const char* kWantsPin = "SIM PIN";
constexpr const char* kSimCallEnds =
    "the simulator's data call ends with this run (connect --for SECONDS keeps it up a while)";
constexpr const char* kCallStaysUp = "the data call stays up after kovractl ends: kovractl disconnect ends it";
constexpr auto kHoldTurn = std::chrono::milliseconds(20);

// A new PIN typed at the terminal is asked twice: a typo there would lock
// the SIM out of reach. From the environment it is taken as it is.
Secret newPin() {
  Secret first = readCode(kNewPinVariable, "New PIN: ");
  if (std::getenv(kNewPinVariable) != nullptr) return first;
  const Secret again = readCode(kNewPinVariable, "New PIN again: ");
  if (first.text() != again.text()) throw Failure(FailureKind::kUsage, "the two new PINs differ");
  return first;
}

// A text wiped on every way out: it holds the password.
class Wiped {
 public:
  explicit Wiped(std::string& text) : text_(text) {}
  ~Wiped() { ::explicit_bzero(text_.data(), text_.size()); }
  Wiped(const Wiped&) = delete;
  Wiped& operator=(const Wiped&) = delete;

 private:
  std::string& text_;
};

// Joins a thread on every way out.
class Joined {
 public:
  Joined(std::atomic<bool>& finished, std::thread& thread) : finished_(finished), thread_(thread) {}
  ~Joined() {
    finished_.store(true);
    thread_.join();
  }
  Joined(const Joined&) = delete;
  Joined& operator=(const Joined&) = delete;

 private:
  std::atomic<bool>& finished_;
  std::thread& thread_;
};

}  // namespace

void devices(Context& c) { c.out.devices(c.modem.devices()); }

void status(Context& c) {
  const kovra::client::Status s = c.modem.status();
  c.out.status(s, c.modem.dataCall());
}

void pinStatus(Context& c) { c.out.pinStatus(c.modem.pinStatus()); }

void pinEnter(Context& c) {
  const Secret pin = readCode(kPinVariable, "PIN: ");
  c.modem.enterPin(pin.text());
  c.out.done("PIN accepted");
}

void pinChange(Context& c) {
  const Secret old = readCode(kPinVariable, "Current PIN: ");
  const Secret fresh = newPin();
  // A locked SIM refuses the change until it has its PIN; the current one
  // the user just gave opens it.
  if (c.modem.pinStatus().simState == kWantsPin) c.modem.enterPin(old.text());
  c.modem.changePin(old.text(), fresh.text());
  c.out.done("PIN changed");
}

void pinUnblock(Context& c) {
  const Secret puk = readCode(kPukVariable, "PUK: ");
  const Secret fresh = newPin();
  c.modem.unblockPin(puk.text(), fresh.text());
  c.out.done("PIN unblocked and set");
}

void operators(Context& c) {
  std::vector<kovra::client::Operator> found;
  {
    Spinner spinner("scanning for networks (this takes a while)");
    found = c.modem.operators([&spinner] { spinner.turn(); });
  }  // the spinner's line is gone before the table
  c.out.operators(found);
}

void smsList(Context& c) { c.out.messages(c.modem.messages()); }

void smsRead(Context& c, int index) { c.out.message(c.modem.readMessage(index)); }

void smsSend(Context& c, const std::string& number, const std::string& text) {
  c.out.sent(c.modem.sendMessage(number, text));
}

void smsDelete(Context& c, int index) {
  c.modem.deleteMessage(index);
  c.out.deleted(index);
}

void phonebookList(Context& c) { c.out.contacts(c.modem.phonebook()); }

void phonebookAdd(Context& c, const std::string& name, const std::string& number) {
  c.out.added(c.modem.addContact(name, number));
}

void phonebookDelete(Context& c, int index) {
  c.modem.deleteContact(index);
  c.out.deleted(index);
}

void phonebookFind(Context& c, const std::string& text) { c.out.contacts(c.modem.findContacts(text)); }

void ussd(Context& c, const std::string& code, const std::vector<std::string>& replies) {
  std::vector<Output::UssdStep> steps{{code, c.modem.ussd(code)}};
  for (const std::string& reply : replies) {
    if (steps.back().answer.status != 1) break;  // the network asks for nothing more
    steps.push_back({reply, c.modem.ussd(reply)});
  }
  c.out.ussd(steps);
}

void watch(Context& c, double seconds) {
  using Clock = std::chrono::steady_clock;
  setWatching(true);
  if (!c.out.json() && seconds <= 0 && ::isatty(STDERR_FILENO) == 1) std::cerr << "watching; Ctrl-C ends\n";
  const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  // The client checks one flag; this thread raises it on Ctrl-C or when the
  // time given with --for is over.
  std::atomic<bool> stop{false};
  std::atomic<bool> finished{false};
  std::thread timer([&] {
    while (!finished.load() && !stop.load()) {
      if (stopRequested().load() || (seconds > 0 && Clock::now() >= end)) {
        stop.store(true);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
  });
  const Joined joined(finished, timer);
  c.modem.watch([&c](const kovra::client::Event& event) { c.out.event(event); }, stop);
}

void connect(Context& c, const ConnectOptions& o) {
  kovra::client::DataCallSettings settings;
  settings.apn = o.apn;
  settings.number = o.number;
  settings.user = o.user;
  settings.mtu = o.mtu;
  settings.asService = o.asService;
  const Wiped wiped(settings.password);
  // The password comes from the environment, never the command line, where
  // every user of the machine could read it.
  if (!o.passwordVariable.empty()) {
    const char* value = std::getenv(o.passwordVariable.c_str());
    if (value == nullptr) {
      throw Failure(FailureKind::kUsage, "the variable " + o.passwordVariable + " given to --password-env is not set");
    }
    settings.password = value;
  }
  c.out.dataCall(c.modem.connectData(settings));
  if (o.holdSeconds <= 0) {
    c.out.note(c.modem.simulator() != nullptr ? kSimCallEnds : kCallStaysUp);
    return;
  }
  // As during watch, Ctrl-C ends the wait and the call is hung up.
  using Clock = std::chrono::steady_clock;
  const auto hold = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.holdSeconds));
  const auto end = Clock::now() + hold;
  setWatching(true);
  while (Clock::now() < end && !stopRequested().load()) std::this_thread::sleep_for(kHoldTurn);
  c.modem.disconnectData();
  setWatching(false);
  c.out.note("data call ended");
}

void disconnect(Context& c) {
  c.modem.disconnectData();
  c.out.disconnected();
}

bool at(Context& c, const std::string& line) {
  const kovra::client::RawAnswer answer = c.modem.at(line);
  c.out.raw(answer);
  return answer.outcome == "OK" || answer.outcome == "CONNECT";
}

}  // namespace kovractl::commands
