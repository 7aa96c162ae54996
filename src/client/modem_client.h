// What people do with a modem from a terminal, on the library's public
// interfaces: find the modem (discovery on the system's registry, a port
// the user names, or the built-in simulator), set it up, and run status,
// PIN, operator, message, phonebook, USSD and raw commands through a
// Session; dial data calls through the PPP controller; watch the modem's
// reports and its arrival and removal.
//
// Real modems differ: an optional set-up command that fails is passed over,
// a SIM that wants its PIN is reported as such, an answer that cannot be
// decoded is kept raw. Every operation ends with a value or a Failure.
//
// Threads: one host thread calls the operations. Discovery runs on a thread
// of the client's own, whose run loop delivers arrival and removal, so that
// a request waiting for a modem that was pulled ends at once.
#ifndef KOVRA_CLIENT_MODEM_CLIENT_H
#define KOVRA_CLIENT_MODEM_CLIENT_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/simulator.h"

namespace kovra::client {

// What went wrong, as kovractl's exit status tells it.
enum class FailureKind {
  kModem = 1,    // the modem refused or failed (its text in what())
  kUsage = 2,    // the request itself was wrong (a bad index, a missing code)
  kNoModem = 3,  // no modem was found, or it went away
};

class Failure : public std::runtime_error {
 public:
  Failure(FailureKind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  FailureKind kind() const { return kind_; }

 private:
  FailureKind kind_;
};

// Where the modem is.
struct Target {
  enum class Kind {
    kDiscover,  // the first supported modem the system's registry knows
    kPort,      // the AT port at `port`
    kSim,       // the built-in simulator, started in this process
  };
  Kind kind = Kind::kDiscover;
  std::string port;
  sim::SimulatorOptions sim;  // for kSim
  // Multiplies every command's time-out (tests shorten them).
  double timeScale = 1.0;
  // How long to wait for a modem to appear before giving up.
  std::chrono::milliseconds findTimeout{2000};
};

struct Device {
  uint32_t locationId = 0;
  std::string atPort, modemPort, diagPort, voicePort;  // empty when absent
};

// A field the modem would not tell is left empty (or at its "unknown" value)
// and named in `unavailable`.
struct Status {
  std::string manufacturer, model, firmware, imei, imsi, ownNumber;
  std::string simState;  // as +CPIN? says it: "READY", "SIM PIN", "SIM PUK", ...
  int rssi = 99, ber = 99;  // +CSQ; 99 is unknown
  int registration = -1;    // +CREG <stat>; -1 unknown
  std::string operatorName;
  std::string networkMode;  // "GSM", "UMTS", "HSPA", "LTE"...; empty when unknown
  std::vector<std::string> unavailable;

