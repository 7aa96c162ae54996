// The client's operations that are one or a few requests each: status, the
// PIN, the operator scan, USSD, raw lines and watching the modem's reports.
// Messages and the phonebook are in messages.cpp and phonebook.cpp; finding
// the modem is in finder.cpp.
#include <algorithm>
#include "client/modem_client.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <future>

#include "client/errors.h"
#include "client/impl.h"
#include "client/requests.h"
#include "client/sms_codec.h"

namespace kovra::client {

namespace {

using namespace std::chrono_literals;

// SIM states are compared whole, after trimmed() has taken blanks and quotes off, so a longer
// state such as "SIM PIN2" matches none of these and gets no advice.
constexpr const char* kReady = "READY";
constexpr const char* kSimPin = "SIM PIN";
constexpr const char* kSimPuk = "SIM PUK";
constexpr const char* kAdvicePin = "enter the PIN: kovractl pin enter";
constexpr const char* kAdvicePuk = "unblock with the PUK: kovractl pin unblock";
constexpr int kCmeIncorrectPassword = 16;
constexpr auto kProgressEvery = 200ms;
constexpr auto kWatchTurn = 100ms;
constexpr auto kSignalEvery = 3s;
// At this length push() drops the oldest event for each new one, so a slow onEvent loses old
// reports instead of letting the queue grow.
constexpr std::size_t kMostQueuedEvents = 256;
constexpr std::size_t kMostHexBytes = 512;
// Sent with each request by ussd(), and assumed for a report that carries text but no coding
// scheme.
constexpr int kUssdDefaultDcs = 15;

// Both bounds are inclusive.
bool digitsOnly(const std::string& code, std::size_t least, std::size_t most) {
  if (code.size() < least || code.size() > most) return false;
  for (char c : code) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Called before a request is built, so a code of the wrong shape is turned down here without using
// up one of the SIM's attempts. `what` starts the message, as in "the new PIN must be 4 to 8
// digits".
void checkPin(const std::string& pin, const char* what) {
  if (!digitsOnly(pin, 4, 8)) throw Failure(FailureKind::kUsage, std::string(what) + " must be 4 to 8 digits");
}

void checkPuk(const std::string& puk) {
  if (!digitsOnly(puk, 8, 8)) throw Failure(FailureKind::kUsage, "the PUK must be 8 digits");
}

// A request that held a code is wiped before it is freed.
void wipe(AtRequest& req) {
  // volatile keeps the compiler from dropping these writes, since nothing reads params again
  // before the request is freed. The whole array is cleared, not just the bytes the block filled.
  volatile uint8_t* p = req.params;
  for (std::size_t i = 0; i < sizeof req.params; ++i) p[i] = 0;
}

std::string trimmed(std::string text) {
  // A quote counts as blank, so "READY" in quotes comes out as READY. The parameter is unsigned
  // char because isspace is undefined for negative values other than EOF.
  const auto blank = [](unsigned char c) { return std::isspace(c) != 0 || c == '"'; };
  while (!text.empty() && blank(static_cast<unsigned char>(text.back()))) text.pop_back();
  // The end is already trimmed, so a text of nothing but blanks is empty by now. Quotes inside the
  // text stay.
  std::size_t start = 0;
  while (start < text.size() && blank(static_cast<unsigned char>(text[start]))) ++start;
  return text.substr(start);
}

// The access technology of +CREG (and +COPS) as a network mode.
std::string modeOfAct(int act) {
  // A value without a case gives an empty string, which status() takes as a mode that is not
  // known.
  switch (act) {
    case 0: return "GSM";
    case 2: return "UMTS";
    case 3: return "EDGE";
    case 4: return "HSDPA";
    case 5: return "HSUPA";
    case 6: return "HSPA";
    case 7: return "LTE";
    default: return {};
  }
}

// The <sys_mode> of ^SYSINFO.
std::string modeOfSysinfo(int sysMode) {
  // These numbers are not those of modeOfAct: 3 is GSM here and EDGE there, 7 is GSM/UMTS here and
  // LTE there.
  switch (sysMode) {
    case 2: return "CDMA";
    case 3: return "GSM";
    case 4: return "HDR";
    case 5: return "UMTS";
    case 7: return "GSM/UMTS";
    case 9: return "LTE";
    default: return {};
  }
}

// <m>[,"<str>",<dcs>] as a +CUSD report carries it.
struct UssdFields {
  int status = 0;
  std::string text;
  int dcs = kUssdDefaultDcs;
  // Tells a report without text from one whose quoted text is empty.
  bool hasText = false;
};

// The status is a single digit, and data that does not start with one after its leading blanks
// gives no result. For example 1,"Reply 1",15 gives status 1, the text Reply 1 and dcs 15.
std::optional<UssdFields> readUssd(std::string_view data) {
  while (!data.empty() && (data.front() == ' ' || data.front() == '\r' || data.front() == '\n')) data.remove_prefix(1);
  if (data.empty() || data.front() < '0' || data.front() > '9') return std::nullopt;
  UssdFields f;
  f.status = data.front() - '0';
  const std::size_t open = data.find('"');
  // Searching from the end keeps quotes that are part of the text. A lone quote makes open equal
  // to close and counts as no text.
  const std::size_t close = data.rfind('"');
  if (open != std::string_view::npos && close != std::string_view::npos && close > open) {
    f.text = std::string(data.substr(open + 1, close - open - 1));
    f.hasText = true;
    // The search starts at the closing quote, so a comma inside the text is not taken for the
    // separator.
    const std::size_t comma = data.find(',', close);
    if (comma != std::string_view::npos) {
      // The copy gives strtol the terminating zero that a string_view does not promise.
      f.dcs = static_cast<int>(std::strtol(std::string(data.substr(comma + 1)).c_str(), nullptr, 10));
    }
  }
  return f;
}

// Text that decodeUssd cannot turn into characters is passed on as the modem gave it, with decoded
// set to false. A report without text keeps just its status.
UssdAnswer answerOf(const UssdFields& f) {
  UssdAnswer a;
  a.status = f.status;
  if (!f.hasText) return a;
  if (auto text = decodeUssd(f.text, f.dcs)) {
    a.text = *text;
  } else {
    a.text = f.text;
    a.decoded = false;
  }
  return a;
}

// Two digits a byte, the high half first: 0x2F becomes "2F".
std::string hexOf(const uint8_t* bytes, std::size_t n) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0x0F];
  }
  return out;
}

