// The modem and its network: signal, registration, operators, the network
// mode, USSD, packet data contexts, the phone's function, and the vendor's
// network reports.
#include <algorithm>
#include <iterator>

#include "sim/modem.h"
#include "sim/modem_internal.h"
#include "sim/pdu.h"
#include "sim/ucs2.h"

namespace kovra::sim {

using namespace modem;

namespace {

using namespace std::chrono_literals;

constexpr const char* kOperatorLong = "Kovra Tel";
constexpr const char* kOperatorShort = "KOVRA";
constexpr const char* kOperatorCode = "00101";
constexpr const char* kLac = "1A2B";
constexpr const char* kCellId = "01C3D4E5";
constexpr const char* kOperatorList =
    "+COPS: (2,\"Kovra Tel\",\"KOVRA\",\"00101\",2),(1,\"Other Net\",\"OTHER\",\"00102\",0),,(0,1,2,3,4),(0,1,2)";
// The serving cell is UMTS: +COPS gives its access technology, 2, and
// ^SYSINFO its system mode, 5 (WCDMA), with service in both domains.
constexpr int kAccessTechnology = 2;
constexpr int kSysinfoValidService = 2, kSysinfoNoService = 0;
constexpr int kSysinfoBothDomains = 3, kSysinfoNoDomain = 0;
constexpr int kSysinfoWcdma = 5, kSysinfoNoMode = 0;
constexpr int kSysinfoSimValid = 1;
constexpr const char* kBalanceCode = "*100#";
constexpr const char* kDirectBalanceCode = "*101#";
constexpr const char* kBalanceMenu = "Balance menu: 1 Balance, 2 Data left";
constexpr const char* kBalanceText = "Your balance is 12.50 EUR";
constexpr const char* kDataText = "You have 1024 MB of data left";
constexpr const char* kInvalidChoice = "Invalid choice. 1 Balance, 2 Data left";
constexpr int kUssdDefaultDcs = 15;  // the default alphabet, no language given
constexpr int kUssdUcs2Dcs = 72;
constexpr std::chrono::milliseconds kDriftPeriod = 5s;
constexpr int kDrift[] = {1, 1, -1, 2, -2, -1, 1, -1};
constexpr int kMinDriftRssi = 8, kMaxDriftRssi = 28;

bool registered(int stat) { return stat == 1 || stat == 5; }

}  // namespace

// ------------------------------------------------------------ signal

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

Outputs Modem::advance(std::chrono::milliseconds elapsed) {
  Outputs out;
  if (ringing_) {
    sinceRing_ += elapsed;
    if (sinceRing_ >= options_.ringPeriod) out = ring();
  }
  if (signalFixed_) return out;
  sinceDrift_ += elapsed;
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
  signalFixed_ = true;
  return {};
}

// ------------------------------------------------------------ registration

std::string Modem::registrationLine(const char* name, int n, int stat) const {
  std::string text = std::string(name) + ": ";
  if (n >= 0) text += std::to_string(n) + ",";
  text += std::to_string(stat);
  const int shown = n >= 0 ? n : (std::string(name) == "+CREG" ? cregN_ : cgregN_);
  if (shown == 2 && registered(stat)) text += std::string(",") + quoted(kLac) + "," + quoted(kCellId);
  return text;
}

void Modem::creg(const Command& cmd, Outputs& out) {
  int& n = cmd.name == "+CREG" ? cregN_ : cgregN_;
  if (cmd.kind == Kind::kRead) {
    say(out, registrationLine(cmd.name.c_str(), n, regStat_));
  } else if (cmd.kind == Kind::kTest) {
    say(out, cmd.name + ": (0-2)");
  } else if (cmd.kind == Kind::kSet) {
    const auto v = number(fields(cmd.args), 0);
    if (!v || *v > 2) return error(out);
    // Modems without the cell form refuse it outright.
    if (*v == 2 && options_.quirks.refuseOptional) return error(out);
    n = *v;
  } else {
    return error(out);
  }
  ok(out);
}

Outputs Modem::setRegistration(int stat) {
  Outputs out;
  if (stat == regStat_) return out;
  regStat_ = stat;
  if (cregN_ > 0) report(out, registrationLine("+CREG", -1, stat));
  if (cgregN_ > 0) report(out, registrationLine("+CGREG", -1, stat));
  return out;
}

// ------------------------------------------------------------ operators and mode

// +COPS: <mode>[,<format>,<oper>,<AcT>]; +COPS=3,<format> picks the name's
// form for later reads.
void Modem::cops(const Command& cmd, Outputs& out) {
  if (cmd.kind == Kind::kRead) {
    if (!registered(regStat_)) {
      say(out, "+COPS: 0");
      return ok(out);
    }
    const char* names[] = {kOperatorLong, kOperatorShort, kOperatorCode};
    say(out, "+COPS: 0," + std::to_string(copsFormat_) + "," + quoted(names[copsFormat_]) + "," +
                 std::to_string(kAccessTechnology));
    return ok(out);
  }
  if (cmd.kind == Kind::kTest) {
    // A real scan takes seconds; the whole answer comes at its end.
    say(out, kOperatorList, options_.operatorScanDelay);
    return ok(out);
  }
  if (cmd.kind != Kind::kSet) return error(out);
  const auto f = fields(cmd.args);
  const auto mode = number(f, 0);
  if (!mode || *mode > 4) return error(out);
  if (*mode == 3) {
    const auto format = number(f, 1);
    if (!format || *format > 2) return error(out);
    copsFormat_ = *format;
    return ok(out);
  }
  if (*mode == 1 || *mode == 4) {
    if (f.size() < 3 || (f[2].text != kOperatorCode && f[2].text != kOperatorLong && f[2].text != kOperatorShort)) {
      return cmeError(out, kCmeNotAllowed);
    }
  }
  ok(out);
}

// ^SYSINFO: <service>,<domain>,<roaming>,<mode>,<SIM>, the five fields the
// engine reads, in its order.
void Modem::sysinfo(const Command& cmd, Outputs& out) {
  if (cmd.kind != Kind::kAction) return error(out);
  const bool on = registered(regStat_);
  const int values[] = {on ? kSysinfoValidService : kSysinfoNoService, on ? kSysinfoBothDomains : kSysinfoNoDomain,
                        regStat_ == 5 ? 1 : 0, on ? kSysinfoWcdma : kSysinfoNoMode, kSysinfoSimValid};
  std::string text = "^SYSINFO: ";
  for (size_t i = 0; i < std::size(values); ++i) text += (i ? "," : "") + std::to_string(values[i]);
  say(out, text);
  ok(out);
}

// ------------------------------------------------------------ USSD

// How a USSD text reaches the host, one way per character set (real modems
// differ, and a client copes with each):
//   GSM   the text as it stands, dcs 15;
//   IRA   the text packed in the default alphabet, in hexadecimal, dcs 15;
//   UCS2  the text in UCS2 hexadecimal, dcs 72.
std::string Modem::ussdLine(int m, std::string_view text) const {
  std::string shown(text);
  int dcs = kUssdDefaultDcs;
  if (charset_ == "IRA") {
    shown = ussdPacked(text);
  } else if (charset_ == "UCS2") {
    shown = toUcs2Hex(text);
    dcs = kUssdUcs2Dcs;
  }
  return "+CUSD: " + std::to_string(m) + "," + quoted(shown) + "," + std::to_string(dcs);
}

// A request comes as plain text, but in UCS2, where it comes in UCS2
// hexadecimal; one that is not whole hexadecimal units is taken as it stands,
// for a host that sends "*100#" whatever the set.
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
  std::string text = f[1].text;
  if (charset_ == "UCS2") text = fromUcs2Hex(text).value_or(text);
  ok(out);
  auto answer = [this, &out](int m, const char* reply) {
    report(out, ussdLine(m, reply));
    ussdMenu_ = m == 1;
  };
  if (ussdMenu_) {
    if (text == "1") return answer(0, kBalanceText);
    if (text == "2") return answer(0, kDataText);
    return answer(1, kInvalidChoice);
  }
  if (text == kBalanceCode) return answer(1, kBalanceMenu);
  if (text == kDirectBalanceCode) return answer(0, kBalanceText);
  report(out, "+CUSD: 4");
}

Outputs Modem::networkUssd(const std::string& text) {
  Outputs out;
  report(out, ussdLine(0, text));
  return out;
}

// ------------------------------------------------------------ packet data and function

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
    if (name == r.name) report(out, r.line);
  }
  return out;
}

}  // namespace kovra::sim
