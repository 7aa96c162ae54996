/*
 * Tests the functions that write and read parameter text for commands on registration, packet
 * data, signal and modem settings. The make tables compare the text written from a typed block,
 * including which optional parts are left out and which requests write nothing. The parse tests
 * run answer text through ParseRun, first checking which command types each parser acts for and
 * then the exact size and content of its block. Many blocks are compared byte by byte, because
 * some text fields may be full without a NUL and unused bytes must be zero.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/commands/command_test_util.h"
#include "engine/commands/shapes.h"
#include "kovra/at_blocks.h"
#include "kovra/engine.h"

namespace {

using namespace kovra::test;

// The three integers are fixed, so the rows start with 1,0,1 and differ only in what user and
// password add.
AtIpdpcfgParams ipdpcfg(const char* user, const char* password) {
  AtIpdpcfgParams b{};
  b.a = 1;
  b.b = 0;
  b.c = 1;
  fill(b.user, user);
  fill(b.password, password);
  return b;
}

// The text array holds 12 characters, so 0123456789AB fills it without a NUL and must still come
// out whole between its quotes.
AtIlocknumParams ilocknum(const char* text, int value) {
  AtIlocknumParams b{};
  fill(b.text, text);
  b.value = value;
  return b;
}

AtLongTextIntBlock tunsol(const char* text, int value) {
  AtLongTextIntBlock b{};
  fill(b.text, text);
  b.value = value;
  return b;
}

// Optional parts are dropped from the end only: with a password but no user, the line keeps an
// empty "" so that the password stays in fifth place. The paramLen check differs by command:
// %IPDPCFG writes nothing for 215, while the %ILOCKNUM and %IGSC rows expect normal text with a
// paramLen of 0. A report class of one character is padded in front, so A and 1 give " A,1".
TEST(ChipsetNetMake, WritesTheParameterText) {
  const MakeCase cases[] = {
      {"registration reports", Make_CREG_Cmd, requestWith(kSet, AtIntBlock{2}), "2"},
      {"packet registration reports", Make_CGREG_Cmd, requestWith(kSet, AtIntBlock{1}), "1"},
      {"network state", Make_NWSTATE_Cmd, requestWith(kSet, AtIntBlock{1}), "1"},
      {"PPP authentication", Make_TPPPCONFIGAUTH_Cmd, requestWith(kSet, AtIntBlock{1}), "1"},
      {"extended errors", Make_CMEE_Cmd, requestWith(kSet, AtIntBlock{2}), "2"},
      {"USSD mode", Make_IUSSDMODE_Cmd, requestWith(kSet, AtIntBlock{0}), "0"},
      {"system selection", Make_IPSYS_Cmd, requestWith(kSet, AtTwoIntBlock{0, 2}), "0,2"},
      {"circuit call", Make_ICSCALL_Cmd, requestWith(kSet, AtTwoIntBlock{1, 0}), "1,0"},
      {"activation leaves out the third integer", Make_IPDPACT_Cmd, requestWith(kSet, AtIpdpactBlock{1, 1, 9}), "1,1"},
      {"service provider name sends nothing", Make_TSPN_Cmd, requestWith(kSet, AtIntBlock{1}), ""},
      {"PIN counters send nothing", Make_PINNUM_Cmd, requestWith(kSet, AtIntBlock{1}), ""},
      {"signal sends nothing", Make_ICSQ_Cmd, requestWith(kSet, AtIntBlock{1}), ""},
      {"home network sends nothing", Make_IHPLMN_Cmd, requestWith(kSet, AtIntBlock{1}), ""},
      {"hang-up sends nothing", Make_H_Cmd, requestWith(kSet, AtIntBlock{1}), ""},
      {"authentication without user or password", Make_IPDPCFG_Cmd, requestWith(kSet, ipdpcfg("", "")), "1,0,1"},
      {"authentication with a user", Make_IPDPCFG_Cmd, requestWith(kSet, ipdpcfg("bob", "")), "1,0,1,\"bob\""},
      {"authentication with user and password", Make_IPDPCFG_Cmd, requestWith(kSet, ipdpcfg("bob", "pw")),
       "1,0,1,\"bob\",\"pw\""},
      {"a password needs an empty user before it", Make_IPDPCFG_Cmd, requestWith(kSet, ipdpcfg("", "pw")),
       "1,0,1,\"\",\"pw\""},
      {"authentication with a wrong paramLen", Make_IPDPCFG_Cmd, requestWith(kSet, ipdpcfg("bob", "pw"), 215), ""},
      {"lock counter", Make_ILOCKNUM_Cmd, requestWith(kSet, ilocknum("1234", 3)), "\"1234\",3"},
      {"lock counter ignores paramLen", Make_ILOCKNUM_Cmd, requestWith(kSet, ilocknum("1234", 3), 0), "\"1234\",3"},
      {"lock counter text stops at its array", Make_ILOCKNUM_Cmd, requestWith(kSet, ilocknum("0123456789AB", 1)),
       "\"0123456789AB\",1"},
      {"lock counter read request carries nothing", Make_ILOCKNUM_Cmd, requestWith(kRead, ilocknum("1234", 3)), ""},
      {"GSC ignores paramLen", Make_IGSC_Cmd, requestWith(kSet, AtIntBlock{1}, 0), "1"},
      {"GSC test request carries nothing", Make_IGSC_Cmd, requestWith(kTest, AtIntBlock{1}), ""},
      {"one-character report class gets a leading blank", Make_TUNSOL_Cmd, requestWith(kSet, tunsol("A", 1), 7),
       " A,1"},
      {"two-character report class", Make_TUNSOL_Cmd, requestWith(kSet, tunsol("SM", 0)), "SM,0"},
  };
  expectMakes(cases);
}

// A quote inside a quoted value would end it early and turn the rest into further parameters.
// These rows expect kUnsafeText and an empty text, and the last one shows that the same command
// passes without the quote.
TEST(ChipsetNetMake, RefusesAQuoteInsideAQuotedText) {
  const MakeCase cases[] = {
      {"quote in the password", Make_IPDPCFG_Cmd, requestWith(kSet, ipdpcfg("bob", "p\"w")), "", kUnsafeText},
      {"quote in the user", Make_IPDPCFG_Cmd, requestWith(kSet, ipdpcfg("b\"ob", "")), "", kUnsafeText},
      {"quote in the lock text", Make_ILOCKNUM_Cmd, requestWith(kSet, ilocknum("12\"34", 1)), "", kUnsafeText},
      {"no quote", Make_IPDPCFG_Cmd, requestWith(kSet, ipdpcfg("bob", "pw")), "1,0,1,\"bob\",\"pw\"", 0},
  };
  expectMakes(cases);
}

// Reports, which arrive with types outside 1 to 4, have tests of their own further down. %IPDPACT,
// for one, gives no data for a set request but fills a block for a report.
TEST(ChipsetNetParse, RowsActOnlyForTheirTypes) {
  struct Case {
    const char* what;
    AtParseFn parse;
    // A type counts as acting when dataLen differs from kUntouched, so answers with and without
    // data both qualify.
    std::vector<uint8_t> acting;  // of the types 1 to 4
  };
  const Case cases[] = {
      {"*TSPN", Parse_TSPN_Res, {3}},
      {"+CREG", Parse_CREG_Res, {3}},
      {"%IPSYS", Parse_IPSYS_Res, {3}},
      {"%NWSTATE", Parse_NWSTATE_Res, {1, 3, 4}},
      {"%PINNUM", Parse_PINNUM_Res, {3}},
      {"*TPPPCONFIGAUTH", Parse_TPPPCONFIGAUTH_Res, {1}},
      {"+CMEE", Parse_CMEE_Res, {2}},
      {"%IPDPCFG", Parse_IPDPCFG_Res, {2}},
      {"%IPDPACT", Parse_IPDPACT_Res, {2}},
      {"%ICSCALL", Parse_ICSCALL_Res, {2}},
      {"%ILOCKNUM", Parse_ILOCKNUM_Rsp, {2}},
      {"%IGSC", Parse_IGSC_Res, {3, 4}},
      {"*TUNSOL", Parse_TUNSOL_Res, {4}},
      {"H0", Parse_H_Res, {}},
      {"*TGURC", Parse_TGURC_Res, {1, 3}},
      {"%ICSQ", Parse_ICSQ_Res, {3}},
      {"+CGREG", Parse_CGREG_Res, {3}},
      {"%IHPLMN", Parse_IHPLMN_Res, {3}},
      {"%IUSSDMODE", Parse_IUSSDMODE_Res, {2}},
  };
  ParseRun run;
  for (const auto& c : cases) {
    for (uint8_t type = 1; type <= 4; ++type) {
      const bool acts = std::find(c.acting.begin(), c.acting.end(), type) != c.acting.end();
      // The three integers only give the parsers something to read; the values are not checked
      // here.
      const AtResult& res = run.run(c.parse, type, "1,1,1");
      EXPECT_EQ(res.dataLen != kUntouched, acts) << c.what << " cmdType " << int(type);
      EXPECT_EQ(res.resultClass, 0) << c.what << " cmdType " << int(type);
    }
  }
  // The loop above can't tell an empty result from one with data, so the parsers that only confirm
  // a set request are checked for dataLen 0 here.
  for (AtParseFn dataLenZero : {Parse_CMEE_Res, Parse_IPDPCFG_Res, Parse_IPDPACT_Res, Parse_ICSCALL_Res,
                                Parse_IUSSDMODE_Res}) {
    EXPECT_EQ(run.run(dataLenZero, kSet, "1").dataLen, 0u);
  }
}

// The text keeps its quotes, and a comma between them does not end it: "A,B",2 gives the text
// "A,B" with its quotes and the value 2. The block is 132 bytes, 128 of text and a 4-byte integer,
// so 200 characters are cut to 127 plus a NUL while the 3 behind them is still read.
TEST(ChipsetNetParse, ServiceProviderName) {
  struct Case {
    const char* what;
    std::string paras;
    std::string text;
    int value;
  };
  const Case cases[] = {
      {"quoted name with a blank", "\"Vodafone UK\",1", "\"Vodafone UK\"", 1},
      {"comma inside the quoted name", "\"A,B\",2", "\"A,B\"", 2},
      {"name without a number", "Orange", "Orange", 0},
      {"long name is cut to 127", std::string(200, 'n') + ",3", std::string(127, 'n'), 3},
  };
  ParseRun run;
  for (const auto& c : cases) {
    EXPECT_EQ(run.run(Parse_TSPN_Res, kRead, c.paras).dataLen, 132u) << c.what;
    EXPECT_EQ(run.block<AtLongTextIntBlock>().text, c.text) << c.what;
    EXPECT_EQ(run.block<AtLongTextIntBlock>().value, c.value) << c.what;
  }
}

TEST(ChipsetNetParse, Registration) {
  struct Case {
    const char* what;
    const char* paras;
    int n, stat;
    // Expected texts are built with an explicit length of 10, since a string made from the literal
    // alone would stop at its first NUL.
    std::string lac, ci;  // all 10 bytes of each field
    int act;
  };
  const Case cases[] = {
      {"full answer, codes without quotes", "2,1,\"00A1\",\"1B2C\",2", 2, 1, std::string("00A1\0\0\0\0\0\0", 10),
       std::string("1B2C\0\0\0\0\0\0", 10), 2},
      {"mode and state only", "0,1", 0, 1, std::string(10, '\0'), std::string(10, '\0'), 0},
      {"over-long area code keeps 10 characters without a NUL, the fields behind stay in place",
       "2,1,\"0123456789AB\",\"1B2C\",2", 2, 1, "0123456789", std::string("1B2C\0\0\0\0\0\0", 10), 2},
      // A real modem's answer with empty fields: the reading goes on behind the
      // empty state, and the empty area code holds the mark, as texts here are
      // not restored.
      {"empty state", "2,,", 2, 0, std::string("\xFD\0\0\0\0\0\0\0\0\0", 10), std::string(10, '\0'), 0},
  };
  ParseRun run;
  for (const auto& c : cases) {
    // The 32 bytes are three integers of 4 bytes and two code fields of 10 bytes.
    EXPECT_EQ(run.run(Parse_CREG_Res, kRead, c.paras).dataLen, 32u) << c.what;
    const auto& b = run.block<AtCregResult>();
    EXPECT_EQ(b.n, c.n) << c.what;
    EXPECT_EQ(b.stat, c.stat) << c.what;
    // All ten bytes are compared, not the text up to a NUL. That covers a full field, where
    // 0123456789AB leaves 0123456789 and no NUL, and shows up stray bytes behind a short code.
    EXPECT_EQ(std::string(b.lac, 10), c.lac) << c.what;
    EXPECT_EQ(std::string(b.ci, 10), c.ci) << c.what;
    EXPECT_EQ(b.act, c.act) << c.what;
  }
}

// The label at the start of the text decides which values are filled. A 2G answer sets only the
// second integer, -75, while a 3G answer sets the third and fourth, -80 and -5, from two parts
// joined by ';'. Unknown or empty text still gives a full block, marked AT_ICSQ_NONE with zeros.
TEST(ChipsetNetParse, IceraSignal) {
  struct Case {
    const char* what;
    const char* paras;
    AtIcsqResult expected;
  };
  const Case cases[] = {
      {"2G answer", "2G-RSSI= -75 dBm", {AT_ICSQ_2G, -75, 0, 0}},
      {"joined 3G answer", "3G-CPICH-RSCP= -80 dBm;3G-CPICH-EcN0= -5 dBm", {AT_ICSQ_3G, 0, -80, -5}},
      {"anything else", "4G-RSRP= -90 dBm", {AT_ICSQ_NONE, 0, 0, 0}},
      {"empty answer", "", {AT_ICSQ_NONE, 0, 0, 0}},
  };
  ParseRun run;
  for (const auto& c : cases) {
    EXPECT_EQ(run.run(Parse_ICSQ_Res, kRead, c.paras).dataLen, 16u) << c.what;
    // memcmp over the whole block also catches a value written to a field that belongs to the
    // other kind of answer.
    EXPECT_EQ(std::memcmp(run.result->data, &c.expected, sizeof c.expected), 0) << c.what;
  }
}

// An action answer is a float, three texts and an integer. A text that is too long is cut to its
// field, 40 characters to 36 in the first, and the reading goes on at the next comma. If the
// leading number can't be read, nothing after it is taken either, though dataLen still reports the
// full 144 bytes.
TEST(ChipsetNetParse, NetworkState) {
  struct Case {
    const char* what;
    std::string paras;
    float value;
    std::string text1, text2, text3;
    int value2;
  };
  const Case cases[] = {
      {"full answer", "-12.5,\"LTE\",\"B20\",\"x\",7", -12.5f, "LTE", "B20", "x", 7},
      {"a text as long as its field fills it", "1,a,b," + std::string(32, 'c') + ",9", 1, "a", "b",
       std::string(32, 'c'), 9},
      {"an over-long text is cut and the fields behind it stay in place", "1," + std::string(40, 'a') + ",b,c,9", 1,
       std::string(36, 'a'), "b", "c", 9},
      {"an answer not led by a number reads nothing", "LTE,a,b,c,9", 0, "", "", "", 0},
  };
  ParseRun run;
  for (const auto& c : cases) {
    EXPECT_EQ(run.run(Parse_NWSTATE_Res, kAction, c.paras).dataLen, 144u) << c.what;
    const auto& b = run.block<AtNwstateResult>();
    EXPECT_FLOAT_EQ(b.value, c.value) << c.what;
    // textOf is used because a text may take up its whole array, leaving no NUL for a plain string
    // comparison to stop at.
    EXPECT_EQ(textOf(b.text1), c.text1) << c.what;
    EXPECT_EQ(textOf(b.text2), c.text2) << c.what;
    EXPECT_EQ(textOf(b.text3), c.text3) << c.what;
    EXPECT_EQ(b.value2, c.value2) << c.what;
  }

  // For read and test requests the same parser gives a single integer in place of the large block,
  // so a caller has to know the type before it reads the data.
  for (uint8_t type : {kRead, kTest}) {
    EXPECT_EQ(run.run(Parse_NWSTATE_Res, type, "2").dataLen, 4u);
    EXPECT_EQ(run.block<AtIntBlock>().value, 2);
  }
}

TEST(ChipsetNetParse, Numbers) {
  ParseRun run;
  // Blanks after the commas must not get in the way of the numbers.
  run.run(Parse_PINNUM_Res, kRead, "3, 10, 2, 9");
  const auto& pins = run.block<AtPinnumResult>();
  EXPECT_EQ(run.result->dataLen, 16u);
  EXPECT_EQ(pins.first, 3);
  EXPECT_EQ(pins.second, 10);
  EXPECT_EQ(pins.third, 2);
  EXPECT_EQ(pins.fourth, 9);

  for (AtParseFn twoInts : {Parse_IPSYS_Res, Parse_CGREG_Res, Parse_IHPLMN_Res}) {
    EXPECT_EQ(run.run(twoInts, kRead, "1,5").dataLen, 8u);
    EXPECT_EQ(run.block<AtTwoIntBlock>().first, 1);
    EXPECT_EQ(run.block<AtTwoIntBlock>().second, 5);
  }

  struct OneInt {
    const char* what;
    AtParseFn parse;
    uint8_t type;
  };
  const OneInt oneInts[] = {
      {"PPP authentication", Parse_TPPPCONFIGAUTH_Res, kAction},
      {"lock counter", Parse_ILOCKNUM_Rsp, kSet},
      {"GSC read", Parse_IGSC_Res, kRead},
  };
  for (const auto& c : oneInts) {
    EXPECT_EQ(run.run(c.parse, c.type, "7").dataLen, 4u) << c.what;
    EXPECT_EQ(run.block<AtIntBlock>().value, 7) << c.what;
  }

  // The test answer separates its numbers with a blank, not a comma. Only the first two values are
  // set in the expected block, so the memcmp also requires the rest of its 44 bytes to be zero.
  EXPECT_EQ(run.run(Parse_IGSC_Res, kTest, "4 7").dataLen, 44u);
  AtIgscTestResult gsc{};
  gsc.first = 4;
  gsc.second = 7;
  EXPECT_EQ(std::memcmp(run.result->data, &gsc, sizeof gsc), 0);
}

// An activation result that arrives as a report carries three integers, 12 bytes, and sets
// resultClass to AT_CLASS_OK. The types 0, 5 and 200 stand for values outside the four request
// types.
TEST(ChipsetNetParse, ActivationReport) {
  ParseRun run;
  for (uint8_t type : {0, 5, 200}) {
    const AtResult& res = run.run(Parse_IPDPACT_Res, type, "1,1,0");
    EXPECT_EQ(res.dataLen, 12u) << int(type);
    EXPECT_EQ(res.resultClass, AT_CLASS_OK) << int(type);
    const auto& b = run.block<AtIpdpactBlock>();
    EXPECT_EQ(b.a, 1);
    EXPECT_EQ(b.b, 1);
    EXPECT_EQ(b.c, 0);
  }
}

// Types 0 and 5 read the same integer as an action and a read, so here a report needs no separate
// layout.
TEST(ChipsetNetParse, UnsolicitedReportSwitchReport) {
  ParseRun run;
  for (uint8_t type : {0, 1, 3, 5}) {
    EXPECT_EQ(run.run(Parse_TGURC_Res, type, "3").dataLen, 4u) << int(type);
    EXPECT_EQ(run.block<AtIntBlock>().value, 3) << int(type);
  }
}

// The answer is copied as it stands, brackets and quotes included, into a field of 128 bytes.
TEST(ChipsetNetParse, UnsolicitedControlTestAnswerIsCopied) {
  ParseRun run;
  EXPECT_EQ(run.run(Parse_TUNSOL_Res, kTest, "(\"SM\",\"CM\"),(0-1)").dataLen, 128u);
  // The sample text is 17 characters long, so the other 111 bytes must be zero.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(run.result->data), 128),
            std::string("(\"SM\",\"CM\"),(0-1)") + std::string(128 - 17, '\0'));

  // A text of 300 characters fills all 128 bytes and leaves no NUL, so whoever reads the field
  // must go by its size. The zero at index 128 shows that the copy did not run past the block.
  const std::string longText(300, 'z');
  run.run(Parse_TUNSOL_Res, kTest, longText);
  EXPECT_EQ(std::string(run.block<AtTunsolTestResult>().text, 128), std::string(128, 'z'));
  EXPECT_EQ(run.result->data[128], 0);
}

}  // namespace
