// Reduces one complete response to a ParsedResponse (a result class, a name
// and one parameter text assembled from all lines), decides whether it
// answers the pending request, and hands it to the row's parse function.
#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "engine/needles.h"
#include "engine/reports.h"
#include "kovra/at_commands.h"
#include "kovra/engine.h"

namespace {

constexpr std::size_t kLineAreaSize = AT_RECV_BUFFER_SIZE;
constexpr std::size_t kParasCapacity = AT_RES_PARAS_SIZE - 1;

bool has(const char* text, const char* needle) { return Find_Sub_Str(text, needle) != nullptr; }

// The parameter text being assembled, with its length at hand so that the
// lines of a long listing are appended without rescanning the text.
class Assembly {
 public:
  explicit Assembly(ParsedResponse* r) : r_(r), len_(strnlen(r->strResParas, AT_RES_PARAS_SIZE)) {}
  Assembly(ParsedResponse* r, std::size_t len) : r_(r), len_(len) {}

  ParsedResponse& response() { return *r_; }
  std::size_t length() const { return len_; }
  bool named() const { return r_->name[0] != '\0'; }
  bool nameIs(const char* name) const { return std::strcmp(r_->name, name) == 0; }
  bool nameHas(const char* needle) const { return has(r_->name, needle); }

  // The name field holds 19 characters; a longer name is cut, and then
  // matches no row of the table, whose longest name is shorter.
  void setName(const char* name, std::size_t len) {
    std::memset(r_->name, 0, sizeof r_->name);
    std::memcpy(r_->name, name, std::min(len, sizeof r_->name - 1));
  }
  void setName(const char* name) { setName(name, std::strlen(name)); }

  // Appends, cut at the field's capacity: the text never outgrows the field.
  void append(const char* text, std::size_t len) {
    const std::size_t n = std::min(len, kParasCapacity - len_);
    std::memcpy(r_->strResParas + len_, text, n);
    len_ += n;
    r_->strResParas[len_] = '\0';
  }
  void append(const char* text) { append(text, std::strlen(text)); }