// The fields of the result blocks the client reads itself; others in hex.
std::vector<std::string> fieldsOf(const AtResult& record) {
  std::vector<std::string> out;
  // Capped at the size of the data array, so the hex dump below stays inside it whatever length
  // the record gives.
  const std::size_t length = std::min<std::size_t>(record.dataLen, AT_DATA_SIZE);
  if (length == 0) return out;
  switch (record.cmdId) {
    case row::kCsq: {
      auto b = blockOf<AtTwoIntBlock>(record);
      out = {"rssi=" + std::to_string(b->first), "ber=" + std::to_string(b->second)};
      return out;
    }
    case row::kCreg:
      // This layout belongs to the read form. Other forms leave the switch and are shown in hex,
      // and +CPIN below works the same way.
      if (record.cmdType == AT_CMD_READ) {
        auto b = blockOf<AtCregResult>(record);
        out = {"n=" + std::to_string(b->n), "stat=" + std::to_string(b->stat), "lac=" + fieldText(b->lac),
               "ci=" + fieldText(b->ci), "act=" + std::to_string(b->act)};
        return out;
      }
      break;
    case row::kCpin:
      if (record.cmdType == AT_CMD_READ) return {"state=" + fieldText(blockOf<AtCpinResult>(record)->state)};
      break;
    case row::kCgmi: return {"text=" + fieldText(blockOf<AtCgmiResult>(record)->text)};
    case row::kCgmm: return {"text=" + fieldText(blockOf<AtShortTextResult>(record)->text)};
    case row::kCgsn: return {"serial=" + fieldText(blockOf<AtCgsnResult>(record)->serial)};
    case row::kCimi: return {"imsi=" + fieldText(blockOf<AtCimiResult>(record)->imsi)};
    default: break;
  }
  // At most 512 bytes are shown, which makes 1024 digits, and "..." marks a block that was cut.
  std::string hex = hexOf(record.data, std::min(length, kMostHexBytes));
  if (length > kMostHexBytes) hex += "...";
  out.push_back("data=" + hex);
  return out;
}

}  // namespace

