// The receive framing, kept up to date chunk by chunk (see framer.h). The
// rules are those of the engine's framing; its stateless functions stay the
// reference, and the tests hold this against them on random streams.
#include "transport/framer.h"

#include <algorithm>
#include <cstring>
#include <deque>

#include "engine/reports.h"
#include "kovra/engine.h"
#include "kovra/hostfw.h"

namespace kovra::transport {

namespace {

using std::string_view_literals::operator""sv;

constexpr const char* kMainModule = "Main";
constexpr const char* kDeviceTypeKey = "DeviceType";
constexpr const char* kIceraDeviceType = "Icera";
constexpr const char* kUssdModule = "USSD";
constexpr const char* kUssdEndFlagKey = "USSD_ProcessCUSDAsEndFlag";

// Which device types an end mark counts for.
enum class Use : uint8_t { kAll, kGeneral, kIcera, kUssd };

struct Mark {
  std::string_view text;
  Use use;
};

// The engine's end marks in its order. The Icera modems send neither
// "+CCWA: " nor "+CUSD: " as reports and name their context report
// "%IPDPACT: "; with the USSD switch "+CUSD " (a blank, no colon) ends too.
constexpr std::array<Mark, 54> kMarks = {{
    {"+CCWA: "sv, Use::kGeneral},  {"OK\r\n"sv, Use::kAll},
    {"ERROR\r\n"sv, Use::kAll},    {"BUSY\r\n"sv, Use::kAll},
    {"CONNECT\r\n"sv, Use::kAll},  {"NO ANSWER\r\n"sv, Use::kAll},
    {"NO CARRIER\r\n"sv, Use::kAll}, {"NO DIALTONE\r\n"sv, Use::kAll},
    {"CMS ERROR: "sv, Use::kAll},  {"CME ERROR: "sv, Use::kAll},
    {"> "sv, Use::kAll},           {"RING\r\n"sv, Use::kAll},
    {"ANSWER\r\n"sv, Use::kAll},   {"CHUPR\r\n"sv, Use::kAll},
    {"STOPRING\r\n"sv, Use::kAll}, {"HANGUP\r\n"sv, Use::kAll},
    {"+YDETR: "sv, Use::kAll},     {"+YDONR: "sv, Use::kAll},
    {"+YPASR: "sv, Use::kAll},     {"+YUSIMR: "sv, Use::kAll},
    {"+YOPERTER: "sv, Use::kAll},  {"+YCSM: "sv, Use::kAll},
    {"+YPDPACT: "sv, Use::kGeneral}, {"%IGPS_POSITION_IND: "sv, Use::kAll},
    {"+CMTI: "sv, Use::kAll},      {"+CMT: "sv, Use::kAll},
    {"+CDSI: "sv, Use::kAll},      {"+CDS: "sv, Use::kAll},
    {"+CLIP: "sv, Use::kAll},      {"+YUnsupport: "sv, Use::kAll},
    {"+YMTime: "sv, Use::kAll},    {"+YSMSR: "sv, Use::kAll},
    {"+YDIST: "sv, Use::kAll},     {"+YSTI: "sv, Use::kAll},
    {"+YEND\r\n"sv, Use::kAll},    {"+YPSTM: "sv, Use::kAll},
    {"+YGINP: "sv, Use::kAll},     {"+YGINK: "sv, Use::kAll},
    {"+CUSD: "sv, Use::kGeneral},  {"+YCLAS: "sv, Use::kAll},
    {"HANGUP: 1\r\n"sv, Use::kAll}, {"HANGUP: 2\r\n"sv, Use::kAll},
    {"not support\r\n"sv, Use::kAll}, {"+CBM: "sv, Use::kAll},
    {"*TSTC: "sv, Use::kAll},      {"*TSTUD:"sv, Use::kAll},
    {"*TGURC:"sv, Use::kAll},      {"CALL ESTABLISHED\r\n"sv, Use::kAll},
    {"VOICE NO CARRIER : "sv, Use::kAll}, {"VOICE CONNECT\r\n"sv, Use::kAll},
    {"VOICE NO CARRIER \r\n"sv, Use::kAll}, {"VOICE NO CARRIER\r\n"sv, Use::kAll},
    {"%IPDPACT: "sv, Use::kIcera}, {"+CUSD "sv, Use::kUssd},
}};

constexpr std::string_view kLineEndText = "\r\n";
constexpr std::string_view kPromptText = "> ";
// Reports whose header line is followed by a data line.
constexpr std::array kMultiLineReports = {"+CBM:"sv, "+CDS:"sv, "+CMT:"sv, "+YCLAS:"sv, "+CCWA:"sv};
// Names are short; a line that has no colon this early names nothing.
constexpr std::size_t kLongestName = AT_CMD_NAME_SIZE;

bool startsWith(const char* p, std::string_view text) {
  for (char c : text) {
    if (*p != c) return false;  // also stops at the text's NUL
    ++p;
  }
  return true;
}

bool counts(Use use, const FramingSettings& s) {
  switch (use) {
    case Use::kAll: return true;
    case Use::kGeneral: return !s.icera;
    case Use::kIcera: return s.icera;
    case Use::kUssd: return s.icera && s.ussdEndsIcera;
  }
  return false;
}

bool isMultiLineReportAt(const char* p) {
  if (*p != '+') return false;
  for (auto m : kMultiLineReports) {
    if (startsWith(p, m)) return true;
  }
  return false;
}

// Whether "<name>: " is one of the marks of a one-line report ("+CMTI: ").
bool isOneLineReportMark(std::string_view name, const FramingSettings& s) {
  for (const auto& m : kMarks) {
    if (m.use == Use::kUssd || !counts(m.use, s)) continue;
    if (m.text.size() == name.size() + 2 && m.text.starts_with(name) && m.text.ends_with(": "sv)) return true;
  }
  return false;
}

}  // namespace

// An Aho-Corasick automaton over every text the framer notes, as a full
// transition table on byte classes (bytes that occur in no text share one).
// An entry is the next state's row offset shifted left by one, its low bit set
// when there is something to do there: a text ends, or a quote opens.
struct Framer::Tables {
  struct Text {
    std::string_view text;
    uint8_t list;
  };
  static constexpr uint32_t kQuote = UINT32_MAX;
  std::vector<Text> texts;
  std::array<uint8_t, 256> byteClass{};
  std::array<uint8_t, 256> startsText{};  // begins a text, or is a quote
  std::size_t classes = 1;
  std::vector<uint32_t> next;  // [row offset + class]
  std::vector<uint32_t> outBegin, outEnd;  // by state
  std::vector<uint16_t> outTexts;
  std::size_t longest = 0;
};

namespace {

Framer::Tables build(const std::vector<Framer::Tables::Text>& texts) {
  Framer::Tables a;
  a.texts = texts;
  for (const auto& t : texts) {
    a.longest = std::max(a.longest, t.text.size());
    for (char c : t.text) {
      auto& k = a.byteClass[static_cast<unsigned char>(c)];
      if (k == 0) k = static_cast<uint8_t>(a.classes++);
    }
  }
  const std::size_t K = a.classes;
  std::vector<int> go(K, -1);
  std::vector<std::vector<uint16_t>> out(1);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    std::size_t s = 0;
    for (char c : texts[i].text) {
      const std::size_t k = a.byteClass[static_cast<unsigned char>(c)];
      if (go[s * K + k] < 0) {
        go[s * K + k] = static_cast<int>(out.size());
        out.emplace_back();
        go.resize(out.size() * K, -1);
      }
      s = static_cast<std::size_t>(go[s * K + k]);
    }
    out[s].push_back(static_cast<uint16_t>(i));
  }
  const std::size_t states = out.size();
  std::vector<std::size_t> fail(states, 0);
  std::deque<std::size_t> queue;
  for (std::size_t k = 0; k < K; ++k) {
    if (go[k] < 0) {
      go[k] = 0;
    } else {
      fail[static_cast<std::size_t>(go[k])] = 0;
      queue.push_back(static_cast<std::size_t>(go[k]));
    }
  }
  while (!queue.empty()) {
    const std::size_t r = queue.front();
    queue.pop_front();
    for (std::size_t k = 0; k < K; ++k) {
      const int u = go[r * K + k];
      if (u < 0) {
        go[r * K + k] = go[fail[r] * K + k];
        continue;
      }
      const auto us = static_cast<std::size_t>(u);
      fail[us] = static_cast<std::size_t>(go[fail[r] * K + k]);
      out[us].insert(out[us].end(), out[fail[us]].begin(), out[fail[us]].end());
      queue.push_back(us);
    }
  }
  // One more class, for the quote; no text holds one.
  const std::size_t quote = a.classes++;
  a.byteClass[static_cast<unsigned char>('"')] = static_cast<uint8_t>(quote);
  a.next.resize(states * a.classes);
  for (std::size_t s = 0; s < states; ++s) {
    for (std::size_t k = 0; k < K; ++k) {
      const auto to = static_cast<std::size_t>(go[s * K + k]);
      a.next[s * a.classes + k] = static_cast<uint32_t>(to * a.classes) << 1 | (out[to].empty() ? 0u : 1u);
    }
    a.next[s * a.classes + quote] = Framer::Tables::kQuote;
  }
  for (const auto& t : texts) a.startsText[static_cast<unsigned char>(t.text[0])] = 1;
  a.startsText[static_cast<unsigned char>('"')] = 1;
  a.startsText[0] = 1;
  a.outBegin.resize(states);
  a.outEnd.resize(states);
  for (std::size_t s = 0; s < states; ++s) {
    a.outBegin[s] = static_cast<uint32_t>(a.outTexts.size());
    a.outTexts.insert(a.outTexts.end(), out[s].begin(), out[s].end());
    a.outEnd[s] = static_cast<uint32_t>(a.outTexts.size());
  }
  return a;
}

}  // namespace

