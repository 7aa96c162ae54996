// The empty command, power-down, character set, the three mode-preference
// commands, the card query, the PIN state with its retry counters, the system
// information and the high-rate-data signal quality. Every scan here reads the
// parameter text as it arrived, commas included.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/commands/shapes.h"
#include "kovra/at_blocks.h"
#include "kovra/engine.h"

using namespace kovra::cmd;

namespace {

// The PIN state that carries no retry counter of its own.
constexpr char kReady[] = "READY";
// "READY" and the two commas of its empty counter field.
constexpr std::size_t kReadyCountersOffset = 7;

// The decimal value at the start of a text; 0 when there is none. Values
// beyond 32 bits are clamped rather than wrapped.
int32_t decimalValue(const char* text) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text) return 0;
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

}  // namespace

extern "C" {

int Make_Null_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }

int Make_Pwroff_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }
int Parse_Pwroff_Res(AtResult* res, ParsedResponse* resp) { return parseDataLenZero(res, resp, kAction); }

int Make_Cscs_Cmd(char* line, const AtRequest* req) { return makeQuotedText<&AtCscsParams::charset>(line, req); }
int Parse_Cscs_Rsp(AtResult* res, ParsedResponse* resp) { return parseNothing(res, resp); }

// AT^CPIN="<pin>"[,"<newpin>"]: the new PIN only when there is one
int Make_Cpinr_Cmd(char* line, const AtRequest* req) { return makePinPair<AtCpinrParams>(line, req); }

// ^CPIN: <code>,[<retries>],<pukRetries>,<pinRetries>,...; READY leaves <retries> empty
int Parse_Cpinr_Res(AtResult* res, ParsedResponse* resp) {
  if (!accepts(res, resp, kRead)) return 0;
  auto& b = startResult<AtCpinrResult>(res);
  const char* text = paras(resp);
  char retries[10] = {}, puk[10] = {}, pin[10] = {};
  std::sscanf(text, "%35[^,],%9[^,],%9[^,],%9[^,]", b.code, retries, puk, pin);

  // An empty <retries> ends the scan above, so the READY form is read again
  // behind the empty field. A code that is a leading part of READY (an empty
  // one too) is taken for READY.
  const std::size_t codeLen = strnlen(b.code, sizeof b.code);
  if (std::strncmp(b.code, kReady, codeLen < 6 ? codeLen : 6) == 0) {
    const std::size_t textLen = strnlen(text, kReadyCountersOffset);
    char counters[10] = {};
    copyField(counters, text + textLen);
    std::sscanf(counters, "%9[^,],%9[^,]", puk, pin);
  } else {
    b.retries = decimalValue(retries);
  }
  b.pukRetries = decimalValue(puk);
  b.pinRetries = decimalValue(pin);
  return 0;
}

int Make_Prefmode_Cmd(char* line, const AtRequest* req) { return makeOneInt(line, req); }
int Parse_Prefmode_Res(AtResult* res, ParsedResponse* resp) { return parseOneInt(res, resp, kRead); }

int Make_Yprefmode_Cmd(char* line, const AtRequest* req) { return makeOneInt(line, req); }
int Parse_Yprefmode_Res(AtResult* res, ParsedResponse* resp) { return parseOneInt(res, resp, kRead); }

int Make_Yquerycard_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }
int Parse_Yquerycard_Res(AtResult* res, ParsedResponse* resp) { return parseOneInt(res, resp, kRead); }

int Make_Prefmoder_Cmd(char* line, const AtRequest* req) { return makeOneInt(line, req); }
int Parse_Prefmoder_Res(AtResult* res, ParsedResponse* resp) { return parseOneInt(res, resp, kRead); }

int Make_Sysinfo_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }

// ^SYSINFO: <a>,<b>,<c>,<d>,<e>[,...], or the nameless ^SYSINFO:<a>,... line
// that the dispatch passes on as bare text. Integers the answer does not
// supply read 0: the data area may hold the bare text itself or an earlier
// result, neither of which is a value of this answer.
int Parse_Sysinfo_Rsp(AtResult* res, ParsedResponse* resp) {
  if (!accepts(res, resp, kAction)) return 0;
  static constexpr char kBarePrefix[] = "^SYSINFO:";
  const char* text = paras(resp);
  if (std::strncmp(text, kBarePrefix, sizeof kBarePrefix - 1) == 0) text += sizeof kBarePrefix - 1;
  auto& b = startResult<AtSysinfoResult>(res);
  scanInts(text, "%d,%d,%d,%d,%d", b.values[0], b.values[1], b.values[2], b.values[3], b.values[4]);
  return 0;
}

int Make_HDRCsq_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }
int Parse_HDRCsq_Res(AtResult* res, ParsedResponse* resp) { return parseOneInt(res, resp, kAction); }

}  // extern "C"