// ------------------------------------------------------------ Status

std::optional<int> Status::bars() const {
  // The unknown value 99 falls outside 0 to 31 and gives no bars, as does any other value out of
  // range.
  if (rssi < 0 || rssi > 31) return std::nullopt;
  // Each test relies on the ones above having returned: 14 gives 2 bars, 15 gives 3, and 25 to 31
  // reach the last return.
  if (rssi <= 1) return 0;
  if (rssi < 10) return 1;
  if (rssi < 15) return 2;
  if (rssi < 20) return 3;
  if (rssi < 25) return 4;
  return 5;
}

std::optional<int> Status::dbm() const {
  if (rssi < 0 || rssi > 31) return std::nullopt;
  // Steps of 2 dBm: 0 gives -113 and 31 gives -51.
  return -113 + 2 * rssi;
}

std::string Status::registrationText() const {
  switch (registration) {
    case 0: return "not registered";
    case 1: return "registered (home)";
    case 2: return "searching";
    case 3: return "registration denied";
    case 5: return "registered (roaming)";
    // Also covers -1, which the field holds until the modem has answered.
    default: return "unknown";
  }
}

// ------------------------------------------------------------ requests

double Requester::timeoutSeconds(uint16_t cmdId) const { return BK_AT_GetOverTimer_Interval(cmdId) * timeScale_; }

// For requests whose failure ends the whole operation. Callers that can do without the answer use
// send() and look at the result themselves.
Session::Result Requester::must(const std::string& command, const AtRequest& req) {
  Session::Result r = session_.request(req);
  if (!r.ok()) throw failureOf(command, r, timeoutSeconds(req.cmdId));
  return r;
}

// ------------------------------------------------------------ the client

ModemClient::ModemClient(const Target& target) : impl_(std::make_unique<Impl>(target)) {
  impl_->startDeviceThread();
}

// Defined here because Impl is incomplete in the header, and unique_ptr needs the complete type to
// delete it.
ModemClient::~ModemClient() = default;

std::vector<Device> ModemClient::devices() const {
  // The lock is held until the device has been copied into the result. The list has one device
  // when the modem is ready and is empty otherwise.
  std::lock_guard lock(impl_->stateMutex);
  if (impl_->state != Impl::State::kReady) return {};
  return {impl_->device};
}

const Device& ModemClient::device() const { return impl_->device; }

sim::Simulator* ModemClient::simulator() { return impl_->simulator.get(); }

