// The SIM toolkit dialogue in its two families: the maker's "+Y" commands
// (main menu, selections, texts to display, input and key requests) and the
// "*TST" commands of the "*T" chipset, whose "*TSTGC" answer carries the
// pending proactive command and tells the host its layout through stkKind.
#include <cctype>
#include <cstring>

#include "engine/commands/field_reader.h"
#include "engine/commands/shapes.h"
#include "kovra/at_blocks.h"
#include "kovra/engine.h"

using namespace kovra::cmd;

namespace {

// Only this much of a menu answer (head, ";" and item list) is read, so the
// head holds at most 2047 characters and fits the tokeniser.
constexpr std::size_t kMenuWindow = 2048;

// The "*TSTGC" menu form keeps its first entry for the header: at most 19 items.
constexpr int kTstgcEntries = 20;

// How much of a text is kept: 510 characters of a 512-byte text field, 255 of
// the user data's 256, and 48 of an item text (filling its field without a
// NUL) or of the title of a menu report.
constexpr std::size_t kWideText = 510;
constexpr std::size_t kUserDataText = 255;
constexpr std::size_t kItemText = AT_STK_ITEM_TEXT_SIZE;

// Tokenises text in place. False when the tokeniser had to leave it as it was
// (too long, or its converted form would be): a raw scan would put quotes and
// commas into the fields, so such a text is not scanned at all. A text that
// tokenises to itself holds neither quotes nor commas.
bool tokenise(char* text) {
  const std::size_t len = strnlen(text, AT_TOKEN_LIMIT + 1);
  if (len > AT_TOKEN_LIMIT) return false;
  char before[AT_TOKEN_LIMIT + 1];
  std::memcpy(before, text, len + 1);
  PreProc_At_Res_ParaLine(text);
  return std::strpbrk(before, ",\"") == nullptr || std::strcmp(before, text) != 0;
}

// <id>,<text> of one menu item; a text of 48 characters fills its field
// without a NUL, a longer one is cut to 48.
void scanItem(char* entry, AtStkMenuItem& item) {
  if (!tokenise(entry)) return;
  FieldReader(entry).integer(item.id).text(item.text, kItemText);
}

// True when text (a NUL-terminated window) ends outside double quotes.
bool endsOutsideQuotes(const char* text) {
  bool inside = false;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '"') inside = !inside;
  }
  return !inside;
}

// The item list of a menu answer that was longer than the window ends inside
// an entry, unless the window stops just before a separating ";". A cut entry
// would carry a cut text or a cut id, so it is dropped.
void dropCutEntry(char* items, bool cutAtSeparator) {
  if (cutAtSeparator) return;
  char* last = nullptr;
  for (char* p = Find_Sub_Str(items, ";"); p != nullptr; p = Find_Sub_Str(p + 1, ";")) last = p;
  if (last != nullptr) {
    *last = '\0';
  } else {
    items[0] = '\0';
  }
}

// <head>,<title>;<id>,<text>;<id>,<text>... : the head line and the item lines
// as the dispatch joins them. A menu without items, or whose head does not fit
// the window, stays an empty block.
void parseMenu(AtResult* res, ParsedResponse* resp, bool wideTitle) {
  auto& menu = startResult<AtStkMenu>(res);
  const char* all = paras(resp);
  char window[kMenuWindow + 1] = {};
  const std::size_t len = strnlen(all, kMenuWindow);
  std::memcpy(window, all, len);
  const bool cut = all[len] != '\0';
  const bool cutAtSeparator = cut && all[len] == ';' && endsOutsideQuotes(window);

  char* separator = Find_Sub_Str(window, ";");
  if (separator == nullptr) return;
  *separator = '\0';
  char* items = separator + 1;
  if (cut) dropCutEntry(items, cutAtSeparator);

  // The tokenised head may grow (empty-field marks), so it gets an area of its own.
  char head[AT_LIST_ENTRY_SIZE] = {};
  std::memcpy(head, window, static_cast<std::size_t>(separator - window));
  if (!tokenise(head)) return;
  FieldReader(head).integer(menu.head).text(menu.title, wideTitle ? kWideText : kItemText);

  EntryScratch scratch;
  AtEntryList& list = scratch.list();
  PreProc_At_Res_ParaList(&list, items);
  const int count = list.count < AT_STK_MENU_ITEMS ? list.count : AT_STK_MENU_ITEMS;
  for (int i = 0; i < count; ++i) scanItem(list.entries[i], menu.items[i]);
}

// A report's block, started, with its text tokenised; null when the row does
// not act, or when the text could not be tokenised and the block stays empty.
template <class Block>
Block* startReport(AtResult* res, ParsedResponse* resp) {
  if (!acceptsReport(res, resp)) return nullptr;
  auto& b = startResult<Block>(res);
  return tokenise(paras(resp)) ? &b : nullptr;
}

// <n>,<text> of a set request; the text goes out as the host wrote it.
template <class Block>
int makeValueText(char* line, const AtRequest* req) {
  Block b;
  if (!takeBlock(line, req, kSet, b)) return 0;
  return printParams(line, "%d,%s", b.value, b.text);
}

