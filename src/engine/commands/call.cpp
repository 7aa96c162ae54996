// Call control and supplementary services: dialing, answering and hanging up,
// tones and levels, the modem's call reports, caller identity, the current
// calls, call waiting, call forwarding, call hold and USSD.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "engine/commands/field_reader.h"
#include "engine/commands/shapes.h"
#include "kovra/at_commands.h"

using namespace kovra::cmd;

namespace {

int32_t toInt32(long v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v); }

// A call report that carries no data (RING, ANSWER, CHUPR, STOPRING): it
// arrives with whatever cmdType the host left, never a request type.
int parseBareReport(AtResult* res, ParsedResponse* resp) {
  if (acceptsReport(res, resp)) res->dataLen = 0;
  return 0;
}

// "HANGUP: <n>", "VOICE NO CARRIER: <n>": the integer is the first field of
// the text. Blanks, quotes, commas and ";" in front of it are skipped, since
// the dispatch puts a ";" before the text of a "VOICE NO CARRIER" line; a
// text that does not then begin with a number gives 0.
int parseReportNumber(AtResult* res, ParsedResponse* resp) {
  if (!acceptsReport(res, resp)) return 0;
  auto& b = startResult<AtIntBlock>(res);
  const char* p = paras(resp);
  while (*p != '\0' && std::strchr(" \t;,\"", *p) != nullptr) ++p;
  char* end = nullptr;
  const long v = std::strtol(p, &end, 10);
  if (end != p) b.value = toInt32(v);
  return 0;
}

}  // namespace

extern "C" {

// ATD<number>; the ";" makes it a voice call
int Make_D_Cmd(char* line, const AtRequest* req) {
  AtDialParams b;
  if (!takeBlock(line, req, kAction, b)) return 0;
  return printParams(line, "%s;", b.number);
}
int Parse_D_Res(AtResult* res, ParsedResponse* resp) { return parseNothing(res, resp); }

// ATH E1
int Make_He1_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }
int Parse_He1_Res(AtResult* res, ParsedResponse* resp) { return parseNothing(res, resp); }

// AT+CHUP
int Make_Chup_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }
int Parse_Chup_Res(AtResult* res, ParsedResponse* resp) { return parseDataLenZero(res, resp, kAction); }

// ATA
int Make_A_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }
int Parse_A_Res(AtResult* res, ParsedResponse* resp) { return parseDataLenZero(res, resp, kAction); }

// ATL<level>: an action with a parameter
int Make_L_Cmd(char* line, const AtRequest* req) { return makeOneInt(line, req, kAction); }
int Parse_L_Res(AtResult* res, ParsedResponse* resp) { return parseDataLenZero(res, resp, kAction); }

// ATCRC=<mode>
int Make_Crc_Cmd(char* line, const AtRequest* req) { return makeOneInt(line, req); }
int Parse_Crc_Res(AtResult* res, ParsedResponse* resp) { return parseDataLenZero(res, resp, kSet); }

// RING, ANSWER, CHUPR, STOPRING: reports without data
int Parse_Ring_Res(AtResult* res, ParsedResponse* resp) { return parseBareReport(res, resp); }
int Parse_Answer_Res(AtResult* res, ParsedResponse* resp) { return parseBareReport(res, resp); }
int Parse_Chupr_Res(AtResult* res, ParsedResponse* resp) { return parseBareReport(res, resp); }
int Parse_Stopring_Res(AtResult* res, ParsedResponse* resp) { return parseBareReport(res, resp); }

// AT+VTS=<tone>: one character
int Make_Vts_Cmd(char* line, const AtRequest* req) {
  AtVtsParams b;
  if (!takeBlock(line, req, kSet, b)) return 0;
  return printParams(line, "%c", b.tone);
}
int Parse_Vts_Res(AtResult* res, ParsedResponse* resp) { return parseDataLenZero(res, resp, kSet); }

// AT+CMUT=<n>
int Make_Cmut_Cmd(char* line, const AtRequest* req) { return makeOneInt(line, req); }
int Parse_Cmut_Res(AtResult* res, ParsedResponse* resp) { return parseDataLenZero(res, resp, kSet); }

// AT+CLIP=<n>
int Make_Clip_Cmd(char* line, const AtRequest* req) { return makeOneInt(line, req); }

// +CLIP: <number>,<type>[,<subaddr>,<satype>[,<alpha>...]], a report; the set
// answer has no data, and an action, read or test answer is not decoded
int Parse_Clip_Res(AtResult* res, ParsedResponse* resp) {
  if (accepts(res, resp, kSet)) {
    res->dataLen = 0;
    return 0;
  }
  if (!acceptsReport(res, resp)) return 0;
  PreProc_At_Res_ParaLine(paras(resp));
  auto& b = startResult<AtClipResult>(res);
  FieldReader(paras(resp)).text(b.number, 32).integer(b.type).text(b.subaddress, 32).integer(b.subaddressType).text(
      b.alpha, 32);
  res->resultClass = AT_CLASS_OK;
  return 0;
}

