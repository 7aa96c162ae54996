// The maker's device switches and settings and two chipset settings. Nearly
// all of them set one integer and read one back; the engine passes the values
// through, and their meaning belongs to the host.
#include <cstdio>
#include <cstring>

#include "engine/commands/field_reader.h"
#include "engine/commands/shapes.h"
#include "kovra/at_blocks.h"
#include "kovra/engine.h"

using namespace kovra::cmd;

namespace {

constexpr const char* kYcdrunParasMessage = "[bk_atdecode Parse_Ycdrun_Res] pResLine->strResParas = %s\n";
constexpr const char* kYcdrunResultMessage = "1111111,,,%s\n";

// Tokenises the answer of a read and starts its result block.
template <class Block>
Block& startTokenised(AtResult* res, ParsedResponse* resp) {
  PreProc_At_Res_ParaLine(paras(resp));
  return startResult<Block>(res);
}

}  // namespace

extern "C" {

// ------------------------------------------------------------ device texts

int Make_Ypcb_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }

// +YPCB: <text>: everything up to a line end, so several fields arrive joined by blanks
int Parse_Ypcb_Res(AtResult* res, ParsedResponse* resp) {
  if (!accepts(res, resp, kRead)) return 0;
  auto& b = startTokenised<AtDeviceTextResult>(res, resp);
  static_assert(sizeof b.text > 64);
  std::sscanf(paras(resp), "%64[^\r\n]", b.text);
  Restore_At_String_Para(b.text);
  return 0;
}

int Make_Yswv_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }

// +YSWV: <version>
int Parse_Yswv_Res(AtResult* res, ParsedResponse* resp) {
  if (!accepts(res, resp, kRead)) return 0;
  auto& b = startTokenised<AtDeviceTextResult>(res, resp);
  FieldReader(paras(resp)).text(b.text, 64);
  return 0;
}

int Make_Ysca_Cmd(char* line, const AtRequest* req) { return makeQuotedText<&AtYscaParams::text>(line, req); }

// +YSCA: "<text>"[,...]
int Parse_Ysca_Res(AtResult* res, ParsedResponse* resp) {
  if (!accepts(res, resp, kRead)) return 0;
  auto& b = startTokenised<AtYscaResult>(res, resp);
  FieldReader(paras(resp)).text(b.text, 32);
  return 0;
}

int Make_YVN_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }

// +YVN: <text1>,<text2>,<text3> of an action; a name longer than its field is
// cut and the names behind it stay in place
int Parse_YVN_Res(AtResult* res, ParsedResponse* resp) {
  if (!accepts(res, resp, kAction)) return 0;
  auto& b = startTokenised<AtYvnResult>(res, resp);
  FieldReader(paras(resp)).text(b.text1).text(b.text2).text(b.text3);
  return 0;
}

int Make_YMSN_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }

// +YMSN: <text>, the first word of the answer as it arrived
int Parse_YMSN_Rsp(AtResult* res, ParsedResponse* resp) {
  if (!accepts(res, resp, kRead)) return 0;
  auto& b = startResult<AtYmsnResult>(res);
  FieldReader(paras(resp), false).text(b.text);
  return 0;
}

// ------------------------------------------------------- one-integer settings

int Make_Ydiag_Cmd(char* line, const AtRequest* req) { return makeOneInt(line, req); }
int Parse_Ydiag_Res(AtResult* res, ParsedResponse* resp) { return parseOneInt(res, resp, kRead); }

int Make_Ydata_Cmd(char* line, const AtRequest* req) { return makeOneInt(line, req); }
int Parse_Ydata_Res(AtResult* res, ParsedResponse* resp) { return parseOneInt(res, resp, kRead); }

int Make_Ysdp_Cmd(char* line, const AtRequest* req) { return makeOneInt(line, req); }

// +YSDP: <n>, kept in one byte: a value beyond 0 to 255 keeps its low byte
int Parse_Ysdp_Res(AtResult* res, ParsedResponse* resp) {
  if (!accepts(res, resp, kRead)) return 0;
  auto& b = startResult<AtYsdpResult>(res);
  int value = 0;
  if (std::sscanf(paras(resp), "%d", &value) == 1) b.value = static_cast<uint8_t>(value);
  return 0;
}

int Make_Ytxp_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }
int Parse_Ytxp_Res(AtResult* res, ParsedResponse* resp) { return parseOneInt(res, resp, kRead); }

int Make_Ycrs_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }
int Parse_Ycrs_Res(AtResult* res, ParsedResponse* resp) { return parseOneInt(res, resp, kRead); }

int Make_Ysaf_Cmd(char* line, const AtRequest* req) { return makeOneInt(line, req); }
int Parse_Ysaf_Res(AtResult* res, ParsedResponse* resp) { return parseOneInt(res, resp, kRead); }

int Make_Yftm_Cmd(char* line, const AtRequest* req) { return makeOneInt(line, req); }
int Parse_Yftm_Res(AtResult* res, ParsedResponse* resp) { return parseSetOrReadInt(res, resp); }

int Make_Yoprt_Cmd(char* line, const AtRequest* req) { return makeOneInt(line, req); }
int Parse_Yoprt_Res(AtResult* res, ParsedResponse* resp) { return parseSetOrReadInt(res, resp); }

