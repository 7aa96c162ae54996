// The maker's status queries and reports, roaming, operator selection,
// facility locks and restricted SIM access. Most are read queries whose make
// function writes nothing; the status texts go to the host undecoded.
// A text whose scan width is as wide as its field (a "%64s" into 64 bytes) is
// read one short of it, with the reader's default width, so that every text
// reaches the host with its NUL.
#include <cstdio>
#include <cstring>

#include "engine/commands/field_reader.h"
#include "engine/commands/shapes.h"
#include "kovra/at_blocks.h"
#include "kovra/engine.h"

using namespace kovra::cmd;

namespace {

// Shown as the operator when the modem reports a mode and no operator.
constexpr const char* kOperatorNotFound = "Not Found";

// The fields of the parameter text as it arrived.
FieldReader rawFields(ParsedResponse* resp) { return FieldReader(paras(resp), false); }

// The fields of the tokenised parameter text; every text read has its marks undone.
FieldReader tokenisedFields(char* text) {
  PreProc_At_Res_ParaLine(text);
  return FieldReader(text, true);
}
FieldReader tokenisedFields(ParsedResponse* resp) { return tokenisedFields(paras(resp)); }

bool isSetOrRead(const AtResult* res, const ParsedResponse* resp) {
  return acceptsAny(res, resp) && (res->cmdType == kSet || res->cmdType == kRead);
}

// +COPS: <mode>[,<format>,<oper>[,<act>]] of a read request; "%d %d %64s"
void parseOperatorRead(AtResult* res, ParsedResponse* resp) {
  auto& b = startResult<AtCopsBlock>(res);
  char* text = paras(resp);
  PreProc_At_Res_ParaLine(text);
  FieldReader in(text, true);
  if (std::strlen(text) < 4) {  // a mode alone: not registered with any operator
    in.integer(b.mode);
    copyField(b.oper, kOperatorNotFound);
    return;
  }
  in.integer(b.mode).integer(b.format).text(b.oper);
}

// +COPS: (<stat>,"<long>","<short>","<numeric>"[,<act>]),...,,(<modes>),(<formats>)
// The closing groups of supported modes and formats become entries as well.
// Each entry: "%d %68s %20s %12s %24s".
void parseOperatorList(AtResult* res, ParsedResponse* resp) {
  auto& b = startResult<AtCopsListResult>(res);
  PreProc_At_Res_ParaLineEx(paras(resp));
  EntryScratch scratch;
  AtEntryList& list = scratch.list();
  PreProc_At_Res_ParaList(&list, paras(resp));
  const int count = list.count < AT_COPS_MAX_OPERATORS ? list.count : AT_COPS_MAX_OPERATORS;
  for (int i = 0; i < count; ++i) {
    AtCopsOperator& op = b.operators[i];
    tokenisedFields(list.entries[i])
        .integer(op.stat)
        .text(op.longName)
        .text(op.shortName)
        .text(op.numeric)
        .text(op.act);
  }
  b.count = count;
}

}  // namespace

extern "C" {

// ------------------------------------------------------------ status queries

int Make_Ypas_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }

// +YPAS: <text1>,<text2>; "%64s %32s"
int Parse_Ypas_Res(AtResult* res, ParsedResponse* resp) {
  if (!accepts(res, resp, kRead)) return 0;
  auto& b = startResult<AtYpasResult>(res);
  tokenisedFields(resp).text(b.text1, 64).text(b.text2, 32);
  return 0;
}

// +YPASR: <text>, a report; "%64s"
int Parse_Ypasr_Res(AtResult* res, ParsedResponse* resp) {
  if (!acceptsAny(res, resp)) return 0;
  auto& b = startResult<AtStatusTextResult>(res);
  tokenisedFields(resp).text(b.text, 64);
  return 0;
}

int Make_Ydon_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }

// +YDON: [<text1>],<text2>,<text3>,<text4>,<text5>,<text6>,<text7>,<n>;
// "%64s %32s %32s %64s %64s %64s %32s %d"
int Parse_Ydon_Res(AtResult* res, ParsedResponse* resp) {
  if (!accepts(res, resp, kRead)) return 0;
  auto& b = startResult<AtYdonResult>(res);
  // A leading comma means the first field is empty; the tokeniser leaves no
  // mark for it, so the reading starts one field later.
  const bool firstEmpty = paras(resp)[0] == ',';
  FieldReader in = tokenisedFields(resp);
  if (!firstEmpty) in.text(b.text1, 64);
  in.text(b.text2, 32).text(b.text3, 32).text(b.text4, 64).text(b.text5, 64).text(b.text6, 64).text(b.text7, 32);
  in.integer(b.value);
  return 0;
}

// +YDONR: <text1>,<text2>,<text3>,<text4>,<text5>, a report; "%64s %32s %32s %32s %32s"
int Parse_Ydonr_Res(AtResult* res, ParsedResponse* resp) {
  if (!acceptsAny(res, resp)) return 0;
  auto& b = startResult<AtYdonrResult>(res);
  tokenisedFields(resp).text(b.text1, 64).text(b.text2, 32).text(b.text3, 32).text(b.text4, 32).text(b.text5, 32);
  return 0;
}

