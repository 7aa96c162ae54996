// Phonebook commands: storage selection, reading, finding and writing entries,
// in the Icera form and the form of the other chipsets, and the maker's
// extended entries with two additional numbers and an e-mail address.
#include <algorithm>
#include <cstdio>

#include "engine/commands/field_reader.h"
#include "engine/commands/shapes.h"
#include "kovra/at_commands.h"
#include "kovra/hostfw.h"

using namespace kovra::cmd;

namespace {

static_assert(static_cast<int>(AT_PHONEBOOK_LIST_ENTRIES) == static_cast<int>(AT_LIST_ENTRIES));

// Platform codes that pick the form of +CPBR and +CPBW; every other code
// selects the form of the other chipsets.
constexpr int kPlatformIcera = 1;
constexpr int kPlatformNoPhonebook = 2;

int platformCode() { return kovra::Platform::sharedPlatform()->platform(); }

// <index> <number> <type> <text>, with the given widths for number and text.
// Entry texts keep their NUL, so a width as large as the field keeps one
// character less.
template <std::size_t NumberWidth, std::size_t TextWidth>
void scanShortEntry(AtPhonebookShortEntry& e, FieldReader in) {
  constexpr std::size_t kTextWidth = std::min(TextWidth, sizeof(AtPhonebookShortEntry::text) - 1);
  in.integer(e.index).text(e.number, NumberWidth).integer(e.type).text(e.text, kTextWidth);
}

// (<first>-<last>),<nlength>,<tlength>: raw text.
void scanShortRange(AtResult* res, ParsedResponse* resp) {
  auto& r = startResult<AtPhonebookShortRangeResult>(res);
  scanInts(paras(resp), "(%d-%d),%d,%d", r.first, r.last, r.numberLen, r.textLen);
}

// The erase form shared by every write: "<index>" when an index is given,
// nothing at all when it is not.
int makeErase(char* line, int32_t index) { return index != 0 ? printParams(line, "%d", index) : 0; }

}  // namespace

