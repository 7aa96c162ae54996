// The modem's identity, firmware revision and model, own number, signal
// quality, the maker's operator and time reports, the lock state, packet-data
// addresses, and the GPS of the Icera chipset. Most are plain queries whose
// make function writes nothing.
#include <cstdio>
#include <cstring>

#include "engine/commands/field_reader.h"
#include "engine/commands/shapes.h"
#include "kovra/at_blocks.h"
#include "kovra/engine.h"

using namespace kovra::cmd;

namespace {

// <value>,<text>: the +YOPERTE answer and the +YOPERTER report, whatever
// cmdType the record holds.
int parseOperatorTime(AtResult* res, ParsedResponse* resp) {
  if (!acceptsAny(res, resp)) return 0;
  auto& b = startResult<AtYoperteBlock>(res);
  PreProc_At_Res_ParaLine(paras(resp));
  FieldReader(paras(resp)).integer(b.value).text(b.text, 32);
  return 0;
}

// One field of the tokenised text into a one-text block, for the one
// command type of the row.
template <class Block, std::size_t N>
int parseOneText(AtResult* res, ParsedResponse* resp, int cmdType, char (Block::*field)[N],
                 std::size_t maxChars = N - 1) {
  if (!accepts(res, resp, cmdType)) return 0;
  auto& b = startResult<Block>(res);
  PreProc_At_Res_ParaLine(paras(resp));
  FieldReader(paras(resp)).text(b.*field, maxChars);
  return 0;
}

// The GPS make functions read no paramLen: the host passes at least the
// integer and the byte, and the params area always holds the whole block.
int makeGps(char* line, const AtRequest* req) {
  AtIgpsParams b;
  if (!takeBlockAnyLength(line, req, kSet, b)) return 0;
  return printParams(line, "%d,%d", b.value, b.option);
}

}  // namespace

extern "C" {

int Make_Csq_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }
int Parse_Csq_Res(AtResult* res, ParsedResponse* resp) { return parseTwoInts(res, resp, kAction); }

int Make_Gmr_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }

// +GMR: <text> <text> <text>; the dispatch joins a multi-line answer with commas
int Parse_Gmr_Res(AtResult* res, ParsedResponse* resp) {
  if (!accepts(res, resp, kAction)) return 0;
  auto& b = startResult<AtGmrResult>(res);
  PreProc_At_Res_ParaLine(paras(resp));
  FieldReader in(paras(resp));
  for (auto& field : b.texts) in.text(field);
  return 0;
}

int Make_Yrssi_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }
int Parse_Yrssi_Res(AtResult* res, ParsedResponse* resp) { return parseThreeInts(res, resp, kAction); }

int Make_Cgsn_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }
int Parse_Cgsn_Res(AtResult* res, ParsedResponse* resp) {
  return parseOneText(res, resp, kAction, &AtCgsnResult::serial, 32);
}

int Make_Ypinpuk_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }

// +YPINPUK: <a>,<b> of a test request; the last two integers stay 0
int Parse_Ypinpuk_Res(AtResult* res, ParsedResponse* resp) {
  if (!accepts(res, resp, kTest)) return 0;
  auto& b = startResult<AtFourIntBlock>(res);
  scanInts(paras(resp), "%d,%d", b.first, b.second);
  return 0;
}

// AT+YOPERTE<suffix><value>,<text>: sent with whatever cmdType the request holds
int Make_YOPERTE_Cmd(char* line, const AtRequest* req) {
  AtYoperteBlock b;
  if (!takeBlockAnyType(line, req, b)) return 0;
  return printParams(line, "%d,%s", b.value, b.text);
}
int Parse_YOPERTE_Rsp(AtResult* res, ParsedResponse* resp) { return parseOperatorTime(res, resp); }
int Parse_Yoperter_Res(AtResult* res, ParsedResponse* resp) { return parseOperatorTime(res, resp); }

int Make_Cgmm_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }

// +CGMM: the whole first line, blanks included: model names hold blanks
int Parse_Cgmm_Res(AtResult* res, ParsedResponse* resp) {
  if (!accepts(res, resp, kAction)) return 0;
  auto& b = startResult<AtShortTextResult>(res);
  char* text = paras(resp);
  PreProc_At_Res_ParaLine(text);
  char model[sizeof b.text] = {};
  const std::size_t len = std::strcspn(text, "\r\n");
  std::memcpy(model, text, len < sizeof model - 1 ? len : sizeof model - 1);
  Restore_At_String_Para(model);
  copyField(b.text, model);
  return 0;
}

int Make_Cnum_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }

