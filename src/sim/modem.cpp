// The simulated modem: the bytes of the line, the commands on it, the command
// table of handlers over the modem's state, and the shapes of its answers,
// in the verbose forms real modems use ("\r\n<line>\r\n"). Each concern's
// handlers are in a modem_<concern>.cpp of their own.
#include "sim/modem.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <iterator>

#include "sim/modem_internal.h"

namespace kovra::sim {

using namespace modem;

namespace {

using namespace std::chrono_literals;

constexpr const char* kRegisterValue = "000";
constexpr char kCtrlZ = 0x1A;
constexpr char kEsc = 0x1B;

// Each name is paired with a pointer to its flag in Quirks, so setQuirk and the name list both
// work from this table and a new quirk needs one row here.
constexpr struct {
  const char* name;
  bool Quirks::*field;
} kQuirks[] = {
    {"no-echo", &Quirks::noEcho},
    {"bare-at-error", &Quirks::bareAtError},
    {"refuse-optional", &Quirks::refuseOptional},
    {"pdu-listing", &Quirks::pduListing},
    {"pin-first", &Quirks::pinFirst},
};

// Built at compile time with one slot more than there are quirks; that last slot stays null and
// marks the end for whoever walks the list.
constexpr auto kQuirkNames = [] {
  std::array<const char*, std::size(kQuirks) + 1> names{};
  for (size_t i = 0; i < std::size(kQuirks); ++i) names[i] = kQuirks[i].name;
  return names;
}();

constexpr struct {
  int code;
  const char* text;
} kCmeTexts[] = {
    {kCmeNotAllowed, "operation not allowed"}, {kCmeNotSupported, "operation not supported"},
    {kCmeSimPin, "SIM PIN required"},          {kCmeSimPuk, "SIM PUK required"},
    {kCmeSimFailure, "SIM failure"},           {kCmeWrongPassword, "incorrect password"},
    {kCmeMemoryFull, "memory full"},           {kCmeInvalidIndex, "invalid index"},
    {kCmeNotFound, "not found"},               {kCmeTextTooLong, "text string too long"},
    {kCmeInvalidText, "invalid characters in text string"},
    {kCmeNumberTooLong, "dial string too long"},
};
constexpr struct {
  int code;
  const char* text;
} kCmsTexts[] = {
    {kCmsNotSupported, "operation not supported"}, {kCmsInvalidPdu, "invalid PDU mode parameter"},
    {kCmsInvalidText, "invalid text mode parameter"}, {kCmsSimPin, "SIM PIN required"},
    {kCmsInvalidIndex, "invalid memory index"},     {kCmsMemoryFull, "memory full"},
};

bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool isAlpha(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool extendedPrefix(char c) { return c == '+' || c == '^' || c == '$' || c == '%'; }

// The commands of a line's body, after its "AT": extended ones run to the
// next ";" outside quotes; a basic one is its letter (or "&" and a letter)
// with its digits, S<n>=<v> and S<n>? with theirs, D with the whole rest of
// the line, since its ";" marks a voice call. Blanks between commands are
// passed over.
std::vector<std::string_view> splitCommands(std::string_view body) {
  // The results are views into body, so the text behind it must outlive them; line() keeps its
  // copy until the last command has run.
  std::vector<std::string_view> out;
  size_t i = 0;
  auto digits = [&] {
    while (i < body.size() && isDigit(body[i])) ++i;
  };
  while (i < body.size()) {
    const char c = body[i];
    if (c == ' ' || c == ';') {
      ++i;
      continue;
    }
    // Taking the first character unconditionally guarantees progress. A character that no branch
    // below knows becomes a command of its own, which basic() answers with ERROR.
    const size_t start = i++;
    if (extendedPrefix(c)) {
      // With "E0+CSQ;+CREG?" as the body, E0 ends after its digit, +CSQ at the semicolon and
      // +CREG? at the end. An unclosed quote swallows the rest of the line, semicolons included.
      for (bool inQuotes = false; i < body.size() && (inQuotes || body[i] != ';'); ++i) {
        if (body[i] == '"') inQuotes = !inQuotes;
      }
    } else if (c == 'D' || c == 'd') {
      i = body.size();
    } else if (c == 'S' || c == 's') {
      // "S0=1" and "S0?" each come out whole, so the value or the question mark is not split off
      // as a command.
      digits();
      if (i < body.size() && body[i] == '?') {
        ++i;
      } else if (i < body.size() && body[i] == '=') {
        ++i;
        digits();
      }
    } else if (c == '&') {
      if (i < body.size() && isAlpha(body[i])) ++i;
      digits();
    } else if (isAlpha(c)) {
      digits();
    }
    out.push_back(body.substr(start, i - start));
  }
  return out;
}

}  // namespace

const char* const* quirkNames() { return kQuirkNames.data(); }

bool setQuirk(ModemOptions& options, std::string_view name) {
  for (const auto& q : kQuirks) {
    if (name == q.name) {
      // Only switches a quirk on; the other flags in options stay as they were.
      options.quirks.*q.field = true;
      return true;
    }
  }
  return false;
}

// ------------------------------------------------------------ shared helpers

namespace modem {

// Null for a code without a text, on which cmeError falls back to the number.
const char* cmeText(int code) {
  for (const auto& e : kCmeTexts) {
    if (e.code == code) return e.text;
  }
  return nullptr;
}

const char* cmsText(int code) {
  for (const auto& e : kCmsTexts) {
    if (e.code == code) return e.text;
  }
  return nullptr;
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Splits at commas outside quotes and drops the quote marks: "a,b" in quotes followed by ,,3 gives
// a,b marked quoted, an empty field and 3. There is one field more than there are separating
// commas, so empty args still give one empty field.
std::vector<Field> fields(std::string_view args) {
  std::vector<Field> out;
  Field current;
  bool inQuotes = false;
  for (char c : args) {
    if (c == '"') {
      inQuotes = !inQuotes;
      current.quoted = true;
    } else if (c == ',' && !inQuotes) {
      out.push_back(current);
      current = Field();
    } else {
      current.text.push_back(c);
    }
  }
  out.push_back(current);
  for (Field& f : out) {
    // Blanks inside a quoted field may be part of the value, so only unquoted fields are trimmed.
    if (f.quoted) continue;
    const size_t first = f.text.find_first_not_of(' ');
    if (first == std::string::npos) {
      f.text.clear();
      continue;
    }
    f.text = f.text.substr(first, f.text.find_last_not_of(' ') - first + 1);
  }
  return out;
}

std::optional<int> number(const std::vector<Field>& f, size_t i) {
  // Nine digits at most, since 999999999 fits a 32-bit int and atoi below then cannot overflow. A
  // missing or empty field gives nullopt, so the caller can tell it from 0; signs are refused by
  // the digit check.
  if (i >= f.size() || f[i].text.empty() || f[i].text.size() > 9) return std::nullopt;
  for (char c : f[i].text) {
    if (!isDigit(c)) return std::nullopt;
  }
  return std::atoi(f[i].text.c_str());
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

int numberType(std::string_view number) { return number.starts_with('+') ? 145 : 129; }

bool dialable(std::string_view number) {
  return !number.empty() && std::all_of(number.begin(), number.end(), [](char c) {
    return isDigit(c) || c == '+' || c == '*' || c == '#';
  });
}

}  // namespace modem

// ------------------------------------------------------------ the table

const Modem::Row Modem::kRows[] = {
    {"+CMEE",    &Modem::cmee,     false},
    {"+CGMI",    &Modem::identity, false},
    {"+GMI",     &Modem::identity, false},
    {"+CGMM",    &Modem::identity, false},
    {"+GMM",     &Modem::identity, false},
    {"+CGMR",    &Modem::identity, false},
    {"+GMR",     &Modem::identity, false},
    {"+CGSN",    &Modem::identity, false},
    {"+GSN",     &Modem::identity, false},
    {"+CIMI",    &Modem::identity, true},
    {"+CPIN",    &Modem::cpin,     false},
    {"^CPIN",    &Modem::cpin,     false},
    {"+YPINPUK", &Modem::cpin,     false},
    {"+CLCK",    &Modem::cpwd,     true},
    {"+CPWD",    &Modem::cpwd,     true},
    {"+CSQ",     &Modem::csq,      false},
    {"+CREG",    &Modem::creg,     false},
    {"+CGREG",   &Modem::creg,     false},
    {"+COPS",    &Modem::cops,     true},
    {"^SYSINFO", &Modem::sysinfo,  false},
    {"+CSCS",    &Modem::cscs,     false},
    {"+CNUM",    &Modem::cnum,     true},
    {"+CMGF",    &Modem::cmgf,     false},
    {"+CPMS",    &Modem::cpms,     true},
    {"+CNMI",    &Modem::cnmi,     false},
    {"+CMGL",    &Modem::cmgl,     true},
    {"+CMGR",    &Modem::cmgr,     true},
    {"+CMGD",    &Modem::cmgd,     true},
    {"+CMGS",    &Modem::cmgs,     true},
    {"+CMGW",    &Modem::cmgs,     true},
    {"+CPBS",    &Modem::cpbs,     true},
    {"+CPBR",    &Modem::cpbr,     true},
    {"+CPBW",    &Modem::cpbw,     true},
    {"+CPBF",    &Modem::cpbf,     true},
    {"+CUSD",    &Modem::cusd,     true},
    {"+CLIP",    &Modem::clip,     false},
    {"+CHUP",    &Modem::chup,     false},
    {"+CGDCONT", &Modem::cgdcont,  false},
    {"+CFUN",    &Modem::cfun,     false},
};

// The quirk is read from options_, not from the parameter, which has been moved from by then. This
// relies on options_ being declared before pinForced_ in the class.
Modem::Modem(ModemOptions options) : options_(std::move(options)), pinForced_(options_.quirks.pinFirst) {
  contexts_[1] = {"IP", "internet"};
}

// A new SIM starts locked out of the old one's progress: the entered PIN is forgotten and the
// pin-first quirk applies afresh.
void Modem::setSim(SimState state) {
  sim_ = std::move(state);
  pinEntered_ = false;
  pinForced_ = options_.quirks.pinFirst;
}

// ------------------------------------------------------------ answer shapes

void Modem::say(Outputs& out, std::string_view text, std::chrono::milliseconds delay) {
  const std::string piece = "\r\n" + std::string(text) + "\r\n";
  // An undelayed text joins the last piece and so goes out with that piece's delay. An OK said
  // after a delayed line therefore follows it instead of overtaking it.
  if (delay.count() == 0 && !out.empty()) {
    out.back().text += piece;
  } else {
    out.push_back({delay, piece});
  }
}

void Modem::report(Outputs& out, std::string_view text) const { say(out, text); }

void Modem::ok(Outputs& out) {
  // While line() has more commands to run, the OK is only noted in okHeld_, which is how line()
  // learns that the command succeeded.
  if (holdOk_) {
    okHeld_ = true;
    return;
  }
  say(out, "OK");
}

void Modem::error(Outputs& out) { say(out, "ERROR"); }

void Modem::cmeError(Outputs& out, int code) {
  // cmee_ picks the form: 0 gives a plain ERROR, 2 the text where the table has one, and otherwise
  // the number is sent.
  if (cmee_ == 0) return error(out);
  const char* text = cmee_ == 2 ? cmeText(code) : nullptr;
  say(out, "+CME ERROR: " + (text != nullptr ? std::string(text) : std::to_string(code)));
}

void Modem::cmsError(Outputs& out, int code) {
  // Follows the same cmee_ setting as cmeError, with the CMS texts and prefix.
  if (cmee_ == 0) return error(out);
  const char* text = cmee_ == 2 ? cmsText(code) : nullptr;
  say(out, "+CMS ERROR: " + (text != nullptr ? std::string(text) : std::to_string(code)));
}

// ------------------------------------------------------------ input

Outputs Modem::input(std::string_view bytes) {
  // Bytes may arrive in pieces of any size: pending_, discarding_ and prompt_ carry the state from
  // one call to the next, while the echo is gathered per call.
  Outputs out;
  std::string echoed;
  // Echo must be put into out before anything is answered, or the answer would precede the text it
  // answers. The clear() gives the moved-from string a known empty state for further bytes.
  auto flushEcho = [&] {
    if (!echoed.empty()) out.push_back({0ms, std::move(echoed)});
    echoed.clear();
  };
  for (char c : bytes) {
    // Checked for each byte, because a command run earlier in this same loop may have changed
    // prompt_; the bytes behind its CR then belong to the prompt's text, not to a new command
    // line.
    if (prompt_ != Prompt::kNone) {
      if (echo() && c != kCtrlZ && c != kEsc) echoed.push_back(c);
      // The two ending keys are not echoed, but the text before them is flushed first, so that
      // whatever promptByte answers comes after it.
      if (c == kCtrlZ || c == kEsc) flushEcho();
      promptByte(c, out);
      continue;
    }
    if (echo()) echoed.push_back(c);
    if (c == '\r') {
      flushEcho();
      std::string text;
      // Empties pending_ before the command runs, so the next line starts clean.
      text.swap(pending_);
      // An overlong line has had its ERROR already; its CR only ends the discarding.
      if (!discarding_) line(text, out);
      discarding_ = false;
    } else if (c == '\n' || discarding_) {
      // The line end a terminal program may send after the CR.
    } else if (pending_.size() < kMaxLine) {
      pending_.push_back(c);
    } else {
      // Too long for any command: answered now, the rest dropped up to the CR.
      pending_.clear();
      // Keeps the rest of the line from being taken for a new command and from causing a second
      // ERROR.
      discarding_ = true;
      flushEcho();
      error(out);
    }
  }
  flushEcho();
  return out;
}

void Modem::line(const std::string& raw, Outputs& out) {
  std::string text = raw;
  while (!text.empty() && (text.back() == ' ')) text.pop_back();
  const size_t start = text.find_first_not_of(' ');
  // An empty or all-blank line gets no answer at all.
  if (start == std::string::npos) return;
  text.erase(0, start);
  // Anything but a command line is noise on the line, and real modems pass over it.
  if (text.size() < 2 || std::toupper(static_cast<unsigned char>(text[0])) != 'A' ||
      std::toupper(static_cast<unsigned char>(text[1])) != 'T') {
    return;
  }
  const std::vector<std::string_view> commands = splitCommands(std::string_view(text).substr(2));
  // Reached by a bare "AT" and by one followed only by blanks or semicolons. holdOk_ is false
  // here, so the OK goes out at once.
  if (commands.empty()) return options_.quirks.bareAtError ? error(out) : ok(out);
  // Each command in turn; one that does not end in OK (an error, a prompt, a
  // connection) ends the line with what it said.
  for (size_t i = 0; i < commands.size(); ++i) {
    // A line gives one OK at most. For "ATE0+CMEE=1", E0 runs with holdOk_ true and its OK is
    // held; +CMEE=1 is the last command, runs with it false and says the OK for both.
    holdOk_ = i + 1 < commands.size();
    okHeld_ = false;
    command(commands[i], out);
    // No held OK means the command ended otherwise, so the commands after it are not run.
    if (holdOk_ && !okHeld_) break;
  }
  // A break leaves the flag set; without this reset, a later ok() outside a command line would be
  // swallowed.
  holdOk_ = false;
}

void Modem::command(std::string_view text, Outputs& out) {
  // text[0] is there to read because splitCommands puts at least one character into each command.
  if (!extendedPrefix(text[0])) {
    return basic(static_cast<char>(std::toupper(static_cast<unsigned char>(text[0]))), text.substr(1), out);
  }
  Command cmd;
  const size_t end = text.find_first_of("=?");
  // Upper case makes the name match the table whatever the sender typed; the arguments below keep
  // their case. Without "=" or "?", end is npos, the name is the whole text and cmd.kind keeps its
  // default.
  cmd.name = upper(text.substr(0, end));
  if (end != std::string_view::npos) {
    const std::string_view rest = text.substr(end);
    // The test form has to be checked before the set form, as both begin with "=". "+CMGF=1"
    // becomes a set with args "1", while trailing characters, as in "+CSQ?x", give ERROR.
    if (rest == "=?") {
      cmd.kind = Kind::kTest;
    } else if (rest == "?") {
      cmd.kind = Kind::kRead;
    } else if (rest.starts_with('=')) {
      cmd.kind = Kind::kSet;
      cmd.args = std::string(rest.substr(1));
    } else {
      return error(out);
    }
  }
  run(cmd, out);
}

// Rows are tried in order and the first equal name wins. cmd carries its name along, so that a
// handler shared by several rows can tell which command it is serving.
void Modem::run(const Command& cmd, Outputs& out) {
  for (const Row& row : kRows) {
    if (cmd.name != row.name) continue;
    if (row.needsSim && !simReady()) {
      // Message commands report a missing PIN as a CMS error, the rest as a CME error. Only rows
      // marked needsSim get here, so +CMGF still works with the SIM locked.
      const bool sms = cmd.name.starts_with("+CMG") || cmd.name == "+CPMS";
      if (sms) return cmsError(out, kCmsSimPin);
      // With no PIN tries left, only the PUK can help, so that is what gets asked for.
      return cmeError(out, sim_.pinRetries == 0 ? kCmeSimPuk : kCmeSimPin);
    }
    return (this->*row.handler)(cmd, out);
  }
  // An unknown command gets a plain ERROR whatever cmee_ says.
  error(out);
}

void Modem::basic(char name, std::string_view args, Outputs& out) {
  switch (name) {
    case 'E':
      // Under the no-echo quirk ATE1 is taken and still nothing is echoed.
      if (args.empty() || args == "0" || args == "1") {
        // "ATE" without a digit counts as "ATE0" and turns the echo off.
        echo_ = args == "1";
        return ok(out);
      }
      return error(out);
    case 'S':
      // Registers are not stored: a read gives the same fixed value for each of them, and a set is
      // accepted and forgotten.
      if (args.ends_with('?')) say(out, kRegisterValue);
      return ok(out);
    case 'V':
    case 'Q':
    case 'L':
    case 'M':
    case '&':
      // Accepted with any digits and without effect, so that usual set-up strings pass.
      return ok(out);
    case 'Z':
      // Resets just the echo and the error form; other settings and the SIM's state survive an
      // ATZ.
      echo_ = true;
      cmee_ = 0;
      return ok(out);
    case 'I':
      // One say() with inner line ends keeps the identity lines together in a single piece,
      // without blank lines between them.
      say(out, std::string(kManufacturer) + "\r\n" + kModel + "\r\nRevision: " + kRevision);
      return ok(out);
    case 'H':
      return hangUp(out);
    case 'A':
      return answer(out);
    case 'D':
      // The rest of the line goes on uncut, including a closing ";" that marks a voice call.
      return dial(args, out);
    default:
      return error(out);
  }
}

}  // namespace kovra::sim
