#include "output.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <optional>
#include <iostream>

namespace kovractl {

namespace {

using kovra::client::DataCall;
using kovra::client::Event;
using kovra::client::FailureKind;
using kovra::client::Message;
using kovra::client::Status;
using Json = nlohmann::json;

constexpr const char* kGap = "  ";
constexpr size_t kMinTextColumns = 10;
constexpr int kMaxBars = 5;
constexpr const char* kUtf8Bars[kMaxBars] = {"▁", "▂", "▄", "▆", "█"};
constexpr const char* kUtf8NoBar = "·";
constexpr const char* kIdle = "idle";
constexpr const char* kRunning = "running";
constexpr const char* kServiceWay = "service";
constexpr const char* kNoCause = "none";
constexpr const char* kReplyHint = "The network asks for a reply: give it after the code (kovractl ussd CODE REPLY)";

constexpr const char* kMessageStats[] = {"unread", "read", "unsent", "sent"};
constexpr const char* kOperatorStats[] = {"unknown", "available", "current", "forbidden"};
// The access technologies of +COPS, by number.
constexpr const char* kAccessTechs[] = {"GSM", "GSM compact", "UMTS", "EDGE", "HSDPA", "HSUPA", "HSPA", "LTE"};
constexpr const char* kUssdStats[] = {"done", "reply wanted", "ended by the network", "answered by another client",
                                      "not supported", "timed out"};

template <size_t N>
std::string nameOf(const char* const (&names)[N], int value) {
  if (value >= 0 && static_cast<size_t>(value) < N) return names[value];
  return std::to_string(value);
}

struct EventName {
  Event::Kind kind;
  const char* name;
};
constexpr EventName kEventNames[] = {
    {Event::Kind::kMessage, "message"},          {Event::Kind::kCall, "call"},
    {Event::Kind::kCallerId, "caller-id"},       {Event::Kind::kCallEnded, "call-ended"},
    {Event::Kind::kSignal, "signal"},            {Event::Kind::kRegistration, "registration"},
    {Event::Kind::kUssd, "ussd"},                {Event::Kind::kUnplugged, "unplugged"},
    {Event::Kind::kPlugged, "plugged"},          {Event::Kind::kOther, "other"},
};

const char* eventName(Event::Kind kind) {
  for (const auto& entry : kEventNames) {
    if (entry.kind == kind) return entry.name;
  }
  return "other";
}

// A cell of a table holds one line.
std::string oneLine(std::string_view text) {
  std::string line(text);
  std::replace_if(line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
  return line;
}

std::string orUnknown(const std::string& text) { return text.empty() ? "(unknown)" : text; }

std::string joined(const std::vector<int>& numbers, const char* separator) {
  std::string text;
  for (int n : numbers) text += (text.empty() ? "" : separator) + std::to_string(n);
  return text;
}

Json optionalNumber(const std::optional<int>& value) { return value ? Json(*value) : Json(nullptr); }

Json messageJson(const Message& m) {
  return {{"index", m.indexes.empty() ? Json(nullptr) : Json(m.indexes.front())},
          {"indexes", m.indexes},
          {"status", nameOf(kMessageStats, m.stat)},
          {"address", m.address},
          {"timestamp", m.timestamp},
          {"text", m.text},
          {"decoded", m.decoded},
          {"partsMissing", m.partsMissing}};
}

std::string messageText(const Message& m) {
  std::string text = m.decoded ? m.text : "(undecoded PDU) " + m.text;
  if (m.partsMissing > 0) text += " (" + std::to_string(m.partsMissing) + " parts missing)";
  return text;
}

// A local time, "14:02:11" for people, with the date and zone for JSON.
std::string timeText(std::time_t t, bool full) {
  std::tm local{};
  localtime_r(&t, &local);
  char text[40];
  if (!full) {
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
  }
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
  std::string stamp = text;
  // "+0100" reads as "+01:00" in ISO 8601's extended form.
  if (stamp.size() >= 5) stamp.insert(stamp.size() - 2, ":");
  return stamp;
}

std::string now(bool full) { return timeText(std::time(nullptr), full); }

// A count of bytes as people read it: "640 B", "1.2 kB", "3.4 MB".
std::string bytesText(uint32_t n) {
  if (n < 1000) return std::to_string(n) + " B";
  char text[32];
  if (n < 1000000) {
    std::snprintf(text, sizeof text, "%.1f kB", n / 1e3);
  } else {
    std::snprintf(text, sizeof text, "%.1f MB", n / 1e6);
  }
  return text;
}

Json dataCallJson(const DataCall& call) {
  return {{"phase", call.phase},
          {"lastCause", call.lastCause},
          {"localAddress", call.localAddress},
          {"connectTime", call.connectTime == 0 ? Json(nullptr) : Json(timeText(call.connectTime, true))},
          {"inBytes", call.inBytes},
          {"outBytes", call.outBytes}};
}

// The status line of a data call: "none", "running 10.64.64.64 since
// 14:02:11, 1.2 kB in, 0.8 kB out", "no controller".
std::string dataCallText(const std::optional<DataCall>& call) {
  if (!call) return "no controller";
  if (call->phase == kIdle) {
    return call->lastCause == kNoCause ? "none" : "none (the last one: " + call->lastCause + ")";
  }
  if (call->phase != kRunning) return call->phase;
  std::string text = "running " + orUnknown(call->localAddress);
  if (call->connectTime != 0) text += " since " + timeText(call->connectTime, false);
  return text + ", " + bytesText(call->inBytes) + " in, " + bytesText(call->outBytes) + " out";
}

}  // namespace

const char* failureKindName(FailureKind kind) {
  switch (kind) {
    case FailureKind::kModem:
      return "modem";
    case FailureKind::kUsage:
      return "usage";
    case FailureKind::kNoModem:
      return "no-modem";
  }
  return "modem";
}

size_t columns(std::string_view text) {
  return static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string cut(std::string_view text, size_t width, bool utf8) {
  if (columns(text) <= width) return std::string(text);
  const std::string_view ellipsis = utf8 ? "…" : "...";
  const size_t keep = width > columns(ellipsis) ? width - columns(ellipsis) : 0;
  size_t end = 0;
  for (size_t taken = 0; end < text.size(); ++end) {
    if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && taken++ == keep) break;
  }
  return std::string(text.substr(0, end)) + std::string(ellipsis);
}

int DescriptorBuffer::overflow(int_type c) {
  if (sync() != 0) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) sputc(traits_type::to_char_type(c));
  return traits_type::not_eof(c);
}

int DescriptorBuffer::sync() {
  for (char* p = pbase(); p < pptr(); ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) *p = '?';
    if (afterC2_ && c >= 0x80 && c <= 0x9F) *p = static_cast<char>(0xBF);  // U+0080..U+009F become U+00BF
    afterC2_ = c == 0xC2;
  }
  for (const char* p = pbase(); p < pptr();) {
    const ssize_t n = ::write(fd_, p, static_cast<size_t>(pptr() - p));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    p += n;
  }
  setp(buffer_, buffer_ + sizeof buffer_);
  return 0;
}

