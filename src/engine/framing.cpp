// Cuts the modem's byte stream into complete responses. A response is
// complete once an end mark (a final result code, the prompt, or the name of
// an unsolicited report) has appeared and its line has ended.
//
// Every mark is searched outside double quotes from the text's start: one
// walk over the text finds the earliest of them all.
#include <array>
#include <cstring>
#include <span>
#include <string_view>

#include "engine/needles.h"
#include "engine/reports.h"
#include "kovra/engine.h"
#include "kovra/hostfw.h"

namespace {

using std::string_view_literals::operator""sv;

constexpr std::array kEndMarks = {
    "+CCWA: "sv, "OK\r\n"sv, "ERROR\r\n"sv, "BUSY\r\n"sv, "CONNECT\r\n"sv, "NO ANSWER\r\n"sv,
    "NO CARRIER\r\n"sv, "NO DIALTONE\r\n"sv, "CMS ERROR: "sv, "CME ERROR: "sv, "> "sv, "RING\r\n"sv,
    "ANSWER\r\n"sv, "CHUPR\r\n"sv, "STOPRING\r\n"sv, "HANGUP\r\n"sv, "+YDETR: "sv, "+YDONR: "sv,
    "+YPASR: "sv, "+YUSIMR: "sv, "+YOPERTER: "sv, "+YCSM: "sv, "+YPDPACT: "sv, "%IGPS_POSITION_IND: "sv,
    "+CMTI: "sv, "+CMT: "sv, "+CDSI: "sv, "+CDS: "sv, "+CLIP: "sv, "+YUnsupport: "sv, "+YMTime: "sv,
    "+YSMSR: "sv, "+YDIST: "sv, "+YSTI: "sv, "+YEND\r\n"sv, "+YPSTM: "sv, "+YGINP: "sv, "+YGINK: "sv,
    "+CUSD: "sv, "+YCLAS: "sv, "HANGUP: 1\r\n"sv, "HANGUP: 2\r\n"sv, "not support\r\n"sv, "+CBM: "sv,
    "*TSTC: "sv, "*TSTUD:"sv, "*TGURC:"sv, "CALL ESTABLISHED\r\n"sv, "VOICE NO CARRIER : "sv,
    "VOICE CONNECT\r\n"sv, "VOICE NO CARRIER \r\n"sv, "VOICE NO CARRIER\r\n"sv,
};
static_assert(kEndMarks.size() == 52);

// The Icera modems send neither "+CCWA: " nor "+CUSD: " as reports, and name
// their context report "%IPDPACT: "; the other marks are the same, in the
// same order.
constexpr auto kEndMarksIcera = [] {
  std::array<std::string_view, kEndMarks.size() - 2> marks{};
  std::size_t n = 0;
  for (auto m : kEndMarks) {
    if (m == "+CCWA: "sv || m == "+CUSD: "sv) continue;
    marks[n++] = m == "+YPDPACT: "sv ? "%IPDPACT: "sv : m;
  }
  return marks;
}();
static_assert(kEndMarksIcera.size() == 50);

constexpr std::string_view kUssdMarkIcera = "+CUSD ";  // with a blank and no colon
constexpr std::string_view kPrompt = "> ";

// Reports whose header line is followed by a data line.
constexpr std::array kMultiLineReports = {"+CBM:"sv, "+CDS:"sv, "+CMT:"sv, "+YCLAS:"sv, "+CCWA:"sv};

constexpr const char* kMainModule = "Main";
constexpr const char* kDeviceTypeKey = "DeviceType";
constexpr const char* kIceraDeviceType = "Icera";
constexpr const char* kUssdModule = "USSD";
constexpr const char* kUssdEndFlagKey = "USSD_ProcessCUSDAsEndFlag";

bool startsWith(const char* p, std::string_view mark) {
  for (char c : mark) {
    if (*p != c) return false;  // also stops at the text's NUL
    ++p;
  }
  return true;
}

using kovra::engine::NeedleSet;

const NeedleSet& marksFor(bool icera, bool ussdEndsIcera) {
  static const NeedleSet general(kEndMarks);
  static const NeedleSet iceraMarks(kEndMarksIcera);
  static const NeedleSet iceraUssd(kEndMarksIcera, kUssdMarkIcera);
  if (!icera) return general;
  return ussdEndsIcera ? iceraUssd : iceraMarks;
}

// The configured end marks: the set searched, and the texts it was made of.
struct Marks {
  const NeedleSet& set;
  std::span<const std::string_view> texts;
};

Marks configuredMarks() {
  const auto* config = kovra::ConfigManager::sharedConfigManager();
  const bool icera = kovra::isEqualToString(config->getConfigurationByModuleAndKey(kMainModule, kDeviceTypeKey),
                                            kIceraDeviceType);
  const bool ussd = icera && kovra::boolValue(config->getConfigurationByModuleAndKey(kUssdModule, kUssdEndFlagKey));
  if (!icera) return {marksFor(false, false), kEndMarks};
  return {marksFor(true, ussd), kEndMarksIcera};
}

bool isMultiLineReportAt(const char* p) {
  if (*p != '+') return false;
  for (auto m : kMultiLineReports) {
    if (startsWith(p, m)) return true;
  }
  return false;
}

const char* skipEmptyLines(const char* p) {
  while (p[0] == '\r' && p[1] == '\n') p += 2;
  return p;
}

bool lineIs(const char* line, const char* end, std::string_view text) {
  return std::string_view(line, static_cast<std::size_t>(end - line)) == text;
}

// Whether "<name>: " is one of the marks of a one-line report ("+CMTI: ").
bool isOneLineReportMark(std::string_view name, std::span<const std::string_view> marks) {
  for (auto m : marks) {
    if (m.size() == name.size() + 2 && m.starts_with(name) && m.ends_with(": "sv)) return true;
  }
  return false;
}

// Names are short; a line that has no colon this early names nothing.
constexpr std::ptrdiff_t kLongestName = AT_CMD_NAME_SIZE;

// Two kinds of line at the start of the text are a response of their own.
//
// A one-line report whose name has no blank after its colon ("+CMTI:"SM",3"),
// which many modems send: it ends where its mark would have ended it.
//
// A standard report (registration, indicators, ...; see reports.h), once
// the next line shows that something else follows it: otherwise it would wait
// for the next end mark and take the answer behind it under its own name. A
// report whose name is also a row's (+CREG, +CGREG) may be the answer to a
// read of that row: it stays with a final result or a line of its own name
// that follows. Undecided until the next line is complete (or is the prompt).
const char* leadingReportEnd(const char* text, std::span<const std::string_view> marks) {
  const char* line = skipEmptyLines(text);
  if (*line != '+' && *line != '%' && *line != '*') return nullptr;
  const char* colon = line + 1;
  while (*colon != '\0' && *colon != ':' && *colon != '\r' && colon - line < kLongestName) ++colon;
  if (*colon != ':') return nullptr;
  const std::string_view name(line, static_cast<std::size_t>(colon - line));
  const bool markWithoutBlank = colon[1] != ' ' && !isMultiLineReportAt(line) && isOneLineReportMark(name, marks);
  const kovra::engine::StandardReport* report = kovra::engine::standardReport(name);
  if (!markWithoutBlank && report == nullptr) return nullptr;
  const char* end = Find_Sub_Str(line, "\r\n");
  if (end == nullptr) return nullptr;
  if (markWithoutBlank) return end + 2;

  const char* next = skipEmptyLines(end + 2);
  if (startsWith(next, kPrompt)) return end + 2;
  const char* nextEnd = Find_Sub_Str(next, "\r\n");
  if (nextEnd == nullptr) return nullptr;
  if (report->isRow) {
    if (lineIs(next, nextEnd, "OK") || lineIs(next, nextEnd, "ERROR") || startsWith(next, "+CME ERROR:") ||
        startsWith(next, "+CMS ERROR:")) {
      return nullptr;
    }
    if (startsWith(next, name) && next[name.size()] == ':') return nullptr;
  }
  return end + 2;
}

}  // namespace