// ---------------------------------------------------------------- settings

FramingSettingsCache::FramingSettingsCache() : config_(ConfigManager::sharedConfigManager()) {}

const FramingSettings& FramingSettingsCache::decode() {
  // The number first: settings replaced meanwhile are decoded again next time.
  generation_ = config_->generation();
  settings_.icera =
      isEqualToString(config_->getConfigurationByModuleAndKey(kMainModule, kDeviceTypeKey), kIceraDeviceType);
  settings_.ussdEndsIcera =
      settings_.icera && boolValue(config_->getConfigurationByModuleAndKey(kUssdModule, kUssdEndFlagKey));
  return settings_;
}

// ------------------------------------------------------------------ framer

namespace {

uint8_t markList(Use use) {
  switch (use) {
    case Use::kAll: return Framer::kMarkAll;
    case Use::kGeneral: return Framer::kMarkGeneral;
    case Use::kIcera: return Framer::kMarkIcera;
    case Use::kUssd: return Framer::kMarkUssd;
  }
  return Framer::kMarkAll;
}

const Framer::Tables& theAutomaton() {
  static const Framer::Tables a = [] {
    std::vector<Framer::Tables::Text> texts;
    for (const auto& m : kMarks) texts.push_back({m.text, markList(m.use)});
    texts.push_back({kLineEndText, Framer::kLineEnd});
    texts.push_back({kPromptText, Framer::kPrompt});
    for (auto m : kMultiLineReports) texts.push_back({m, Framer::kMultiLine});
    for (std::size_t i = 0; i < 5; ++i) {
      texts.push_back({AtAutoNotifyFlgTab[i], static_cast<uint8_t>(Framer::kTag0 + i)});
      texts.push_back({AtLongResponseFlgTab[i], static_cast<uint8_t>(Framer::kTag0 + Framer::kFirstListTag + i)});
    }
    return build(texts);
  }();
  return a;
}

}  // namespace