extern "C" {

// AT+CPBS="<storage>"
int Make_Cpbs_Cmd(char* line, const AtRequest* req) { return makeQuotedText<&AtCpbsParams::storage>(line, req); }
int Parse_Cpbs_Res(AtResult* res, ParsedResponse* resp) { return parseDataLenZero(res, resp, kSet); }

// AT+CPBR=<index1>[,<index2>]; an index2 of 0 reads the one entry at index1
int Make_Cpbr_Cmd(char* line, const AtRequest* req) {
  AtTwoIntBlock b;
  if (!takeBlock(line, req, kSet, b)) return 0;
  if (b.second != 0) return printParams(line, "%d,%d", b.first, b.second);
  return printParams(line, "%d", b.first);
}

// The form of the modem's chipset, asked at every call
int Parse_Cpbr_Res(AtResult* res, ParsedResponse* resp) {
  const int code = platformCode();
  if (code == kPlatformIcera) return Parse_Icera_Cpbr_Res(res, resp);
  if (code == kPlatformNoPhonebook) return 0;
  return Parse_Quacolmm_Cpbr_Res(res, resp);
}

// +CPBR: <index>,<number>,<type>,<text>,<hidden>,<group>,<adnumber>,<adtype>,<secondtext>,<email>[;...]
// +CPBR: (<first>-<last>),<nlength>,<tlength>,<glength>,<slength>,<elength> for the test form
int Parse_Icera_Cpbr_Res(AtResult* res, ParsedResponse* resp) {
  if (accepts(res, resp, kSet)) {
    parseList<AtPhonebookListResult>(res, resp, [](AtPhonebookEntry& e, FieldReader in) {
      int32_t hidden = 0;  // read as the integer it is, and dropped
      in.integer(e.index).text(e.number, 80);
      in.skip();        // <type>
      in.text(e.text);  // 120 wide, less the NUL that entry texts keep
      in.integer(hidden);
      in.skip();  // <group>
      in.text(e.number2, 80);  // <adnumber>
      in.skip().skip();  // <adtype>, <secondtext>
      in.text(e.email, 162);
    });
  } else if (accepts(res, resp, kTest)) {
    auto& r = startResult<AtPhonebookRangeResult>(res);
    int first = 0, last = 0, nlength = 0, tlength = 0, glength = 0, slength = 0, elength = 0;
    std::sscanf(paras(resp), "(%d-%d),%d,%d,%d,%d,%d", &first, &last, &nlength, &tlength, &glength, &slength,
                &elength);
    r.first = first;
    r.last = last;
    r.numberLen = nlength;
    r.textLen = tlength;
    // The additional number is as long as the number; the modem offers it
    // only where it offers the e-mail field as well.
    r.number2Len = elength > 0 ? nlength : 0;
    r.number3Len = 0;
    r.emailLen = elength;
  }
  return 0;
}

// +CPBR: <index>,<number>,<type>,<text>[;...]; (<first>-<last>),<nlength>,<tlength> for the test form
int Parse_Quacolmm_Cpbr_Res(AtResult* res, ParsedResponse* resp) {
  if (accepts(res, resp, kSet)) {
    parseList<AtPhonebookShortListResult>(res, resp, scanShortEntry<80, 120>);
  } else if (accepts(res, resp, kTest)) {
    scanShortRange(res, resp);
  }
  return 0;
}

// AT+YCPBR=<index1>[,<index2>]
int Make_Ycpbr_Cmd(char* line, const AtRequest* req) { return Make_Cpbr_Cmd(line, req); }

// +YCPBR: <index>,<number>,<text>,<number2>,<number3>,<email>[;...]
// +YCPBR: (<first>-<last>),<numberLen>,<textLen>,<number2Len>,<number3Len>,<emailLen> for the test form
int Parse_Ycpbr_Res(AtResult* res, ParsedResponse* resp) {
  if (accepts(res, resp, kSet)) {
    parseList<AtPhonebookListResult>(res, resp, [](AtPhonebookEntry& e, FieldReader in) {
      in.integer(e.index).text(e.number, 40).text(e.text, 64).text(e.number2, 40).text(e.number3, 40).text(e.email, 128);
    });
  } else if (accepts(res, resp, kTest)) {
    auto& r = startResult<AtPhonebookRangeResult>(res);
    scanInts(paras(resp), "(%d-%d),%d,%d,%d,%d,%d", r.first, r.last, r.numberLen, r.textLen, r.number2Len,
             r.number3Len, r.emailLen);
  }
  return 0;
}

// AT+CPBF="<findtext>"
int Make_Cpbf_Cmd(char* line, const AtRequest* req) { return makeQuotedText<&AtCpbfParams::findtext>(line, req); }

// +CPBF: <index>,<number>,<type>,<text>[;...]
int Parse_Cpbf_Res(AtResult* res, ParsedResponse* resp) {
  if (accepts(res, resp, kSet)) parseList<AtPhonebookShortListResult>(res, resp, scanShortEntry<32, 49>);
  return 0;
}

// The form of the modem's chipset, asked at every call
int Make_Cpbw_Cmd(char* line, const AtRequest* req) {
  const int code = platformCode();
  if (code == kPlatformIcera) return Make_Icera_Cpbw_Cmd(line, req);
  if (code == kPlatformNoPhonebook) return 0;
  return Make_Quacolmm_Cpbw_Cmd(line, req);
}
int Parse_Cpbw_Res(AtResult* res, ParsedResponse* resp) { return parseDataLenZero(res, resp, kSet); }

// AT+CPBW=[<index>],"<number>",[<type>],"<text>",,"<adnumber>",[<adtype>],,"<email>"; AT+CPBW=<index> erases
int Make_Icera_Cpbw_Cmd(char* line, const AtRequest* req) {
  AtPhonebookWriteParams b;
  if (!takeBlock(line, req, kSet, b)) return 0;
  if (isEmpty(b.number) && isEmpty(b.text) && isEmpty(b.number2) && isEmpty(b.email)) {
    return makeErase(line, b.index);
  }
  // Group and second text are never sent; without a type the additional
  // number's type is left out as well.
  if (b.index != 0 && b.type != 0) {
    return printParams(line, "%d,\"%s\",%d,\"%s\",,\"%s\",%d,,\"%s\"", b.index, b.number, b.type, b.text, b.number2,
                       b.adtype, b.email);
  }
  if (b.index != 0) {
    return printParams(line, "%d,\"%s\",,\"%s\",,\"%s\",,,\"%s\"", b.index, b.number, b.text, b.number2, b.email);
  }
  if (b.type != 0) {
    return printParams(line, ",\"%s\",%d,\"%s\",,\"%s\",%d,,\"%s\"", b.number, b.type, b.text, b.number2, b.adtype,
                       b.email);
  }
  return printParams(line, ",\"%s\",,\"%s\",,\"%s\",,,\"%s\"", b.number, b.text, b.number2, b.email);
}

// AT+CPBW=[<index>],"<number>",[<type>],"<text>"; AT+CPBW=<index> erases
int Make_Quacolmm_Cpbw_Cmd(char* line, const AtRequest* req) {
  AtPhonebookShortEntry b;
  if (!takeBlock(line, req, kSet, b)) return 0;
  if (isEmpty(b.number) && isEmpty(b.text)) return makeErase(line, b.index);
  if (b.index != 0 && b.type != 0) return printParams(line, "%d,\"%s\",%d,\"%s\"", b.index, b.number, b.type, b.text);
  if (b.index != 0) return printParams(line, "%d,\"%s\",,\"%s\"", b.index, b.number, b.text);
  if (b.type != 0) return printParams(line, ",\"%s\",%d,\"%s\"", b.number, b.type, b.text);
  return printParams(line, ",\"%s\",,\"%s\"", b.number, b.text);
}

// AT+YCPBW=[<index>],"<number>",[<type>],"<text>","<number2>","<number3>","<email>"; AT+YCPBW=<index> erases
int Make_Ycpbw_Cmd(char* line, const AtRequest* req) {
  AtPhonebookWriteParams b;
  if (!takeBlock(line, req, kSet, b)) return 0;
  if (isEmpty(b.number) && isEmpty(b.text) && isEmpty(b.number2) && isEmpty(b.number3) && isEmpty(b.email)) {
    return makeErase(line, b.index);
  }
  if (b.index != 0 && b.type != 0) {
    return printParams(line, "%d,\"%s\",%d,\"%s\",\"%s\",\"%s\",\"%s\"", b.index, b.number, b.type, b.text, b.number2,
                       b.number3, b.email);
  }
  if (b.index != 0) {
    return printParams(line, "%d,\"%s\",,\"%s\",\"%s\",\"%s\",\"%s\"", b.index, b.number, b.text, b.number2, b.number3,
                       b.email);
  }
  if (b.type != 0) {
    return printParams(line, ",\"%s\",%d,\"%s\",\"%s\",\"%s\",\"%s\"", b.number, b.type, b.text, b.number2, b.number3,
                       b.email);
  }
  return printParams(line, ",\"%s\",,\"%s\",\"%s\",\"%s\",\"%s\"", b.number, b.text, b.number2, b.number3, b.email);
}
int Parse_Ycpbw_Res(AtResult* res, ParsedResponse* resp) { return parseDataLenZero(res, resp, kSet); }

// %IPBANR=?: sent in its test form only
int Make_IPBANR_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }
// %IPBANR: (<first>-<last>),<nlength>,<tlength>
int Parse_IPBANR_Res(AtResult* res, ParsedResponse* resp) {
  if (accepts(res, resp, kTest)) scanShortRange(res, resp);
  return 0;
}

// +YUSIM? and +YUSIM=?: one integer, which the engine passes on undecoded
int Make_Yusim_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }
int Parse_Yusim_Res(AtResult* res, ParsedResponse* resp) {
  if (res == nullptr || (res->cmdType != kRead && res->cmdType != kTest)) return 0;
  return parseOneInt(res, resp, res->cmdType, Scan::kTokenised);
}

// +YCPBM: sent without parameters; its answer is not decoded
int Make_YCPBM_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }
int Parse_YCPBM_Rsp(AtResult* res, ParsedResponse* resp) { return parseNothing(res, resp); }

}  // extern "C"
