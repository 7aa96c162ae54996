// Short messages: service and storage selection, listing, reading, sending,
// writing and deleting, message parameters, indication routing, the
// new-message, status-report and cell-broadcast reports, the subscriber
// identity and the maker's status tag of a stored message. Messages travel
// in PDU mode as hexadecimal text and are never decoded here.
#include <algorithm>
#include <cstdio>

#include "engine/commands/field_reader.h"
#include "engine/commands/shapes.h"
#include "kovra/at_blocks.h"
#include "kovra/engine.h"
#include "kovra/hostfw.h"

using namespace kovra::cmd;

namespace {

// Whether +YTAG sends the status beside the index.
constexpr const char* kYtagModule = "SMS";
constexpr const char* kYtagKey = "SMS_SetYtagStatus_ForNewMsg";

// The <stat> of a +CMGR answer that gives none.
constexpr int32_t kNoStat = 5;

// The number of blank-separated fields of a tokenised text.
int fieldCount(const char* text) {
  FieldReader fields(text, false);
  int count = 0;
  while (fields.skip().ok()) ++count;
  return count;
}

// The fields of a message header as it arrived, before tokenising: the
// dispatch has put the PDU line behind it as one more quoted field.
int headerFieldCount(const char* text) {
  int fields = 1;
  bool inside = false;
  const char* lastField = text;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '"') inside = !inside;
    if (*p == ',' && !inside) {
      ++fields;
      lastField = p + 1;
    }
  }
  return *lastField == '"' && fields > 1 ? fields - 1 : fields;
}

// <index>,<stat>,[<alpha>],<length>,"<pdu>": one entry of a listing. Some
// modems leave the alpha field out altogether (<index>,<stat>,<length>).
void parseListedMessage(AtCmglMessage& m, char* entry) {
  const bool noAlpha = headerFieldCount(entry) == 3;
  PreProc_At_Res_ParaLine(entry);
  FieldReader fields(entry);
  fields.integer(m.index).integer(m.stat);
  if (!noAlpha) fields.text(m.alpha, AT_CMGL_ALPHA_CHARS);
  fields.integer(m.length).text(m.pdu, AT_CMGL_PDU_CHARS);
}

// <mem>,<index>: where a new message or status report was stored
int parseStorageReport(AtResult* res, ParsedResponse* resp) {
  if (!acceptsAny(res, resp)) return 0;
  auto& b = startResult<AtCmtiResult>(res);
  PreProc_At_Res_ParaLine(paras(resp));
  FieldReader(paras(resp)).text(b.mem, 10).integer(b.index);
  res->resultClass = AT_CLASS_OK;
  return 0;
}

// <mr>[,<ackpdu>]: the reply to a message sent
int parseSendReply(AtResult* res, ParsedResponse* resp) {
  if (!accepts(res, resp, kSet)) return 0;
  auto& b = startResult<AtCmgsResult>(res);
  PreProc_At_Res_ParaLine(paras(resp));
  FieldReader(paras(resp)).integer(b.mr).text(b.ackpdu, 500);
  return 0;
}

// <length>,<pdu>: a report whose PDU follows unquoted, at most pduChars of it kept
int parsePduReport(AtResult* res, ParsedResponse* resp, std::size_t pduChars) {
  if (!acceptsAny(res, resp)) return 0;
  auto& b = startResult<AtPduResult>(res);
  PreProc_At_Res_ParaLine(paras(resp));
  FieldReader(paras(resp)).integer(b.length).text(b.pdu, pduChars);
  return 0;
}

}  // namespace