Output::Output(std::ostream& out, bool json, size_t width, bool utf8)
    : out_(out), json_(json), width_(width), utf8_(utf8) {}

void Output::document(const Json& value) {
  // A text the modem gave that is not UTF-8 must not end the program.
  out_ << value.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n' << std::flush;
}

void Output::table(const std::vector<std::string>& heading, const std::vector<std::vector<std::string>>& rows) {
  std::vector<size_t> widths;
  for (const auto& cell : heading) widths.push_back(columns(cell));
  for (const auto& row : rows) {
    for (size_t i = 0; i + 1 < row.size() && i < widths.size(); ++i) widths[i] = std::max(widths[i], columns(row[i]));
  }
  size_t used = 0;
  for (size_t i = 0; i + 1 < widths.size(); ++i) used += widths[i] + std::char_traits<char>::length(kGap);
  const size_t last = width_ > used + kMinTextColumns ? width_ - used : kMinTextColumns;
  auto print = [&](const std::vector<std::string>& cells) {
    std::string line;
    for (size_t i = 0; i < cells.size() && i < widths.size(); ++i) {
      if (i + 1 == widths.size()) {
        line += cut(cells[i], last, utf8_);
      } else {
        line += cells[i] + std::string(widths[i] - columns(cells[i]), ' ') + kGap;
      }
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out_ << line << '\n';
  };
  print(heading);
  for (const auto& row : rows) print(row);
  out_ << std::flush;
}

void Output::keyValues(const std::vector<std::pair<std::string, std::string>>& lines) {
  size_t width = 0;
  for (const auto& [key, value] : lines) width = std::max(width, columns(key));
  for (const auto& [key, value] : lines) {
    out_ << key << ':' << std::string(width - columns(key) + 2, ' ') << value << '\n';
  }
  out_ << std::flush;
}

std::string Output::signal(const Status& status) const {
  const auto bars = status.bars();
  const auto dbm = status.dbm();
  if (!bars || !dbm) return "unknown";
  std::string meter;
  for (int i = 0; i < kMaxBars; ++i) {
    if (utf8_) {
      meter += i < *bars ? kUtf8Bars[i] : kUtf8NoBar;
    } else {
      meter += i < *bars ? '#' : '.';
    }
  }
  return meter + " " + std::to_string(*dbm) + " dBm";
}

void Output::devices(const std::vector<kovra::client::Device>& devices) {
  if (json_) {
    Json list = Json::array();
    for (const auto& d : devices) {
      list.push_back({{"locationId", d.locationId},
                      {"atPort", d.atPort},
                      {"modemPort", d.modemPort},
                      {"diagPort", d.diagPort},
                      {"voicePort", d.voicePort}});
    }
    return document({{"devices", list}});
  }
  if (devices.empty()) {
    out_ << "no modem\n" << std::flush;
    return;
  }
  for (const auto& d : devices) {
    char location[16];
    std::snprintf(location, sizeof location, "0x%08x", static_cast<unsigned>(d.locationId));
    out_ << "modem at USB location " << location << '\n';
    keyValues({{"  AT port", orUnknown(d.atPort)},
               {"  modem port", orUnknown(d.modemPort)},
               {"  diagnostic port", orUnknown(d.diagPort)},
               {"  voice port", orUnknown(d.voicePort)}});
  }
}

void Output::status(const Status& s, const std::optional<DataCall>& call) {
  if (json_) {
    return document({{"manufacturer", s.manufacturer},
                     {"model", s.model},
                     {"firmware", s.firmware},
                     {"imei", s.imei},
                     {"imsi", s.imsi},
                     {"ownNumber", s.ownNumber},
                     {"simState", s.simState},
                     {"rssi", s.rssi},
                     {"ber", s.ber},
                     {"bars", optionalNumber(s.bars())},
                     {"dbm", optionalNumber(s.dbm())},
                     {"registration", s.registration},
                     {"registrationText", s.registrationText()},
                     {"operator", s.operatorName},
                     {"networkMode", s.networkMode},
                     {"unavailable", s.unavailable},
                     {"dataCall", call ? dataCallJson(*call) : Json(nullptr)}});
  }
  std::string unavailable;
  for (const auto& name : s.unavailable) unavailable += (unavailable.empty() ? "" : ", ") + name;
  std::vector<std::pair<std::string, std::string>> lines = {
      {"manufacturer", orUnknown(s.manufacturer)},
      {"model", orUnknown(s.model)},
      {"firmware", orUnknown(s.firmware)},
      {"IMEI", orUnknown(s.imei)},
      {"IMSI", orUnknown(s.imsi)},
      {"own number", orUnknown(s.ownNumber)},
      {"SIM", orUnknown(s.simState)},
      {"signal", signal(s)},
      {"registration", s.registrationText()},
      {"operator", orUnknown(s.operatorName)},
      {"network", orUnknown(s.networkMode)},
      {"data call", dataCallText(call)},
  };
  if (!unavailable.empty()) lines.emplace_back("unavailable", unavailable);
  keyValues(lines);
}

void Output::pinStatus(const kovra::client::PinStatus& pin) {
  if (json_) {
    return document({{"simState", pin.simState},
                     {"pinRetries", pin.pinRetries},
                     {"pukRetries", pin.pukRetries},
                     {"advice", pin.advice}});
  }
  auto retries = [](int n) { return n < 0 ? std::string("(unknown)") : std::to_string(n); };
  std::vector<std::pair<std::string, std::string>> lines = {
      {"SIM", orUnknown(pin.simState)},
      {"PIN attempts left", retries(pin.pinRetries)},
      {"PUK attempts left", retries(pin.pukRetries)},
  };
  if (!pin.advice.empty()) lines.emplace_back("to do", pin.advice);
  keyValues(lines);
}

void Output::operators(const std::vector<kovra::client::Operator>& operators) {
  if (json_) {
    Json list = Json::array();
    for (const auto& o : operators) {
      list.push_back({{"status", nameOf(kOperatorStats, o.status)},
                      {"longName", o.longName},
                      {"shortName", o.shortName},
                      {"numeric", o.numeric},
                      {"accessTech", o.accessTech < 0 ? Json(nullptr) : Json(nameOf(kAccessTechs, o.accessTech))}});
    }
    return document({{"operators", list}});
  }
  if (operators.empty()) {
    out_ << "no operators found\n" << std::flush;
    return;
  }
  std::vector<std::vector<std::string>> rows;
  for (const auto& o : operators) {
    rows.push_back({nameOf(kOperatorStats, o.status), o.numeric, o.accessTech < 0 ? "" : nameOf(kAccessTechs, o.accessTech),
                    o.shortName, oneLine(o.longName)});
  }
  table({"STATUS", "CODE", "TECH", "SHORT", "NAME"}, rows);
}

void Output::messages(const std::vector<Message>& messages) {
  if (json_) {
    Json list = Json::array();
    for (const auto& m : messages) list.push_back(messageJson(m));
    return document({{"messages", list}});
  }
  if (messages.empty()) {
    out_ << "no messages\n" << std::flush;
    return;
  }
  std::vector<std::vector<std::string>> rows;
  for (const auto& m : messages) {
    rows.push_back({joined(m.indexes, ","), nameOf(kMessageStats, m.stat), m.address, m.timestamp, oneLine(messageText(m))});
  }
  table({"INDEX", "STATUS", "FROM", "TIME", "TEXT"}, rows);
}

void Output::message(const Message& m) {
  if (json_) return document({{"message", messageJson(m)}});
  // An outgoing message names where it goes, an incoming one where it came from.
  const bool outgoing = m.stat >= 2;
  keyValues({{"index", joined(m.indexes, ", ")},
             {"status", nameOf(kMessageStats, m.stat)},
             {outgoing ? "to" : "from", orUnknown(m.address)},
             {"time", orUnknown(m.timestamp)}});
  out_ << '\n' << messageText(m) << '\n' << std::flush;
}

void Output::sent(const std::vector<int>& references) {
  if (json_) return document({{"references", references}});
  if (references.size() == 1) {
    out_ << "sent (reference " << references.front() << ")\n" << std::flush;
  } else {
    out_ << "sent in " << references.size() << " parts (references " << joined(references, ", ") << ")\n"
         << std::flush;
  }
}

void Output::contacts(const std::vector<kovra::client::PhonebookEntry>& entries) {
  if (json_) {
    Json list = Json::array();
    for (const auto& e : entries) {
      list.push_back({{"index", e.index}, {"name", e.name}, {"number", e.number}, {"type", e.type}});
    }
    return document({{"contacts", list}});
  }
  if (entries.empty()) {
    out_ << "no contacts\n" << std::flush;
    return;
  }
  std::vector<std::vector<std::string>> rows;
  for (const auto& e : entries) rows.push_back({std::to_string(e.index), e.number, oneLine(e.name)});
  table({"INDEX", "NUMBER", "NAME"}, rows);
}

void Output::added(int index) {
  if (json_) return document({{"index", index}});
  out_ << "added at index " << index << '\n' << std::flush;
}

void Output::deleted(int index) {
  if (json_) return document({{"deleted", index}});
  out_ << "deleted index " << index << '\n' << std::flush;
}

// JSON: the last answer's fields, and every exchange in "exchanges".
void Output::ussd(const std::vector<UssdStep>& steps) {
  const kovra::client::UssdAnswer& last = steps.back().answer;
  if (json_) {
    Json exchanges = Json::array();
    for (const UssdStep& step : steps) {
      exchanges.push_back({{"sent", step.sent}, {"status", step.answer.status}, {"text", step.answer.text}});
    }
    return document({{"status", last.status},
                     {"statusText", nameOf(kUssdStats, last.status)},
                     {"text", last.text},
                     {"decoded", last.decoded},
                     {"replyWanted", last.status == 1},
                     {"exchanges", exchanges}});
  }
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const kovra::client::UssdAnswer& answer = steps[i].answer;
    if (i > 0) out_ << "> " << steps[i].sent << '\n';
    if (!answer.text.empty()) out_ << (answer.decoded ? "" : "(undecoded) ") << answer.text << '\n';
  }
  if (last.status == 1) {
    out_ << '\n' << kReplyHint << '\n';
  } else if (last.status != 0 || last.text.empty()) {
    out_ << '(' << nameOf(kUssdStats, last.status) << ")\n";
  }
  out_ << std::flush;
}