Status ModemClient::status() {
  Impl& d = *impl_;
  Status s;
  // One field's request; a refusal names the field, a pulled modem ends all.
  const auto ask = [&](const char* field, std::unique_ptr<AtRequest> req) -> std::unique_ptr<AtResult> {
    Session::Result r = d.send(*req);
    if (r.status == Session::Status::kPortGone) throw failureOf(field, r, 0);
    // An answer that succeeded but brought no record counts as unavailable too, so the callers
    // below can read any non-null result.
    if (!r.ok() || r.record == nullptr) {
      s.unavailable.push_back(field);
      return nullptr;
    }
    return std::move(r.record);
  };
  if (auto r = ask("manufacturer", bare(row::kCgmi, AT_CMD_ACTION))) s.manufacturer = trimmed(fieldText(blockOf<AtCgmiResult>(*r)->text));
  if (auto r = ask("model", bare(row::kCgmm, AT_CMD_ACTION))) s.model = trimmed(fieldText(blockOf<AtShortTextResult>(*r)->text));
  if (auto r = ask("firmware", bare(row::kGmr, AT_CMD_ACTION))) s.firmware = trimmed(fieldText(blockOf<AtGmrResult>(*r)->texts[0]));
  if (auto r = ask("imei", bare(row::kCgsn, AT_CMD_ACTION))) s.imei = trimmed(fieldText(blockOf<AtCgsnResult>(*r)->serial));
  if (auto r = ask("simState", bare(row::kCpin, AT_CMD_READ))) s.simState = trimmed(fieldText(blockOf<AtCpinResult>(*r)->state));
  // When +CPIN? itself failed, simState is empty and the else branch is taken as well, so the
  // SIM's fields are named unavailable without being asked for.
  if (s.simState == kReady) {
    if (auto r = ask("imsi", bare(row::kCimi, AT_CMD_ACTION))) s.imsi = trimmed(fieldText(blockOf<AtCimiResult>(*r)->imsi));
    if (auto r = ask("ownNumber", bare(row::kCnum, AT_CMD_ACTION))) s.ownNumber = trimmed(fieldText(blockOf<AtCnumResult>(*r)->number));
  } else {
    // Without the SIM's PIN these are not told; simState says why.
    s.unavailable.insert(s.unavailable.end(), {"imsi", "ownNumber"});
  }
  if (auto r = ask("signal", bare(row::kCsq, AT_CMD_ACTION))) {
    auto b = blockOf<AtTwoIntBlock>(*r);
    s.rssi = b->first;
    s.ber = b->second;
  }
  // modeOfAct has no case for -1, so it means "not reported". 0 would not do as the start value,
  // since it stands for GSM.
  int act = -1;
  if (auto r = ask("registration", bare(row::kCreg, AT_CMD_READ))) {
    auto b = blockOf<AtCregResult>(*r);
    s.registration = b->stat;
    // Only +CREG=2 reports the access technology; otherwise it reads 0.
    if (fieldText(b->lac).empty() == false) act = b->act;
  }
  if (s.simState == kReady) {
    if (auto r = ask("operator", bare(row::kCops, AT_CMD_READ))) s.operatorName = trimmed(fieldText(blockOf<AtCopsBlock>(*r)->oper));
  } else {
    s.unavailable.push_back("operator");
  }
  bool sysinfo = false;
  {
    // setupMutex guards `refused` and is released before the request below, so it is not held
    // while the modem answers.
    std::lock_guard lock(d.setupMutex);
    sysinfo = d.refused.count("^SYSINFO") == 0;
  }
  if (sysinfo) {
    Session::Result r = d.send(*bare(row::kSysinfo, AT_CMD_ACTION));
    if (r.ok() && r.record != nullptr) {
      // <sys_mode> is the fourth value of the answer.
      s.networkMode = modeOfSysinfo(blockOf<AtSysinfoResult>(*r.record)->values[3]);
    } else if (r.status == Session::Status::kError || r.status == Session::Status::kCmeError) {
      // An outright error is remembered, and later calls skip the command while the entry stands.
      // A time-out is not, so the command is tried again next time.
      std::lock_guard lock(d.setupMutex);
      d.refused.insert("^SYSINFO");
    }
  }
  // ^SYSINFO comes first; the value from +CREG fills in when that command was skipped, failed or
  // gave a mode without a name here.
  if (s.networkMode.empty()) s.networkMode = modeOfAct(act);
  if (s.networkMode.empty()) s.unavailable.push_back("networkMode");
  return s;
}

// ------------------------------------------------------------ PIN

PinStatus ModemClient::pinStatus() {
  Impl& d = *impl_;
  PinStatus p;
  // Nothing useful can be told without the state, so a failure here throws. The counters are
  // optional: if neither form below answers, they stay at -1.
  auto state = d.must("+CPIN?", *bare(row::kCpin, AT_CMD_READ));
  p.simState = trimmed(fieldText(blockOf<AtCpinResult>(*state.record)->state));
  Session::Result counters = d.send(*bare(row::kYpinpuk, AT_CMD_TEST));
  if (counters.ok() && counters.record != nullptr) {
    auto b = blockOf<AtFourIntBlock>(*counters.record);
    p.pinRetries = b->first;
    p.pukRetries = b->second;
  } else {
    Session::Result vendor = d.send(*bare(0x0004, AT_CMD_READ));  // ^CPIN, the other makers' form
    if (vendor.ok() && vendor.record != nullptr && vendor.record->dataLen > 0) {
      auto b = blockOf<AtCpinrResult>(*vendor.record);
      p.pinRetries = b->pinRetries;
      p.pukRetries = b->pukRetries;
    }
  }
  // Any other state, READY included, leaves the advice empty.
  if (p.simState == kSimPin) p.advice = kAdvicePin;
  if (p.simState == kSimPuk) p.advice = kAdvicePuk;
  return p;
}

