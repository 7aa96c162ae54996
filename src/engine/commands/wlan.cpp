// The configuration commands of a modem that also acts as a WLAN router: the
// WLAN switch and settings, the firewall's filter and service rules, the DMZ
// host, the DHCP server, UPnP, the restore command and the two-number query.
// Router texts go out unquoted, as they stand; most of them come back through
// the tokeniser without quoting rules, so that blanks and double quotes inside
// an SSID or a key stay part of it. Keys and passwords are never logged.
#include <algorithm>
#include <cstdio>

#include "engine/commands/field_reader.h"
#include "engine/commands/shapes.h"
#include "kovra/at_blocks.h"
#include "kovra/engine.h"

using namespace kovra::cmd;

namespace {

// The fields of a router text: commas are the only separators, and every
// blank and double quote is part of a field. A text longer than its field is
// cut and the rest of it dropped, so that the fields behind it stay in place.
FieldReader wlanFields(char* text) {
  PreProc_AT_Res_ParaLineWLAN(text);
  return FieldReader(text);
}

// The fields of ordinarily quoted text: the quotes are dropped.
FieldReader standardFields(char* text) {
  PreProc_At_Res_ParaLine(text);
  return FieldReader(text);
}

// <a>,<b> of the list queries, which go out with whatever command type the host chose.
int makeTwoIntsAnyType(char* line, const AtRequest* req) {
  AtTwoIntBlock b;
  if (!takeBlockAnyType(line, req, b)) return 0;
  return printParams(line, "%d,%d", b.first, b.second);
}

// The answer to a rule write: the rule's number <b>, for any command type;
// the rest of the rule stays zero.
template <class Rule>
int parseRuleNumber(AtResult* res, ParsedResponse* resp) {
  if (!acceptsAny(res, resp)) return 0;
  auto& b = startResult<Rule>(res);
  int value = 0;
  if (std::sscanf(paras(resp), "%d", &value) == 1) b.b = value;
  return 0;
}

// One rule list: the answer's lines, joined by ";", one entry each. dataLen is
// the whole list whatever the count; lines beyond the block's ten are dropped.
template <class List, class ScanEntry>
int parseRuleList(AtResult* res, ParsedResponse* resp, ScanEntry scanEntry) {
  if (!acceptsAny(res, resp)) return 0;
  auto& b = startResult<List>(res);
  EntryScratch scratch;
  AtEntryList& list = scratch.list();
  PreProc_At_Res_ParaList(&list, paras(resp));
  const int count = std::min<int>(list.count, AT_WLAN_MAX_RULES);
  for (int i = 0; i < count; ++i) scanEntry(wlanFields(list.entries[i]), b.entries[i]);
  b.count = count;
  return 0;
}

}  // namespace