extern "C" {

// --------------------------------------------------- service and storage

int Make_Cgsms_Cmd(char* line, const AtRequest* req) { return makeOneInt(line, req); }

// +CGSMS: <service> of a read request; the set form's answer carries nothing
int Parse_Cgsms_Res(AtResult* res, ParsedResponse* resp) { return parseSetOrReadInt(res, resp); }

int Make_Csms_Cmd(char* line, const AtRequest* req) { return makeOneInt(line, req); }

// +CSMS: <mt>,<mo>,<bm> of a set request
int Parse_Csms_Res(AtResult* res, ParsedResponse* resp) {
  if (!accepts(res, resp, kSet)) return 0;
  auto& b = startResult<AtCsmsResult>(res);
  scanInts(paras(resp), "%d,%d,%d", b.mt, b.mo, b.bm);
  return 0;
}

// AT+CPMS="<mem1>","<mem2>"[,"<mem3>"]: the third storage only when given
int Make_Cpms_Cmd(char* line, const AtRequest* req) {
  AtCpmsParams b;
  if (!takeBlock(line, req, kSet, b)) return 0;
  if (isEmpty(b.mem3)) return printParams(line, "\"%s\",\"%s\"", b.mem1, b.mem2);
  return printParams(line, "\"%s\",\"%s\",\"%s\"", b.mem1, b.mem2, b.mem3);
}

// +CPMS: <used1>,<total1>,<used2>,<total2>,<used3>,<total3> of a set request;
// +CPMS: <mem1>,<used1>,<total1>,<mem2>,...,<total3> of a read request
int Parse_Cpms_Res(AtResult* res, ParsedResponse* resp) {
  if (accepts(res, resp, kSet)) {
    auto& b = startResult<AtCpmsSetResult>(res);
    scanInts(paras(resp), "%d,%d,%d,%d,%d,%d", b.used1, b.total1, b.used2, b.total2, b.used3,
             b.total3);
    return 0;
  }
  if (!accepts(res, resp, kRead)) return 0;
  auto& b = startResult<AtCpmsReadResult>(res);
  PreProc_At_Res_ParaLine(paras(resp));
  FieldReader(paras(resp))
      .text(b.mem1, 10)
      .integer(b.used1)
      .integer(b.total1)
      .text(b.mem2, 10)
      .integer(b.used2)
      .integer(b.total2)
      .text(b.mem3, 10)
      .integer(b.used3)
      .integer(b.total3);
  return 0;
}

int Make_Cmgf_Cmd(char* line, const AtRequest* req) { return makeOneInt(line, req); }
// +CMGF: <mode>, read form only
int Parse_Cmgf_Res(AtResult* res, ParsedResponse* resp) { return parseOneInt(res, resp, kRead); }

// AT+CSCA="<sca>",<tosca>
int Make_Csca_Cmd(char* line, const AtRequest* req) {
  AtCscaParams b;
  if (!takeBlock(line, req, kSet, b)) return 0;
  return printParams(line, "\"%s\",%s", b.sca, b.tosca);
}

// +CSCA: "<sca>",<tosca> of a read request
int Parse_Csca_Res(AtResult* res, ParsedResponse* resp) {
  if (!accepts(res, resp, kRead)) return 0;
  auto& b = startResult<AtCscaResult>(res);
  PreProc_At_Res_ParaLine(paras(resp));
  FieldReader(paras(resp)).text(b.sca, 32).text(b.tosca, 32);
  return 0;
}

// ---------------------------------------------------- listing and reading

int Make_Cmgl_Cmd(char* line, const AtRequest* req) { return makeOneInt(line, req); }

// <message>;<message>;... where each message is
// <index>,<stat>,[<alpha>],<length>,"<pdu>": the lines of a listing as joined
int Parse_Cmgl_Res(AtResult* res, ParsedResponse* resp) {
  if (!accepts(res, resp, kSet)) return 0;
  auto& b = startResult<AtCmglResult>(res);
  EntryScratch scratch;
  AtEntryList& list = scratch.list();
  PreProc_At_Res_ParaList(&list, paras(resp));
  const int count = std::clamp<int>(list.count, 0, AT_CMGL_MAX_MESSAGES);
  for (int i = 0; i < count; ++i) parseListedMessage(b.messages[i], list.entries[i]);
  b.count = count;
  return 0;
}

int Make_Cmgr_Cmd(char* line, const AtRequest* req) { return makeOneInt(line, req); }

// +CMGR: [<stat>],[<alpha>],<length>,"<pdu>"; a missing <stat> reads as 5.
// Some modems leave the alpha field out altogether (<stat>,<length>).
int Parse_Cmgr_Res(AtResult* res, ParsedResponse* resp) {
  if (!accepts(res, resp, kSet)) return 0;
  auto& b = startResult<AtCmgrResult>(res);
  char* text = paras(resp);
  const bool noAlpha = headerFieldCount(text) == 2;
  PreProc_At_Res_ParaLine(text);
  FieldReader fields(text);
  // A leading blank means the <stat> field was empty.
  if (text[0] == ' ') {
    b.stat = kNoStat;
  } else {
    fields.integer(b.stat);
  }
  if (!noAlpha) fields.text(b.alpha, 32);
  fields.integer(b.length).text(b.pdu, 700);
  return 0;
}

// AT+YTAG=<index>[,<status>]: the status only when the setting asks for it
int Make_Ytag_Cmd(char* line, const AtRequest* req) {
  AtTwoIntBlock b;
  if (!takeBlock(line, req, kSet, b)) return 0;
  const kovra::Value withStatus =
      kovra::ConfigManager::sharedConfigManager()->getConfigurationByModuleAndKey(kYtagModule, kYtagKey);
  if (kovra::boolValue(withStatus)) return printParams(line, "%d,%d", b.first, b.second);
  return printParams(line, "%d", b.first);
}
int Parse_Ytag_Res(AtResult* res, ParsedResponse* resp) { return parseNothing(res, resp); }

// ------------------------------------------------ sending, writing, deleting

// AT+CMGS=<length>; the PDU follows the modem's prompt
int Make_Cmgs_Cmd(char* line, const AtRequest* req) {
  AtCmgsParams b;
  if (!takeBlock(line, req, kSet, b)) return 0;
  return printParams(line, "%d", b.length);
}
int Parse_Cmgs_Res(AtResult* res, ParsedResponse* resp) { return parseSendReply(res, resp); }

// AT+CMSS=<index>
int Make_Cmss_Cmd(char* line, const AtRequest* req) {
  AtCmssParams b;
  if (!takeBlock(line, req, kSet, b)) return 0;
  return printParams(line, "%d", b.index);
}
int Parse_Cmss_Res(AtResult* res, ParsedResponse* resp) { return parseSendReply(res, resp); }

// AT+CMGW=<length>,<stat>; the PDU follows the modem's prompt
int Make_Cmgw_Cmd(char* line, const AtRequest* req) {
  AtCmgwParams b;
  if (!takeBlock(line, req, kSet, b)) return 0;
  return printParams(line, "%d,%d", b.length, b.stat);
}
// +CMGW: <index>
int Parse_Cmgw_Res(AtResult* res, ParsedResponse* resp) { return parseOneInt(res, resp, kSet); }

// AT+CMGD=<index>; the block's second integer is not sent
int Make_Cmgd_Cmd(char* line, const AtRequest* req) {
  AtTwoIntBlock b;
  if (!takeBlock(line, req, kSet, b)) return 0;
  return printParams(line, "%d", b.first);
}
int Parse_Cmgd_Res(AtResult* res, ParsedResponse* resp) { return parseDataLenZero(res, resp, kSet); }

// ------------------------------------------- parameters and indications

// AT+CSMP=<fo>,<vp>,<pid>,<dcs>
int Make_Csmp_Cmd(char* line, const AtRequest* req) {
  AtCsmpParams b;
  if (!takeBlock(line, req, kSet, b)) return 0;
  return printParams(line, "%d,%d,%d,%d", b.fo, b.vp, b.pid, b.dcs);
}
int Parse_Csmp_Res(AtResult* res, ParsedResponse* resp) { return parseDataLenZero(res, resp, kSet); }

int Make_Csdh_Cmd(char* line, const AtRequest* req) { return makeOneInt(line, req); }
int Parse_Csdh_Res(AtResult* res, ParsedResponse* resp) { return parseDataLenZero(res, resp, kSet); }

// AT+CNMI=<mode>,<mt>,<bm>,<ds>,<bfr>
int Make_Cnmi_Cmd(char* line, const AtRequest* req) {
  AtCnmiBlock b;
  if (!takeBlock(line, req, kSet, b)) return 0;
  return printParams(line, "%d,%d,%d,%d,%d", b.mode, b.mt, b.bm, b.ds, b.bfr);
}

// +CNMI: <mode>,<mt>,<bm>,<ds>,<bfr> of a read request
int Parse_Cnmi_Res(AtResult* res, ParsedResponse* resp) {
  if (!accepts(res, resp, kRead)) return 0;
  auto& b = startResult<AtCnmiBlock>(res);
  scanInts(paras(resp), "%d,%d,%d,%d,%d", b.mode, b.mt, b.bm, b.ds, b.bfr);
  return 0;
}

// AT+CNMA, action form only
int Make_Cnma_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }
int Parse_Cnma_Res(AtResult* res, ParsedResponse* resp) { return parseDataLenZero(res, resp, kAction); }

