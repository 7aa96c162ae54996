// The simulated modem's state and its command interpreter, with no ports:
// bytes of the AT port go in, the bytes it answers come out, as a list of
// pieces each with the pause before it (a network scan takes its time).
// Not thread-safe: the simulator serialises every call.
#ifndef KOVRA_SIM_MODEM_H
#define KOVRA_SIM_MODEM_H

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovra::sim {

// The ways real modems part from the standard, on demand, so that a client
// can be tried against each.
struct Quirks {
  bool noEcho = false;          // "no-echo": never echoes; ATE1 is accepted
  bool bareAtError = false;     // "bare-at-error": a bare AT answers ERROR
  bool refuseOptional = false;  // "refuse-optional": +CMEE=, +CNMI=, +CREG=2, +CGREG=2 answer ERROR
  bool pduListing = false;      // "pdu-listing": +CMGF=1 is accepted, listings and reads stay PDU
  bool pinFirst = false;        // "pin-first": the SIM starts locked, whatever the state file says
  bool operator==(const Quirks&) const = default;
};

struct ModemOptions {
  Quirks quirks;
  std::string ownNumber = "+15550100";
  std::chrono::milliseconds operatorScanDelay{3000};
  // A message to the modem's own number comes back after this.
  std::chrono::milliseconds loopbackDelay{500};
  // An incoming call rings again after this until it is answered or refused.
  std::chrono::milliseconds ringPeriod{3000};
  // The network's clock, for the time stamps of delivered messages and status
  // reports (UTC); empty is the system clock. Tests set one.
  std::function<std::chrono::system_clock::time_point()> clock;
};

// The quirk names, null-terminated, and setting one by name (false for a
// name that is none of them).
const char* const* quirkNames();
bool setQuirk(ModemOptions& options, std::string_view name);

// One piece of output: written after `delay` has passed since the piece
// before it.
struct Output {
  std::chrono::milliseconds delay{0};
  std::string text;
};
using Outputs = std::vector<Output>;

struct StoredMessage {
  int stat = 0;  // 0 unread, 1 read, 2 unsent, 3 sent
  std::string pdu;  // hexadecimal, with its service-centre part
  bool operator==(const StoredMessage&) const = default;
};

struct PhonebookEntry {
  std::string number;
  int type = 129;
  std::string text;
  bool operator==(const PhonebookEntry&) const = default;
};

// What the SIM keeps between runs.
struct SimState {
  std::map<int, StoredMessage> messages;  // by index, 1 up
  std::map<int, PhonebookEntry> phonebook;
  std::string pin = "1234";
  std::string puk = "12345678";
  bool pinEnabled = false;
  int pinRetries = 3;
  int pukRetries = 10;
  bool operator==(const SimState&) const = default;
};

class Modem {
 public:
  static constexpr int kMessageSlots = 30;
  static constexpr int kPhonebookSlots = 250;
  static constexpr int kMaxPinRetries = 3;
  static constexpr int kMaxPukRetries = 10;
  // A command line longer than this is answered with ERROR and dropped.
  static constexpr size_t kMaxLine = 4096;

  explicit Modem(ModemOptions options = {});

  // Bytes from the host.
  Outputs input(std::string_view bytes);

  // The network and the user's side, as the control interface drives them.
  Outputs incomingMessage(const std::string& from, const std::string& text);
  Outputs incomingCall(const std::string& from);
  // The caller hangs up: the call, ringing or up, ends with its report.
  Outputs endCall();
  Outputs networkUssd(const std::string& text);
  Outputs setSignal(int rssi, int ber = 99);
  Outputs setRegistration(int stat);
  // "+YDONR", "+YPASR", "+YUSIMR" or "+YPSTM"; nothing for any other name.
  Outputs vendorReport(std::string_view name);
  // The signal drifts as time passes, unless it was set; a waiting call
  // rings again.
  Outputs advance(std::chrono::milliseconds elapsed);

  const SimState& sim() const { return sim_; }
  void setSim(SimState state);
  bool echo() const { return echo_ && !options_.quirks.noEcho; }
  int signal() const { return rssi_; }
  bool inPrompt() const { return prompt_ != Prompt::kNone; }

 private:
  enum class Prompt { kNone, kSend, kWrite };
  enum class Kind { kAction, kRead, kTest, kSet };
  struct Command {
    std::string name;  // upper case, with its "+"
    Kind kind = Kind::kAction;
    std::string args;  // after "="
  };
  using Handler = void (Modem::*)(const Command&, Outputs&);
  struct Row {
    const char* name;
    Handler handler;
    bool needsSim;
  };
  static const Row kRows[];

  // modem.cpp: the line, its commands, the answer shapes.
  void line(const std::string& text, Outputs& out);
  void command(std::string_view text, Outputs& out);
  void run(const Command& cmd, Outputs& out);
  void basic(char name, std::string_view args, Outputs& out);
  void ok(Outputs& out);
  static void say(Outputs& out, std::string_view line, std::chrono::milliseconds delay = {});
  void error(Outputs& out);
  void cmeError(Outputs& out, int code);
  void cmsError(Outputs& out, int code);
  void report(Outputs& out, std::string_view line) const;

  // modem_identity.cpp: who the modem is, its error mode, the SIM's PIN.
  void cmee(const Command&, Outputs&);
  void identity(const Command&, Outputs&);
  void cpin(const Command&, Outputs&);
  void cpwd(const Command&, Outputs&);
  void cnum(const Command&, Outputs&);
  void cscs(const Command&, Outputs&);
  bool pinRequired() const { return sim_.pinEnabled || pinForced_; }
  bool simReady() const { return !pinRequired() || pinEntered_; }
  std::string pinState() const;

  // modem_network.cpp: registration, signal, operators, USSD, packet data, function.
  void csq(const Command&, Outputs&);
  void creg(const Command&, Outputs&);
  void cops(const Command&, Outputs&);
  void sysinfo(const Command&, Outputs&);
  void cusd(const Command&, Outputs&);
  void cgdcont(const Command&, Outputs&);
  void cfun(const Command&, Outputs&);
  std::string registrationLine(const char* name, int n, int stat) const;
  std::string ussdLine(int m, std::string_view text) const;

  // modem_messages.cpp
  void cmgf(const Command&, Outputs&);
  void cpms(const Command&, Outputs&);
  void cnmi(const Command&, Outputs&);
  void cmgl(const Command&, Outputs&);
  void cmgr(const Command&, Outputs&);
  void cmgd(const Command&, Outputs&);
  void cmgs(const Command&, Outputs&);
  void promptByte(char c, Outputs& out);
  void sent(const std::string& pdu, Outputs& out);
  int freeMessageSlot() const;
  Outputs storeIncoming(const std::string& pdu);
  Outputs statusReport(const std::string& pdu);
  std::chrono::system_clock::time_point now() const;

  // modem_phonebook.cpp
  void cpbs(const Command&, Outputs&);
  void cpbr(const Command&, Outputs&);
  void cpbw(const Command&, Outputs&);
  void cpbf(const Command&, Outputs&);
  std::string entryLine(const char* name, int index, const PhonebookEntry& entry) const;
  std::optional<std::string> textIn(const std::string& text) const;

  // modem_calls.cpp
  void clip(const Command&, Outputs&);
  void chup(const Command&, Outputs&);
  void answer(Outputs& out);
  void dial(std::string_view number, Outputs& out);
  void hangUp(Outputs& out);
  Outputs ring();
  const char* finishCall();

  ModemOptions options_;
  SimState sim_;
  std::string pending_;  // a command line not yet ended
  bool discarding_ = false;  // the line grew too long: dropped up to its end
  // While a command that is not the line's last runs, its OK is held back:
  // the line ends with one final result.
  bool holdOk_ = false, okHeld_ = false;
  bool echo_ = true;
  int cmee_ = 0;
  bool pinEntered_ = false;
  bool pinForced_ = false;  // the pin-first quirk: locked until the PIN is entered or the check turned off
  int rssi_ = 20, ber_ = 99;
  bool signalFixed_ = false;
  std::chrono::milliseconds sinceDrift_{0};
  int driftStep_ = 0;
  int cregN_ = 0, cgregN_ = 0, regStat_ = 1;
  int copsFormat_ = 0;
  std::string charset_ = "GSM";
  int cnmi_[5] = {2, 1, 0, 0, 0};
  bool textMode_ = false;  // +CMGF=1 taken under the pdu-listing quirk; answers stay PDU
  bool clip_ = false;
  int fun_ = 1;
  int messageRef_ = 0;
  bool inCall_ = false, ringing_ = false;
  std::string caller_;
  std::chrono::milliseconds sinceRing_{0};
  bool ussdMenu_ = false;
  struct Context {
    std::string type, apn;
  };
  std::map<int, Context> contexts_;
  Prompt prompt_ = Prompt::kNone;
  int promptLength_ = 0;
  int promptStat_ = 2;
  std::string promptText_;
};

}  // namespace kovra::sim

#endif