void Output::raw(const kovra::client::RawAnswer& answer) {
  char id[8];
  std::snprintf(id, sizeof id, "0x%04x", static_cast<unsigned>(answer.cmdId));
  if (json_) {
    return document({{"response", answer.response},
                     {"outcome", answer.outcome},
                     {"cmdId", answer.cmdId == 0 ? Json(nullptr) : Json(id)},
                     {"command", answer.command},
                     {"fields", answer.fields}});
  }
  // The modem's lines as it sent them, without the empty ones around them.
  std::string response;
  for (char c : answer.response) {
    if (c == '\r') continue;
    if (c == '\n' && (response.empty() || response.back() == '\n')) continue;
    response += c;
  }
  if (!response.empty() && response.back() != '\n') response += '\n';
  out_ << response << '\n';
  std::vector<std::pair<std::string, std::string>> lines = {
      {"command", answer.cmdId == 0 ? "(no row of the table)" : answer.command + " (" + id + ")"},
      {"outcome", orUnknown(answer.outcome)},
  };
  for (size_t i = 0; i < answer.fields.size(); ++i) lines.emplace_back(i == 0 ? "fields" : "", answer.fields[i]);
  size_t width = 0;
  for (const auto& [key, value] : lines) width = std::max(width, columns(key));
  for (const auto& [key, value] : lines) {
    out_ << key << (key.empty() ? ' ' : ':') << std::string(width - columns(key) + 2, ' ') << value << '\n';
  }
  out_ << std::flush;
}

