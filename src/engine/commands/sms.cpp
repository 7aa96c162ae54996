// Short messages: service and storage selection, listing, reading, sending,
// writing and deleting, message parameters, indication routing, the
// new-message, status-report and cell-broadcast reports, the subscriber
// identity and the maker's status tag of a stored message. Messages travel
// in PDU mode as hexadecimal text and are never decoded here.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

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

// A whole field of a tokenised text: the tokeniser converts no text longer
// than AT_TOKEN_LIMIT, so a field scanned with "%2047s" is never split. Text
// fields that other fields follow are scanned whole into such a buffer and
// cut afterwards: a field longer than its width (a name in UCS2 hex, say)
// must not spill into the fields behind it.
static_assert(AT_TOKEN_LIMIT == 2047, "the whole-field scans below use %2047s");
using WholeField = char[AT_TOKEN_LIMIT + 1];

// Puts a scanned text into its field, at most maxChars characters, and
// undoes the tokeniser's marks.
template <std::size_t N>
void putText(char (&field)[N], const char* scanned, std::size_t maxChars = N - 1) {
  copyField(field, scanned, maxChars);
  Restore_At_String_Para(field);
}

// A text scanned straight into its field (the width is below the field size).
template <std::size_t N>
void restore(char (&field)[N]) {
  Restore_At_String_Para(field);
}

// sscanf separates fields at the blanks of isspace; so does this.
bool isFieldGap(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

int countFields(const char* text) {
  int count = 0;
  for (const char* p = text; *p != '\0';) {
    while (isFieldGap(*p)) ++p;
    if (*p == '\0') break;
    ++count;
    while (*p != '\0' && !isFieldGap(*p)) ++p;
  }
  return count;
}

// The start of field k (from 0) of a text that has more than k fields.
const char* fieldAt(const char* text, int k) {
  const char* p = text;
  for (;;) {
    while (isFieldGap(*p)) ++p;
    if (k-- == 0) return p;
    while (*p != '\0' && !isFieldGap(*p)) ++p;
  }
}

// <index>,<stat>,[<alpha>],<length>,"<pdu>": one entry of a listing
void parseListedMessage(AtCmglMessage& m, char* entry) {
  PreProc_At_Res_ParaLine(entry);
  int index = 0, stat = 0, length = 0;
  WholeField alpha = {};
  std::sscanf(entry, "%d %d %2047s %d %354s", &index, &stat, alpha, &length, m.pdu);
  m.index = index;
  m.stat = stat;
  putText(m.alpha, alpha, AT_CMGL_ALPHA_CHARS);
  m.length = length;
  restore(m.pdu);
}

// <mem>,<index>: where a new message or status report was stored
int parseStorageReport(AtResult* res, ParsedResponse* resp) {
  if (!acceptsAny(res, resp)) return 0;
  auto& b = startResult<AtCmtiResult>(res);
  PreProc_At_Res_ParaLine(paras(resp));
  WholeField mem = {};
  int index = 0;
  std::sscanf(paras(resp), "%2047s %d", mem, &index);
  putText(b.mem, mem, 10);
  b.index = index;
  res->resultClass = AT_CLASS_OK;
  return 0;
}

// <mr>[,<ackpdu>]: the reply to a message sent
int parseSendReply(AtResult* res, ParsedResponse* resp) {
  if (!accepts(res, resp, kSet)) return 0;
  auto& b = startResult<AtCmgsResult>(res);
  PreProc_At_Res_ParaLine(paras(resp));
  int mr = 0;
  std::sscanf(paras(resp), "%d %500s", &mr, b.ackpdu);
  b.mr = mr;
  restore(b.ackpdu);
  return 0;
}

}  // namespace