namespace {

// A wrong code as the user reads it, with the attempts left when the modem tells.
Failure wrongCode(ModemClient& client, const char* what, bool puk) {
  // A count still at -1 is left out of the message; otherwise it reads like "incorrect PIN (2
  // attempts left)".
  int left = -1;
  try {
    // Read after the failed attempt, so that the count includes it. A Failure from this question
    // is swallowed, because the wrong code is what the user has to hear about.
    const PinStatus p = client.pinStatus();
    left = puk ? p.pukRetries : p.pinRetries;
  } catch (const Failure&) {
  }
  std::string text = std::string("incorrect ") + what;
  if (left >= 0) text += " (" + std::to_string(left) + (left == 1 ? " attempt left)" : " attempts left)");
  return Failure(FailureKind::kModem, text);
}

}  // namespace

void ModemClient::enterPin(const std::string& pin) {
  checkPin(pin, "the PIN");
  AtCpinParams b{};
  copyField(b.pin, pin);
  auto req = withBlock(row::kCpin, AT_CMD_SET, b);
  // The code is now in the request as well: the local copy is cleared here, the request's copy by
  // wipe() after sending.
  std::fill(std::begin(b.pin), std::end(b.pin), '\0');
  Session::Result r = impl_->send(*req);
  // Comes before the checks below, which throw and would leave the function with the code still in
  // the request.
  wipe(*req);
  if (r.status == Session::Status::kCmeError && r.code == kCmeIncorrectPassword) throw wrongCode(*this, "PIN", false);
  if (!r.ok()) throw failureOf("+CPIN", r, impl_->timeoutSeconds(row::kCpin));
}

void ModemClient::changePin(const std::string& oldPin, const std::string& newPin) {
  checkPin(oldPin, "the PIN");
  checkPin(newPin, "the new PIN");
  AtCpwdParams b{};
  // "SC" names the SIM's PIN lock among the facilities +CPWD can change a password for.
  copyField(b.facility, "SC");
  copyField(b.oldpassword, oldPin);
  copyField(b.newpassword, newPin);
  auto req = withBlock(row::kCpwd, AT_CMD_SET, b);
  b = AtCpwdParams{};
  Session::Result r = impl_->send(*req);
  wipe(*req);
  if (r.status == Session::Status::kCmeError && r.code == kCmeIncorrectPassword) throw wrongCode(*this, "PIN", false);
  if (!r.ok()) throw failureOf("+CPWD", r, impl_->timeoutSeconds(row::kCpwd));
}

void ModemClient::unblockPin(const std::string& puk, const std::string& newPin) {
  checkPuk(puk);
  checkPin(newPin, "the new PIN");
  AtCpinParams b{};
  // The same +CPIN form as in enterPin(), with the PUK in the PIN's place and the new PIN as the
  // second field. A wrong code is therefore reported with the PUK's counter.
  copyField(b.pin, puk);
  copyField(b.newpin, newPin);
  auto req = withBlock(row::kCpin, AT_CMD_SET, b);
  b = AtCpinParams{};
  Session::Result r = impl_->send(*req);
  wipe(*req);
  if (r.status == Session::Status::kCmeError && r.code == kCmeIncorrectPassword) throw wrongCode(*this, "PUK", true);
  if (!r.ok()) throw failureOf("+CPIN", r, impl_->timeoutSeconds(row::kCpin));
}

// ------------------------------------------------------------ operators