// The kind of a "*TSTGC" answer: its first two characters, in decimal.
int kindOf(const char* entry) {
  const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  if (!digit(entry[0]) || !digit(entry[1])) return -1;
  return (entry[0] - '0') * 10 + (entry[1] - '0');
}

// <kind>,<a>,<text>,<c>,<d>,<e>,<f>,<g>: display text and get input
void parseTstgcText(AtResult* res, const char* entry, int kind) {
  auto& b = startResult<AtTstgcTextResult>(res);
  FieldReader(entry)
      .integer(b.kind)
      .integer(b.a)
      .text(b.text, kWideText)
      .integer(b.c)
      .integer(b.d)
      .integer(b.e)
      .integer(b.f)
      .integer(b.g);
  res->stkKind = static_cast<uint8_t>(kind);
}

// 25,<p1>,<p2>,<p3>,<p4>,<title>;<id>,<text>;... (set up menu) or
// 24,<p1>,<p2>,<p4>,<title>;... (select item, which has no p3)
void parseTstgcMenu(AtResult* res, AtEntryList& list, char* first, int kind) {
  auto& b = startResult<AtTstgcMenuResult>(res);
  FieldReader fields(first);
  fields.integer(b.kind).integer(b.p1).integer(b.p2);
  if (kind == AT_STK_KIND_SET_UP_MENU) fields.integer(b.p3);
  fields.integer(b.p4).text(b.text, kWideText);

  const int last = list.count < kTstgcEntries ? list.count : kTstgcEntries;
  for (int i = 1; i < last; ++i) scanItem(list.entries[i], b.items[i - 1]);
  // Both menu kinds share the layout; the host tells them apart by b.kind.
  res->stkKind = AT_STK_KIND_SET_UP_MENU;
}

}  // namespace

extern "C" {

// ------------------------------------------------------------ the maker's menus

int Make_Ystm_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }

// +YSTM: <head>,<title>;<id>,<text>;... the main menu, title up to 510 characters
int Parse_Ystm_Res(AtResult* res, ParsedResponse* resp) {
  if (!accepts(res, resp, kAction)) return 0;
  parseMenu(res, resp, true);
  return 0;
}

// +YSTI: <head>,<title>;<id>,<text>;... a report, title up to 48 characters
int Parse_Ysti_Res(AtResult* res, ParsedResponse* resp) {
  if (!acceptsReport(res, resp)) return 0;
  parseMenu(res, resp, false);
  return 0;
}

// +YPSTM: <head>,<title>;<id>,<text>;... a report, title up to 48 characters
int Parse_Ypstm_Res(AtResult* res, ParsedResponse* resp) {
  if (!acceptsReport(res, resp)) return 0;
  parseMenu(res, resp, false);
  return 0;
}

// AT+YSELM=<n>
int Make_Yselm_Cmd(char* line, const AtRequest* req) { return makeOneInt(line, req); }
int Parse_Yselm_Res(AtResult* res, ParsedResponse* resp) { return parseNothing(res, resp); }

// AT+YSELI=<n>
int Make_Yseli_Cmd(char* line, const AtRequest* req) { return makeOneInt(line, req); }
int Parse_Yseli_Res(AtResult* res, ParsedResponse* resp) { return parseNothing(res, resp); }

// AT+YBK=<n>
int Make_Ybk_Cmd(char* line, const AtRequest* req) { return makeOneInt(line, req); }
int Parse_Ybk_Res(AtResult* res, ParsedResponse* resp) { return parseNothing(res, resp); }

int Parse_Yend_Res(AtResult* res, ParsedResponse* resp) { return parseNothing(res, resp); }

// ------------------------------------------------- the maker's texts and requests

// +YSMSR: <text>, a report
int Parse_Ysmsr_Res(AtResult* res, ParsedResponse* resp) {
  if (auto* b = startReport<AtStkMessageText>(res, resp)) {
    FieldReader(paras(resp)).text(b->text, kWideText);
  }
  return 0;
}

// +YDIST: <n>,<text>, a report
int Parse_Ydist_Res(AtResult* res, ParsedResponse* resp) {
  if (auto* b = startReport<AtStkValueText>(res, resp)) {
    FieldReader(paras(resp)).integer(b->value).text(b->text, kWideText);
  }
  return 0;
}

// +YGINP: <text>,<a>,<b>,<c>, a report
int Parse_Yginp_Res(AtResult* res, ParsedResponse* resp) {
  if (auto* b = startReport<AtStkInputRequest>(res, resp)) {
    FieldReader(paras(resp)).text(b->text, kWideText).integer(b->a).integer(b->b).integer(b->c);
  }
  return 0;
}

// AT+YINPR=<n>,<text>
int Make_Yinpr_Cmd(char* line, const AtRequest* req) { return makeValueText<AtStkValueText>(line, req); }
int Parse_Yinpr_Res(AtResult* res, ParsedResponse* resp) { return parseNothing(res, resp); }