Framer::Framer(const char* text) : tables_(&theAutomaton()), text_(text) {}

void Framer::scan(std::size_t from, std::size_t to) {
  const Tables& a = *tables_;
  const auto* t = reinterpret_cast<const unsigned char*>(text_);
  const uint32_t* next = a.next.data();
  const uint8_t* byteClass = a.byteClass.data();
  const uint8_t* startsText = a.startsText.data();
  uint32_t s = state_;
  std::size_t p = from;
  if (inside_) {
    // Nothing inside quotes counts: straight to the closing quote.
    const void* q = std::memchr(t + p, '"', to - p);
    p = q == nullptr ? to : static_cast<std::size_t>(static_cast<const unsigned char*>(q) - t) + 1;
    inside_ = q == nullptr;
  }
  while (p < to) {
    if (s == 0) {
      // From the start state a byte that begins no text leads back to it.
      // The text's NUL stops the walk (it counts as beginning one).
      while (startsText[t[p]] == 0) ++p;
      if (p >= to) break;
    }
    const uint32_t v = next[s + byteClass[t[p]]];
    if ((v & 1) == 0) {
      s = v >> 1;
      ++p;
      continue;
    }
    if (v == Framer::Tables::kQuote) {
      // No text holds a quote, so none runs across one.
      s = 0;
      const void* q = std::memchr(t + p + 1, '"', to - p - 1);
      if (q == nullptr) {
        inside_ = true;
        p = to;
        break;
      }
      p = static_cast<std::size_t>(static_cast<const unsigned char*>(q) - t) + 1;
      continue;
    }
    s = v >> 1;
    const std::size_t state = s / a.classes;
    for (uint32_t i = a.outBegin[state]; i < a.outEnd[state]; ++i) {
      const auto& found = a.texts[a.outTexts[i]];
      // One that began before the text's start (cut off since) is no match.
      if (p + 1 < found.text.size()) continue;
      auto& list = found_[found.list];
      list.push_back(static_cast<uint32_t>(p + 1 - found.text.size()));
      noted_ |= 1u << found.list;
      // Texts of one list that end together may come out of start order.
      for (std::size_t j = list.size() - 1; j > 0 && list[j - 1] > list[j]; --j) std::swap(list[j - 1], list[j]);
    }
    ++p;
  }
  state_ = s;
}