namespace {

bool allDigits(const std::string& text) {
  // The test for empty text is needed because all_of is true for an empty range.
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isOperator(const Operator& o) {
  // When there is a numeric code it decides alone: "24405" passes and "2" does not, whatever the
  // names are. The names count when the code is empty.
  if (!o.numeric.empty()) return allDigits(o.numeric) && (o.numeric.size() == 5 || o.numeric.size() == 6);
  return (!o.longName.empty() && !allDigits(o.longName)) || (!o.shortName.empty() && !allDigits(o.shortName));
}

}  // namespace

std::vector<Operator> ModemClient::operators(const std::function<void()>& progress) {
  Impl& d = *impl_;
  // The worker holds req by reference, so req has to outlive it. Being declared before `scan`, it
  // does even if progress() throws: the future is destroyed first, and its destructor waits for
  // the scan to end.
  auto req = bare(row::kCops, AT_CMD_TEST);
  // The scan runs on a worker so that this thread can turn the spinner.
  auto scan = std::async(std::launch::async, [&d, &req] { return d.session.request(*req); });
  while (scan.wait_for(kProgressEvery) != std::future_status::ready) {
    if (progress) progress();
  }
  Session::Result r = scan.get();
  if (!r.ok()) throw failureOf("+COPS=?", r, d.timeoutSeconds(row::kCops));
  std::vector<Operator> out;
  auto list = blockOf<AtCopsListResult>(*r.record);
  // The count comes from the answer, so it is held within the array before it bounds the loop.
  const int count = std::clamp<int>(list->count, 0, AT_COPS_MAX_OPERATORS);
  for (int i = 0; i < count; ++i) {
    const AtCopsOperator& op = list->operators[i];
    Operator o;
    o.status = op.stat;
    o.longName = trimmed(fieldText(op.longName));
    o.shortName = trimmed(fieldText(op.shortName));
    o.numeric = trimmed(fieldText(op.numeric));
    // The closing groups of the answer (the modes and the formats) come as
    // entries too, made of small numbers: an operator has a network code of
    // five or six digits, or a name when the modem gives no code.
    if (!isOperator(o)) continue;
    const std::string act = trimmed(fieldText(op.act));
    // Empty text becomes -1, because strtol would make it 0, the number for GSM.
    o.accessTech = act.empty() ? -1 : static_cast<int>(std::strtol(act.c_str(), nullptr, 10));
    out.push_back(std::move(o));
  }
  return out;
}

// ------------------------------------------------------------ USSD

UssdAnswer ModemClient::ussd(const std::string& code) {
  Impl& d = *impl_;
  if (code.empty()) throw Failure(FailureKind::kUsage, "a USSD code is needed");
  for (char c : code) {
    // A quote would end the quoted string early, and a control character such as a carriage return
    // could end the command line.
    if (static_cast<unsigned char>(c) < 0x20 || c == '"') throw Failure(FailureKind::kUsage, "the USSD code holds a character it cannot");
  }
  AtCusdParams b{};
  // The code *100# goes out as 1,"*100#",15, so the characters added around it count towards the
  // field's limit too.
  if (!copyField(b.text, "1,\"" + code + "\"," + std::to_string(kUssdDefaultDcs))) {
    throw Failure(FailureKind::kUsage, "the USSD code is too long");
  }
  {
    // Done before the request goes out, because the reader thread may bring the report before
    // send() returns, and reported() would then treat it as an ordinary event. The reset drops an
    // answer left over from an earlier request.
    std::lock_guard lock(d.ussdMutex);
    d.awaitingUssd = true;
    d.ussdReport.reset();
  }
  Session::Result r = d.send(*withBlock(row::kCusd, AT_CMD_SET, b));
  std::unique_lock lock(d.ussdMutex);
  if (!r.ok()) {
    d.awaitingUssd = false;
    lock.unlock();
    throw failureOf("+CUSD", r, d.timeoutSeconds(row::kCusd));
  }
  // Some modems put the network's answer in the answer to the command.
  if (r.record != nullptr && r.record->dataLen > 0) {
    // strnlen stops at a zero byte or at the capped length, so the data needs no terminator.
    const std::string data(reinterpret_cast<const char*>(r.record->data), strnlen(reinterpret_cast<const char*>(r.record->data), std::min<std::size_t>(r.record->dataLen, AT_DATA_SIZE)));
    // A status without text is not taken as the answer; the wait for the report goes on.
    if (auto f = readUssd(data); f && f->hasText) {
      d.awaitingUssd = false;
      return answerOf(*f);
    }
  }
  const auto limit = std::chrono::duration<double>(d.timeoutSeconds(row::kCusd));
  // The predicate is tested before sleeping, so a report that came during send() ends the wait at
  // once. The lock is released while waiting, which lets reported() store its data.
  d.ussdArrived.wait_for(lock, limit, [&] { return d.ussdReport.has_value(); });
  // From here on a late report is no longer kept for this call and goes to watch() as an event.
  d.awaitingUssd = false;
  if (!d.ussdReport) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", d.timeoutSeconds(row::kCusd));
    throw Failure(FailureKind::kModem, std::string("the network did not answer the USSD request within ") + seconds + " s");
  }
  const auto f = readUssd(*d.ussdReport);
  // A report that does not start with a status digit is handed over raw.
  if (!f) return UssdAnswer{0, *d.ussdReport, false};
  return answerOf(*f);
}