void Output::event(const Event& e) {
  if (json_) {
    Json value = {{"time", now(true)}, {"event", eventName(e.kind)}, {"text", e.text}};
    if (e.value >= 0) value["value"] = e.value;
    if (e.message) value["message"] = messageJson(*e.message);
    return document(value);
  }
  std::string text;
  switch (e.kind) {
    case Event::Kind::kMessage:
      text = e.message ? "message from " + e.message->address + ": " + oneLine(messageText(*e.message))
                       : "new message" + (e.text.empty() ? "" : " (" + oneLine(e.text) + ")");
      break;
    case Event::Kind::kCall:
      text = "incoming call";
      break;
    case Event::Kind::kCallerId:
      text = "call from " + e.text;
      break;
    case Event::Kind::kCallEnded:
      text = "call ended";
      break;
    case Event::Kind::kSignal: {
      Status signalOnly;
      signalOnly.rssi = e.value;
      text = "signal " + signal(signalOnly);
      break;
    }
    case Event::Kind::kRegistration: {
      Status registrationOnly;
      registrationOnly.registration = e.value;
      text = "registration: " + registrationOnly.registrationText();
      break;
    }
    case Event::Kind::kUssd:
      text = "network USSD: " + oneLine(e.text);
      break;
    case Event::Kind::kUnplugged:
      text = "modem unplugged";
      break;
    case Event::Kind::kPlugged:
      text = "modem plugged in";
      break;
    case Event::Kind::kOther:
      text = "report: " + oneLine(e.text);
      break;
  }
  out_ << now(false) << kGap << text << '\n' << std::flush;
}

void Output::dataCall(const DataCall& call) {
  if (json_) return document({{"dataCall", dataCallJson(call)}});
  std::vector<std::pair<std::string, std::string>> lines = {{"data call", call.phase}};
  if (call.way == kServiceWay) lines.emplace_back("dialed as", "the modem port's network service");
  if (!call.localAddress.empty()) lines.emplace_back("local address", call.localAddress);
  if (call.connectTime != 0) lines.emplace_back("since", timeText(call.connectTime, false));
  keyValues(lines);
}

void Output::disconnected() {
  if (json_) return document({{"disconnected", true}});
  out_ << "data call ended\n" << std::flush;
}

void Output::note(std::string_view text) {
  if (json_) return;
  out_ << text << '\n' << std::flush;
}

void Output::done(std::string_view what) {
  if (json_) return document({{"ok", true}});
  out_ << what << '\n' << std::flush;
}

void Output::failure(FailureKind kind, const std::string& text) {
  if (json_) return document({{"error", text}, {"kind", failureKindName(kind)}});
  std::cerr << "kovractl: " << text << '\n' << std::flush;
}

}  // namespace kovractl