extern "C" char* Find_At_Res_End_Flg(const char* text) {
  if (text == nullptr) return nullptr;
  const Marks marks = configuredMarks();
  if (const char* report = leadingReportEnd(text, marks.texts)) return const_cast<char*>(report);
  // The earliest end mark outside quotes.
  const char* mark = marks.set.firstOfAny(text);
  if (mark == nullptr) return nullptr;

  // From the mark on: the first line end, the prompt, and whether a
  // multi-line report follows anywhere.
  const char* lineEnd = nullptr;
  const char* prompt = nullptr;
  bool multiLine = false;
  bool inside = false;
  const char* p = mark;
  for (; *p != '\0'; ++p) {
    if (*p == '"') inside = !inside;
    if (inside) continue;
    if (lineEnd == nullptr && p[0] == '\r' && p[1] == '\n') lineEnd = p;
    if (prompt == nullptr && startsWith(p, kPrompt)) prompt = p;
    if (!multiLine && isMultiLineReportAt(p)) multiLine = true;
  }
  if (lineEnd != nullptr) {
    // A multi-line report's data line is taken to be here already: the rest
    // of the text belongs to the same response.
    return const_cast<char*>(multiLine ? p : lineEnd + 2);
  }
  return prompt != nullptr ? const_cast<char*>(prompt + kPrompt.size()) : nullptr;
}

extern "C" int Bk_PreProcess_SIO_Rdata(char* buffer, uint32_t* endFlag, const char* chunk) {
  if (buffer == nullptr || endFlag == nullptr || chunk == nullptr) return -1;
  const std::size_t have = strnlen(buffer, AT_RECV_BUFFER_SIZE);
  const std::size_t add = std::strlen(chunk);  // a NUL inside the chunk ends it
  if (have + add + 1 > AT_RECV_BUFFER_SIZE) return -1;
  std::memcpy(buffer + have, chunk, add + 1);

  // The modem echoes the command line: drop it once its line has ended, so
  // that the buffer begins with the CR LF in front of the answer.
  if (buffer[0] == 'A' && buffer[1] == 'T') {
    if (const char* end = Find_Sub_Str(buffer, "\r\n")) {
      std::memmove(buffer, end, have + add - static_cast<std::size_t>(end - buffer) + 1);
    }
  }
  *endFlag = Find_At_Res_End_Flg(buffer) != nullptr ? 1 : 0;
  return 0;
}