// ------------------------------------------------------------ raw lines

RawAnswer ModemClient::at(const std::string& typed) {
  Impl& d = *impl_;
  std::string text = typed;
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  if (text.empty()) throw Failure(FailureKind::kUsage, "an AT command is needed");
  // The row: the command's name after "AT", up to its form.
  std::string body = text.size() >= 2 && (text[0] == 'A' || text[0] == 'a') && (text[1] == 'T' || text[1] == 't')
                         ? text.substr(2)
                         : text;
  std::size_t end = body.find_first_of("=?;");
  // The name serves the table lookup; what is sent is `text`, in the case the user typed. So
  // "at+cpin?" is looked up as +CPIN in its read form.
  std::string name = body.substr(0, end);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  int cmdType = AT_CMD_ACTION;
  if (end != std::string::npos) {
    // Tested before the plain '=' because "=?" starts with it. A ';' fits no branch, so
    // "AT+CSQ;+CREG?" is looked up as the action form of +CSQ.
    if (body.compare(end, 2, "=?") == 0) {
      cmdType = AT_CMD_TEST;
    } else if (body[end] == '?') {
      cmdType = AT_CMD_READ;
    } else if (body[end] == '=') {
      cmdType = AT_CMD_SET;
    }
  }
  uint32_t index = 0;
  // The order matters: name length is checked before the lookup, and index is compared after the
  // lookup has set it. AtCmdTable is indexed below just when all of this holds.
  const bool known = !name.empty() && name.size() < AT_CMD_NAME_SIZE && Find_Cmd_By_Name(&index, name.c_str()) == 0 &&
                     index < AT_CMD_TABLE_SIZE;
  auto expect = bare(known ? AtCmdTable[index].id : row::kNull, cmdType);
  // A line of no row waits as long as most commands do, not for ever.
  const double seconds = BK_AT_GetOverTimer_Interval(known && expect->cmdId != row::kNull ? expect->cmdId : 0) *
                         d.target.timeScale;
  const auto wait = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
  Session::Result r = d.session.requestLine(text + "\r", *expect, wait);
  // A lost port and a line that cannot be sent are thrown. Other results, such as an error or a
  // time-out, are returned as the answer's outcome.
  if (r.status == Session::Status::kPortGone) throw failureOf(name, r, 0);
  if (r.status == Session::Status::kRefused) throw Failure(FailureKind::kUsage, "the line cannot be sent as it stands");
  RawAnswer a;
  a.response = r.text;
  a.outcome = outcomeText(r);
  if (known) {
    a.cmdId = AtCmdTable[index].id;
    a.command = AtCmdTable[index].name;
  }
  if (r.record != nullptr && known) a.fields = fieldsOf(*r.record);
  return a;
}

// ------------------------------------------------------------ reports and watch

void ModemClient::Impl::push(Event event) {
  // Without a watcher events are dropped here, so the queue does not fill up between watches.
  if (!watching.load()) return;
  std::lock_guard lock(eventMutex);
  if (events.size() >= kMostQueuedEvents) events.pop_front();
  events.push_back(std::move(event));
  eventReady.notify_all();
}

