// The simulated modem: a command table of handlers over the modem's state,
// answering in the verbose forms real modems use ("\r\n<line>\r\n").
#include "sim/modem.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "sim/pdu.h"

namespace kovra::sim {

namespace {

using namespace std::chrono_literals;

constexpr const char* kManufacturer = "Kovra";
constexpr const char* kModel = "KVR-3G Simulator";
constexpr const char* kRevision = "1.0.0";
constexpr const char* kImei = "354000000000001";
constexpr const char* kImsi = "001010123456789";
constexpr const char* kOperatorLong = "Kovra Tel";
constexpr const char* kOperatorShort = "KOVRA";
constexpr const char* kOperatorCode = "00101";
constexpr const char* kOwnNumberName = "Own number";
constexpr const char* kSmsc = "+15550199";
constexpr const char* kLac = "1A2B";
constexpr const char* kCellId = "01C3D4E5";
constexpr const char* kOperatorList =
    "+COPS: (2,\"Kovra Tel\",\"KOVRA\",\"00101\",2),(1,\"Other Net\",\"OTHER\",\"00102\",0),,(0,1,2,3,4),(0,1,2)";
constexpr const char* kBalanceCode = "*100#";
constexpr const char* kDirectBalanceCode = "*101#";
constexpr const char* kBalanceMenu = "Balance menu: 1 Balance, 2 Data left";
constexpr const char* kBalanceText = "Your balance is 12.50 EUR";
constexpr const char* kDataText = "You have 1024 MB of data left";
constexpr const char* kInvalidChoice = "Invalid choice. 1 Balance, 2 Data left";
constexpr int kUssdDcs = 15;
// kCtrlZ ends the text after a prompt and kEsc drops it. Both matter only while a prompt is open,
// and input keeps both out of the echo.
constexpr char kCtrlZ = 0x1A;
constexpr char kEsc = 0x1B;
constexpr size_t kMaxNumber = 40;
constexpr size_t kMaxText = 14;
constexpr std::chrono::milliseconds kDriftPeriod = 5s;
// The eight steps add up to 0, so after a full round of 40 s the signal is back where it began,
// unless a step was cut off at one of the limits below.
constexpr int kDrift[] = {1, 1, -1, 2, -2, -1, 1, -1};
constexpr int kMinDriftRssi = 8, kMaxDriftRssi = 28;

// Error codes and the texts +CMEE=2 gives them.
constexpr int kCmeNotAllowed = 3, kCmeNotSupported = 4, kCmeSimPin = 11, kCmeSimPuk = 12, kCmeSimFailure = 13,
              kCmeWrongPassword = 16, kCmeMemoryFull = 20, kCmeInvalidIndex = 21, kCmeNotFound = 22,
              kCmeTextTooLong = 24, kCmeInvalidText = 25, kCmeNumberTooLong = 26;
// Read by cmeError when the error mode is 2. A code without a row here still gets an answer, as
// its number.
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
constexpr int kCmsNotSupported = 303, kCmsInvalidPdu = 304, kCmsInvalidText = 305, kCmsSimPin = 311,
              kCmsInvalidIndex = 321, kCmsMemoryFull = 322;
constexpr struct {
  int code;
  const char* text;
} kCmsTexts[] = {
    {kCmsNotSupported, "operation not supported"}, {kCmsInvalidPdu, "invalid PDU mode parameter"},
    {kCmsInvalidText, "invalid text mode parameter"}, {kCmsSimPin, "SIM PIN required"},
    {kCmsInvalidIndex, "invalid memory index"},     {kCmsMemoryFull, "memory full"},
};

// The cast to unsigned char is needed because toupper is undefined for the negative values a plain
// char may hold.
std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Fields of a parameter list, split at commas outside quotes, quotes taken off.
struct Field {
  std::string text;
  // Set once a quote is seen, so that the trimming in fields leaves the blanks of a quoted text
  // alone.
  bool quoted = false;
};
// Gives at least one field, an empty one for empty input, so callers may read element 0 unchecked.
// A comma at the end adds an empty field: "3" gives one field and "3," gives two, a difference
// that +CPBW relies on.
std::vector<Field> fields(std::string_view args) {
  std::vector<Field> out;
  Field current;
  bool inQuotes = false;
  for (char c : args) {
    if (c == '"') {
      // A quote switches the state and is not copied, so the comma in "a,b" stays part of the
      // text.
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
    if (!f.quoted) {
      while (!f.text.empty() && f.text.back() == ' ') f.text.pop_back();
      // The trailing blanks are gone by now, so the field is either empty or holds something other
      // than a blank. In the empty case the search finds nothing and the erase takes 0 characters.
      f.text.erase(0, f.text.find_first_not_of(' ') == std::string::npos ? f.text.size()
                                                                          : f.text.find_first_not_of(' '));
    }
  }
  return out;
}

// An integer field; none when it is empty or not a number.
std::optional<int> number(const std::vector<Field>& f, size_t i) {
  // Nine digits at most keep the value within an int, as 999999999 fits and longer input might
  // not. A sign is refused by the digit test below, so results are never negative and callers with
  // a range from 0 test the upper end alone.
  if (i >= f.size() || f[i].text.empty() || f[i].text.size() > 9) return std::nullopt;
  for (char c : f[i].text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
  }
  return std::atoi(f[i].text.c_str());
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Goes by the leading plus alone: "+15550199" gives 145 and "15550199" gives 129.
int numberType(std::string_view number) { return number.starts_with('+') ? 145 : 129; }

// An empty number is not dialable. cpbw, which allows an entry without a number, therefore tests
// for emptiness first.
bool dialable(std::string_view number) {
  return !number.empty() && std::all_of(number.begin(), number.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '*' || c == '#';
  });
}

}  // namespace

// Names are in capitals because line raises the typed name before the lookup. The last column
// makes run refuse the command while the SIM is not ready. Where several names share a handler,
// the handler tells them apart by the command's name, so a new name needs a look at its handler
// too.
const Modem::Row Modem::kRows[] = {
    {"+CMEE", &Modem::cmee, false},     {"+CGMI", &Modem::identity, false}, {"+GMI", &Modem::identity, false},
    {"+CGMM", &Modem::identity, false}, {"+GMM", &Modem::identity, false},  {"+CGMR", &Modem::identity, false},
    {"+GMR", &Modem::identity, false},  {"+CGSN", &Modem::identity, false}, {"+GSN", &Modem::identity, false},
    {"+CIMI", &Modem::identity, true},  {"+CPIN", &Modem::cpin, false},     {"^CPIN", &Modem::cpin, false},
    {"+YPINPUK", &Modem::cpin, false},
    {"+CLCK", &Modem::cpwd, true},      {"+CPWD", &Modem::cpwd, true},      {"+CSQ", &Modem::csq, false},
    {"+CREG", &Modem::creg, false},     {"+CGREG", &Modem::creg, false},    {"+COPS", &Modem::cops, true},
    {"+CSCS", &Modem::cscs, false},     {"+CNUM", &Modem::cnum, true},      {"+CMGF", &Modem::cmgf, false},
    {"+CPMS", &Modem::cpms, true},      {"+CNMI", &Modem::cnmi, false},     {"+CMGL", &Modem::cmgl, true},
    {"+CMGR", &Modem::cmgr, true},      {"+CMGD", &Modem::cmgd, true},      {"+CMGS", &Modem::cmgs, true},
    {"+CMGW", &Modem::cmgs, true},      {"+CPBS", &Modem::cpbs, true},      {"+CPBR", &Modem::cpbr, true},
    {"+CPBW", &Modem::cpbw, true},      {"+CPBF", &Modem::cpbf, true},      {"+CUSD", &Modem::cusd, true},
    {"+CLIP", &Modem::clip, false},     {"+CGDCONT", &Modem::cgdcont, false}, {"+CFUN", &Modem::cfun, false},
};

Modem::Modem(ModemOptions options) : options_(std::move(options)) {
  // Context 1 exists from the start, so +CGDCONT? has a line to show before anything was set.
  contexts_[1] = {"IP", "internet"};
}

void Modem::setSim(SimState state) {
  sim_ = std::move(state);
  // The flag belongs to the card that was in before; a new card has had no PIN entered yet.
  pinEntered_ = false;
}

// ------------------------------------------------------------ answer shapes

void Modem::say(Outputs& out, std::string_view text, std::chrono::milliseconds delay) {
  const std::string piece = "\r\n" + std::string(text) + "\r\n";
  // Text without a delay joins the last piece, even when that piece is an echo or has a delay of
  // its own, and so goes out along with it. Text with a delay starts a new piece.
  if (delay.count() == 0 && !out.empty()) {
    out.back().text += piece;
  } else {
    out.push_back({delay, piece});
  }
}

void Modem::report(Outputs& out, std::string_view text) const { say(out, text); }

void Modem::error(Outputs& out) const { say(out, "ERROR"); }

// The +CMEE mode picks the form. For code 16, mode 0 gives "ERROR", mode 1 "+CME ERROR: 16" and
// mode 2 "+CME ERROR: incorrect password".
void Modem::cmeError(Outputs& out, int code) const {
  if (cmee_ == 0) return error(out);
  std::string text = std::to_string(code);
  if (cmee_ == 2) {
    for (const auto& e : kCmeTexts) {
      if (e.code == code) text = e.text;
    }
  }
  say(out, "+CME ERROR: " + text);
}

// Follows the same +CMEE mode as cmeError, but takes its texts from the message table.
void Modem::cmsError(Outputs& out, int code) const {
  if (cmee_ == 0) return error(out);
  std::string text = std::to_string(code);
  if (cmee_ == 2) {
    for (const auto& e : kCmsTexts) {
      if (e.code == code) text = e.text;
    }
  }
  say(out, "+CMS ERROR: " + text);
}

// ------------------------------------------------------------ input

Outputs Modem::input(std::string_view bytes) {
  Outputs out;
  std::string echoed;
  // Puts the echo gathered so far into the output. It has to run before anything is answered, or
  // the answer would come ahead of the characters that caused it. The clear afterwards gives the
  // moved-from string a known state.
  auto flushEcho = [&] {
    if (!echoed.empty()) out.push_back({0ms, std::move(echoed)});
    echoed.clear();
  };
  for (char c : bytes) {
    // Tested for each byte and not once per call, because a +CMGS line may open the prompt in the
    // middle of the input and the bytes right after it are then message text. The state is kept in
    // members, so a command or a text may also be spread over several calls.
    if (prompt_ != Prompt::kNone) {
      if (echo_ && c != kCtrlZ && c != kEsc) echoed.push_back(c);
      // The echo of the text must be out before promptByte adds its answer.
      if (c == kCtrlZ || c == kEsc) flushEcho();
      promptByte(c, out);
      continue;
    }
    if (echo_) echoed.push_back(c);
    if (c == '\r') {
      flushEcho();
      std::string text;
      // Empties pending_ before the command runs, so the next line starts fresh whatever the
      // handler does.
      text.swap(pending_);
      // A line that was too long has had its ERROR already, so its CR only ends the discarding.
      if (!discarding_) line(text, out);
      discarding_ = false;
    } else if (c == '\n' || discarding_) {
      // The line end a terminal program may send after the CR.
    } else if (pending_.size() < kMaxLine) {
      pending_.push_back(c);
    } else {
      // Too long for any command: answered now, the rest dropped up to the CR.
      pending_.clear();
      discarding_ = true;
      flushEcho();
      error(out);
    }
  }
  // An unfinished command is echoed right away, without waiting for its CR.
  flushEcho();
  return out;
}

// Takes one byte of the text after a +CMGS or +CMGW prompt. Bytes gather in promptText_ until
// Ctrl-Z completes them or Esc drops them; each way out sets prompt_ back to kNone, which returns
// input to reading commands.
void Modem::promptByte(char c, Outputs& out) {
  if (c == kEsc) {
    prompt_ = Prompt::kNone;
    promptText_.clear();
    return ok(out);
  }
  if (c != kCtrlZ) {
    // Line ends are skipped, so a PDU may be typed over several lines.
    if (c == '\r' || c == '\n') return;
    if (promptText_.size() >= kMaxLine) {
      prompt_ = Prompt::kNone;
      promptText_.clear();
      return cmsError(out, kCmsInvalidPdu);
    }
    promptText_.push_back(c);
    return;
  }
  const Prompt kind = prompt_;
  // The prompt is closed before any check, so a refused message also leads back to command mode.
  prompt_ = Prompt::kNone;
  std::string pdu;
  pdu.swap(promptText_);
  // The length announced with the command, kept by cmgs in promptLength_, must agree with
  // tpduLength of the text.
  if (tpduLength(pdu) != promptLength_) return cmsError(out, kCmsInvalidPdu);
  if (kind == Prompt::kWrite) {
    const int slot = freeMessageSlot();
    if (slot == 0) return cmsError(out, kCmsMemoryFull);
    // Stores the PDU as it came, with the status that cmgs took from the command. Only a message
    // to be sent goes through parseSubmit.
    sim_.messages[slot] = {promptStat_, pdu};
    say(out, "+CMGW: " + std::to_string(slot));
    return ok(out);
  }
  const auto submit = parseSubmit(pdu);
  if (!submit) return cmsError(out, kCmsInvalidPdu);
  // Counts accepted messages from 0 to 255: after 255 comes 0. A refused PDU has returned earlier
  // and uses up no reference.
  messageRef_ = (messageRef_ + 1) % 256;
  say(out, "+CMGS: " + std::to_string(messageRef_));
  // The final OK goes out before the message is looped back, so a report of the arrival follows
  // the answer to +CMGS and does not land inside it.
  ok(out);
  // The network brings a message to the modem's own number back to it.
  if (submit->destination.digits == addressOf(options_.ownNumber).digits) {
    const Address own = addressOf(options_.ownNumber);
    // The message is in the store at once; the loopback delay holds back only the report. With no
    // report to give, when the +CNMI setting is 0 or the SIM is full, an empty piece carries the
    // delay.
    Outputs later = storeIncoming(deliverOf(addressOf(kSmsc), own, TimeStamp{}, *submit));
    if (!later.empty()) {
      later.front().delay = options_.loopbackDelay;
    } else {
      later.push_back({options_.loopbackDelay, ""});
    }
    out.insert(out.end(), later.begin(), later.end());
  }
}

void Modem::line(const std::string& raw, Outputs& out) {
  std::string text = raw;
  while (!text.empty() && (text.back() == ' ')) text.pop_back();
  const size_t start = text.find_first_not_of(' ');
  // A blank line gets no answer at all, not even an ERROR.
  if (start == std::string::npos) return;
  text.erase(0, start);
  // Anything but a command line is noise on the line, and real modems pass over it.
  if (text.size() < 2 || std::toupper(static_cast<unsigned char>(text[0])) != 'A' ||
      std::toupper(static_cast<unsigned char>(text[1])) != 'T') {
    return;
  }
  const std::string_view body = std::string_view(text).substr(2);
  if (body.empty()) return ok(out);
  // Basic commands start with a letter or "&". The extended ones start with a sign such as "+" or
  // "^" and go on to the table.
  if (std::isalpha(static_cast<unsigned char>(body[0])) || body[0] == '&') return basic(body, out);

  Command cmd;
  // The name ends at the first "=" or "?", so "+cpbr=1,5" becomes the name "+CPBR", the kind kSet
  // and the arguments "1,5". Only the name is raised to capitals, as PINs and texts in the
  // arguments must keep their case.
  const size_t end = body.find_first_of("=?");
  cmd.name = upper(body.substr(0, end));
  if (end != std::string_view::npos) {
    const std::string_view rest = body.substr(end);
    // Must be tested ahead of the plain "=", which "=?" starts with as well; otherwise a test
    // command would be taken for a set with the argument "?".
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

void Modem::run(const Command& cmd, Outputs& out) {
  for (const Row& row : kRows) {
    if (cmd.name != row.name) continue;
    // Comes before the handler, so with a locked SIM even the test form of such a command is
    // refused.
    if (row.needsSim && !simReady()) {
      // The message commands answer in the CMS family, all others in the CME family. +CMGF and
      // +CNMI do not need the SIM and never reach this point.
      const bool sms = cmd.name.starts_with("+CMG") || cmd.name == "+CPMS";
      if (sms) return cmsError(out, kCmsSimPin);
      // With no PIN tries left the modem asks for the PUK, in step with pinState.
      return cmeError(out, sim_.pinRetries == 0 ? kCmeSimPuk : kCmeSimPin);
    }
    return (this->*row.handler)(cmd, out);
  }
  error(out);
}

void Modem::basic(std::string_view body, Outputs& out) {
  const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(body[0])));
  const std::string_view rest = body.substr(1);
  switch (c) {
    case 'E':
      if (rest.empty() || rest == "0" || rest == "1") {
        // ATE without a digit counts as ATE0. The line's own echo has already gone out, so the
        // change shows from the next byte on.
        echo_ = rest == "1";
        return ok(out);
      }
      return error(out);
    case 'V':
    case 'Q':
    // V, Q and & are accepted with anything after them and change nothing, since answers have one
    // form here.
    case '&':
      return ok(out);
    case 'Z':
      // Only the echo and the error mode go back; settings such as +CREG, +CNMI and +CLIP survive
      // ATZ.
      echo_ = true;
      cmee_ = 0;
      return ok(out);
    case 'I':
      // One piece with inner line ends, so that no blank lines come between the three texts.
      say(out, std::string(kManufacturer) + "\r\n" + kModel + "\r\nRevision: " + kRevision);
      return ok(out);
    case 'H':
      inCall_ = false;
      ringing_ = false;
      return ok(out);
    case 'A':
      if (!ringing_) return say(out, "NO CARRIER");
      ringing_ = false;
      inCall_ = true;
      return ok(out);
    case 'D': {
      std::string number(rest);
      // The data numbers come first because they have no ";" at the end and the voice test below
      // would refuse them. After CONNECT the modem goes on reading commands.
      if (number == "*99#" || number == "*99***1#") return say(out, "CONNECT 7200000");
      const bool voice = number.ends_with(';');
      if (voice) number.pop_back();
      // A voice call needs the closing ";": "D+15550123;" passes, while "D+15550123" and "D;" are
      // errors, the last because nothing is left to dial.
      if (!voice || !dialable(number)) return error(out);
      if (!simReady()) return cmeError(out, kCmeSimPin);
      // Calling the modem's own number is the way to get a BUSY answer.
      if (addressOf(number).digits == addressOf(options_.ownNumber).digits) return say(out, "BUSY");
      inCall_ = true;
      return ok(out);
    }
    default:
      return error(out);
  }
}

// ------------------------------------------------------------ general

void Modem::cmee(const Command& cmd, Outputs& out) {
  if (cmd.kind == Kind::kRead) {
    say(out, "+CMEE: " + std::to_string(cmee_));
  } else if (cmd.kind == Kind::kTest) {
    say(out, "+CMEE: (0-2)");
  } else {
    const auto f = fields(cmd.args);
    // +CMEE without a value acts like +CMEE=0, while a set with a missing or unreadable value is
    // an error.
    const auto n = cmd.kind == Kind::kSet ? number(f, 0) : std::optional<int>(0);
    if (!n || *n > 2) return error(out);
    cmee_ = *n;
  }
  ok(out);
}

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

void Modem::cfun(const Command& cmd, Outputs& out) {
  if (cmd.kind == Kind::kRead) {
    say(out, "+CFUN: " + std::to_string(fun_));
  } else if (cmd.kind == Kind::kTest) {
    say(out, "+CFUN: (0,1,4),(0-1)");
  } else if (cmd.kind == Kind::kSet) {
    const auto n = number(fields(cmd.args), 0);
    if (!n || (*n != 0 && *n != 1 && *n != 4)) return cmeError(out, kCmeNotSupported);
    fun_ = *n;
  } else {
    return error(out);
  }
  ok(out);
}

// ------------------------------------------------------------ SIM security

std::string Modem::pinState() const {
  if (simReady()) return "READY";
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
  // Once the SIM is ready a PIN is refused without being compared, so it costs no try.
  if (simReady()) return cmeError(out, kCmeNotAllowed);
  // While PIN tries remain, the first field is the PIN. At 0 the same command expects the PUK and
  // a new PIN instead. A wrong PIN with 1 try left still answers "incorrect password", and it is
  // the next +CPIN? that says SIM PUK.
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
  // The new PIN's length is checked ahead of the PUK, so a badly formed command does not use up a
  // PUK try.
  if (f.size() < 2 || f[1].text.size() < 4 || f[1].text.size() > 8) return cmeError(out, kCmeWrongPassword);
  if (f[0].text != sim_.puk) {
    --sim_.pukRetries;
    return cmeError(out, kCmeWrongPassword);
  }
  // The right PUK sets the new PIN, refills both counters and counts as having entered the PIN, so
  // no second +CPIN is needed.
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
    // Asking for the state needs no PIN and costs no try.
    if (*mode == 2) {
      say(out, std::string("+CLCK: ") + (sim_.pinEnabled ? "1" : "0"));
      return ok(out);
    }
    // A missing PIN is treated like a wrong one and costs a try.
    if (f.size() < 3 || f[2].text != sim_.pin) {
      --sim_.pinRetries;
      return cmeError(out, kCmeWrongPassword);
    }
    sim_.pinRetries = kMaxPinRetries;
    sim_.pinEnabled = *mode == 1;
    // The right PIN was just given, so switching the check on does not ask for it again.
    pinEntered_ = true;
    return ok(out);
  }
  if (f.size() < 3 || f[1].text != sim_.pin) {
    --sim_.pinRetries;
    return cmeError(out, kCmeWrongPassword);
  }
  // Reached only with the right old PIN, so a new PIN of the wrong length is refused without
  // costing a try.
  if (f[2].text.size() < 4 || f[2].text.size() > 8) return cmeError(out, kCmeNotAllowed);
  sim_.pin = f[2].text;
  sim_.pinRetries = kMaxPinRetries;
  ok(out);
}

// ------------------------------------------------------------ network

void Modem::csq(const Command& cmd, Outputs& out) {
  if (cmd.kind == Kind::kTest) {
    say(out, "+CSQ: (0-31,99),(0-7,99)");
  } else if (cmd.kind == Kind::kAction) {
    say(out, "+CSQ: " + std::to_string(rssi_) + "," + std::to_string(ber_));
  } else {
    return error(out);
  }
  ok(out);
}

// Time comes from the caller and no clock is read, so a test can let minutes pass in one call.
// Only ringing produces output; the signal drifts silently.
Outputs Modem::advance(std::chrono::milliseconds elapsed) {
  Outputs out;
  if (ringing_) {
    sinceRing_ += elapsed;
    // At most one ring per call, however long the step was: ring sets the count back to 0 and
    // missed rings are not made up.
    if (sinceRing_ >= options_.ringPeriod) out = ring();
  }
  // Stands after the ringing, so a fixed signal does not silence a call.
  if (signalFixed_) return out;
  sinceDrift_ += elapsed;
  // Whole periods are used up and the rest is kept: 12 s from a fresh start make two steps and
  // leave 2 s for the next call.
  while (sinceDrift_ >= kDriftPeriod) {
    sinceDrift_ -= kDriftPeriod;
    rssi_ = std::clamp(rssi_ + kDrift[driftStep_], kMinDriftRssi, kMaxDriftRssi);
    driftStep_ = (driftStep_ + 1) % static_cast<int>(std::size(kDrift));
  }
  return out;
}

Outputs Modem::setSignal(int rssi, int ber) {
  rssi_ = rssi;
  ber_ = ber;
  // From here on advance leaves the level alone, so the value that was set holds.
  signalFixed_ = true;
  return {};
}

std::string Modem::registrationLine(const char* name, int n, int stat) const {
  std::string text = std::string(name) + ": ";
  // A negative n marks an unasked report, which leaves out the setting. With setting 2 and status
  // 1, the read gives "+CREG: 2,1," and the report "+CREG: 1,", each followed by the area and
  // cell.
  if (n >= 0) text += std::to_string(n) + ",";
  text += std::to_string(stat);
  // A report passes no setting, so the one that decides on the area and cell is looked up by name.
  const int shown = n >= 0 ? n : (std::string(name) == "+CREG" ? cregN_ : cgregN_);
  if (shown == 2 && (stat == 1 || stat == 5)) text += std::string(",") + quoted(kLac) + "," + quoted(kCellId);
  return text;
}

void Modem::creg(const Command& cmd, Outputs& out) {
  // A reference, so the set branch below changes the right one of the two settings. Both names
  // share one registration status.
  int& n = cmd.name == "+CREG" ? cregN_ : cgregN_;
  if (cmd.kind == Kind::kRead) {
    say(out, registrationLine(cmd.name.c_str(), n, regStat_));
  } else if (cmd.kind == Kind::kTest) {
    say(out, cmd.name + ": (0-2)");
  } else if (cmd.kind == Kind::kSet) {
    const auto v = number(fields(cmd.args), 0);
    if (!v || *v > 2) return error(out);
    n = *v;
  } else {
    return error(out);
  }
  ok(out);
}

Outputs Modem::setRegistration(int stat) {
  Outputs out;
  // The same status again is no change and must not cause a report.
  if (stat == regStat_) return out;
  regStat_ = stat;
  if (cregN_ > 0) report(out, registrationLine("+CREG", -1, stat));
  if (cgregN_ > 0) report(out, registrationLine("+CGREG", -1, stat));
  return out;
}

void Modem::cops(const Command& cmd, Outputs& out) {
  if (cmd.kind == Kind::kRead) {
    const bool registered = regStat_ == 1 || regStat_ == 5;
    say(out, registered ? std::string("+COPS: 0,0,") + quoted(kOperatorLong) + ",2" : std::string("+COPS: 0"));
    return ok(out);
  }
  if (cmd.kind == Kind::kTest) {
    // A real scan takes seconds; the whole answer comes at its end.
    say(out, kOperatorList, options_.operatorScanDelay);
    // This OK has no delay of its own, so say appends it to the delayed list and the two arrive
    // together.
    return ok(out);
  }
  if (cmd.kind != Kind::kSet) return error(out);
  const auto f = fields(cmd.args);
  const auto mode = number(f, 0);
  if (!mode || *mode > 4) return error(out);
  // Modes 1 and 4 name an operator, and only the modem's own network is accepted, by code, long or
  // short name. The other modes are acknowledged without effect: the read form goes by the
  // registration status.
  if (*mode == 1 || *mode == 4) {
    if (f.size() < 3 || (f[2].text != kOperatorCode && f[2].text != kOperatorLong && f[2].text != kOperatorShort)) {
      return cmeError(out, kCmeNotAllowed);
    }
  }
  ok(out);
}

void Modem::cscs(const Command& cmd, Outputs& out) {
  if (cmd.kind == Kind::kRead) {
    say(out, "+CSCS: " + quoted(charset_));
  } else if (cmd.kind == Kind::kTest) {
    say(out, "+CSCS: (\"IRA\",\"GSM\",\"UCS2\")");
  } else if (cmd.kind == Kind::kSet) {
    const std::string set = upper(fields(cmd.args)[0].text);
    if (set != "IRA" && set != "GSM" && set != "UCS2") return cmeError(out, kCmeNotSupported);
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

// ------------------------------------------------------------ messages

void Modem::cmgf(const Command& cmd, Outputs& out) {
  if (cmd.kind == Kind::kRead) {
    say(out, "+CMGF: 0");
  } else if (cmd.kind == Kind::kTest) {
    say(out, "+CMGF: (0)");
  } else if (cmd.kind == Kind::kSet) {
    // Only PDU mode: the messages are kept as PDUs.
    const auto mode = number(fields(cmd.args), 0);
    if (!mode || *mode != 0) return cmsError(out, kCmsNotSupported);
  } else {
    return error(out);
  }
  ok(out);
}

void Modem::cpms(const Command& cmd, Outputs& out) {
  const std::string used = std::to_string(sim_.messages.size());
  const std::string total = std::to_string(kMessageSlots);
  if (cmd.kind == Kind::kRead) {
    std::string text = "+CPMS: ";
    for (int i = 0; i < 3; ++i) text += std::string(i ? "," : "") + "\"SM\"," + used + "," + total;
    say(out, text);
  } else if (cmd.kind == Kind::kTest) {
    say(out, "+CPMS: (\"SM\",\"ME\",\"MT\"),(\"SM\",\"ME\",\"MT\"),(\"SM\",\"ME\",\"MT\")");
  } else if (cmd.kind == Kind::kSet) {
    // One store answers to all three names: the SIM is the only memory.
    for (const Field& f : fields(cmd.args)) {
      // An empty field matches none of the names, so a trailing comma makes the command fail.
      const std::string mem = upper(f.text);
      if (mem != "SM" && mem != "ME" && mem != "MT") return cmsError(out, kCmsNotSupported);
    }
    say(out, "+CPMS: " + used + "," + total + "," + used + "," + total + "," + used + "," + total);
  } else {
    return error(out);
  }
  ok(out);
}

void Modem::cnmi(const Command& cmd, Outputs& out) {
  if (cmd.kind == Kind::kRead) {
    std::string text = "+CNMI: ";
    for (int i = 0; i < 5; ++i) text += (i ? "," : "") + std::to_string(cnmi_[i]);
    say(out, text);
  } else if (cmd.kind == Kind::kTest) {
    say(out, "+CNMI: (0-2),(0-3),(0-3),(0-2),(0-1)");
  } else if (cmd.kind == Kind::kSet) {
    constexpr int kMax[5] = {2, 3, 3, 2, 1};
    const auto f = fields(cmd.args);
    if (f.size() > 5) return cmsError(out, kCmsNotSupported);
    // The new values are built in a copy, so a bad field leaves the whole setting as it was:
    // "2,1,9" fails at the 9, which is above 3, and the 2 and 1 are not kept.
    int next[5];
    std::copy(std::begin(cnmi_), std::end(cnmi_), next);
    for (size_t i = 0; i < f.size(); ++i) {
      // An empty field keeps its old value, so "+CNMI=,2" changes the second one only.
      if (f[i].text.empty()) continue;
      const auto v = number(f, i);
      if (!v || *v > kMax[i]) return cmsError(out, kCmsNotSupported);
      next[i] = *v;
    }
    std::copy(std::begin(next), std::end(next), cnmi_);
  } else {
    return error(out);
  }
  ok(out);
}

void Modem::cmgl(const Command& cmd, Outputs& out) {
  if (cmd.kind == Kind::kTest) {
    say(out, "+CMGL: (0-4)");
    return ok(out);
  }
  int stat = 0;
  if (cmd.kind == Kind::kSet) {
    const auto v = number(fields(cmd.args), 0);
    if (!v || *v > 4) return cmsError(out, kCmsInvalidPdu);
    stat = *v;
  } else if (cmd.kind != Kind::kAction) {
    return error(out);
  }
  for (auto& [index, message] : sim_.messages) {
    // 4 lists everything; any other value must equal the message's status. Without a parameter 0
    // applies, the unread messages.
    if (stat != 4 && message.stat != stat) continue;
    say(out, "+CMGL: " + std::to_string(index) + "," + std::to_string(message.stat) + ",," +
                 std::to_string(tpduLength(message.pdu)) + "\r\n" + message.pdu);
    // Listing an unread message makes it read, after the line has shown the old status. A second
    // +CMGL=0 therefore no longer lists it.
    if (message.stat == 0) message.stat = 1;
  }
  ok(out);
}

void Modem::cmgr(const Command& cmd, Outputs& out) {
  if (cmd.kind == Kind::kTest) return ok(out);
  if (cmd.kind != Kind::kSet) return error(out);
  const auto index = number(fields(cmd.args), 0);
  if (!index) return cmsError(out, kCmsInvalidIndex);
  const auto found = sim_.messages.find(*index);
  if (found == sim_.messages.end()) return cmsError(out, kCmsInvalidIndex);
  StoredMessage& m = found->second;
  say(out, "+CMGR: " + std::to_string(m.stat) + ",," + std::to_string(tpduLength(m.pdu)) + "\r\n" + m.pdu);
  // As in cmgl, the answer shows the status from before this reading.
  if (m.stat == 0) m.stat = 1;
  ok(out);
}

void Modem::cmgd(const Command& cmd, Outputs& out) {
  if (cmd.kind == Kind::kTest) {
    std::string list;
    for (const auto& entry : sim_.messages) list += (list.empty() ? "" : ",") + std::to_string(entry.first);
    say(out, "+CMGD: (" + list + "),(0-4)");
    return ok(out);
  }
  if (cmd.kind != Kind::kSet) return error(out);
  const auto f = fields(cmd.args);
  const auto index = number(f, 0);
  const int flag = number(f, 1).value_or(0);
  // The index may be left out only when a flag chooses the messages; with such a flag, an index
  // that is given is ignored.
  if (flag > 4 || (!index && flag == 0)) return cmsError(out, kCmsInvalidIndex);
  if (flag == 0) {
    if (*index < 1 || *index > kMessageSlots) return cmsError(out, kCmsInvalidIndex);
    // Deleting from an empty slot is no error and also ends in OK.
    sim_.messages.erase(*index);
    return ok(out);
  }
  // 1: the read ones; 2: and the sent; 3: and the unsent; 4: all.
  std::erase_if(sim_.messages, [flag](const auto& entry) {
    const int s = entry.second.stat;
    // With flag 2 the statuses 1 and 3 go, while 0 and 2 stay. Unread messages, status 0, are
    // deleted by flag 4 alone.
    return flag == 4 || s == 1 || (flag >= 2 && s == 3) || (flag >= 3 && s == 2);
  });
  ok(out);
}

void Modem::cmgs(const Command& cmd, Outputs& out) {
  if (cmd.kind == Kind::kTest) return ok(out);
  if (cmd.kind != Kind::kSet) return error(out);
  const auto f = fields(cmd.args);
  const auto length = number(f, 0);
  if (!length || *length < 1 || *length > 176) return cmsError(out, kCmsInvalidPdu);
  promptStat_ = 2;
  if (cmd.name == "+CMGW") {
    const auto stat = number(f, 1);
    if (f.size() > 1 && (!stat || *stat > 3)) return cmsError(out, kCmsInvalidPdu);
    promptStat_ = stat.value_or(2);
  }
  // Set only after all checks, so a refused command opens no prompt and the next bytes are read as
  // commands. No OK is given here; promptByte answers when the text ends.
  prompt_ = cmd.name == "+CMGW" ? Prompt::kWrite : Prompt::kSend;
  promptLength_ = *length;
  promptText_.clear();
  // The prompt comes without a line end after it.
  out.push_back({0ms, "\r\n> "});
}

int Modem::freeMessageSlot() const {
  // Takes the lowest free slot, so deleted ones are used again. Slots count from 1, which leaves 0
  // to mean a full store.
  for (int i = 1; i <= kMessageSlots; ++i) {
    if (!sim_.messages.contains(i)) return i;
  }
  return 0;
}

Outputs Modem::storeIncoming(const std::string& pdu) {
  Outputs out;
  // The second +CNMI value decides: 2 hands the PDU over in the report and stores nothing, 0
  // stores it silently, and 1 or 3 store it and report the slot.
  const int mt = cnmi_[1];
  if (mt == 2) {
    report(out, "+CMT: ," + std::to_string(tpduLength(pdu)) + "\r\n" + pdu);
    return out;
  }
  const int slot = freeMessageSlot();
  if (slot == 0) return out;  // the network keeps it while the SIM is full
  sim_.messages[slot] = {0, pdu};
  if (mt != 0) report(out, "+CMTI: \"SM\"," + std::to_string(slot));
  return out;
}

Outputs Modem::incomingMessage(const std::string& from, const std::string& text) {
  return storeIncoming(deliverPdu(addressOf(kSmsc), addressOf(from), TimeStamp{}, text));
}

// ------------------------------------------------------------ phonebook

void Modem::cpbs(const Command& cmd, Outputs& out) {
  if (cmd.kind == Kind::kRead) {
    say(out, "+CPBS: \"SM\"," + std::to_string(sim_.phonebook.size()) + "," + std::to_string(kPhonebookSlots));
  } else if (cmd.kind == Kind::kTest) {
    say(out, "+CPBS: (\"SM\")");
  } else if (cmd.kind == Kind::kSet) {
    if (upper(fields(cmd.args)[0].text) != "SM") return cmeError(out, kCmeNotSupported);
  } else {
    return error(out);
  }
  ok(out);
}

void Modem::cpbr(const Command& cmd, Outputs& out) {
  if (cmd.kind == Kind::kTest) {
    say(out, "+CPBR: (1-" + std::to_string(kPhonebookSlots) + ")," + std::to_string(kMaxNumber) + "," +
                 std::to_string(kMaxText));
    return ok(out);
  }
  if (cmd.kind != Kind::kSet) return error(out);
  const auto f = fields(cmd.args);
  const auto first = number(f, 0);
  // Without a second index the range is the one entry: "+CPBR=5" reads slot 5.
  const int last = number(f, 1).value_or(first.value_or(0));
  if (!first || *first < 1 || last > kPhonebookSlots || last < *first) return cmeError(out, kCmeInvalidIndex);
  bool any = false;
  // Starts at the first used slot of the range and passes over gaps: with slots 2 and 7 filled, 1
  // to 5 shows just slot 2. A range with no entries ends in "not found", not in a bare OK.
  for (auto it = sim_.phonebook.lower_bound(*first); it != sim_.phonebook.end() && it->first <= last; ++it) {
    say(out, "+CPBR: " + std::to_string(it->first) + "," + quoted(it->second.number) + "," +
                 std::to_string(it->second.type) + "," + quoted(it->second.text));
    any = true;
  }
  if (!any) return cmeError(out, kCmeNotFound);
  ok(out);
}

void Modem::cpbw(const Command& cmd, Outputs& out) {
  if (cmd.kind == Kind::kTest) {
    say(out, "+CPBW: (1-" + std::to_string(kPhonebookSlots) + ")," + std::to_string(kMaxNumber) + ",(129,145)," +
                 std::to_string(kMaxText));
    return ok(out);
  }
  if (cmd.kind != Kind::kSet) return error(out);
  const auto f = fields(cmd.args);
  auto index = number(f, 0);
  if (index && (*index < 1 || *index > kPhonebookSlots)) return cmeError(out, kCmeInvalidIndex);
  // An index alone deletes the entry. "+CPBW=3," has two fields and instead writes an entry with
  // an empty number and text.
  if (f.size() == 1) {
    if (!index) return cmeError(out, kCmeInvalidIndex);
    sim_.phonebook.erase(*index);
    return ok(out);
  }
  PhonebookEntry entry;
  entry.number = f[1].text;
  // Without a type the number decides, by its leading plus.
  entry.type = number(f, 2).value_or(numberType(entry.number));
  entry.text = f.size() > 3 ? f[3].text : "";
  if (entry.number.size() > kMaxNumber) return cmeError(out, kCmeNumberTooLong);
  if (entry.text.size() > kMaxText) return cmeError(out, kCmeTextTooLong);
  if (!entry.number.empty() && !dialable(entry.number)) return cmeError(out, kCmeInvalidText);
  // No index means the lowest free slot, searched only after the entry has passed its checks. A
  // given index overwrites whatever is there.
  if (!index) {
    for (int i = 1; i <= kPhonebookSlots && !index; ++i) {
      if (!sim_.phonebook.contains(i)) index = i;
    }
    if (!index) return cmeError(out, kCmeMemoryFull);
  }
  sim_.phonebook[*index] = entry;
  ok(out);
}

void Modem::cpbf(const Command& cmd, Outputs& out) {
  if (cmd.kind == Kind::kTest) {
    say(out, "+CPBF: " + std::to_string(kMaxNumber) + "," + std::to_string(kMaxText));
    return ok(out);
  }
  if (cmd.kind != Kind::kSet) return error(out);
  const std::string wanted = upper(fields(cmd.args)[0].text);
  bool any = false;
  for (const auto& [index, entry] : sim_.phonebook) {
    // Matches the beginning of the text regardless of case, so "ann" finds "Anna". An empty search
    // text matches every entry.
    if (!upper(entry.text).starts_with(wanted)) continue;
    say(out, "+CPBF: " + std::to_string(index) + "," + quoted(entry.number) + "," + std::to_string(entry.type) +
                 "," + quoted(entry.text));
    any = true;
  }
  if (!any) return cmeError(out, kCmeNotFound);
  ok(out);
}

// ------------------------------------------------------------ USSD and calls

void Modem::cusd(const Command& cmd, Outputs& out) {
  if (cmd.kind == Kind::kRead) {
    say(out, "+CUSD: 1");
    return ok(out);
  }
  if (cmd.kind == Kind::kTest) {
    say(out, "+CUSD: (0-2)");
    return ok(out);
  }
  if (cmd.kind != Kind::kSet) return error(out);
  const auto f = fields(cmd.args);
  const auto mode = number(f, 0);
  if (!mode || *mode > 2) return cmeError(out, kCmeNotSupported);
  if (*mode == 2) {
    ussdMenu_ = false;
    return ok(out);
  }
  if (f.size() < 2 || f[1].text.empty()) return ok(out);
  const std::string& text = f[1].text;
  // OK ends the command first; the network's reply follows as a report, as it would over the air.
  ok(out);
  auto answer = [this, &out](int m, const char* reply) {
    report(out, "+CUSD: " + std::to_string(m) + "," + quoted(reply) + "," + std::to_string(kUssdDcs));
    // Reply type 1 keeps the dialogue open, so the next text is taken as a menu choice. "*100#"
    // shows the menu with 1, then "1" gives the balance with 0 and closes it.
    ussdMenu_ = m == 1;
  };
  if (ussdMenu_) {
    if (text == "1") return answer(0, kBalanceText);
    if (text == "2") return answer(0, kDataText);
    // While the menu is open even a known code such as "*100#" is an invalid choice, and the menu
    // stays open.
    return answer(1, kInvalidChoice);
  }
  if (text == kBalanceCode) return answer(1, kBalanceMenu);
  if (text == kDirectBalanceCode) return answer(0, kBalanceText);
  report(out, "+CUSD: 4");
}

Outputs Modem::networkUssd(const std::string& text) {
  Outputs out;
  // Leaves ussdMenu_ untouched, so an open menu still takes its choice afterwards.
  report(out, "+CUSD: 0," + quoted(text) + "," + std::to_string(kUssdDcs));
  return out;
}

void Modem::clip(const Command& cmd, Outputs& out) {
  if (cmd.kind == Kind::kRead) {
    say(out, std::string("+CLIP: ") + (clip_ ? "1" : "0") + ",1");
  } else if (cmd.kind == Kind::kTest) {
    say(out, "+CLIP: (0-1)");
  } else if (cmd.kind == Kind::kSet) {
    const auto n = number(fields(cmd.args), 0);
    if (!n || *n > 1) return error(out);
    clip_ = *n == 1;
  } else {
    return error(out);
  }
  ok(out);
}

Outputs Modem::incomingCall(const std::string& from) {
  // The first ring goes out now and advance repeats it until ATA or ATH clears the flag. A second
  // call before that replaces the caller's number.
  ringing_ = true;
  caller_ = from;
  return ring();
}

Outputs Modem::ring() {
  Outputs out;
  // The next period counts from this ring.
  sinceRing_ = std::chrono::milliseconds(0);
  report(out, "RING");
  // The setting is read at each ring, so +CLIP=1 during a call shows the number from the next ring
  // on.
  if (clip_) report(out, "+CLIP: " + quoted(caller_) + "," + std::to_string(numberType(caller_)) + ",,,,0");
  return out;
}

// ------------------------------------------------------------ packet data

void Modem::cgdcont(const Command& cmd, Outputs& out) {
  if (cmd.kind == Kind::kRead) {
    for (const auto& [cid, c] : contexts_) {
      say(out, "+CGDCONT: " + std::to_string(cid) + "," + quoted(c.type) + "," + quoted(c.apn) + ",\"0.0.0.0\",0,0");
    }
  } else if (cmd.kind == Kind::kTest) {
    say(out, "+CGDCONT: (1-16),\"IP\",,,(0-1),(0-1)");
  } else if (cmd.kind == Kind::kSet) {
    const auto f = fields(cmd.args);
    const auto cid = number(f, 0);
    if (!cid || *cid < 1 || *cid > 16) return cmeError(out, kCmeInvalidIndex);
    // A number alone removes the context. Anything more replaces it whole, so leaving out the
    // access point name empties it.
    if (f.size() == 1) {
      contexts_.erase(*cid);
    } else {
      contexts_[*cid] = {f[1].text, f.size() > 2 ? f[2].text : ""};
    }
  } else {
    return error(out);
  }
  ok(out);
}

// ------------------------------------------------------------ vendor reports

Outputs Modem::vendorReport(std::string_view name) {
  constexpr struct {
    const char* name;
    const char* line;
  } kReports[] = {
      {"+YDONR", "+YDONR: \"00101\",\"Kovra Tel\",\"KOVRA\",\"WCDMA\",\"1\""},
      {"+YPASR", "+YPASR: \"WCDMA\""},
      {"+YUSIMR", "+YUSIMR: 1"},
      {"+YPSTM", "+YPSTM: 1,\"Kovra SIM\";1,\"Balance\";2,\"Services\""},
  };
  Outputs out;
  for (const auto& r : kReports) {
    // The name must match exactly, with its plus sign and capitals; an unknown one gives an empty
    // output.
    if (name == r.name) report(out, r.line);
  }
  return out;
}

}  // namespace kovra::sim
