// SIM security, packet data and phone functionality: PIN entry and change,
// facility passwords, context definition and attachment, the maker's context
// commands, the serial rate and the functionality level. PINs, PUKs and
// passwords pass through here: nothing in this file logs a parameter block.
#include <algorithm>
#include <cstdio>

#include "engine/commands/field_reader.h"
#include "engine/commands/shapes.h"
#include "kovra/at_commands.h"

using namespace kovra::cmd;

namespace {

// A trace of every functionality-level answer, on standard output.
constexpr const char kCfunTrace[] = "[bk_atdecode Parse_Cfun_Res] pResLine->strResParas = %s\n";

// Stores the text of one "%[^,]" field (up to the next comma or the end) into
// a fixed field, cut to the field. Returns where the field ends, or null when
// the field is empty (the scan fails there, as sscanf's does).
template <std::size_t N>
const char* takeUpToComma(char (&dst)[N], const char* text) {
  int end = -1;
  std::sscanf(text, "%*[^,]%n", &end);
  if (end <= 0) return nullptr;
  copyField(dst, text, std::min<std::size_t>(static_cast<std::size_t>(end), N - 1));
  return text + end;
}

}  // namespace

extern "C" {

// AT+CPIN="<pin>" or AT+CPIN="<puk>","<newpin>"
int Make_Cpin_Cmd(char* line, const AtRequest* req) { return makePinPair<AtCpinParams>(line, req); }

// +CPIN: <state>, read form; the state keeps its blanks and quotes
int Parse_Cpin_Res(AtResult* res, ParsedResponse* resp) {
  if (accepts(res, resp, kSet)) return parseDataLenZero(res, resp, kSet);
  if (!accepts(res, resp, kRead)) return 0;
  copyField(startResult<AtCpinResult>(res).state, paras(resp));
  return 0;
}

int Make_Yvpin_Cmd(char* line, const AtRequest* req) { return makeOneInt(line, req); }
// +YVPIN: <a>,<b>, read form
int Parse_Yvpin_Res(AtResult* res, ParsedResponse* resp) { return parseTwoInts(res, resp, kRead); }

int Make_YPSWD_Cmd(char* line, const AtRequest* req) { return makeQuotedText<&AtYpswdBlock::password>(line, req); }

// +YPSWD: "<password>", read form; a password of 10 characters fills the field
int Parse_YPSWD_Res(AtResult* res, ParsedResponse* resp) {
  if (!accepts(res, resp, kRead)) return 0;
  PreProc_At_Res_ParaLine(paras(resp));
  auto& b = startResult<AtYpswdBlock>(res);
  FieldReader(paras(resp)).text(b.password, sizeof b.password);
  return 0;
}

// AT+CPWD="<facility>","<old>","<new>"
int Make_Cpwd_Cmd(char* line, const AtRequest* req) {
  AtCpwdParams b;
  if (!takeBlock(line, req, kSet, b)) return 0;
  return printParams(line, "\"%s\",\"%s\",\"%s\"", b.facility, b.oldpassword, b.newpassword);
}
int Parse_Cpwd_Res(AtResult* res, ParsedResponse* resp) { return parseDataLenZero(res, resp, kSet); }

// AT+CGDCONT=<cid>,"<type>",["<apn>"],["<addr>"],<d_comp>,<h_comp>, or <cid>
// alone, which removes the definition of a context above 1
int Make_Cgdcont_Cmd(char* line, const AtRequest* req) {
  AtCgdcontParams b;
  if (!takeBlock(line, req, kSet, b)) return 0;
  const bool apn = !isEmpty(b.apn);
  const bool address = !isEmpty(b.pdpAddress);
  if (apn && address) {
    return printParams(line, "%d,\"%s\",\"%s\",\"%s\",%d,%d", b.cid, b.pdpType, b.apn, b.pdpAddress,
                       b.dataCompression, b.headerCompression);
  }
  if (apn) {
    return printParams(line, "%d,\"%s\",\"%s\",,%d,%d", b.cid, b.pdpType, b.apn, b.dataCompression,
                       b.headerCompression);
  }
  if (address) {
    return printParams(line, "%d,\"%s\",,\"%s\",%d,%d", b.cid, b.pdpType, b.pdpAddress, b.dataCompression,
                       b.headerCompression);
  }
  // The default context is always sent with its type, even without an APN.
  if (b.cid <= 1) {
    return printParams(line, "%d,\"%s\",,,%d,%d", b.cid, b.pdpType, b.dataCompression, b.headerCompression);
  }
  return printParams(line, "%d", b.cid);
}
int Parse_Cgdcont_Res(AtResult* res, ParsedResponse* resp) { return parseDataLenZero(res, resp, kSet); }

int Make_CGATT_Cmd(char* line, const AtRequest* req) { return makeOneInt(line, req); }
int Parse_CGATT_Res(AtResult* res, ParsedResponse* resp) { return parseDataLenZero(res, resp, kSet); }

// AT+YCAPN=<first>,<second>: the host supplies any quotes itself
int Make_YCAPN_Cmd(char* line, const AtRequest* req) {
  AtYcapnBlock b;
  if (!takeBlock(line, req, kSet, b)) return 0;
  return printParams(line, "%s,%s", b.first, b.second);
}

// +YCAPN: <first>,<second>, read form; the values keep their quotes
int Parse_YCAPN_Res(AtResult* res, ParsedResponse* resp) {
  if (!accepts(res, resp, kRead)) return 0;
  auto& b = startResult<AtYcapnBlock>(res);
  // Scanned field by field so that an over-long first value is cut to its
  // field without costing the second one.
  const char* end = takeUpToComma(b.first, paras(resp));
  if (end != nullptr && *end == ',') takeUpToComma(b.second, end + 1);
  return 0;
}

// AT+IPR=<rate>
int Make_Ipr_Cmd(char* line, const AtRequest* req) {
  AtIntBlock b;
  if (!takeBlock(line, req, kSet, b)) return 0;
  return printParams(line, "%ld", static_cast<long>(b.value));
}

// +IPR: <rate>, read form
int Parse_Ipr_Res(AtResult* res, ParsedResponse* resp) {
  if (accepts(res, resp, kSet)) return parseDataLenZero(res, resp, kSet);
  if (!accepts(res, resp, kRead)) return 0;
  auto& b = startResult<AtIntBlock>(res);
  long rate = 0;
  if (std::sscanf(paras(resp), "%ld", &rate) == 1) b.value = static_cast<int32_t>(rate);
  return 0;
}

int Make_CFUN_Cmd(char* line, const AtRequest* req) { return makeOneInt(line, req); }

// +CFUN: <fun>[,...], read form
int Parse_CFUN_Res(AtResult* res, ParsedResponse* resp) {
  if (accepts(res, resp, kSet)) return parseDataLenZero(res, resp, kSet);
  if (!accepts(res, resp, kRead)) return 0;
  std::printf(kCfunTrace, paras(resp));
  return parseOneInt(res, resp, kRead);
}

int Make_YPDPACT_Cmd(char* line, const AtRequest* req) { return makeTwoInts(line, req); }

// +YPDPACT: <a>,<b>, unsolicited when a context goes up or down
int Parse_YPDPACT_Res(AtResult* res, ParsedResponse* resp) {
  if (accepts(res, resp, kSet)) return parseDataLenZero(res, resp, kSet);
  if (!acceptsReport(res, resp)) return 0;
  PreProc_At_Res_ParaLine(paras(resp));
  auto& b = startResult<AtTwoIntBlock>(res);
  FieldReader(paras(resp)).integer(b.first).integer(b.second);
  res->resultClass = AT_CLASS_OK;
  return 0;
}

// AT+YPDPCFG=<cid>,"<type>","<apn>",<auth>,"<user>","<password>"
int Make_YPDPCFG_Cmd(char* line, const AtRequest* req) {
  AtYpdpcfgParams b;
  if (!takeBlock(line, req, kSet, b)) return 0;
  return printParams(line, "%d,\"%s\",\"%s\",%d,\"%s\",\"%s\"", b.cid, b.pdpType, b.apn, b.authType, b.user,
                     b.password);
}
int Parse_YPDPCFG_Res(AtResult* res, ParsedResponse* resp) { return parseDataLenZero(res, resp, kSet); }

int Make_IPV6CFG_Cmd(char* line, const AtRequest* req) { return makeOneInt(line, req); }
int Parse_IPV6CFG_Res(AtResult* res, ParsedResponse* resp) { return parseDataLenZero(res, resp, kSet); }

}  // extern "C"