int Make_Ydnt_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }

// +YDNT: <text>, kept as it arrived, up to 64 characters
int Parse_Ydnt_Res(AtResult* res, ParsedResponse* resp) {
  if (!accepts(res, resp, kRead)) return 0;
  auto& b = startResult<AtStatusTextResult>(res);
  copyField(b.text, paras(resp), 64);
  return 0;
}

// AT+YSNT=<a>,<b>,<c>
int Make_Ysnt_Cmd(char* line, const AtRequest* req) {
  AtThreeIntBlock b;
  if (!takeBlock(line, req, kSet, b)) return 0;
  return printParams(line, "%d,%d,%d", b.first, b.second, b.third);
}

// +YSNT: <a>,<b>,<c> of a read; a set is answered without data
int Parse_Ysnt_Res(AtResult* res, ParsedResponse* resp) {
  if (accepts(res, resp, kSet)) return parseDataLenZero(res, resp, kSet);
  return parseThreeInts(res, resp, kRead);
}

int Make_Ydsnt_Cmd(char* line, const AtRequest* req) { return makeOneInt(line, req); }

// +YDSNT: <n>[,...] of a read, of which only the first integer is kept; a set
// is answered without data
int Parse_Ydsnt_Res(AtResult* res, ParsedResponse* resp) { return parseSetOrReadInt(res, resp); }

// +YCSM: <a>,<b>,<text>,<c>, a report; "%d %d %32s %d"
int Parse_Ycsm_Res(AtResult* res, ParsedResponse* resp) {
  if (!acceptsReport(res, resp)) return 0;
  auto& b = startResult<AtYcsmResult>(res);
  tokenisedFields(resp).integer(b.value1).integer(b.value2).text(b.text, 32).integer(b.value3);
  return 0;
}

// +YUSIMR: <n>, a report; the shared one-integer scan, gated on nothing
int Parse_Yusimr_Res(AtResult* res, ParsedResponse* resp) {
  if (!acceptsAny(res, resp)) return 0;
  return parseOneInt(res, resp, res->cmdType);
}

int Make_Ydet_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }
int Parse_Ydet_Res(AtResult* res, ParsedResponse* resp) { return parseOneInt(res, resp, kRead); }

// +YDETR: <text>, a report, kept as it arrived; "%20s"
int Parse_Ydetr_Res(AtResult* res, ParsedResponse* resp) {
  if (!acceptsReport(res, resp)) return 0;
  auto& b = startResult<AtYdetrResult>(res);
  rawFields(resp).text(b.text, 20);
  return 0;
}

// +YCLAS: <n>,<text>, a report; "%d %700s"
int Parse_Yclas_Res(AtResult* res, ParsedResponse* resp) {
  if (!acceptsReport(res, resp)) return 0;
  auto& b = startResult<AtYclasResult>(res);
  tokenisedFields(resp).integer(b.value).text(b.text, 700);
  return 0;
}

int Make_YGETSINFO_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }

// +YGETSINFO: <t1>,<t2>,<t3>,<t4>,<a>,<b>,<t5>,<t6>; "%64s %32s %10s %10s %d %d %32s %32s"
int Parse_YGETSINFO_Res(AtResult* res, ParsedResponse* resp) {
  if (!accepts(res, resp, kRead)) return 0;
  auto& b = startResult<AtYgetsinfoResult>(res);
  tokenisedFields(resp)
      .text(b.text1)
      .text(b.text2)
      .text(b.text3)
      .text(b.text4)
      .integer(b.value1)
      .integer(b.value2)
      .text(b.text5)
      .text(b.text6);
  return 0;
}

int Make_YAIRINFO_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }

// +YAIRINFO: <t1>,<t2>,<t3>,<t4>,<a>,<t5>,<b>,<c>,<d>,<e>,<f>,<t6>;
// "%68s %32s %32s %32s %d %68s %d %d %d %d %d %s", the last text bounded by its field
int Parse_YAIRINFO_Res(AtResult* res, ParsedResponse* resp) {
  if (!accepts(res, resp, kRead)) return 0;
  auto& b = startResult<AtYairinfoResult>(res);
  FieldReader in = tokenisedFields(resp);
  in.text(b.text1).text(b.text2).text(b.text3).text(b.text4).integer(b.value1).text(b.text5);
  for (int32_t& value : b.values) in.integer(value);
  in.text(b.text6);
  return 0;
}

int Make_MCCMNC_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }

// +MCCMNC: <first>[,<second>]; "%32s %32s"
// The second field takes the answer's second field; an answer of one field
// fills both with it, as hosts have always seen it.
int Parse_MCCMNC_Res(AtResult* res, ParsedResponse* resp) {
  if (!accepts(res, resp, kRead)) return 0;
  auto& b = startResult<AtMccmncResult>(res);
  FieldReader in = tokenisedFields(resp);
  if (!in.text(b.first).text(b.second).ok()) copyField(b.second, b.first);
  return 0;
}

// ------------------------------------------------------- operator selection