int Make_Ysmsd_Cmd(char* line, const AtRequest* req) { return makeOneInt(line, req); }
int Parse_Ysmsd_Res(AtResult* res, ParsedResponse* resp) { return parseOneInt(res, resp, kRead, Scan::kTokenised); }

int Make_YBANDI_Cmd(char* line, const AtRequest* req) { return makeOneInt(line, req); }

// +YBANDI: <n>, answering an action or a read
int Parse_YBANDI_Rsp(AtResult* res, ParsedResponse* resp) {
  if (accepts(res, resp, kAction)) return parseOneInt(res, resp, kAction);
  return parseOneInt(res, resp, kRead);
}

int Make_YPPDL_Cmd(char* line, const AtRequest* req) { return makeOneInt(line, req); }
int Parse_YPPDL_Res(AtResult* res, ParsedResponse* resp) { return parseOneInt(res, resp, kRead); }

int Make_Ycsps_Cmd(char* line, const AtRequest* req) { return makeOneInt(line, req); }
int Parse_Ycsps_Res(AtResult* res, ParsedResponse* resp) { return parseOneInt(res, resp, kRead); }

int Make_Ycspower_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }
int Parse_Ycspower_Rsp(AtResult* res, ParsedResponse* resp) { return parseTwoInts(res, resp, kAction); }

// -------------------------------------------------------------- actions

int Make_Yrst_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }
int Parse_Yrst_Res(AtResult* res, ParsedResponse* resp) { return parseNothing(res, resp); }

int Make_Ystopt_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }
int Parse_Ystopt_Res(AtResult* res, ParsedResponse* resp) { return parseNothing(res, resp); }

int Make_Ystart_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }
int Parse_Ystart_Res(AtResult* res, ParsedResponse* resp) { return parseNothing(res, resp); }

// AT+YCDRUN=<n>, the integer behind the block's first 12 bytes
int Make_Ycdrun_Cmd(char* line, const AtRequest* req) {
  AtYcdrunParams b;
  if (!takeBlock(line, req, kSet, b)) return 0;
  return printParams(line, "%d", b.value);
}

// +YCDRUN: ...<digit>: the answer's last character is the result
int Parse_Ycdrun_Res(AtResult* res, ParsedResponse* resp) {
  if (!accepts(res, resp, kSet)) return 0;
  const char* text = paras(resp);
  std::printf(kYcdrunParasMessage, text);
  auto& b = startResult<AtYcdrunResult>(res);
  const std::size_t len = strnlen(text, sizeof resp->strResParas);
  if (len > 0) {
    const char last[2] = {text[len - 1], '\0'};
    int value = 0;
    if (std::sscanf(last, "%d", &value) == 1) b.value = value;
  }
  // The block's bytes as text: a NUL always follows within it, since the value is one digit.
  char asText[sizeof b + 1] = {};
  std::memcpy(asText, &b, sizeof b);
  std::printf(kYcdrunResultMessage, asText);
  return 0;
}

// ---------------------------------------------------------- chipset settings

// AT%IPBM=<text>,<n>; the text goes out unquoted
int Make_IPBM_Cmd(char* line, const AtRequest* req) {
  AtIpbmParams b;
  if (!takeBlock(line, req, kSet, b)) return 0;
  return printParams(line, "%s,%d", b.text, b.value);
}

// The answer's text as the dispatch joined its lines; dataLen is its stored length.
int Parse_IPBM_Rsp(AtResult* res, ParsedResponse* resp) {
  if (!accepts(res, resp, kRead)) return 0;
  auto& b = startResult<AtIpbmResult>(res);
  copyField(b.text, paras(resp));
  res->dataLen = static_cast<uint32_t>(strnlen(b.text, sizeof b.text));
  return 0;
}

int Make_UARFCN_Cmd(char* line, const AtRequest* req) { return makeTwoInts(line, req); }
int Parse_UARFCN_Rsp(AtResult* res, ParsedResponse* resp) { return parseOneInt(res, resp, kRead); }

// --------------------------------------------------------------- downloads

// AT+YDLS=<n>,<text>; the text goes out unquoted
int Make_YDLS_Cmd(char* line, const AtRequest* req) {
  AtYdlsParams b;
  if (!takeBlock(line, req, kSet, b)) return 0;
  return printParams(line, "%d,%s", b.value, b.text);
}
int Parse_YDLS_Rsp(AtResult* res, ParsedResponse* resp) { return parseOneInt(res, resp, kRead, Scan::kTokenised); }

// AT+YDLL=<text>, unquoted
int Make_YDLL_Cmd(char* line, const AtRequest* req) {
  AtYdllParams b;
  if (!takeBlock(line, req, kSet, b)) return 0;
  return printParams(line, "%s", b.text);
}
int Parse_YDLL_Rsp(AtResult* res, ParsedResponse* resp) { return parseOneInt(res, resp, kRead, Scan::kTokenised); }

// AT+YDLWD="<text1>","<text2>"
int Make_YDLWD_Cmd(char* line, const AtRequest* req) {
  AtYdlwdParams b;
  if (!takeBlock(line, req, kSet, b)) return 0;
  return printParams(line, "\"%s\",\"%s\"", b.text1, b.text2);
}
int Parse_YDLWD_Rsp(AtResult* res, ParsedResponse* resp) { return parseNothing(res, resp); }

}  // extern "C"
