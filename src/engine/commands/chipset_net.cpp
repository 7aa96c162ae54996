// Chipset network commands: registration, extended errors and hang-up, the
// network, packet-data, signal and PIN-counter commands of Icera-based modems
// and the "*T" family's commands and report. None of the parse functions here
// restores its scanned texts: an empty quoted field reads as the empty mark.
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "engine/commands/field_reader.h"
#include "engine/commands/shapes.h"
#include "kovra/at_commands.h"

using namespace kovra::cmd;

namespace {

// Reads the leading float of a tokenised text as the shared reader reads an
// integer: an empty field leaves the value as it is and the reading goes on.
// Returns where the fields behind it start, or null when it cannot be read,
// which ends the reading.
const char* readFloat(const char* text, float& out) {
  auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (blank(*text)) ++text;
  if (*text == static_cast<char>(AT_MARK_EMPTY) && (text[1] == '\0' || blank(text[1]))) return text + 1;
  float value = 0;
  int used = 0;
  if (std::sscanf(text, "%f%n", &value, &used) != 1) return nullptr;
  out = value;
  return text + used;
}

}  // namespace

extern "C" {

int Make_TSPN_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }

// *TSPN: <name>,<n>, read form. The name may hold blanks and quoted commas,
// so it is everything before the last comma outside quotes, as it arrived;
// without such a comma the whole text is the name and the number stays 0.
int Parse_TSPN_Res(AtResult* res, ParsedResponse* resp) {
  if (!accepts(res, resp, kRead)) return 0;
  auto& b = startResult<AtLongTextIntBlock>(res);
  const char* text = paras(resp);
  const char* split = nullptr;
  bool quoted = false;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '"') {
      quoted = !quoted;
    } else if (*p == ',' && !quoted) {
      split = p;
    }
  }
  if (split == nullptr) {
    copyField(b.text, text);
    return 0;
  }
  copyField(b.text, text, std::min<std::size_t>(static_cast<std::size_t>(split - text), sizeof b.text - 1));
  int value = 0;
  if (std::sscanf(split + 1, "%d", &value) == 1) b.value = value;
  return 0;
}

int Make_CREG_Cmd(char* line, const AtRequest* req) { return makeOneInt(line, req); }

// +CREG: <n>,<stat>[,"<lac>","<ci>"[,<act>]], read form
int Parse_CREG_Res(AtResult* res, ParsedResponse* resp) {
  if (!accepts(res, resp, kRead)) return 0;
  PreProc_At_Res_ParaLine(paras(resp));
  auto& b = startResult<AtCregResult>(res);
  FieldReader(paras(resp), false).integer(b.n).integer(b.stat).text(b.lac, 10).text(b.ci, 10).integer(b.act);
  return 0;
}

int Make_IPSYS_Cmd(char* line, const AtRequest* req) { return makeTwoInts(line, req); }
// %IPSYS: <a>,<b>, read form
int Parse_IPSYS_Res(AtResult* res, ParsedResponse* resp) { return parseTwoInts(res, resp, kRead); }

int Make_NWSTATE_Cmd(char* line, const AtRequest* req) { return makeOneInt(line, req); }

// %NWSTATE: <value>,<text1>,<text2>,<text3>,<value2> as the action answer;
// %NWSTATE: <n> as the read and test answers
int Parse_NWSTATE_Res(AtResult* res, ParsedResponse* resp) {
  if (accepts(res, resp, kRead) || accepts(res, resp, kTest)) return parseOneInt(res, resp, res->cmdType);
  if (!accepts(res, resp, kAction)) return 0;
  PreProc_At_Res_ParaLine(paras(resp));
  auto& b = startResult<AtNwstateResult>(res);
  const char* rest = readFloat(paras(resp), b.value);
  if (rest != nullptr) {
    FieldReader(rest, false).text(b.text1, 36).text(b.text2, 68).text(b.text3, 32).integer(b.value2);
  }
  return 0;
}

int Make_PINNUM_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }

// %PINNUM: <a>, <b>, <c>, <d>, read form
int Parse_PINNUM_Res(AtResult* res, ParsedResponse* resp) {
  if (!accepts(res, resp, kRead)) return 0;
  auto& b = startResult<AtPinnumResult>(res);
  scanInts(paras(resp), "%d, %d, %d, %d", b.first, b.second, b.third, b.fourth);
  return 0;
}

int Make_TPPPCONFIGAUTH_Cmd(char* line, const AtRequest* req) { return makeOneInt(line, req); }
// *TPPPCONFIGAUTH: <n>, action form
int Parse_TPPPCONFIGAUTH_Res(AtResult* res, ParsedResponse* resp) { return parseOneInt(res, resp, kAction); }

int Make_CMEE_Cmd(char* line, const AtRequest* req) { return makeOneInt(line, req); }
int Parse_CMEE_Res(AtResult* res, ParsedResponse* resp) { return parseDataLenZero(res, resp, kSet); }

// AT%IPDPCFG=<a>,<b>,<c>[,"<user>"[,"<password>"]]: a password needs the
// user before it, even an empty one
int Make_IPDPCFG_Cmd(char* line, const AtRequest* req) {
  AtIpdpcfgParams b;
  if (!takeBlock(line, req, kSet, b)) return 0;
  if (!isEmpty(b.password)) return printParams(line, "%d,%d,%d,\"%s\",\"%s\"", b.a, b.b, b.c, b.user, b.password);
  if (!isEmpty(b.user)) return printParams(line, "%d,%d,%d,\"%s\"", b.a, b.b, b.c, b.user);
  return printParams(line, "%d,%d,%d", b.a, b.b, b.c);
}
int Parse_IPDPCFG_Res(AtResult* res, ParsedResponse* resp) { return parseDataLenZero(res, resp, kSet); }