// AT+COPS=<mode>,<format>[,"<oper>",<act>]
int Make_Cops_Cmd(char* line, const AtRequest* req) {
  AtCopsBlock b;
  if (!takeBlock(line, req, kSet, b)) return 0;
  if (isEmpty(b.oper)) return printParams(line, "%d,%d", b.mode, b.format);
  return printParams(line, "%d,%d,\"%s\",%d", b.mode, b.format, b.oper, b.act);
}

// A set is answered without data, a read with the current operator, a test
// with the list of operators.
int Parse_Cops_Res(AtResult* res, ParsedResponse* resp) {
  if (!acceptsAny(res, resp)) return 0;
  switch (res->cmdType) {
    case kSet: return parseDataLenZero(res, resp, kSet);
    case kRead: parseOperatorRead(res, resp); return 0;
    case kTest: parseOperatorList(res, resp); return 0;
    default: return 0;
  }
}

// ---------------------------------------------------------------- SIM, misc

int Make_Ycin_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }

// +YCIN: <a> <b> <text> <c> <d>, blank-separated as it arrived; "%d %d %64s %d %d".
// A modem that separates them with commas yields the first integer only.
int Parse_Ycin_Res(AtResult* res, ParsedResponse* resp) {
  if (!accepts(res, resp, kRead)) return 0;
  auto& b = startResult<AtYcinResult>(res);
  rawFields(resp).integer(b.value1).integer(b.value2).text(b.text, 64).integer(b.value3).integer(b.value4);
  return 0;
}

int Make_Yimsi_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }

// +YIMSI: <imsi>; "%32s"
int Parse_Yimsi_Res(AtResult* res, ParsedResponse* resp) {
  if (!accepts(res, resp, kRead)) return 0;
  auto& b = startResult<AtYimsiResult>(res);
  tokenisedFields(resp).text(b.imsi, 32);
  return 0;
}

int Make_Yecc_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }

// +YECC: <n1>,<n2>,...,<n16>; sixteen times "%32s"
int Parse_Yecc_Res(AtResult* res, ParsedResponse* resp) {
  if (!accepts(res, resp, kRead)) return 0;
  auto& b = startResult<AtYeccResult>(res);
  FieldReader in = tokenisedFields(resp);
  for (auto& number : b.numbers) in.text(number, 32);
  return 0;
}

// AT+YROAM=<a>,<b>, shared with %IROAMING
int Make_YROAM_Cmd(char* line, const AtRequest* req) { return makeTwoInts(line, req); }
int Parse_YROAM_Res(AtResult* res, ParsedResponse* resp) { return parseTwoInts(res, resp, kRead); }

// AT+CLCK="<facility>",<mode>[,"<password>"]
int Make_Clck_Cmd(char* line, const AtRequest* req) {
  AtClckParams b;
  if (!takeBlock(line, req, kSet, b)) return 0;
  if (isEmpty(b.password)) return printParams(line, "\"%s\",%d", b.facility, b.mode);
  return printParams(line, "\"%s\",%d,\"%s\"", b.facility, b.mode, b.password);
}
int Parse_Clck_Res(AtResult* res, ParsedResponse* resp) { return parseOneInt(res, resp, kSet); }

// AT+CRSM=<command>[,<fileid>[,<p1>,<p2>,<p3>[,"<data>"]]]: each field only
// while the ones before it are given. The data goes out whole: cutting it
// would send the SIM a truncated write with its closing quote missing.
int Make_Crsm_Cmd(char* line, const AtRequest* req) {
  AtCrsmParams b;
  if (!takeBlock(line, req, kSet, b)) return 0;
  if (b.command < 1) return 0;
  if (b.fileId <= 0) return printParams(line, "%d", b.command);
  if (b.p1 < 0) return printParams(line, "%d,%d", b.command, b.fileId);
  if (isEmpty(b.data)) return printParams(line, "%d,%d,%d,%d,%d", b.command, b.fileId, b.p1, b.p2, b.p3);
  return printParams(line, "%d,%d,%d,%d,%d,\"%s\"", b.command, b.fileId, b.p1, b.p2, b.p3, b.data);
}

// +CRSM: <sw1>,<sw2>[,<response>], for any cmdType; "%d %d %127s"
int Parse_Crsm_Res(AtResult* res, ParsedResponse* resp) {
  if (!acceptsAny(res, resp)) return 0;
  auto& b = startResult<AtCrsmResult>(res);
  tokenisedFields(resp).integer(b.sw1).integer(b.sw2).text(b.response, 127);
  return 0;
}

int Make_YNCK_Cmd(char* line, const AtRequest* req) { return makeQuotedText<&AtYnckParams::code>(line, req); }

// +YNCK: <n> of a set or a read; an empty answer leaves 0
int Parse_YNCK_Rsp(AtResult* res, ParsedResponse* resp) {
  if (!isSetOrRead(res, resp)) return 0;
  return parseOneInt(res, resp, res->cmdType);
}

int Make_YSEC_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }
int Parse_YSEC_Rsp(AtResult* res, ParsedResponse* resp) { return parseTwoInts(res, resp, kRead); }

}  // extern "C"