 private:
  ParsedResponse* r_;
  std::size_t len_;
};

// Whether a line's name is that of a table row other than "%IPBM".
bool namesAnotherCommand(const char* name, std::size_t len) {
  const std::string_view n(name, len);
  return kovra::engine::isRowName(n) && n != "%IPBM";
}

// `after` is where the parameters begin: two characters past the
// separator's start (behind ": ", or the last blank of " = " and what
// follows it), or just behind a colon that has no blank after it.
int withParam(Assembly& a, const char* line, const char* sep, const char* after) {
  ParsedResponse& r = a.response();
  const std::size_t nameLen = static_cast<std::size_t>(sep - line);

  if (has(line, "CMS ERROR")) {
    r.resultClass = AT_CLASS_CMS_ERROR;
    a.append(after);
    return 0;
  }
  if (has(line, "CME ERROR")) {
    r.resultClass = AT_CLASS_CME_ERROR;
    a.append(after);
    return 0;
  }
  if (has(line, "VOICE NO CARRIER")) {
    a.setName("VOICE NO CARRIER");
    r.resultClass = AT_CLASS_OK;
  } else if (std::strstr(line, "ANY") != nullptr && !namesAnotherCommand(line, nameLen)) {
    // The band answer carries "ANY", inside quotes too, on lines of their own
    // name; a listing line that merely holds it ("COMPANY", "GERMANY") stays
    // with its own command.
    a.setName("%IPBM");
    r.resultClass = AT_CLASS_OK;
  }
  if (a.named()) {
    if (a.nameIs("+GMR")) {
      a.append(line);
      return 0;
    }
    if (a.nameIs("%IPBM")) {
      a.append(line);
      a.append(";");
      return 0;
    }
    if (std::strncmp(r.name, line, nameLen) != 0 && !a.nameHas("RINGBACK")) return -1;
    a.append(";");  // the lines of a listing, joined
    a.append(after);
    return 0;
  }
  a.setName(line, nameLen);
  a.append(after);
  return 0;
}

// A bare report that names the response, unless the response already has a name.
int nameBareReport(Assembly& a, const char* name) {
  if (a.named()) return -1;
  a.setName(name);
  a.response().resultClass = AT_CLASS_OK;
  return 0;
}

// The texts the bare rules look for, in the order the rules test them.
enum Bare {
  kOk, kError, kBusy, kVoiceNoCarrier, kVoiceConnect, kConnect, kNoAnswer, kNoCarrier, kNoDialtone,
  kCallEstablished, kNotSupport, kRingback, kRing, kAnswer, kChupr, kStopring, kHangup, kYend, kModemMode,
  kBareCount
};

const kovra::engine::NeedleSet& bareNeedles() {
  static const kovra::engine::NeedleSet set{
      "OK",          "ERROR",     "BUSY",  "VOICE NO CARRIER", "VOICE CONNECT", "CONNECT", "NO ANSWER",
      "NO CARRIER",  "NO DIALTONE", "CALL ESTABLISHED", "not support", "RINGBACK", "RING", "ANSWER",
      "CHUPR",       "STOPRING",  "HANGUP", "+YEND",           "Modem mode"};
  return set;
}

struct ClassRule {
  Bare text;
  uint8_t resultClass;
};

// restHasNamedLine answers whether the rest of the response, from this line
// on, holds ": " outside quotes; it is asked only for nameless data lines.
template <class RestHasNamedLine>
int withoutParams(Assembly& a, const char* line, RestHasNamedLine restHasNamedLine) {
  ParsedResponse& r = a.response();
  // Where each text first stands in the line, all found in one walk.
  const char* at[kBareCount];
  static_assert(kBareCount <= kovra::engine::NeedleSet::kMaxNeedles);
  bareNeedles().firstOfEach(line, at);
  auto has = [&](Bare b) { return at[b] != nullptr; };
  auto set = [&](uint8_t cls) {
    r.resultClass = cls;
    return 0;
  };
  if (has(kOk)) return set(AT_CLASS_OK);
  if (has(kError)) return set(AT_CLASS_ERROR);
  if (has(kBusy)) return set(AT_CLASS_BUSY);
  const bool ringback = a.nameHas("RINGBACK");
  if (!ringback && has(kVoiceNoCarrier)) return nameBareReport(a, "VOICE NO CARRIER");
  if (has(kVoiceConnect)) return nameBareReport(a, "VOICE CONNECT");
  static constexpr ClassRule kCodes[] = {
      {kConnect, AT_CLASS_CONNECT},           {kNoAnswer, AT_CLASS_NO_ANSWER},
      {kNoCarrier, AT_CLASS_NO_CARRIER},     {kNoDialtone, AT_CLASS_NO_DIALTONE},
      {kCallEstablished, AT_CLASS_CALL_ESTABLISHED}, {kNotSupport, AT_CLASS_NOT_SUPPORTED},
  };
  for (const auto& rule : kCodes) {
    if (has(rule.text)) return set(rule.resultClass);
  }
  if (has(kRingback)) return 0;
  if (at[kRing] == line) return nameBareReport(a, "RING");
  static constexpr std::pair<Bare, const char*> kReports[] = {
      {kAnswer, "ANSWER"}, {kChupr, "CHUPR"}, {kStopring, "STOPRING"}, {kHangup, "HANGUP"}, {kYend, "+YEND"}};
  for (const auto& [text, name] : kReports) {
    if (has(text)) return nameBareReport(a, name);
  }
  if (has(kModemMode)) return nameBareReport(a, "+GMR");

  if (a.named()) {
    if (a.nameIs("+CBM") || a.nameIs("+CDS")) {
      a.append(",");
      a.append(line);
    } else if (a.nameIs("+GMR")) {
      a.append(line);
      a.append(",");
    } else {
      // The PDU line under a +CMGL, +CMGR or +CMT header: one more quoted field.
      a.append(",\"");
      a.append(line);
      a.append("\"");
    }
    return 0;
  }
  if (restHasNamedLine()) return 0;  // an echo or a stray line before a named answer
  a.append(line);
  return 0;
}

// Per-thread working storage of the dispatch, allocated on first use and
// kept clean between calls: only the bytes a call wrote are cleared again,
// so a short response does not pay for clearing 200 KB.
struct Workspace {
  ParsedResponse response;
  char line[kLineAreaSize];
};

thread_local std::unique_ptr<Workspace> tlsWorkspace;
thread_local bool tlsWorkspaceInUse = false;

class WorkspaceLease {
 public:
  WorkspaceLease() {
    if (tlsWorkspaceInUse) {
      owned_ = std::make_unique<Workspace>();  // value-initialised: all zero
      ws_ = owned_.get();
      return;
    }
    if (!tlsWorkspace) tlsWorkspace = std::make_unique<Workspace>();
    ws_ = tlsWorkspace.get();
    tlsWorkspaceInUse = true;
  }
  ~WorkspaceLease() {
    if (owned_) return;
    // Parse functions rewrite the text only through the tokenisers, which
    // clear the old text and leave the new one NUL-terminated, or within a
    // few bytes of its length: what lies beyond both lengths is still clear.
    ParsedResponse& r = ws_->response;
    const std::size_t after = strnlen(r.strResParas, AT_RES_PARAS_SIZE);
    const std::size_t dirty = std::min<std::size_t>(AT_RES_PARAS_SIZE, std::max(assembled_, after) + 64);
    r.resultClass = 0;
    std::memset(r.name, 0, sizeof r.name);
    std::memset(r.strResParas, 0, dirty);
    tlsWorkspaceInUse = false;
  }
  WorkspaceLease(const WorkspaceLease&) = delete;
  WorkspaceLease& operator=(const WorkspaceLease&) = delete;