void Framer::recountNoted() {
  noted_ = 0;
  for (std::size_t l = 0; l < found_.size(); ++l) noted_ |= found_[l].empty() ? 0u : 1u << l;
}

void Framer::forgetSkips() {
  lineSkip_ = Skip{};
  nextSkip_ = Skip{};
  noLeadingReport_ = npos;
}

void Framer::grew(std::size_t length) {
  if (length > length_) scan(length_, length);
  length_ = length;
}

void Framer::droppedFront(std::size_t n) {
  n = std::min(n, length_);
  for (auto& list : found_) {
    const auto keep = std::lower_bound(list.begin(), list.end(), static_cast<uint32_t>(n));
    list.erase(list.begin(), keep);
    for (auto& at : list) at -= static_cast<uint32_t>(n);
  }
  recountNoted();
  length_ -= n;
  if (length_ == 0) {
    state_ = 0;
    inside_ = false;
  }
  forgetSkips();
}

void Framer::rewritten(std::size_t from, bool inside, std::size_t length) {
  from = std::min(from, length_);
  // A text that ends before `from` is untouched and stays noted; one that
  // may reach it is looked for again, from where the longest could begin.
  const std::size_t longest = tables_->longest;
  const std::size_t again = from > longest - 1 ? from - (longest - 1) : 0;
  for (std::size_t p = again; p < from; ++p) {
    if (text_[p] == '"') inside = !inside;
  }
  for (auto& list : found_) {
    list.erase(std::lower_bound(list.begin(), list.end(), static_cast<uint32_t>(again)), list.end());
  }
  recountNoted();
  state_ = 0;
  inside_ = inside;
  length_ = length;
  forgetSkips();
  scan(again, length);
}