extern "C" {

// --------------------------------------------------- service and storage

int Make_Cgsms_Cmd(char* line, const AtRequest* req) { return makeOneInt(line, req); }

// +CGSMS: <service> of a read request; the set form's answer carries nothing
int Parse_Cgsms_Res(AtResult* res, ParsedResponse* resp) {
  if (accepts(res, resp, kSet)) return parseDataLenZero(res, resp, kSet);
  return parseOneInt(res, resp, kRead);
}

int Make_Csms_Cmd(char* line, const AtRequest* req) { return makeOneInt(line, req); }

// +CSMS: <mt>,<mo>,<bm> of a set request
int Parse_Csms_Res(AtResult* res, ParsedResponse* resp) {
  if (!accepts(res, resp, kSet)) return 0;
  auto& b = startResult<AtCsmsResult>(res);
  std::sscanf(paras(resp), "%d,%d,%d", &b.mt, &b.mo, &b.bm);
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
    std::sscanf(paras(resp), "%d,%d,%d,%d,%d,%d", &b.used1, &b.total1, &b.used2, &b.total2, &b.used3,
                &b.total3);
    return 0;
  }
  if (!accepts(res, resp, kRead)) return 0;
  auto& b = startResult<AtCpmsReadResult>(res);
  PreProc_At_Res_ParaLine(paras(resp));
  WholeField mem1 = {}, mem2 = {}, mem3 = {};
  std::sscanf(paras(resp), "%2047s %d %d %2047s %d %d %2047s %d %d", mem1, &b.used1, &b.total1, mem2, &b.used2,
              &b.total2, mem3, &b.used3, &b.total3);
  putText(b.mem1, mem1, 10);
  putText(b.mem2, mem2, 10);
  putText(b.mem3, mem3, 10);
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
  WholeField sca = {};
  std::sscanf(paras(resp), "%2047s %32s", sca, b.tosca);
  putText(b.sca, sca, 32);
  restore(b.tosca);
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

// +CMGR: [<stat>],[<alpha>],<length>,"<pdu>"; a missing <stat> reads as 5
int Parse_Cmgr_Res(AtResult* res, ParsedResponse* resp) {
  if (!accepts(res, resp, kSet)) return 0;
  auto& b = startResult<AtCmgrResult>(res);
  char* text = paras(resp);
  PreProc_At_Res_ParaLine(text);
  int stat = 0, length = 0;
  WholeField alpha = {};
  // A leading blank means the <stat> field was empty.
  if (text[0] == ' ') {
    stat = kNoStat;
    std::sscanf(text, "%2047s %d %700s", alpha, &length, b.pdu);
  } else {
    std::sscanf(text, "%d %2047s %d %700s", &stat, alpha, &length, b.pdu);
  }
  b.stat = stat;
  putText(b.alpha, alpha, 32);
  b.length = length;
  restore(b.pdu);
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
  std::sscanf(paras(resp), "%d,%d,%d,%d,%d", &b.mode, &b.mt, &b.bm, &b.ds, &b.bfr);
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
  const int fields = countFields(text);
  const char* from = fields >= 3 ? fieldAt(text, fields - 2) : text;
  int length = 0;
  char pdu[sizeof b.pdu + 1] = {};
  std::sscanf(from, "%d %704s", &length, pdu);
  b.length = length;
  putText(b.pdu, pdu);
  return 0;
}

// +CDS: <length>,<pdu>, a report
int Parse_Cds_Res(AtResult* res, ParsedResponse* resp) {
  if (!acceptsAny(res, resp)) return 0;
  auto& b = startResult<AtPduResult>(res);
  PreProc_At_Res_ParaLine(paras(resp));
  int length = 0;
  std::sscanf(paras(resp), "%d %700s", &length, b.pdu);
  b.length = length;
  restore(b.pdu);
  return 0;
}

// +CBM: <length>,<pdu>, a report
int Parse_CBM_Res(AtResult* res, ParsedResponse* resp) {
  if (!acceptsAny(res, resp)) return 0;
  auto& b = startResult<AtPduResult>(res);
  PreProc_At_Res_ParaLine(paras(resp));
  int length = 0;
  std::sscanf(paras(resp), "%d %702s", &length, b.pdu);
  b.length = length;
  restore(b.pdu);
  return 0;
}

// ---------------------------------------------------------------- identity

// AT+CIMI, action form only
int Make_Cimi_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }

// <imsi>: a bare line, handed over as the text of the final OK
int Parse_Cimi_Res(AtResult* res, ParsedResponse* resp) {
  if (!accepts(res, resp, kAction)) return 0;
  auto& b = startResult<AtCimiResult>(res);
  PreProc_At_Res_ParaLine(paras(resp));
  std::sscanf(paras(resp), "%32s", b.imsi);
  restore(b.imsi);
  return 0;
}

}  // extern "C"