  Workspace& get() { return *ws_; }
  void noteAssembled(std::size_t len) { assembled_ = len; }

 private:
  Workspace* ws_ = nullptr;
  std::unique_ptr<Workspace> owned_;
  std::size_t assembled_ = 0;
};

// The last ": " outside quotes from text on. Every line starts outside
// quotes, so one scan from the start answers the "rest of the response"
// question for every line.
const char* lastNamedSeparator(const char* text) {
  const char* last = nullptr;
  for (const char* p = text; (p = Find_Sub_Str(p, ": ")) != nullptr; p += 2) last = p;
  return last;
}

// Many modems leave out the blank after a name's colon ("+CGREG:1,5"): a line
// whose text before its first colon is the name of a row is named as if the
// blank were there. The colon, or null.
const char* colonAfterRowName(const char* line) {
  const char* colon = Find_Sub_Str(line, ":");
  if (colon == nullptr || colon == line) return nullptr;
  return kovra::engine::isRowName(std::string_view(line, static_cast<std::size_t>(colon - line))) ? colon : nullptr;
}

// A standard report whose name has no row, in front of further lines: it
// answers no request and would make the whole text unparseable, so the
// lines behind it are read as if it were not there.
bool isSkippedLeadingReport(const char* line, const char* end) {
  const kovra::engine::StandardReport* report = kovra::engine::standardReport(line, end);
  if (report == nullptr || report->isRow) return false;
  const char* next = end + 2;
  while (next[0] == '\r' && next[1] == '\n') next += 2;
  return *next != '\0';
}

int preParse(ParsedResponse* response, const char* text, char* lineArea, std::size_t* assembledLen) {
  Assembly a(response, strnlen(response->strResParas, AT_RES_PARAS_SIZE));
  bool separatorKnown = false;
  const char* lastSeparator = nullptr;
  bool leading = true;        // no line has been read yet
  bool listContinues = false;  // the named line before ended with a comma
  int rc = 0;
  const char* pos = text;
  while (const char* end = Find_Sub_Str(pos, "\r\n")) {
    if (end == pos) {  // an empty line
      pos += 2;
      continue;
    }
    if (leading && isSkippedLeadingReport(pos, end)) {
      pos = end + 2;
      continue;
    }
    leading = false;
    // The receive buffer bounds a line to 81919 characters; a longer text
    // handed in directly is cut there.
    const std::size_t len = std::min(static_cast<std::size_t>(end - pos), kLineAreaSize - 1);
    std::memcpy(lineArea, pos, len);
    lineArea[len] = '\0';
    if (listContinues && lineArea[0] == '(') {
      // A long list wrapped after a comma: the next bracket group goes on
      // the same parameter text.
      a.append(lineArea, len);
      listContinues = lineArea[len - 1] == ',';
      pos = end + 2;
      continue;
    }
    listContinues = false;
    const char* sep = Find_Sub_Str(lineArea, ": ");
    if (sep == nullptr) sep = Find_Sub_Str(lineArea, " = ");
    const char* after = sep != nullptr ? sep + 2 : nullptr;
    if (sep == nullptr && (sep = colonAfterRowName(lineArea)) != nullptr) after = sep + 1;
    if (sep != nullptr) {
      rc = withParam(a, lineArea, sep, after);
      listContinues = rc == 0 && lineArea[len - 1] == ',';
    } else {
      const char* rest = pos;
      rc = withoutParams(a, lineArea, [&] {
        if (!separatorKnown) {
          lastSeparator = lastNamedSeparator(rest);
          separatorKnown = true;
        }
        return lastSeparator != nullptr && lastSeparator >= rest;
      });
    }
    if (rc != 0) break;  // the remaining lines are not read
    pos = end + 2;
  }
  if (assembledLen != nullptr) *assembledLen = a.length();
  return rc;
}

bool answersRequest(uint8_t resultClass) {
  switch (resultClass) {
    case AT_CLASS_OK:
    case AT_CLASS_ERROR:
    case AT_CLASS_CMS_ERROR:
    case AT_CLASS_CME_ERROR:
    case AT_CLASS_BUSY:
    case AT_CLASS_CONNECT:
    case AT_CLASS_NO_ANSWER:
    case AT_CLASS_NO_CARRIER:
    case AT_CLASS_NO_DIALTONE:
    case AT_CLASS_NOT_SUPPORTED: return true;
    default: return false;
  }
}

void copyHeader(AtResult* result, const AtRequest* request) {
  result->source = request->source;
  result->tag = request->tag;
  result->cmdId = request->cmdId;
  result->cmdType = request->cmdType;
}

}  // namespace