void Framer::restarted(std::size_t length) {
  for (auto& list : found_) list.clear();
  noted_ = 0;
  state_ = 0;
  inside_ = false;
  length_ = length;
  forgetSkips();
  scan(0, length);
}

std::size_t Framer::firstAfterFront(const std::vector<uint32_t>& list, std::size_t from) {
  const auto at = static_cast<uint32_t>(std::min<std::size_t>(from, UINT32_MAX));
  const auto it = std::lower_bound(list.begin(), list.end(), at);
  return it == list.end() ? npos : *it;
}

std::size_t Framer::skipEmptyLines(std::size_t from, Skip& memo) {
  std::size_t p = memo.from == from ? memo.to : from;
  while (p + 1 < length_ && text_[p] == '\r' && text_[p + 1] == '\n') p += 2;
  memo = Skip{from, p};
  return p;
}

// Two kinds of line at the start of the text are a response of their own: a
// one-line report whose name has no blank after its colon, and a standard
// report once the next line shows that something else follows it (the
// engine's framing says why).
std::size_t Framer::leadingReportEnd(std::size_t from, const FramingSettings& settings) {
  if (from == noLeadingReport_ && settings.icera == noLeadingReportSettings_.icera &&
      settings.ussdEndsIcera == noLeadingReportSettings_.ussdEndsIcera) {
    return npos;
  }
  // A "no" that more text cannot turn: the bytes it rests on are all there.
  auto never = [&] {
    noLeadingReport_ = from;
    noLeadingReportSettings_ = settings;
    return npos;
  };
  const char* t = text_;
  const std::size_t line = skipEmptyLines(from, lineSkip_);
  if (t[line] != '+' && t[line] != '%' && t[line] != '*') {
    // A CR as the last byte may yet begin an empty line.
    return line + 1 < length_ ? never() : npos;
  }
  std::size_t colon = line + 1;
  while (t[colon] != '\0' && t[colon] != ':' && t[colon] != '\r' && colon - line < kLongestName) ++colon;
  if (t[colon] != ':') return t[colon] == '\0' ? npos : never();
  const std::string_view name(t + line, colon - line);
  const bool markWithoutBlank =
      t[colon + 1] != ' ' && !isMultiLineReportAt(t + line) && isOneLineReportMark(name, settings);
  const engine::StandardReport* report = engine::standardReport(name);
  if (!markWithoutBlank && report == nullptr) return colon + 1 < length_ ? never() : npos;
  const std::size_t end = firstLineEnd(line);
  if (end == npos) return npos;
  if (markWithoutBlank) return end + 2;

  const std::size_t next = skipEmptyLines(end + 2, nextSkip_);
  if (startsWith(t + next, kPromptText)) return end + 2;
  const std::size_t nextEnd = firstLineEnd(next);
  if (nextEnd == npos) return npos;
  if (report->isRow) {
    const std::string_view nextLine(t + next, nextEnd - next);
    if (nextLine == "OK"sv || nextLine == "ERROR"sv || startsWith(t + next, "+CME ERROR:") ||
        startsWith(t + next, "+CMS ERROR:")) {
      return never();
    }
    if (startsWith(t + next, name) && t[next + name.size()] == ':') return never();
  }
  return end + 2;
}

std::size_t Framer::endOfResponseAfterAll(std::size_t from, const FramingSettings& settings) {
  if (const std::size_t report = leadingReportEnd(from, settings); report != npos) return report;
  const std::size_t mark = firstMark(from, settings);
  if (mark == npos) return npos;
  if (const std::size_t lineEnd = first(kLineEnd, mark); lineEnd != npos) {
    // A multi-line report anywhere behind the mark: its data line is taken
    // to be here already, and the rest of the text belongs to it.
    const auto& multi = found_[kMultiLine];
    return !multi.empty() && multi.back() >= mark ? length_ : lineEnd + 2;
  }
  const std::size_t prompt = first(kPrompt, mark);
  return prompt != npos ? prompt + kPromptText.size() : npos;
}

}  // namespace kovra::transport