// +CNUM: [<alpha>],<number>,<type>[;...]; only the first entry is read.
// An answer without a name gets the placeholder name a.
int Parse_Cnum_Res(AtResult* res, ParsedResponse* resp) {
  if (!accepts(res, resp, kAction)) return 0;
  char* text = paras(resp);
  if (*text == '\0') return 0;
  // Only an empty first field means "no name": an unquoted name is a name
  // all the same, and must not get the placeholder glued to its front.
  if (*text == ',') {
    static constexpr char kNoName[] = "\"a\"";
    constexpr std::size_t kPrefix = sizeof kNoName - 1;
    // The text keeps its NUL even at the very end of the area.
    const std::size_t len = strnlen(text, AT_RES_PARAS_SIZE - 1 - kPrefix);
    std::memmove(text + kPrefix, text, len);
    std::memcpy(text, kNoName, kPrefix);
    text[kPrefix + len] = '\0';
  }
  auto& b = startResult<AtCnumResult>(res);
  PreProc_At_Res_ParaLine(text);
  FieldReader(text).text(b.alpha, 100).text(b.number, 44);
  return 0;
}

int Make_I1_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }
int Parse_I1_Res(AtResult* res, ParsedResponse* resp) {
  return parseOneText(res, resp, kAction, &AtI1Result::text, 128);
}

int Make_Cgmi_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }
int Parse_Cgmi_Res(AtResult* res, ParsedResponse* resp) {
  return parseOneText(res, resp, kAction, &AtCgmiResult::text);
}

int Make_YTIME_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }

// +YTIME: <time>; the time holds a comma, so only a quoted time arrives whole
int Parse_YTIME_Res(AtResult* res, ParsedResponse* resp) {
  if (!accepts(res, resp, kRead)) return 0;
  parseOneText(res, resp, kRead, &AtShortTextResult::text, 32);
  res->resultClass = AT_CLASS_OK;
  return 0;
}

int Make_YCRSSI_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }
int Parse_YCRSSI_Res(AtResult* res, ParsedResponse* resp) { return parseTwoInts(res, resp, kRead); }

int Make_YLOCK_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }
int Parse_YLOCK_Res(AtResult* res, ParsedResponse* resp) { return parseTwoInts(res, resp, kRead); }

int Make_IPDPADDR_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }

// %IPDPADDR: <value>, <address>, ... ; eight addresses, or sixteen when an
// IPv6 address (a colon) is present
int Parse_IPDPADDR_Res(AtResult* res, ParsedResponse* resp) {
  if (!accepts(res, resp, kRead)) return 0;
  auto& b = startResult<AtIpdpaddrResult>(res);
  char* text = paras(resp);
  PreProc_At_Res_ParaLine(text);
  const int count = std::strchr(text, ':') != nullptr ? 16 : 8;
  FieldReader in(text);
  in.integer(b.value);
  for (int i = 0; i < count; ++i) in.text(b.addresses[i]);
  return 0;
}

int Make_CGPIAF_Cmd(char* line, const AtRequest* req) {
  AtFourIntBlock b;
  if (!takeBlock(line, req, kSet, b)) return 0;
  return printParams(line, "%d,%d,%d,%d", b.first, b.second, b.third, b.fourth);
}
int Parse_CGPIAF_Res(AtResult* res, ParsedResponse* resp) { return parseNothing(res, resp); }

int Make_IGPS_START_Cmd(char* line, const AtRequest* req) { return makeGps(line, req); }
int Parse_IGPS_START_Res(AtResult* res, ParsedResponse* resp) { return parseNothing(res, resp); }

int Make_IGPS_STOP_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }
int Parse_IGPS_STOP_Res(AtResult* res, ParsedResponse* resp) { return parseNothing(res, resp); }

int Make_IGPS_POSITION_REQ_Cmd(char* line, const AtRequest* req) { return makeGps(line, req); }
int Parse_IGPS_POSITION_REQ_Res(AtResult* res, ParsedResponse* resp) { return parseNothing(res, resp); }

// %IGPS_POSITION_IND: <value>,(<a>,<b>,<c>),(<d>,<e>,<f>); further groups are ignored
int Parse_IGPS_POSITION_IND_Res(AtResult* res, ParsedResponse* resp) {
  if (!acceptsAny(res, resp)) return 0;
  auto& b = startResult<AtGpsPositionResult>(res);
  PreProc_At_Res_ParaLineEx(paras(resp));
  EntryScratch scratch;
  AtEntryList& list = scratch.list();
  PreProc_At_Res_ParaList(&list, paras(resp));
  if (list.count >= 1) {
    PreProc_At_Res_ParaLine(list.entries[0]);
    FieldReader in(list.entries[0]);
    in.integer(b.value);
    for (int i = 0; i < 3; ++i) in.text(b.texts[i], 20);
  }
  if (list.count >= 2) {
    PreProc_At_Res_ParaLine(list.entries[1]);
    FieldReader in(list.entries[1]);
    for (int i = 3; i < 6; ++i) in.text(b.texts[i], 20);
  }
  return 0;
}

}  // extern "C"