// AT+CLVL=<level>; +CLVL: <level> for the read form
int Make_Clvl_Cmd(char* line, const AtRequest* req) { return makeOneInt(line, req); }
int Parse_Clvl_Res(AtResult* res, ParsedResponse* resp) { return parseSetOrReadInt(res, resp); }

// AT+CLCC
int Make_Clcc_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }

// +CLCC: <id>,<dir>,<stat>,<mode>,<mpty>[,<number>,<type>[,<alpha>[,<priority>]]][;...]
int Parse_Clcc_Res(AtResult* res, ParsedResponse* resp) {
  if (!accepts(res, resp, kAction)) return 0;
  parseList<AtClccResult>(res, resp, [](AtCallEntry& e, FieldReader& f) {
    f.integer(e.id).integer(e.direction).integer(e.state).integer(e.mode).integer(e.multiparty);
    f.text(e.number).integer(e.type);
    f.text(e.alpha).integer(e.priority);  // the name is restored too: hosts never see the marks
  });
  return 0;
}

// AT+CMVL=<level>; +CMVL: <level> for the read form
int Make_Cmvl_Cmd(char* line, const AtRequest* req) { return Make_Clvl_Cmd(line, req); }
int Parse_Cmvl_Res(AtResult* res, ParsedResponse* resp) { return Parse_Clvl_Res(res, resp); }

// AT+CUSD<suffix><text>: the host's text as it stands, for any cmdType and
// paramLen, cut to the parameter field
int Make_CUSD_Cmd(char* line, const AtRequest* req) {
  if (line == nullptr || req == nullptr) return 0;
  AtCusdParams b;
  std::memcpy(&b, req->params, sizeof b);
  return printParams(line, "%s", b.text);
}

// +CUSD: <m>[,<str>,<dcs>], solicited or not: the text is handed over as it
// arrived. dataLen is its length, as for a bare answer's text, so that it
// describes what data now holds.
int Parse_CUSD_Rsp(AtResult* res, ParsedResponse* resp) {
  static_assert(AT_DATA_SIZE >= AT_RES_PARAS_SIZE);
  if (!acceptsAny(res, resp)) return 0;
  const std::size_t len = strnlen(paras(resp), AT_RES_PARAS_SIZE - 1);
  std::memcpy(res->data, paras(resp), len);
  res->data[len] = '\0';
  res->dataLen = static_cast<uint32_t>(len);
  return 0;
}

// AT+CCFC=<reason>,<mode>,"<number>",<type>,<class>
int Make_CCFC_Cmd(char* line, const AtRequest* req) {
  AtCcfcParams b;
  if (!takeBlock(line, req, kSet, b)) return 0;
  return printParams(line, "%d,%d,\"%s\",%d,%d", b.reason, b.mode, b.number, b.type, b.cls);
}

// +CCFC: <status>,<class>[,<number>,<type>[,<subaddr>,<satype>[,<time>]]][;...]
int Parse_CCFC_Res(AtResult* res, ParsedResponse* resp) {
  if (!accepts(res, resp, kSet)) return 0;
  // The texts are restored: an empty "" must not reach the host as its mark.
  parseList<AtCcfcListResult>(res, resp, [](AtForwardingEntry& e, FieldReader& f) {
    f.integer(e.status).integer(e.cls).text(e.number).integer(e.type);
    f.text(e.subaddress).integer(e.subaddressType).integer(e.time);
  });
  return 0;
}

// AT+CCWA=<n>,<mode>,<class>
int Make_CCWA_Cmd(char* line, const AtRequest* req) {
  AtCcwaParams b;
  if (!takeBlock(line, req, kSet, b)) return 0;
  return printParams(line, "%d,%d,%d", b.n, b.mode, b.cls);
}

// +CCWA: <status>,<class>[;...] answers the query; +CCWA: <number>,<type>,<class>
// is the waiting-call report, which arrives with any cmdType but set
int Parse_CCWA_Res(AtResult* res, ParsedResponse* resp) {
  if (!acceptsAny(res, resp)) return 0;
  if (res->cmdType == kSet) {
    parseList<AtCcwaListResult>(res, resp,
                                [](AtCallWaitingEntry& e, FieldReader& f) { f.integer(e.status).integer(e.cls); });
    return 0;
  }
  PreProc_At_Res_ParaLine(paras(resp));
  auto& b = startResult<AtCcwaReportResult>(res);
  FieldReader(paras(resp)).text(b.number, 32).integer(b.type).integer(b.cls);
  res->resultClass = AT_CLASS_OK;
  return 0;
}

// AT+CHLD=<n>
int Make_CHLD_Cmd(char* line, const AtRequest* req) { return makeOneInt(line, req); }
int Parse_CHLD_Res(AtResult* res, ParsedResponse* resp) { return parseNothing(res, resp); }

// Exported but in no table row: the number of a "HANGUP: <n>" or
// "VOICE NO CARRIER: <n>" report, for hosts that call them directly
int Parse_Hangup_Res(AtResult* res, ParsedResponse* resp) { return parseReportNumber(res, resp); }
int Parse_Voicenocarrier_Res(AtResult* res, ParsedResponse* resp) { return parseReportNumber(res, resp); }

}  // extern "C"