// +YGINK: <text>,<n>, a report
int Parse_Ygink_Res(AtResult* res, ParsedResponse* resp) {
  if (auto* b = startReport<AtStkKeyRequest>(res, resp)) {
    FieldReader(paras(resp)).text(b->text, kWideText).integer(b->value);
  }
  return 0;
}

// AT+YINKR=<n>,<text>
int Make_Yinkr_Cmd(char* line, const AtRequest* req) { return makeValueText<AtStkValueText>(line, req); }
int Parse_Yinkr_Res(AtResult* res, ParsedResponse* resp) { return parseNothing(res, resp); }

int Make_Ydistr_Cmd(char* line, const AtRequest* req) { return makeNothing(line, req); }
int Parse_Ydistr_Res(AtResult* res, ParsedResponse* resp) { return parseNothing(res, resp); }

int Parse_Ymtime_Res(AtResult* res, ParsedResponse* resp) { return parseNothing(res, resp); }

// ---------------------------------------------------------- the "*T" chipset

// AT*TSTPD=<n>,<profile>
int Make_TSTPD_Cmd(char* line, const AtRequest* req) { return makeValueText<AtTstpdParams>(line, req); }
int Parse_TSTPD_Res(AtResult* res, ParsedResponse* resp) { return parseNothing(res, resp); }

// *TSTC: <n>, a report that a toolkit command is pending; 0 when it has no number
int Parse_TSTC_Res(AtResult* res, ParsedResponse* resp) {
  if (!acceptsReport(res, resp)) return 0;
  auto& b = startResult<AtIntBlock>(res);
  PreProc_At_Res_ParaLine(paras(resp));
  FieldReader(paras(resp)).integer(b.value);
  return 0;
}

// AT*TSTGC=<n>
int Make_TSTGC_Cmd(char* line, const AtRequest* req) { return makeOneInt(line, req); }

// *TSTGC: <kind>,... the pending proactive command, in its text form (kinds
// 21, 23) or its menu form (kinds 24, 25, the header then one entry per item);
// the only writer of stkKind. Other kinds are not decoded.
int Parse_TSTGC_Res(AtResult* res, ParsedResponse* resp) {
  if (!accepts(res, resp, kSet)) return 0;
  EntryScratch scratch;
  AtEntryList& list = scratch.list();
  PreProc_At_Res_ParaList(&list, paras(resp));
  // The scratch list is reused: without a first entry there is nothing to read.
  if (list.count < 1) return 0;
  char* first = list.entries[0];
  if (!tokenise(first)) return 0;
  const int kind = kindOf(first);
  switch (kind) {
    case AT_STK_KIND_DISPLAY_TEXT:
    case AT_STK_KIND_GET_INPUT:
      parseTstgcText(res, first, kind);
      break;
    case AT_STK_KIND_SELECT_ITEM:
    case AT_STK_KIND_SET_UP_MENU:
      parseTstgcMenu(res, list, first, kind);
      break;
    default:
      break;
  }
  return 0;
}

// AT*TSTMS=<n>
int Make_TSTMS_Cmd(char* line, const AtRequest* req) { return makeOneInt(line, req); }
int Parse_TSTMS_Res(AtResult* res, ParsedResponse* resp) { return parseNothing(res, resp); }

// AT*TSTCR=<a>,<b>[,<c>]: only the answer to a select item (24) carries c
int Make_TSTCR_Cmd(char* line, const AtRequest* req) {
  AtTstcrParams b;
  if (takeBlock(line, req, kSet, b)) {
    if (b.a == AT_STK_KIND_SELECT_ITEM) return printParams(line, "%d,%d,%d", b.a, b.b, b.c);
    return printParams(line, "%d,%d", b.a, b.b);
  }
  return makeTwoInts(line, req);
}
int Parse_TSTCR_Res(AtResult* res, ParsedResponse* resp) { return parseNothing(res, resp); }

// AT*TSTCR=<a>,<b>,<c>,"<text>", reached by its id only
int Make_TSTCRTEXT_Cmd(char* line, const AtRequest* req) {
  AtTstcrTextParams b;
  if (!takeBlock(line, req, kSet, b)) return 0;
  return printParams(line, "%d,%d,%d,\"%s\"", b.a, b.b, b.c, b.text);
}
int Parse_TSTCRTEXT_Res(AtResult* res, ParsedResponse* resp) { return parseNothing(res, resp); }

// AT*TSTMODE=<n>
int Make_TSTMODE_Cmd(char* line, const AtRequest* req) { return makeOneInt(line, req); }
int Parse_TSTMODE_Res(AtResult* res, ParsedResponse* resp) { return parseNothing(res, resp); }

// *TSTUD: <n>,<data>, a report; data longer than 255 characters is cut there
int Parse_TSTUD_Res(AtResult* res, ParsedResponse* resp) {
  if (auto* b = startReport<AtTstudResult>(res, resp)) {
    FieldReader(paras(resp)).integer(b->value).text(b->text, kUserDataText);
  }
  return 0;
}

}  // extern "C"