// The reader thread: nothing here may wait for the modem.
void ModemClient::Impl::reported(const AtResult& report, const char* text) {
  const std::string raw = text != nullptr ? text : "";
  const std::size_t length = std::min<std::size_t>(report.dataLen, AT_DATA_SIZE);
  if (raw.find("+CUSD:") != std::string::npos) {
    // The parsed data is preferred when the engine matched the row; otherwise the text after the 6
    // characters of "+CUSD:" is used.
    const std::string data = report.cmdId == row::kCusd && length > 0
                                 ? std::string(reinterpret_cast<const char*>(report.data), strnlen(reinterpret_cast<const char*>(report.data), length))
                                 : raw.substr(raw.find("+CUSD:") + 6);
    {
      std::lock_guard lock(ussdMutex);
      // While ussd() waits, the report is its answer and does not become an event. The flag and
      // the report are handled under one lock, so the two threads agree on who gets it.
      if (awaitingUssd) {
        ussdReport = data;
        ussdArrived.notify_all();
        return;
      }
    }
    Event e;
    e.kind = Event::Kind::kUssd;
    if (auto f = readUssd(data)) {
      const UssdAnswer a = answerOf(*f);
      e.text = a.text;
      e.value = a.status;
    } else {
      e.text = raw;
    }
    return push(std::move(e));
  }
  Event e;
  e.text = trimmed(raw);
  // The length is checked before the block is read, so a report too short to hold an index is not
  // taken for a message.
  if (report.cmdId == row::kCmti && length >= sizeof(AtCmtiResult)) {
    e.kind = Event::Kind::kMessage;
    e.value = blockOf<AtCmtiResult>(report)->index;
  } else if (report.cmdId == row::kRing) {
    e.kind = Event::Kind::kCall;
  } else if (report.cmdId == row::kClip && length >= sizeof(AtClipResult)) {
    e.kind = Event::Kind::kCallerId;
    e.text = trimmed(fieldText(blockOf<AtClipResult>(report)->number));
  } else if ((report.cmdId >= row::kCallEndFirst && report.cmdId <= row::kCallEndLast && report.cmdId != 0x040a &&
              report.cmdId != 0x040e) ||
             report.resultClass == AT_CLASS_NO_CARRIER) {
    e.kind = Event::Kind::kCallEnded;
  } else if (raw.find("+CREG:") != std::string::npos) {
    // <stat> alone, or <n>,<stat>[,...] when it answers a read: a report has
    // the first form, with the location after it for +CREG=2.
    e.kind = Event::Kind::kRegistration;
    const std::string params = raw.substr(raw.find("+CREG:") + 6);
    // strtol skips the leading blank and stops at the comma, so +CREG: 5 gives 5 and +CREG:
    // 1,"00C3" gives 1.
    e.value = static_cast<int>(std::strtol(params.c_str(), nullptr, 10));
  } else {
    e.kind = Event::Kind::kOther;
  }
  push(std::move(e));
}

void ModemClient::watch(const std::function<void(const Event&)>& onEvent, const std::atomic<bool>& stop) {
  Impl& d = *impl_;
  // Set before the loop, because push() discards everything while this is false.
  d.watching = true;
  // Outside the range of +CSQ, so the first reading counts as a change and is reported.
  int lastRssi = -1;
  auto nextSignal = std::chrono::steady_clock::now();
  while (!stop.load()) {
    std::deque<Event> due;
    {
      std::unique_lock lock(d.eventMutex);
      // An event ends the wait early. Without one it lasts 100 ms, after which `stop` and the time
      // of the next signal reading are looked at again.
      d.eventReady.wait_for(lock, kWatchTurn, [&] { return !d.events.empty(); });
      // The queue is emptied in one step and worked through after the lock is released, so the
      // reader thread can go on adding events while readMessage() or onEvent runs.
      due.swap(d.events);
    }
    for (Event& e : due) {
      if (e.kind == Event::Kind::kMessage && e.value > 0) {
        try {
          // Fetched here and not in reported(), because this request waits for the modem's answer
          // and the reader thread must not.
          e.message = readMessage(e.value);
        } catch (const Failure&) {
          // The event stands without the message: it may have gone already.
        }
      }
      onEvent(e);
    }
    if (std::chrono::steady_clock::now() >= nextSignal) {
      // Counted from before the request, so the time the modem takes to answer is part of the 3
      // seconds.
      nextSignal = std::chrono::steady_clock::now() + kSignalEvery;
      Session::Result r = d.send(*bare(row::kCsq, AT_CMD_ACTION));
      // A failed reading is passed over and lastRssi kept, so after a gap an event comes just when
      // the value differs from the last one told.
      if (r.ok() && r.record != nullptr) {
        const int rssi = blockOf<AtTwoIntBlock>(*r.record)->first;
        if (rssi != lastRssi) {
          lastRssi = rssi;
          Event e;
          e.kind = Event::Kind::kSignal;
          e.value = rssi;
          onEvent(e);
        }
      }
    }
  }
  d.watching = false;
  // Events still queued when the watch stops are dropped instead of being kept for a later watch.
  std::lock_guard lock(d.eventMutex);
  d.events.clear();
}

}  // namespace kovra::client