  // 0 to 5 bars, none when the signal is unknown.
  std::optional<int> bars() const;
  // -113 + 2 * rssi, none when unknown.
  std::optional<int> dbm() const;
  // "registered (home)", "searching", ...
  std::string registrationText() const;
};

struct PinStatus {
  std::string simState;  // as in Status
  int pinRetries = -1, pukRetries = -1;  // -1 when the modem does not tell
  // What the user has to do, empty when the SIM is ready.
  std::string advice;
};

struct Operator {
  int status = 0;  // 0 unknown, 1 available, 2 current, 3 forbidden
  std::string longName, shortName, numeric;
  int accessTech = -1;
};

// A stored message. A long message whose parts are all stored is joined
// into one, its indexes listed in order.
struct Message {
  std::vector<int> indexes;
  int stat = 0;  // 0 unread, 1 read, 2 unsent, 3 sent
  std::string address;  // sender, or destination of an outgoing one
  std::string timestamp;
  std::string text;
  bool decoded = true;  // false: `text` is the raw PDU
  int partsMissing = 0; // parts of a long message not stored (yet)
};

struct PhonebookEntry {
  int index = 0;
  std::string number;
  int type = 129;
  std::string name;
};

struct UssdAnswer {
  int status = 0;  // 0 done, 1 the network asks for a reply, 2 ended by the network, ...
  std::string text;
  bool decoded = true;  // false: `text` is as the modem gave it
};

// A raw command's answer, and what the engine made of it.
struct RawAnswer {
  std::string response;  // the modem's text, as received
  std::string outcome;   // "OK", "ERROR", "+CME ERROR: 10", "timeout", ...
  uint16_t cmdId = 0;    // the row the engine matched, 0 when none
  std::string command;   // its name, "+CSQ"
  // The result block's fields as the engine laid them out, one "name=value"
  // a field where the block is known, else its bytes in hexadecimal.
  std::vector<std::string> fields;
};

// A data call's dial-up settings. The password is the caller's to wipe; the
// client wipes its own copies once the controller has it.
struct DataCallSettings {
  std::string apn;  // empty: the modem's context 1 stays as it is
  std::string number = "*99#";
  std::string user;
  std::string password;
  int mtu = 0;  // 0: pppd's own
  // Dialed as the network service the system's preferences keep for the
  // modem port, rather than straight through the controller.
  bool asService = false;
};

// A data call as the PPP controller, or the network service, tells it.
struct DataCall {
  std::string way;        // dialed through the "controller", or as the network "service"
  std::string phase;      // "idle", "connecting", "running", "disconnecting"
  std::string lastCause;  // why the last one ended: "none", "hang-up", "connect failed", ...
  std::string localAddress;  // while it runs
  uint32_t connectTime = 0;  // seconds since the epoch when it came up; 0 while it is not up
  uint32_t inBytes = 0, outBytes = 0;
  double upSeconds = 0;  // a service's call: how long it has been up, as the service tells it
};

// Something the modem or the device did, for watch.
struct Event {
  enum class Kind {
    kMessage,       // a new message, `message` set when it could be read
    kCall,          // RING
    kCallerId,      // +CLIP: the number in `text`
    kCallEnded,     // NO CARRIER or the vendor's call-end report
    kSignal,        // `value` is the new rssi
    kRegistration,  // `value` is the new <stat>
    kUssd,          // a network USSD, `text` decoded
    kUnplugged,
    kPlugged,
    kOther,         // any other report, `text` raw
  };
  Kind kind = Kind::kOther;
  std::string text;  // the report as received, or the decoded text
  int value = -1;
  std::optional<Message> message;
};

class ModemClient {
 public:
  // Finds the modem and sets it up; throws Failure (kNoModem when none).
  explicit ModemClient(const Target& target);
  ~ModemClient();
  ModemClient(const ModemClient&) = delete;
  ModemClient& operator=(const ModemClient&) = delete;

  // The modems the registry knows (the simulator's when it runs).
  std::vector<Device> devices() const;
  const Device& device() const;

  Status status();

  PinStatus pinStatus();
  void enterPin(const std::string& pin);
  void changePin(const std::string& oldPin, const std::string& newPin);
  void unblockPin(const std::string& puk, const std::string& newPin);

  // The scan; `progress` is called every few hundred milliseconds while the
  // modem searches, so that a spinner can turn.
  std::vector<Operator> operators(const std::function<void()>& progress = {});

  std::vector<Message> messages();
  Message readMessage(int index);
  // The message references of the parts sent.
  std::vector<int> sendMessage(const std::string& number, const std::string& text);
  void deleteMessage(int index);

  std::vector<PhonebookEntry> phonebook();
  int addContact(const std::string& name, const std::string& number);  // the index used
  void deleteContact(int index);
  std::vector<PhonebookEntry> findContacts(const std::string& name);

  UssdAnswer ussd(const std::string& code);

  RawAnswer at(const std::string& line);

  // Calls `onEvent` on this thread for every event until `stop` is set
  // (checked every 100 ms). Survives unplug and re-plug: the modem is set
  // up again when it comes back.
  void watch(const std::function<void(const Event&)>& onEvent, const std::atomic<bool>& stop);

  // A data call on the modem port through the PPP controller: the APN set
  // as context 1 first when one is given, then the dial; returns once the
  // link is up, with its address. A simulated modem has a controller of its
  // own in this process, and its call ends when the client goes; a real
  // modem's call stays up under the system's controller. With asService the
  // modem port's network service is started instead; the simulator's
  // preferences keep one for its port.
  DataCall connectData(const DataCallSettings& settings);
  // Ends the data call, also one that an earlier process dialed.
  void disconnectData();
  // The service's call when this process dialed one, else the controller's;
  // none when no controller answers.
  std::optional<DataCall> dataCall();

  // The simulator, when the target is kSim (tests and kovractl's events).
  sim::Simulator* simulator();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kovra::client

#endif