// AT%IPDPACT=<a>,<b>; the block's third integer is not sent
int Make_IPDPACT_Cmd(char* line, const AtRequest* req) {
  AtIpdpactBlock b;
  if (!takeBlock(line, req, kSet, b)) return 0;
  return printParams(line, "%d,%d", b.a, b.b);
}

// %IPDPACT: <a>,<b>,<c>, unsolicited when a context changes state
int Parse_IPDPACT_Res(AtResult* res, ParsedResponse* resp) {
  if (accepts(res, resp, kSet)) return parseDataLenZero(res, resp, kSet);
  if (!acceptsReport(res, resp)) return 0;
  PreProc_At_Res_ParaLine(paras(resp));
  auto& b = startResult<AtIpdpactBlock>(res);
  FieldReader(paras(resp), false).integer(b.a).integer(b.b).integer(b.c);
  res->resultClass = AT_CLASS_OK;
  return 0;
}

int Make_ICSCALL_Cmd(char* line, const AtRequest* req) { return makeTwoInts(line, req); }
int Parse_ICSCALL_Res(AtResult* res, ParsedResponse* resp) { return parseDataLenZero(res, resp, kSet); }

// AT%ILOCKNUM="<text>",<n>
int Make_ILOCKNUM_Cmd(char* line, const AtRequest* req) {
  AtIlocknumParams b;
  if (!takeBlockAnyLength(line, req, kSet, b)) return 0;
  return printParams(line, "\"%s\",%d", b.text, b.value);
}
// %ILOCKNUM: <n>, set form
int Parse_ILOCKNUM_Rsp(AtResult* res, ParsedResponse* resp) { return parseOneInt(res, resp, kSet); }

// AT%IGSC=<n>
int Make_IGSC_Cmd(char* line, const AtRequest* req) {
  AtIntBlock b;
  if (!takeBlockAnyLength(line, req, kSet, b)) return 0;
  return printParams(line, "%d", b.value);
}

// %IGSC: <n> as the read answer; %IGSC: <a> <b> as the test answer
int Parse_IGSC_Res(AtResult* res, ParsedResponse* resp) {
  if (accepts(res, resp, kRead)) return parseOneInt(res, resp, kRead);
  if (!accepts(res, resp, kTest)) return 0;
  auto& b = startResult<AtIgscTestResult>(res);
  scanInts(paras(resp), "%d %d", b.first, b.second);
  return 0;
}

// AT*TUNSOL=<text>,<n>; a one-character text is printed with a leading blank
int Make_TUNSOL_Cmd(char* line, const AtRequest* req) {
  AtLongTextIntBlock b;
  if (!takeBlockAnyLength(line, req, kSet, b)) return 0;
  return printParams(line, "%2s,%d", b.text, b.value);
}

// *TUNSOL: ..., test form: the answer's first 128 bytes go to the host as
// they are. Only the text itself is copied; the rest of the block stays
// zero, which is what follows the text's NUL in a fresh response anyway.
int Parse_TUNSOL_Res(AtResult* res, ParsedResponse* resp) {
  if (!accepts(res, resp, kTest)) return 0;
  auto& b = startResult<AtTunsolTestResult>(res);
  std::memcpy(b.text, paras(resp), strnlen(paras(resp), sizeof b.text));
  return 0;
}

int Make_H_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }
int Parse_H_Res(AtResult* res, ParsedResponse* resp) { return parseNothing(res, resp); }

// *TGURC: <n>, a report that also arrives while a read or action is pending;
// only the set and test answers are not its own
int Parse_TGURC_Res(AtResult* res, ParsedResponse* resp) {
  if (!acceptsAny(res, resp) || res->cmdType == kSet || res->cmdType == kTest) return 0;
  return parseOneInt(res, resp, res->cmdType);
}

int Make_ICSQ_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }

// %ICSQ: 2G-RSSI= <rssi> dBm, or the two 3G lines joined:
// %ICSQ: 3G-CPICH-RSCP= <rscp> dBm;3G-CPICH-EcN0= <ecn0> dBm
int Parse_ICSQ_Res(AtResult* res, ParsedResponse* resp) {
  if (!accepts(res, resp, kRead)) return 0;
  auto& b = startResult<AtIcsqResult>(res);
  const char* text = paras(resp);
  if (text[0] == '2') {
    b.kind = AT_ICSQ_2G;
    scanInts(text, "2G-RSSI= %d dBm", b.rssi);
  } else if (text[0] == '3') {
    b.kind = AT_ICSQ_3G;
    scanInts(text, "3G-CPICH-RSCP= %d dBm;3G-CPICH-EcN0= %d dBm", b.rscp, b.ecn0);
  }
  return 0;
}

int Make_CGREG_Cmd(char* line, const AtRequest* req) { return makeOneInt(line, req); }
// +CGREG: <n>,<stat>, read form
int Parse_CGREG_Res(AtResult* res, ParsedResponse* resp) { return parseTwoInts(res, resp, kRead); }

int Make_IHPLMN_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }
// %IHPLMN: <a>,<b>, read form
int Parse_IHPLMN_Res(AtResult* res, ParsedResponse* resp) { return parseTwoInts(res, resp, kRead); }

int Make_IUSSDMODE_Cmd(char* line, const AtRequest* req) { return makeOneInt(line, req); }
int Parse_IUSSDMODE_Res(AtResult* res, ParsedResponse* resp) { return parseDataLenZero(res, resp, kSet); }

}  // extern "C"
