// Who the modem is, how it reports errors, which character set its texts use,
// and the SIM's PIN: +CMEE, the identity commands, +CSCS, +CNUM, +CPIN,
// +CLCK and +CPWD.
#include <algorithm>

#include "sim/modem.h"
#include "sim/modem_internal.h"

namespace kovra::sim {

using namespace modem;

namespace {

constexpr const char* kImei = "354000000000001";
constexpr const char* kImsi = "001010123456789";
constexpr const char* kOwnNumberName = "Own number";
constexpr const char* kCharsets[] = {"IRA", "GSM", "UCS2"};

}  // namespace

// The test form answers the range. The bare form counts as 0, so AT+CMEE alone switches back to
// plain errors, while a set with an empty or missing value is refused and leaves the mode as it
// was.
void Modem::cmee(const Command& cmd, Outputs& out) {
  if (cmd.kind == Kind::kRead) {
    say(out, "+CMEE: " + std::to_string(cmee_));
  } else if (cmd.kind == Kind::kTest) {
    say(out, "+CMEE: (0-2)");
  } else {
    // The quirk refuses the set form alone: reading, testing and the bare form still answer as
    // usual.
    if (cmd.kind == Kind::kSet && options_.quirks.refuseOptional) return error(out);
    const auto f = fields(cmd.args);
    const auto n = cmd.kind == Kind::kSet ? number(f, 0) : std::optional<int>(0);
    if (!n || *n > 2) return error(out);
    cmee_ = *n;
  }
  ok(out);
}

// Serves nine command names in one handler and picks the answer by cmd.name, so a new name needs a
// line here or it gets a lone OK.
void Modem::identity(const Command& cmd, Outputs& out) {
  if (cmd.kind == Kind::kTest) return ok(out);
  if (cmd.kind != Kind::kAction) return error(out);
  const std::string& n = cmd.name;
  if (n == "+CGMI" || n == "+GMI") say(out, kManufacturer);
  if (n == "+CGMM" || n == "+GMM") say(out, kModel);
  if (n == "+CGMR" || n == "+GMR") say(out, kRevision);
  if (n == "+CGSN" || n == "+GSN") say(out, kImei);
  if (n == "+CIMI") say(out, kImsi);
  ok(out);
}

// The character set decides how the phonebook's texts and the USSD texts
// travel (see modem_phonebook.cpp and modem_network.cpp); numbers and
// everything else stay plain in all three.
void Modem::cscs(const Command& cmd, Outputs& out) {
  if (cmd.kind == Kind::kRead) {
    say(out, "+CSCS: " + quoted(charset_));
  } else if (cmd.kind == Kind::kTest) {
    std::string list;
    for (const char* set : kCharsets) list += (list.empty() ? "" : ",") + quoted(set);
    say(out, "+CSCS: (" + list + ")");
  } else if (cmd.kind == Kind::kSet) {
    // Upper-casing first lets "ucs2" match and also fixes the form that is kept, so the read form
    // answers "UCS2". An unknown set leaves the current one in force.
    const std::string set = upper(fields(cmd.args)[0].text);
    if (std::none_of(std::begin(kCharsets), std::end(kCharsets), [&](const char* s) { return set == s; })) {
      return cmeError(out, kCmeNotSupported);
    }
    charset_ = set;
  } else {
    return error(out);
  }
  ok(out);
}

void Modem::cnum(const Command& cmd, Outputs& out) {
  if (cmd.kind != Kind::kAction) return cmd.kind == Kind::kTest ? ok(out) : error(out);
  say(out, "+CNUM: " + quoted(kOwnNumberName) + "," + quoted(options_.ownNumber) + "," +
               std::to_string(numberType(options_.ownNumber)));
  ok(out);
}

// ------------------------------------------------------------ SIM security

std::string Modem::pinState() const {
  if (simReady()) return "READY";
  // The same counter decides in cpin, so the state named here is the code that the next +CPIN= is
  // compared with.
  return sim_.pinRetries == 0 ? "SIM PUK" : "SIM PIN";
}

void Modem::cpin(const Command& cmd, Outputs& out) {
  if (cmd.name == "+YPINPUK") {
    if (cmd.kind != Kind::kTest && cmd.kind != Kind::kRead) return error(out);
    say(out, "+YPINPUK: " + std::to_string(sim_.pinRetries) + "," + std::to_string(sim_.pukRetries));
    return ok(out);
  }
  if (cmd.kind == Kind::kRead) {
    say(out, "+CPIN: " + pinState());
    return ok(out);
  }
  if (cmd.kind == Kind::kTest) return ok(out);
  if (cmd.kind != Kind::kSet) return error(out);
  const auto f = fields(cmd.args);
  // With nothing to unlock the command is refused before any comparison, so it costs no try.
  if (simReady()) return cmeError(out, kCmeNotAllowed);
  // While tries remain the first field is the PIN. Three wrong PINs take the counter from 3 to 0,
  // and the fourth +CPIN= falls through to the PUK part below, where the fields are the PUK and a
  // new PIN.
  if (sim_.pinRetries > 0) {
    if (f[0].text == sim_.pin) {
      pinEntered_ = true;
      sim_.pinRetries = kMaxPinRetries;
      return ok(out);
    }
    --sim_.pinRetries;
    return cmeError(out, kCmeWrongPassword);
  }
  if (sim_.pukRetries == 0) return cmeError(out, kCmeSimFailure);
  // The new PIN's length, 4 to 8, is checked before the PUK is compared, so a malformed request
  // uses up no PUK try.
  if (f.size() < 2 || f[1].text.size() < 4 || f[1].text.size() > 8) return cmeError(out, kCmeWrongPassword);
  if (f[0].text != sim_.puk) {
    --sim_.pukRetries;
    return cmeError(out, kCmeWrongPassword);
  }
  // The right PUK replaces the PIN, refills both counters and unlocks the SIM in one step.
  // pinEnabled is left alone, so the PIN check itself stays as it was set.
  sim_.pin = f[1].text;
  sim_.pinRetries = kMaxPinRetries;
  sim_.pukRetries = kMaxPukRetries;
  pinEntered_ = true;
  ok(out);
}

// +CLCK="SC",<mode>,"<pin>" turns the PIN check on or off (mode 2 asks);
// +CPWD="SC","<old>","<new>" changes the PIN. A wrong PIN counts as a try.
void Modem::cpwd(const Command& cmd, Outputs& out) {
  if (cmd.kind == Kind::kTest) {
    say(out, cmd.name == "+CLCK" ? "+CLCK: (\"SC\")" : "+CPWD: (\"SC\",8)");
    return ok(out);
  }
  if (cmd.kind != Kind::kSet) return error(out);
  const auto f = fields(cmd.args);
  if (upper(f[0].text) != "SC") return cmeError(out, kCmeNotSupported);
  if (cmd.name == "+CLCK") {
    const auto mode = number(f, 1);
    if (!mode || *mode > 2) return error(out);
    // Asking needs no PIN. The answer comes from pinRequired(), so it is 1 under the pin-first
    // lock even when pinEnabled is false.
    if (*mode == 2) {
      say(out, std::string("+CLCK: ") + (pinRequired() ? "1" : "0"));
      return ok(out);
    }
    if (f.size() < 3 || f[2].text != sim_.pin) {
      // Held at 0 because the PUK state is recognised by a counter of exactly 0.
      sim_.pinRetries = std::max(0, sim_.pinRetries - 1);
      return cmeError(out, kCmeWrongPassword);
    }
    sim_.pinRetries = kMaxPinRetries;
    sim_.pinEnabled = *mode == 1;
    // From here on pinEnabled alone decides whether a PIN is required, whichever mode was chosen.
    pinForced_ = false;
    // Without this, turning the check on would lock the SIM at once, as pinRequired() becomes
    // true.
    pinEntered_ = true;
    return ok(out);
  }
  if (f.size() < 3 || f[1].text != sim_.pin) {
    sim_.pinRetries = std::max(0, sim_.pinRetries - 1);
    return cmeError(out, kCmeWrongPassword);
  }
  // Reached only with the right old PIN, so a new one of bad length is refused without counting as
  // a try.
  if (f[2].text.size() < 4 || f[2].text.size() > 8) return cmeError(out, kCmeNotAllowed);
  sim_.pin = f[2].text;
  sim_.pinRetries = kMaxPinRetries;
  ok(out);
}

}  // namespace kovra::sim