extern "C" {

// ---------------------------------------------------------------- WLAN

int Make_APWIFION_Cmd(char* line, const AtRequest* req) { return makeOneInt(line, req); }
int Parse_APWIFION_Res(AtResult* res, ParsedResponse* resp) { return parseOneInt(res, resp, kRead); }

// AT+APWIFIST=<a>,<ssid>,<b>,<c>,<d>
int Make_APWIFIST_Cmd(char* line, const AtRequest* req) {
  AtWlanBasicBlock b;
  if (!takeBlock(line, req, kSet, b)) return 0;
  return printParams(line, "%d,%s,%d,%d,%d", b.a, b.ssid, b.b, b.c, b.d);
}

// +APWIFIST: <a>,<ssid>,<b>,<c>,<d>
int Parse_APWIFIST_Res(AtResult* res, ParsedResponse* resp) {
  if (!accepts(res, resp, kRead)) return 0;
  auto& b = startResult<AtWlanBasicBlock>(res);
  wlanFields(paras(resp)).integer(b.a).text(b.ssid).integer(b.b).integer(b.c).integer(b.d);
  return 0;
}

int Make_APWIFIAU_Cmd(char* line, const AtRequest* req) { return makeTwoInts(line, req); }
int Parse_APWIFIAU_Res(AtResult* res, ParsedResponse* resp) { return parseTwoInts(res, resp, kRead); }

// AT+APWIFISH=<a>,<b>,<text1>,<text2>,<text3>,<text4>,<c>,<d>,<e>,<f>; a = 0 sends 0 alone
int Make_APWIFISH_Cmd(char* line, const AtRequest* req) {
  AtWlanSecurityBlock b;
  if (!takeBlock(line, req, kSet, b)) return 0;
  if (b.a == 0) return printParams(line, "%d", 0);
  return printParams(line, "%d,%d,%s,%s,%s,%s,%d,%d,%d,%d", b.a, b.b, b.text1, b.text2, b.text3, b.text4, b.c,
                     b.d, b.e, b.f);
}

// +APWIFISH: <a>,<b>,<text1>,<text2>,<text3>,<text4>,<c>,<d>,<e>,<f>
int Parse_APWIFISH_Res(AtResult* res, ParsedResponse* resp) {
  if (!accepts(res, resp, kRead)) return 0;
  auto& b = startResult<AtWlanSecurityBlock>(res);
  wlanFields(paras(resp))
      .integer(b.a)
      .integer(b.b)
      .text(b.text1)
      .text(b.text2)
      .text(b.text3)
      .text(b.text4)
      .integer(b.c)
      .integer(b.d)
      .integer(b.e)
      .integer(b.f);
  return 0;
}

// AT+APWIFIW=<a>,<b>,<text>
int Make_APWIFIW_Cmd(char* line, const AtRequest* req) {
  AtWlanExtraBlock b;
  if (!takeBlock(line, req, kSet, b)) return 0;
  return printParams(line, "%d,%d,%s", b.a, b.b, b.text);
}

// +APWIFIW: <a>,<b>,<text>; this answer quotes its text
int Parse_APWIFIW_Res(AtResult* res, ParsedResponse* resp) {
  if (!accepts(res, resp, kRead)) return 0;
  auto& b = startResult<AtWlanExtraBlock>(res);
  standardFields(paras(resp)).integer(b.a).integer(b.b).text(b.text);
  return 0;
}

// ------------------------------------------------------------ filter rules

// AT+APFWFILTON=<a>,<b>; a = 0 sends 0 alone
int Make_APFWFILTON_Cmd(char* line, const AtRequest* req) {
  AtTwoIntBlock b;
  if (!takeBlock(line, req, kSet, b)) return 0;
  if (b.first == 0) return printParams(line, "%d", 0);
  return printParams(line, "%d,%d", b.first, b.second);
}
int Parse_APFWFILTON_Res(AtResult* res, ParsedResponse* resp) { return parseTwoInts(res, resp, kRead); }

// AT+APFWFILTW=<a>,<b>,<c>,<d>,<t1>,<t2>,<t3>,<e>,<f>,<g>,<h>,<t4>, any command
// type; a = 2 sends 2,<b> alone, whatever the other fields hold
int Make_APFWFILTW_Cmd(char* line, const AtRequest* req) {
  AtWlanFilterRule b;
  if (!takeBlockAnyType(line, req, b)) return 0;
  if (b.a == 2) return printParams(line, "%d,%d", 2, b.b);
  return printParams(line, "%d,%d,%d,%d,%s,%s,%s,%d,%d,%d,%d,%s", b.a, b.b, b.c, b.d, b.t1, b.t2, b.t3, b.e, b.f,
                     b.g, b.h, b.t4);
}

// +APFWFILTW: <b>
int Parse_APFWFILTW_Res(AtResult* res, ParsedResponse* resp) { return parseRuleNumber<AtWlanFilterRule>(res, resp); }

int Make_APFWFILTR_Cmd(char* line, const AtRequest* req) { return makeTwoIntsAnyType(line, req); }

// +APFWFILTR: <index>,<t1>,<t2>,<t3>,<v1>,...,<v6>,<t4>, one line a rule, for any command type
int Parse_APFWFILTR_Res(AtResult* res, ParsedResponse* resp) {
  return parseRuleList<AtWlanFilterList>(res, resp, [](FieldReader in, AtWlanFilterEntry& e) {
    in.integer(e.index).text(e.t1).text(e.t2).text(e.t3);
    for (int32_t& v : e.values) in.integer(v);
    in.text(e.t4);
  });
}

// ----------------------------------------------------------- service rules

int Make_APFWSERON_Cmd(char* line, const AtRequest* req) { return makeOneInt(line, req); }
int Parse_APFWSERON_Res(AtResult* res, ParsedResponse* resp) { return parseOneInt(res, resp, kRead); }

// AT+APFWSERW=<a>,<b>,<t1>,<c>,<d>,<e>,<t2>, any command type; a = 2 sends
// 2,<b> alone, whatever the other fields hold
int Make_APFWSERW_Cmd(char* line, const AtRequest* req) {
  AtWlanServiceRule b;
  if (!takeBlockAnyType(line, req, b)) return 0;
  if (b.a == 2) return printParams(line, "%d,%d", 2, b.b);
  return printParams(line, "%d,%d,%s,%d,%d,%d,%s", b.a, b.b, b.t1, b.c, b.d, b.e, b.t2);
}

// +APFWSERW: <b>
int Parse_APFWSERW_Res(AtResult* res, ParsedResponse* resp) { return parseRuleNumber<AtWlanServiceRule>(res, resp); }

int Make_APFWSERR_Cmd(char* line, const AtRequest* req) { return makeTwoIntsAnyType(line, req); }

// +APFWSERR: <index>,<t1>,<t2>,<v1>,<v2>,<v3>, one line a rule, for any command type
int Parse_APFWSERR_Res(AtResult* res, ParsedResponse* resp) {
  return parseRuleList<AtWlanServiceList>(res, resp, [](FieldReader in, AtWlanServiceEntry& e) {
    in.integer(e.index).text(e.t1).text(e.t2);
    for (int32_t& v : e.values) in.integer(v);
  });
}

// ------------------------------------------------------ DMZ, DHCP and UPnP

// AT+APFWDMZ=<enable>,<host>; enable = 0 sends 0 alone
int Make_APFWDMZ_Cmd(char* line, const AtRequest* req) {
  AtWlanDmzBlock b;
  if (!takeBlock(line, req, kSet, b)) return 0;
  if (b.enable == 0) return printParams(line, "%d", 0);
  return printParams(line, "%d,%s", b.enable, b.host);
}

// +APFWDMZ: <enable>,<host>
int Parse_APFWDMZ_Res(AtResult* res, ParsedResponse* resp) {
  if (!accepts(res, resp, kRead)) return 0;
  auto& b = startResult<AtWlanDmzBlock>(res);
  standardFields(paras(resp)).integer(b.enable).text(b.host);
  return 0;
}

// AT+APDHCP=<t1>,<t2>,<enable>,<n>,<t3>,<t4>; enable = 0 sends <t1>,<t2>,0
int Make_APDHCP_Cmd(char* line, const AtRequest* req) {
  AtWlanDhcpBlock b;
  if (!takeBlock(line, req, kSet, b)) return 0;
  if (b.enable == 0) return printParams(line, "%s,%s,%d", b.t1, b.t2, 0);
  return printParams(line, "%s,%s,%d,%d,%s,%s", b.t1, b.t2, b.enable, b.n, b.t3, b.t4);
}

// +APDHCP: <t1>,<t2>,<enable>,<n>,<t3>,<t4>
int Parse_APDHCP_Res(AtResult* res, ParsedResponse* resp) {
  if (!accepts(res, resp, kRead)) return 0;
  auto& b = startResult<AtWlanDhcpBlock>(res);
  standardFields(paras(resp)).text(b.t1).text(b.t2).integer(b.enable).integer(b.n).text(b.t3).text(b.t4);
  return 0;
}

int Make_APUPNP_Cmd(char* line, const AtRequest* req) { return makeOneInt(line, req); }
int Parse_APUPNP_Res(AtResult* res, ParsedResponse* resp) { return parseOneInt(res, resp, kRead); }

// ------------------------------------------------------------------- other

// AT+YRESTORE=<n>, any command type
int Make_YRESTORE_Cmd(char* line, const AtRequest* req) {
  AtIntBlock b;
  if (!takeBlockAnyType(line, req, b)) return 0;
  return printParams(line, "%d", b.value);
}

// The answer carries no data, whatever the command type.
int Parse_YRESTORE_Res(AtResult* res, ParsedResponse* resp) {
  if (!acceptsAny(res, resp)) return 0;
  res->dataLen = 0;
  return 0;
}

int Make_YCBC_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }
int Parse_YCBC_Res(AtResult* res, ParsedResponse* resp) { return parseTwoInts(res, resp, kAction); }

}  // extern "C"