// AT+CSCB=<mode>,<mids>[,<dcss>]: the texts go as the host wrote them, quotes included
int Make_CSCB_Cmd(char* line, const AtRequest* req) {
  AtCscbParams b;
  if (!takeBlock(line, req, kSet, b)) return 0;
  if (isEmpty(b.dcss)) return printParams(line, "%d,%s", b.mode, b.mids);
  return printParams(line, "%d,%s,%s", b.mode, b.mids, b.dcss);
}
int Parse_CSCB_Res(AtResult* res, ParsedResponse* resp) { return parseNothing(res, resp); }

// ----------------------------------------------------------------- reports

// +CMTI: <mem>,<index>, a report
int Parse_Cmti_Res(AtResult* res, ParsedResponse* resp) { return parseStorageReport(res, resp); }
// +CDSI: <mem>,<index>, a report
int Parse_Cdsi_Res(AtResult* res, ParsedResponse* resp) { return parseStorageReport(res, resp); }

// +CMT: [<alpha>],<length>,"<pdu>", a report
int Parse_Cmt_Res(AtResult* res, ParsedResponse* resp) {
  if (!acceptsAny(res, resp)) return 0;
  auto& b = startResult<AtPduResult>(res);
  char* text = paras(resp);
  PreProc_At_Res_ParaLine(text);
  // An empty <alpha> leaves only a leading blank; a given one, even a
  // numeric one, is a field of its own in front of <length> and <pdu>, which
  // are therefore always the last two fields.
  FieldReader fields(text);
  for (int k = fieldCount(text); k > 2; --k) fields.skip();
  fields.integer(b.length).text(b.pdu);
  return 0;
}

// +CDS: <length>,<pdu>, a report
int Parse_Cds_Res(AtResult* res, ParsedResponse* resp) { return parsePduReport(res, resp, 700); }
// +CBM: <length>,<pdu>, a report
int Parse_CBM_Res(AtResult* res, ParsedResponse* resp) { return parsePduReport(res, resp, 702); }

// ---------------------------------------------------------------- identity

// AT+CIMI, action form only
int Make_Cimi_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }

// <imsi>: a bare line, handed over as the text of the final OK
int Parse_Cimi_Res(AtResult* res, ParsedResponse* resp) {
  if (!accepts(res, resp, kAction)) return 0;
  auto& b = startResult<AtCimiResult>(res);
  PreProc_At_Res_ParaLine(paras(resp));
  FieldReader(paras(resp)).text(b.imsi, 32);
  return 0;
}

}  // extern "C"