extern "C" int process_res_with_param(ParsedResponse* response, const char* line, const char* separator) {
  if (response == nullptr || line == nullptr || separator == nullptr || separator < line) return -1;
  Assembly a(response);
  return withParam(a, line, separator, separator + 2);
}

extern "C" int process_res_with_no_params(ParsedResponse* response, const char* line, const char* rest) {
  if (response == nullptr || line == nullptr) return -1;
  Assembly a(response);
  return withoutParams(a, line, [&] { return rest != nullptr && has(rest, ": "); });
}

extern "C" int Bk_PreParse_At_Res_Message(ParsedResponse* response, const char* text) {
  if (response == nullptr || text == nullptr) return -1;
  std::unique_ptr<char[]> lineArea(new char[kLineAreaSize]);  // needs no clearing
  return preParse(response, text, lineArea.get(), nullptr);
}

extern "C" int Bk_Parse_At_Res_Message(AtResult* result, uint32_t* matched, const char* text,
                                       const AtRequest* request) {
  if (result == nullptr || matched == nullptr || text == nullptr || request == nullptr) return -1;
  WorkspaceLease lease;
  Workspace& ws = lease.get();
  ParsedResponse* r = &ws.response;
  std::size_t assembled = 0;
  preParse(r, text, ws.line, &assembled);  // a refused line only ends the gathering
  lease.noteAssembled(assembled);

  uint32_t index = 0;
  if (r->name[0] != '\0') {
    if (Find_Cmd_By_Name(&index, r->name) != 0) return -1;
    const AtCmdEntry& row = AtCmdTable[index];
    if (row.id == request->cmdId) {
      *matched = 1;
      copyHeader(result, request);
    } else {
      *matched = 0;
      result->cmdId = row.id;
    }
    result->resultClass = r->resultClass;
    row.parse(result, r);
    return 0;
  }

  const uint8_t cls = r->resultClass;
  if ((cls == 0 || cls == 5 || cls > AT_CLASS_CALL_ESTABLISHED) && assembled == 0) return -1;
  // The whole length: a text of 64 KB or more must not be reported shorter
  // than the data it fills.
  result->dataLen = static_cast<uint32_t>(assembled);
  if (assembled != 0) std::memcpy(result->data, r->strResParas, assembled + 1);
  if (!answersRequest(cls)) {
    *matched = 0;
    return 0;
  }
  *matched = 1;
  copyHeader(result, request);
  result->resultClass = cls;
  if (cls == AT_CLASS_OK) {
    // A nameless answer (an identity number, a bare list) is parsed by the
    // pending request's own row.
    if (Find_Cmd_By_ID(&index, request->cmdId) != 0) return -1;
    AtCmdTable[index].parse(result, r);
  }
  return 0;
}

extern "C" int Parse_Null_Res(AtResult* result, ParsedResponse* pResLine) {
  if (result == nullptr || pResLine == nullptr) return 0;
  if (result->cmdType == AT_CMD_ACTION) result->dataLen = 0;
  return 0;
}
