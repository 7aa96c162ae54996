/*
 * Pins down both directions of the toolkit AT commands: builders turn a host's parameter block
 * into command text, and parsers turn the modem's answer text into a typed result block. The make
 * tests hand a request to a builder and compare the text, where an empty string means that no
 * parameters were written. The parse tests go through ParseRun, which takes a parser, a command
 * type and the answer, then gives access to the result and its block. Much of the checking
 * concerns limits: texts without a NUL, lists with too many items, and answers longer than the
 * reading window.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "command_test_util.h"
#include "engine/commands/shapes.h"
#include "kovra/at_blocks.h"
#include "kovra/engine.h"

namespace {

using namespace kovra::test;

// Puts every item behind its own ";", which the parsers read as the start of a new answer line,
// and numbers the items from 1. A head of 1,"M" with two items gives 1,"M";1,"Item 1";2,"Item 2".
// With items at 0 the head comes back alone.
std::string menuOf(const std::string& head, int items) {
  std::string out = head;
  for (int i = 1; i <= items; ++i) out += ";" + std::to_string(i) + ",\"Item " + std::to_string(i) + "\"";
  return out;
}

// Compares raw bytes, so padding and whatever stands behind a text's NUL must be zero too, not
// just the visible values. A length of 0 gives true.
bool allZero(const void* p, std::size_t n) {
  const auto* b = static_cast<const unsigned char*>(p);
  for (std::size_t i = 0; i < n; ++i) {
    if (b[i] != 0) return false;
  }
  return true;
}

// ------------------------------------------------------------------- make

TEST(ToolkitMake, WritesTheParameterText) {
  AtStkValueText input{};
  input.value = 1;
  fill(input.text, "00480069");
  AtTstpdParams profile{};
  profile.value = 17;
  fill(profile.text, "FFFFFFFF7F0300DF7F");
  AtTstcrTextParams answer{};
  answer.a = 35;
  answer.b = 0;
  answer.c = 4;
  fill(answer.text, "Hello");

  // A third argument to requestWith replaces the block's own size as paramLen, and a size that
  // does not match makes the builder write nothing. *TSTCR takes two sizes, the three-integer
  // block and the two-integer one, and 10 fits neither. In the long form the value of a decides
  // about c: {24, 0, 3} is written as 24,0,3 while {5, 1, 3} becomes 5,1.
  const MakeCase cases[] = {
      {"+YSELM", Make_Yselm_Cmd, requestWith(kSet, AtIntBlock{3}), "3"},
      {"+YSELI", Make_Yseli_Cmd, requestWith(kSet, AtIntBlock{2}), "2"},
      {"+YBK", Make_Ybk_Cmd, requestWith(kSet, AtIntBlock{0}), "0"},
      {"*TSTGC", Make_TSTGC_Cmd, requestWith(kSet, AtIntBlock{25}), "25"},
      {"*TSTMS", Make_TSTMS_Cmd, requestWith(kSet, AtIntBlock{1}), "1"},
      {"*TSTMODE", Make_TSTMODE_Cmd, requestWith(kSet, AtIntBlock{-1}), "-1"},
      {"*TSTGC read request", Make_TSTGC_Cmd, requestWith(kRead, AtIntBlock{25}), ""},
      {"+YSELM wrong paramLen", Make_Yselm_Cmd, requestWith(kSet, AtIntBlock{3}, 8), ""},
      {"+YINPR value and text", Make_Yinpr_Cmd, requestWith(kSet, input), "1,00480069"},
      {"+YINKR value and text", Make_Yinkr_Cmd, requestWith(kSet, input), "1,00480069"},
      {"+YINPR wrong paramLen", Make_Yinpr_Cmd, requestWith(kSet, input, 512), ""},
      {"+YINKR action request", Make_Yinkr_Cmd, requestWith(kAction, input), ""},
      {"*TSTPD value and profile", Make_TSTPD_Cmd, requestWith(kSet, profile), "17,FFFFFFFF7F0300DF7F"},
      {"*TSTPD wrong paramLen", Make_TSTPD_Cmd, requestWith(kSet, profile, 36), ""},
      {"*TSTCR answer to select item", Make_TSTCR_Cmd, requestWith(kSet, AtTstcrParams{24, 0, 3}), "24,0,3"},
      {"*TSTCR other answer drops c", Make_TSTCR_Cmd, requestWith(kSet, AtTstcrParams{5, 1, 3}), "5,1"},
      {"*TSTCR short form", Make_TSTCR_Cmd, requestWith(kSet, AtTwoIntBlock{24, 16}), "24,16"},
      {"*TSTCR paramLen 10", Make_TSTCR_Cmd, requestWith(kSet, AtTstcrParams{24, 0, 3}, 10), ""},
      {"*TSTCR read request", Make_TSTCR_Cmd, requestWith(kRead, AtTstcrParams{24, 0, 3}), ""},
      {"*TSTCR with text", Make_TSTCRTEXT_Cmd, requestWith(kSet, answer), "35,0,4,\"Hello\""},
      {"*TSTCR with text, wrong paramLen", Make_TSTCRTEXT_Cmd, requestWith(kSet, answer, 12), ""},
      {"+YSTM writes nothing", Make_Ystm_Cmd, requestOfType(kAction), ""},
      {"+YDISTR writes nothing", Make_Ydistr_Cmd, requestOfType(kSet, 4), ""},
  };
  expectMakes(cases);
}

// A completely filled array is valid input, so a builder has to stop at the array's size and
// cannot rely on finding a NUL. Running on would send bytes that lie behind the text. The expected
// lengths, 512 and 36, also show that the last character is not lost.
TEST(ToolkitMake, HostTextsStayWithinTheirArrays) {
  // Texts the host filled to the last byte, without a NUL.
  AtStkValueText input{};
  input.value = 1;
  std::memset(input.text, 'A', sizeof input.text);
  AtTstpdParams profile{};
  profile.value = 2;
  std::memset(profile.text, 'F', sizeof profile.text);
  EXPECT_EQ(makeText(Make_Yinpr_Cmd, requestWith(kSet, input)), "1," + std::string(512, 'A'));
  EXPECT_EQ(makeText(Make_TSTPD_Cmd, requestWith(kSet, profile)), "2," + std::string(36, 'F'));
}

TEST(ToolkitMake, RefusesAQuotedTextThatBreaksOut) {
  AtTstcrTextParams answer{};
  answer.a = 35;
  // Set between quotes, this text would give 35,0,0,"a",1,"b": the string would end after the a,
  // and the modem would see further parameters. The builder has to answer kUnsafeText for it.
  fill(answer.text, "a\",1,\"b");
  EXPECT_EQ(makeLine(Make_TSTCRTEXT_Cmd, requestWith(kSet, answer)).rc, kUnsafeText);
}

// ------------------------------------------------------------------ menus

// The main menu of an operator SIM as the modem lists it:
//   +YSTM: 1,"SIM Services"
//   +YSTM: 1,"Balance"
//   +YSTM: 2,"Top Up"
//   +YSTM: 3,"Roaming Info"
//   +YSTM: 4,"00530065007200760069006300650073"   (UCS2 for "Services")
//   +YSTM: 5,"Mobile, Banking"
//   OK
const std::string kOperatorMenu = joined({"1,\"SIM Services\"", "1,\"Balance\"", "2,\"Top Up\"",
                                          "3,\"Roaming Info\"", "4,\"00530065007200760069006300650073\"",
                                          "5,\"Mobile, Banking\""});

TEST(ToolkitMenu, ReadsTheOperatorMenu) {
  ParseRun run;
  // The first line supplies head and title, and the later lines become items in the order they
  // arrive. A comma inside quotes does not split a text, so "Mobile, Banking" stays one item, and
  // the UCS2 hex digits are passed on undecoded.
  const AtResult& r = run.run(Parse_Ystm_Res, kAction, kOperatorMenu);
  ASSERT_EQ(r.dataLen, sizeof(AtStkMenu));
  const auto& m = run.block<AtStkMenu>();
  EXPECT_EQ(m.head, 1);
  EXPECT_STREQ(m.title, "SIM Services");
  const struct {
    int id;
    const char* text;
  } expected[] = {{1, "Balance"}, {2, "Top Up"}, {3, "Roaming Info"},
                  {4, "00530065007200760069006300650073"}, {5, "Mobile, Banking"}};
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(m.items[i].id, expected[i].id) << i;
    EXPECT_EQ(textOf(m.items[i].text), expected[i].text) << i;
  }
  // Slots behind the fifth item must be zero in full, since the block has no item count and a
  // reader can tell the end of the list only from empty slots.
  EXPECT_TRUE(allZero(&m.items[5], sizeof(AtStkMenuItem) * (AT_STK_MENU_ITEMS - 5)));
}

TEST(ToolkitMenu, ShapesOfTheMenuAnswer) {
  const std::string title60(60, 'T');
  struct Case {
    const char* what;
    AtParseFn parse;
    std::string paras;
    int head;
    std::string title;
    int items;  // items expected, numbered 1.. as menuOf writes them
  };
  // A head without items still reports the full block size, but even its number and title are left
  // zero. The three parsers fill the same block type with different title limits: of 60 characters
  // +YSTM keeps all, while +YSTI and +YPSTM keep 48. Items past the twentieth are dropped.
  const Case cases[] = {
      {"+YSTM head only: empty block", Parse_Ystm_Res, "1,\"SIM Services\"", 0, "", 0},
      {"+YSTM 25 items keep 20", Parse_Ystm_Res, menuOf("1,\"Menu\"", 25), 1, "Menu", 20},
      {"+YSTM title of 60 read whole", Parse_Ystm_Res, menuOf("2,\"" + title60 + "\"", 1), 2, title60, 1},
      {"+YSTI title of 60 keeps 48", Parse_Ysti_Res, menuOf("2,\"" + title60 + "\"", 1), 2, title60.substr(0, 48), 1},
      {"+YPSTM title of 60 keeps 48", Parse_Ypstm_Res, menuOf("2,\"" + title60 + "\"", 2), 2, title60.substr(0, 48),
       2},
      {"empty title", Parse_Ysti_Res, menuOf("3,\"\"", 1), 3, "", 1},
  };
  for (const auto& c : cases) {
    ParseRun run;
    // +YSTM answers an action command, while the other two arrive as reports. With the wrong type
    // the parser would return without touching the result, and the length check below would fail.
    const AtResult& r = run.run(c.parse, c.parse == Parse_Ystm_Res ? kAction : kReport, c.paras);
    ASSERT_EQ(r.dataLen, sizeof(AtStkMenu)) << c.what;
    const auto& m = run.block<AtStkMenu>();
    EXPECT_EQ(m.head, c.head) << c.what;
    EXPECT_EQ(textOf(m.title), c.title) << c.what;
    // Goes through all slots, not just the expected ones, so an item too many is caught as well as
    // a missing one.
    for (int i = 0; i < AT_STK_MENU_ITEMS; ++i) {
      if (i < c.items) {
        EXPECT_EQ(m.items[i].id, i + 1) << c.what << " item " << i;
        EXPECT_EQ(textOf(m.items[i].text), "Item " + std::to_string(i + 1)) << c.what << " item " << i;
      } else {
        EXPECT_TRUE(allZero(&m.items[i], sizeof(AtStkMenuItem))) << c.what << " item " << i;
      }
    }
  }
}

TEST(ToolkitMenu, ItemTextsAreCutToTheirField) {
  // The letter changes after 48 characters, which is where the item field ends, so the c's are the
  // part that must vanish. A short item 9 follows to show that the cut tail did not run into the
  // next slot.
  const std::string text48(48, 'a'), text60 = std::string(48, 'b') + std::string(12, 'c');
  ParseRun run;
  run.run(Parse_Ystm_Res, kAction, joined({"1,\"M\"", "7,\"" + text48 + "\"", "8,\"" + text60 + "\"", "9,\"x y\""}));
  const auto& m = run.block<AtStkMenu>();
  EXPECT_EQ(m.items[0].id, 7);
  EXPECT_EQ(std::memcmp(m.items[0].text, text48.data(), 48), 0);  // full, no NUL
  EXPECT_EQ(m.items[1].id, 8);
  EXPECT_EQ(std::memcmp(m.items[1].text, text60.data(), 48), 0);
  EXPECT_EQ(m.items[2].id, 9);
  EXPECT_EQ(textOf(m.items[2].text), "x y");
}

TEST(ToolkitMenu, OverlongAnswersStayBounded) {
  // Only the first 2048 characters are read; the item that the cut runs
  // through is dropped instead of being reported with a cut id or text.
  std::string paras = "1,\"Menu\"";
  int whole = 0;
  for (;;) {
    // One item takes 157 characters: the ";", three digits, a comma, two quotes and 150 x's.
    // Starting from the 8 characters of the head, 12 items fit under the limit of 2000 and bring
    // the answer to 1892. Ids 101 to 112 all have three digits, so the width stays the same.
    const std::string item = ";" + std::to_string(101 + whole) + ",\"" + std::string(150, 'x') + "\"";
    if (paras.size() + item.size() > 2000) break;
    paras += item;
    ++whole;
  }
  // The window ends inside this item.
  const std::string cutItem = ";999,\"" + std::string(200, 'y') + "\"";
  // These two asserts guard the set-up itself: the cut item must begin inside the window and end
  // outside it. Here it runs from 1892 to 2099, across the limit of 2048.
  ASSERT_LT(paras.size(), 2048u);
  ASSERT_GT(paras.size() + cutItem.size(), 2048u);
  paras += cutItem + ";1000,\"z\"";

  ParseRun run;
  run.run(Parse_Ystm_Res, kAction, paras);
  const auto& m = run.block<AtStkMenu>();
  // With 12 whole items the list is not full, so the slot read below exists, and it is empty
  // because of the cut and not because the parser ran out of slots.
  ASSERT_LT(whole, AT_STK_MENU_ITEMS);
  for (int i = 0; i < whole; ++i) EXPECT_EQ(m.items[i].id, 101 + i) << i;
  EXPECT_TRUE(allZero(&m.items[whole], sizeof(AtStkMenuItem))) << "the cut item is dropped";

  // A window that stops right before a ";" keeps the last whole item.
  std::string exact = "1,\"Menu\";5,\"" + std::string(2048 - 13, 'e') + "\"";
  // The 13 covers the 12 characters in front of the e's and the closing quote: 12 + 2035 + 1 =
  // 2048. The ";" that follows is the first character outside the window, so item 5 is complete
  // and item 6 is never seen.
  ASSERT_EQ(exact.size(), 2048u);
  run.run(Parse_Ystm_Res, kAction, exact + ";6,\"f\"");
  EXPECT_EQ(run.block<AtStkMenu>().items[0].id, 5);
  EXPECT_TRUE(allZero(&run.block<AtStkMenu>().items[1], sizeof(AtStkMenuItem)));

  // A head longer than the window: nothing is read.
  const AtResult& r = run.run(Parse_Ysti_Res, kReport, "1,\"" + std::string(3000, 'h') + "\";1,\"a\"");
  // No ";" falls within the first 2048 characters, so there is no complete head line. The block is
  // still reported at full size, and only its zero content shows that nothing was read.
  EXPECT_EQ(r.dataLen, sizeof(AtStkMenu));
  EXPECT_TRUE(allZero(r.data, sizeof(AtStkMenu)));
}

TEST(ToolkitMenu, GatesByCommandType) {
  ParseRun run;
  // kUntouched is what dataLen still holds when a parser returns without writing a result. A set
  // or a report is refused here although the answer text itself is a valid menu.
  EXPECT_EQ(run.run(Parse_Ystm_Res, kSet, kOperatorMenu).dataLen, kUntouched);
  EXPECT_EQ(run.run(Parse_Ystm_Res, kReport, kOperatorMenu).dataLen, kUntouched);
  for (uint8_t type : {kAction, kSet, kRead, kTest}) {
    EXPECT_EQ(run.run(Parse_Ysti_Res, type, kOperatorMenu).dataLen, kUntouched) << int(type);
    EXPECT_EQ(run.run(Parse_Ypstm_Res, type, kOperatorMenu).dataLen, kUntouched) << int(type);
  }
  // Type 7 is none of the four request types refused above, and that is enough for +YSTI to treat
  // the line as a report.
  EXPECT_EQ(run.run(Parse_Ysti_Res, 7, kOperatorMenu).dataLen, sizeof(AtStkMenu));
}

// ------------------------------------------------------- "*TSTGC" answers

// A set-up-menu command as the modem returns it:
//   *TSTGC: 25,0,1,0,0,"SIM Services"
//   *TSTGC: 1,"Balance"
//   *TSTGC: 2,"Top Up"
//   *TSTGC: 3,"Help"
//   OK
const std::string kSetUpMenu = joined({"25,0,1,0,0,\"SIM Services\"", "1,\"Balance\"", "2,\"Top Up\"", "3,\"Help\""});

TEST(ToolkitTstgc, MenuForms) {
  struct Item {
    int id;
    const char* text;
  };
  struct Case {
    const char* what;
    std::string paras;
    std::array<int32_t, 5> numbers;  // kind, p1, p2, p3, p4
    const char* title;
    std::vector<Item> items;
  };
  // The head of kind 25 has four numbers between kind and title, that of kind 24 only three. The
  // last one goes to p4 in both, so 24,7,8,9 gives p1 = 7, p2 = 8, p4 = 9 and leaves p3 at 0.
  const Case cases[] = {
      {"set up menu", kSetUpMenu, {25, 0, 1, 0, 0}, "SIM Services", {{1, "Balance"}, {2, "Top Up"}, {3, "Help"}}},
      {"select item has no p3", joined({"24,7,8,9,\"Pick one\"", "4,\"Red\"", "5,\"Blue\""}), {24, 7, 8, 0, 9},
       "Pick one", {{4, "Red"}, {5, "Blue"}}},
  };
  for (const auto& c : cases) {
    ParseRun run;
    const AtResult& r = run.run(Parse_TSTGC_Res, kSet, c.paras);
    ASSERT_EQ(r.dataLen, sizeof(AtTstgcMenuResult)) << c.what;
    // Kinds 24 and 25 both report the set-up-menu stkKind, which names the block layout. To tell
    // the two apart a reader has to look at the kind inside the block.
    EXPECT_EQ(r.stkKind, AT_STK_KIND_SET_UP_MENU) << c.what;
    const auto& b = run.block<AtTstgcMenuResult>();
    // The extra parentheses are needed because the preprocessor would otherwise split the macro's
    // arguments at the commas in the array type and its braces.
    EXPECT_EQ((std::array<int32_t, 5>{b.kind, b.p1, b.p2, b.p3, b.p4}), c.numbers) << c.what;
    EXPECT_STREQ(b.text, c.title) << c.what;
    for (std::size_t i = 0; i < c.items.size(); ++i) {
      EXPECT_EQ(b.items[i].id, c.items[i].id) << c.what << " item " << i;
      EXPECT_EQ(textOf(b.items[i].text), c.items[i].text) << c.what << " item " << i;
    }
    EXPECT_TRUE(allZero(&b.items[c.items.size()], sizeof(AtStkMenuItem))) << c.what;
  }
}

TEST(ToolkitTstgc, MenuFormKeepsNineteenItems) {
  ParseRun run;
  // Offers 22 items. This form keeps 19, one fewer than +YSTM, and the twentieth slot exists but
  // has to stay zero.
  const AtResult& r = run.run(Parse_TSTGC_Res, kSet, menuOf("25,1,2,3,4,\"Menu\"", 22));
  EXPECT_EQ(r.stkKind, AT_STK_KIND_SET_UP_MENU);
  const auto& b = run.block<AtTstgcMenuResult>();
  EXPECT_EQ(b.p3, 3);
  EXPECT_EQ(b.p4, 4);
  for (int i = 0; i < 19; ++i) EXPECT_EQ(b.items[i].id, i + 1) << i;
  EXPECT_TRUE(allZero(&b.items[19], sizeof(AtStkMenuItem)));
}

TEST(ToolkitTstgc, TextForm) {
  struct Case {
    const char* what;
    std::string paras;
    int kind, a;
    std::string text;
    int c, d, e, f, g;
  };
  // Steps of four characters land on exactly 600, which is 90 more than the text field keeps.
  const std::string hex600 = [] {
    std::string s;
    while (s.size() < 600) s += "0041";
    return s;
  }();
  // The order is kind, a, text, then c to g. A number left empty reads as 0 and keeps its place:
  // in the row with ",,1,8,2,5" c is 0 and d is still 1.
  const Case cases[] = {
      {"display text", "21,129,\"Welcome to your SIM\",1,0,0,0,0", 21, 129, "Welcome to your SIM", 1, 0, 0, 0, 0},
      {"get input", "23,0,\"Enter amount\",4,1,8,2,5", 23, 0, "Enter amount", 4, 1, 8, 2, 5},
      {"empty text", "21,1,\"\",1,2,3,4,5", 21, 1, "", 1, 2, 3, 4, 5},
      {"an empty number does not end the reading", "23,0,\"Enter amount\",,1,8,2,5", 23, 0, "Enter amount", 0, 1, 8,
       2, 5},
      // The numbers behind an over-long text are read where they stand, not
      // from the digits of the text's cut-off rest.
      {"text over 510 characters", "23,2,\"" + hex600 + "\",6,7,8,9,10", 23, 2, hex600.substr(0, 510), 6, 7, 8, 9,
       10},
  };
  for (const auto& c : cases) {
    ParseRun run;
    const AtResult& r = run.run(Parse_TSTGC_Res, kSet, c.paras);
    ASSERT_EQ(r.dataLen, sizeof(AtTstgcTextResult)) << c.what;
    // Unlike the menu form, the text form passes the answer's own kind on as stkKind, 21 or 23 in
    // these rows.
    EXPECT_EQ(r.stkKind, c.kind) << c.what;
    const auto& b = run.block<AtTstgcTextResult>();
    EXPECT_EQ(b.kind, c.kind) << c.what;
    EXPECT_EQ(b.a, c.a) << c.what;
    EXPECT_EQ(textOf(b.text), c.text) << c.what;
    EXPECT_EQ((std::array<int32_t, 5>{b.c, b.d, b.e, b.f, b.g}), (std::array<int32_t, 5>{c.c, c.d, c.e, c.f, c.g}))
        << c.what;
  }
}

TEST(ToolkitTstgc, LeavesOtherAnswersUntouched) {
  struct Case {
    const char* what;
    uint8_t cmdType;
    std::string paras;
  };
  const Case cases[] = {
      {"kind 22", kSet, "22,0,\"x\""},
      {"one-digit kind", kSet, "5,0,\"x\""},
      {"read request", kRead, kSetUpMenu},
      {"empty answer", kSet, ""},
  };
  ParseRun run;
  for (const auto& c : cases) {
    // A list parse just before leaves its entries in the per-thread scratch.
    run.run(Parse_Ystm_Res, kAction, kOperatorMenu);
    // This valid menu is the last thing the parser saw, so an empty answer read from old entries
    // would look like kind 25 and be reported. The zero checks below also need run() to start each
    // parse from a reset result, because this call has just filled one.
    run.run(Parse_TSTGC_Res, kSet, kSetUpMenu);
    const AtResult& r = run.run(Parse_TSTGC_Res, c.cmdType, c.paras);
    EXPECT_EQ(r.dataLen, kUntouched) << c.what;
    EXPECT_EQ(r.stkKind, 0) << c.what;
    EXPECT_TRUE(allZero(r.data, sizeof(AtTstgcMenuResult))) << c.what;
  }
}

// ---------------------------------------------------------------- reports

TEST(ToolkitReports, TextsAndNumbers) {
  ParseRun run;

  run.run(Parse_Ysmsr_Res, kReport, "\"Sending message\"");
  EXPECT_STREQ(run.block<AtStkMessageText>().text, "Sending message");

  EXPECT_EQ(run.run(Parse_Ydist_Res, kReport, "129,\"Your balance is 5.00\"").dataLen, sizeof(AtStkValueText));
  EXPECT_EQ(run.block<AtStkValueText>().value, 129);
  EXPECT_STREQ(run.block<AtStkValueText>().text, "Your balance is 5.00");

  EXPECT_EQ(run.run(Parse_Yginp_Res, kReport, "\"Enter PIN\",4,4,1").dataLen, sizeof(AtStkInputRequest));
  // The reference looks into run's own block, so its fields have to be checked before the next
  // run() parses something else into it.
  const auto& in = run.block<AtStkInputRequest>();
  EXPECT_STREQ(in.text, "Enter PIN");
  EXPECT_EQ(in.a, 4);
  EXPECT_EQ(in.b, 4);
  EXPECT_EQ(in.c, 1);

  EXPECT_EQ(run.run(Parse_Ygink_Res, kReport, "\"Continue? Y/N\",2").dataLen, sizeof(AtStkKeyRequest));
  EXPECT_STREQ(run.block<AtStkKeyRequest>().text, "Continue? Y/N");
  EXPECT_EQ(run.block<AtStkKeyRequest>().value, 2);

  EXPECT_EQ(run.run(Parse_TSTC_Res, kReport, "37").dataLen, sizeof(AtIntBlock));
  EXPECT_EQ(run.block<AtIntBlock>().value, 37);
  // A report without any text still yields a whole block, with the value at 0, and does not leave
  // the result untouched. Type 9 counts as a report here.
  EXPECT_EQ(run.run(Parse_TSTC_Res, 9, "").dataLen, sizeof(AtIntBlock));
  EXPECT_EQ(run.block<AtIntBlock>().value, 0);

  EXPECT_EQ(run.run(Parse_TSTUD_Res, kReport, "1,\"D0 1A 81\"").dataLen, sizeof(AtTstudResult));
  EXPECT_EQ(run.block<AtTstudResult>().value, 1);
  EXPECT_STREQ(run.block<AtTstudResult>().text, "D0 1A 81");
}

TEST(ToolkitReports, ActOnlyForReports) {
  const AtParseFn reports[] = {Parse_Ysmsr_Res, Parse_Ydist_Res, Parse_Yginp_Res,
                               Parse_Ygink_Res, Parse_TSTC_Res,  Parse_TSTUD_Res};
  ParseRun run;
  for (AtParseFn parse : reports) {
    for (uint8_t type : {kAction, kSet, kRead, kTest}) {
      // The same short text goes to every parser, and the command type alone must turn it away.
      EXPECT_EQ(run.run(parse, type, "1,\"x\"").dataLen, kUntouched) << int(type);
    }
  }
}

TEST(ToolkitReports, OverlongTextsStayBounded) {
  const std::string hex600 = [] {
    std::string s;
    while (s.size() < 600) s += "0123";
    return s;
  }();
  ParseRun run;

  // Cut to the field, and the numbers behind it still read as sent.
  run.run(Parse_Yginp_Res, kReport, "\"" + hex600 + "\",1,2,3");
  const auto& in = run.block<AtStkInputRequest>();
  // The field keeps 510 of the 600 characters, yet a, b and c stand behind the closing quote of
  // the full text. The end of the text therefore has to be found before the cut to the field is
  // made.
  EXPECT_EQ(textOf(in.text), hex600.substr(0, 510));
  EXPECT_EQ(in.a, 1);
  EXPECT_EQ(in.b, 2);
  EXPECT_EQ(in.c, 3);
  run.run(Parse_Ygink_Res, kReport, "\"" + hex600 + "\",6");
  EXPECT_EQ(textOf(run.block<AtStkKeyRequest>().text), hex600.substr(0, 510));
  EXPECT_EQ(run.block<AtStkKeyRequest>().value, 6);
  run.run(Parse_Ydist_Res, kReport, "1,\"" + hex600 + "\"");
  EXPECT_EQ(textOf(run.block<AtStkValueText>().text), hex600.substr(0, 510));

  // User data of more than 255 characters keeps 255 and its NUL.
  run.run(Parse_TSTUD_Res, kReport, "3," + std::string(300, 'D'));
  EXPECT_EQ(textOf(run.block<AtTstudResult>().text), std::string(255, 'D'));
  EXPECT_EQ(run.block<AtTstudResult>().value, 3);

  // Too long to tokenise: an empty block rather than fields holding raw quotes.
  const std::string huge = "1,\"" + std::string(5000, 'Q') + "\",2,3";
  // *TSTC is not in this list because its block holds one integer and no text.
  for (AtParseFn parse : {Parse_Ysmsr_Res, Parse_Ydist_Res, Parse_Yginp_Res, Parse_Ygink_Res, Parse_TSTUD_Res}) {
    const AtResult& r = run.run(parse, kReport, huge);
    EXPECT_NE(r.dataLen, kUntouched);
    EXPECT_TRUE(allZero(r.data, r.dataLen));
  }
}

TEST(ToolkitReports, RowsWithoutDataLeaveTheResult) {
  // Several of these commands send parameters, such as +YSELM and *TSTCR, but their parsers take
  // nothing from an answer, whatever the command type. Both dataLen and stkKind must keep the
  // values they had before the call.
  const AtParseFn rows[] = {Parse_Yselm_Res, Parse_Yseli_Res, Parse_Ybk_Res,    Parse_Yend_Res,
                            Parse_Yinpr_Res, Parse_Yinkr_Res, Parse_Ydistr_Res, Parse_Ymtime_Res,
                            Parse_TSTPD_Res, Parse_TSTMS_Res, Parse_TSTCR_Res,  Parse_TSTCRTEXT_Res,
                            Parse_TSTMODE_Res};
  ParseRun run;
  for (AtParseFn parse : rows) {
    for (uint8_t type : {kReport, kAction, kSet, kRead}) {
      const AtResult& r = run.run(parse, type, "1,\"x\"");
      EXPECT_EQ(r.dataLen, kUntouched);
      EXPECT_EQ(r.stkKind, 0);
    }
  }
}

}  // namespace
