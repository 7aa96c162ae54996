/*
 * Checks one group of AT commands in both directions: make functions that turn a parameter block
 * into the text behind the command name, and parse functions that turn answer text into a result
 * block. The make side compares whole strings, including the empty string for requests that must
 * add nothing. The parse side runs a function for one command type, then compares dataLen and the
 * fields of the block. One ParseRun usually serves several answers in a row, so each reference
 * taken from block is read before the next run. Two operator lists come from a file of recorded
 * responses; the other inputs are written inline.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "command_test_util.h"
#include "engine/commands/shapes.h"
#include "kovra/at_blocks.h"
#include "kovra/engine.h"

namespace {

using namespace kovra::test;

// The parameter text of one recorded response: what follows the name and
// ": " on its only line, as the dispatch hands it over.
std::string recordedParas(const std::string& id, const std::string& name) {
  // KOVRA_TEST_DATA_DIR has to be a string literal, because the file name is joined to it by
  // literal concatenation. If the file can't be opened, the loop never starts and the empty result
  // trips the ASSERT_FALSE in the calling test.
  std::ifstream in(KOVRA_TEST_DATA_DIR "/real-responses.tsv");
  std::string line;
  while (std::getline(in, line)) {
    std::stringstream ss(line);
    std::string col, response;
    std::getline(ss, col, '\t');
    if (col != id) continue;
    // The second column is read only to step past it; reading into col again is harmless, since
    // the id has already been compared. The third column is the response.
    std::getline(ss, col, '\t');
    std::getline(ss, response, '\t');
    const std::string prefix = name + ": ";
    // rfind with position 0 can match only at the start, which makes this a starts-with test. The
    // first row with the id decides: a wrong name there returns empty text, and later rows are not
    // tried. For "+COPS" the prefix is 7 characters long, so the parameters begin at index 7.
    if (response.rfind(prefix, 0) != 0) return {};
    return response.substr(prefix.size());
  }
  return {};
}

// ------------------------------------------------------------------- make

TEST(VendorStatusMake, WritesTheParameterText) {
  // Empty braces zero each block, so a field not set below is 0 or an empty text. The rows rely on
  // that to show which fields are left out when nothing was given.
  AtCopsBlock cops{};
  cops.mode = 1;
  cops.format = 2;
  fill(cops.oper, "46000");
  cops.act = 7;
  // With the operator text empty, the line ends after mode and format. The expected "0,0" has
  // neither an empty pair of quotes nor the act value behind it.
  AtCopsBlock copsAuto{};
  AtClckParams clck{};
  fill(clck.facility, "SC");
  clck.mode = 1;
  fill(clck.password, "1234");
  // No password is set here, so the text must stop at "SC",2 without a trailing comma.
  AtClckParams clckQuery{};
  fill(clckQuery.facility, "SC");
  clckQuery.mode = 2;
  AtYnckParams ynck{};
  fill(ynck.code, "12345678");

  // Each row gives a make function, a request and the exact text. A third argument to requestWith
  // states a paramLen that doesn't fit the block, and such a request must give empty text even
  // though the block itself is well filled. The read and test rows show the same for command types
  // that carry no parameters.
  const MakeCase cases[] = {
      {"+YSNT three integers", Make_Ysnt_Cmd, requestWith(kSet, AtThreeIntBlock{1, 2, 3}), "1,2,3"},
      {"+YSNT read request", Make_Ysnt_Cmd, requestWith(kRead, AtThreeIntBlock{1, 2, 3}), ""},
      {"+YSNT wrong paramLen", Make_Ysnt_Cmd, requestWith(kSet, AtThreeIntBlock{1, 2, 3}, 8), ""},
      {"+YDSNT one integer", Make_Ydsnt_Cmd, requestWith(kSet, AtIntBlock{-4}), "-4"},
      {"+YROAM two integers", Make_YROAM_Cmd, requestWith(kSet, AtTwoIntBlock{1, 0}), "1,0"},
      {"+COPS with operator", Make_Cops_Cmd, requestWith(kSet, cops), "1,2,\"46000\",7"},
      {"+COPS without operator", Make_Cops_Cmd, requestWith(kSet, copsAuto), "0,0"},
      {"+COPS test request", Make_Cops_Cmd, requestWith(kTest, cops), ""},
      {"+CLCK with password", Make_Clck_Cmd, requestWith(kSet, clck), "\"SC\",1,\"1234\""},
      {"+CLCK without password", Make_Clck_Cmd, requestWith(kSet, clckQuery), "\"SC\",2"},
      {"+CLCK wrong paramLen", Make_Clck_Cmd, requestWith(kSet, clck, 35), ""},
      {"+YNCK quoted code", Make_YNCK_Cmd, requestWith(kSet, ynck), "\"12345678\""},
      {"+YNCK wrong paramLen", Make_YNCK_Cmd, requestWith(kSet, ynck, 20), ""},
  };
  expectMakes(cases);
}

// Checks that the parameters are positional: once one is not given, everything behind it is
// dropped, even if it holds a value. Otherwise a later number would slide into the place of the
// missing one.
TEST(VendorStatusMake, SimAccessAddsFieldsOnlyWhileTheEarlierOnesAreGiven) {
  struct Case {
    const char* what;
    int command, fileId, p1, p2, p3;
    const char* data;
    const char* expected;
  };
  // Each field has its own mark for "not given": a command below 1, a file id of 0, a negative p1.
  // A p1 of 0 is a real value, so the first row writes all five numbers. With p1 at -1 the fifth
  // row ends at "214,28423", and its data "A0B1" is dropped too.
  const Case cases[] = {
      {"read binary", 176, 200, 0, 0, 17, "", "176,200,0,0,17"},
      {"no file id", 176, 0, 0, 0, 17, "", "176"},
      {"negative p1", 176, 200, -1, 0, 17, "", "176,200"},
      {"with data", 214, 28423, 0, 0, 2, "A0B1", "214,28423,0,0,2,\"A0B1\""},
      {"data but no p1", 214, 28423, -1, 0, 2, "A0B1", "214,28423"},
      {"command below 1", 0, 200, 0, 0, 17, "A0B1", ""},
  };
  for (const Case& c : cases) {
    // The block is built anew for each row, so data from the row before can't show up in the next
    // text.
    AtCrsmParams p{};
    p.command = c.command;
    p.fileId = c.fileId;
    p.p1 = c.p1;
    p.p2 = c.p2;
    p.p3 = c.p3;
    fill(p.data, c.data);
    EXPECT_EQ(makeText(Make_Crsm_Cmd, requestWith(kSet, p)), c.expected) << c.what;
  }
  // All five numbers are given here, so only the read type can be the reason for the empty text.
  AtCrsmParams p{1, 2, 3, 4, 5, {}};
  EXPECT_EQ(makeText(Make_Crsm_Cmd, requestWith(kRead, p)), "");
}

TEST(VendorStatusMake, LongSimWriteGoesOutWholeAndFullArraysStayInBounds) {
  // 255 bytes of record data: cutting it would send a truncated write.
  AtCrsmParams p{};
  p.command = 220;
  p.fileId = 28474;
  p.p1 = 1;
  p.p2 = 4;
  p.p3 = 255;
  // Two hexadecimal digits stand for one byte, so 255 bytes need 510 characters. With the 18
  // characters of numbers and commas in front and the two quotes, the parameter text is 530
  // characters long, which the line buffer has to hold.
  const std::string data(510, 'F');
  fill(p.data, data);
  EXPECT_EQ(makeText(Make_Crsm_Cmd, requestWith(kSet, p)), "220,28474,1,4,255,\"" + data + "\"");

  // The host filled the data array to the last byte, without a NUL.
  fill(p.data, std::string(512, 'A'));
  EXPECT_EQ(makeText(Make_Crsm_Cmd, requestWith(kSet, p)), "220,28474,1,4,255,\"" + std::string(512, 'A') + "\"");

  // The same check for two texts in one line: 12 and 20 characters must come out whole, each with
  // its closing quote directly behind the last character. A writer that looked only for a NUL
  // could run on into whatever follows the array.
  AtClckParams clck{};
  fill(clck.facility, std::string(12, 'F'));
  clck.mode = 1;
  fill(clck.password, std::string(20, '9'));
  EXPECT_EQ(makeText(Make_Clck_Cmd, requestWith(kSet, clck)),
            "\"" + std::string(12, 'F') + "\",1,\"" + std::string(20, '9') + "\"");

  AtYnckParams ynck{};
  fill(ynck.code, std::string(19, '7'));
  EXPECT_EQ(makeText(Make_YNCK_Cmd, requestWith(kSet, ynck)), "\"" + std::string(19, '7') + "\"");
}

// A quote inside a quoted field would end that field early and turn the rest into further
// parameters. The password here would give "SC",1,"12",0,"34", which is five fields where three
// were meant. The make functions must refuse instead: the text stays empty and the outcome is
// kUnsafeText.
TEST(VendorStatusMake, QuoteInsideAQuotedTextRefusesTheLine) {
  AtClckParams clck{};
  fill(clck.facility, "SC");
  clck.mode = 1;
  fill(clck.password, "12\",0,\"34");
  AtCopsBlock cops{};
  cops.mode = 1;
  fill(cops.oper, "A\"B");
  AtCrsmParams crsm{214, 28423, 0, 0, 2, {}};
  fill(crsm.data, "A0\"B1");
  const MakeCase cases[] = {
      {"+CLCK", Make_Clck_Cmd, requestWith(kSet, clck), "", kUnsafeText},
      {"+COPS", Make_Cops_Cmd, requestWith(kSet, cops), "", kUnsafeText},
      {"+CRSM", Make_Crsm_Cmd, requestWith(kSet, crsm), "", kUnsafeText},
  };
  expectMakes(cases);

  // A missing line buffer and a missing request must each return 0. The make functions take the
  // line as a char pointer, hence the cast of the scratch struct's address.
  const AtRequest req = requestWith(kSet, crsm);
  AtLineScratch line{};
  EXPECT_EQ(Make_Clck_Cmd(nullptr, &req), 0);
  EXPECT_EQ(Make_Crsm_Cmd(reinterpret_cast<char*>(&line), nullptr), 0);
}

// ------------------------------------------------------------ parse gates

TEST(VendorStatusParse, EachParseActsOnlyForTheCommandTypesOfItsRow) {
  // These are command type numbers. Most rows name their own types; these two sets are shared by
  // parses that act for every type from 0 to 5, and by those that act only for 0 and 5.
  const std::set<int> any = {0, 1, 2, 3, 4, 5};
  const std::set<int> report = {0, 5};
  struct Case {
    const char* what;
    AtParseFn parse;
    // The command types for which the parse must set dataLen; for the others it has to leave the
    // result alone.
    std::set<int> acting;
  };
  const Case cases[] = {
      {"+YPAS", Parse_Ypas_Res, {3}},          {"+YPASR", Parse_Ypasr_Res, any},
      {"+YDON", Parse_Ydon_Res, {3}},          {"+YDONR", Parse_Ydonr_Res, any},
      {"+YDNT", Parse_Ydnt_Res, {3}},          {"+YSNT", Parse_Ysnt_Res, {2, 3}},
      {"+YDSNT", Parse_Ydsnt_Res, {2, 3}},     {"+YCSM", Parse_Ycsm_Res, report},
      {"+YUSIMR", Parse_Yusimr_Res, any},      {"+YDET", Parse_Ydet_Res, {3}},
      {"+YDETR", Parse_Ydetr_Res, report},     {"+YCLAS", Parse_Yclas_Res, report},
      {"+YGETSINFO", Parse_YGETSINFO_Res, {3}}, {"+YAIRINFO", Parse_YAIRINFO_Res, {3}},
      {"+MCCMNC", Parse_MCCMNC_Res, {3}},      {"+COPS", Parse_Cops_Res, {2, 3, 4}},
      {"+YCIN", Parse_Ycin_Res, {3}},          {"+YIMSI", Parse_Yimsi_Res, {3}},
      {"+YECC", Parse_Yecc_Res, {3}},          {"+YROAM", Parse_YROAM_Res, {3}},
      {"+CLCK", Parse_Clck_Res, {2}},          {"+CRSM", Parse_Crsm_Res, any},
      {"+YNCK", Parse_YNCK_Rsp, {2, 3}},       {"+YSEC", Parse_YSEC_Rsp, {3}},
  };
  ParseRun run;
  for (const Case& c : cases) {
    // Every type is tried against every parse, so a type accepted by mistake fails as surely as
    // one that is refused by mistake. A dataLen still equal to kUntouched means the parse did
    // nothing. The text "1,2" is enough, because only the gate is checked here and not the fields.
    for (int type = 0; type <= 5; ++type) {
      const AtResult& r = run.run(c.parse, static_cast<uint8_t>(type), "1,2");
      EXPECT_EQ(r.dataLen != kUntouched, c.acting.count(type) == 1) << c.what << " cmdType " << type;
      // The class has to stay 0 whether the parse acted or not.
      EXPECT_EQ(r.resultClass, 0) << c.what;
    }
    // There is nothing to compare after a null argument; the test only requires that both calls
    // return.
    c.parse(nullptr, run.response.get());
    c.parse(run.result.get(), nullptr);
  }
}

// ------------------------------------------------------------ status texts

TEST(VendorStatusParse, StatusReadsAndReports) {
  ParseRun run;

  // The expected length is the size of the whole result struct, however short the texts are.
  // Quotes are taken off, while a blank inside them stays part of the text.
  run.run(Parse_Ypas_Res, kRead, "\"READY NOW\",\"SIM\"");
  EXPECT_EQ(run.result->dataLen, sizeof(AtYpasResult));
  EXPECT_STREQ(run.block<AtYpasResult>().text1, "READY NOW");
  EXPECT_STREQ(run.block<AtYpasResult>().text2, "SIM");

  run.run(Parse_Ypasr_Res, kReport, "\"PIN REQUIRED\"");
  EXPECT_EQ(run.result->dataLen, sizeof(AtStatusTextResult));
  EXPECT_STREQ(run.block<AtStatusTextResult>().text, "PIN REQUIRED");

  run.run(Parse_Ydonr_Res, kReport, "\"a b\",,\"c\",\"d\",\"e\"");
  const auto& ydonr = run.block<AtYdonrResult>();
  EXPECT_EQ(run.result->dataLen, sizeof(AtYdonrResult));
  EXPECT_STREQ(ydonr.text1, "a b");
  EXPECT_STREQ(ydonr.text2, "");  // the empty field keeps its place
  EXPECT_STREQ(ydonr.text3, "c");
  EXPECT_STREQ(ydonr.text5, "e");

  // A text between integers: the blank in "abc def" must not end the field, and value3 shows that
  // reading goes on correctly behind it.
  run.run(Parse_Ycsm_Res, kReport, "1,2,\"abc def\",3");
  const auto& ycsm = run.block<AtYcsmResult>();
  EXPECT_EQ(run.result->dataLen, sizeof(AtYcsmResult));
  EXPECT_EQ(ycsm.value1, 1);
  EXPECT_EQ(ycsm.value2, 2);
  EXPECT_STREQ(ycsm.text, "abc def");
  EXPECT_EQ(ycsm.value3, 3);

  run.run(Parse_Ydetr_Res, kReport, "\"NOSIM\",1");  // raw: the quotes stay
  EXPECT_EQ(run.result->dataLen, sizeof(AtYdetrResult));
  EXPECT_STREQ(run.block<AtYdetrResult>().text, "\"NOSIM\",1");

  run.run(Parse_Yclas_Res, kReport, "3,\"x y\"");
  EXPECT_EQ(run.block<AtYclasResult>().value, 3);
  EXPECT_STREQ(run.block<AtYclasResult>().text, "x y");

  // The fifteen digits are kept as text; as a number they would not fit into 32 bits.
  run.run(Parse_Yimsi_Res, kRead, "\"460001234567890\"");
  EXPECT_EQ(run.result->dataLen, sizeof(AtYimsiResult));
  EXPECT_STREQ(run.block<AtYimsiResult>().imsi, "460001234567890");
}

// The answer has seven texts and then one integer. The test sends it complete, with an empty first
// field, and cut off after the first field.
TEST(VendorStatusParse, DeviceStatusWithAndWithoutItsFirstField) {
  ParseRun run;
  run.run(Parse_Ydon_Res, kRead, "\"one\",\"two\",\"three\",\"four\",\"five\",\"six six\",\"seven\",8");
  const auto& full = run.block<AtYdonResult>();
  EXPECT_EQ(run.result->dataLen, sizeof(AtYdonResult));
  EXPECT_STREQ(full.text1, "one");
  EXPECT_STREQ(full.text2, "two");
  EXPECT_STREQ(full.text6, "six six");
  EXPECT_STREQ(full.text7, "seven");
  EXPECT_EQ(full.value, 8);

  // The leading comma stands for an empty text1. If it were skipped, "two" would land in text1 and
  // every later field would be one place off.
  run.run(Parse_Ydon_Res, kRead, ",\"two\",\"three\",\"four\",\"five\",\"six\",\"seven\",8");
  const auto& shifted = run.block<AtYdonResult>();
  EXPECT_STREQ(shifted.text1, "");
  EXPECT_STREQ(shifted.text2, "two");
  EXPECT_STREQ(shifted.text3, "three");
  EXPECT_STREQ(shifted.text7, "seven");
  EXPECT_EQ(shifted.value, 8);

  // The run before left "two" and 8 in these fields, so the empty text and the 0 also show that
  // nothing of an earlier answer remains.
  run.run(Parse_Ydon_Res, kRead, "\"one\"");
  EXPECT_STREQ(run.block<AtYdonResult>().text1, "one");
  EXPECT_STREQ(run.block<AtYdonResult>().text2, "");
  EXPECT_EQ(run.block<AtYdonResult>().value, 0);
}

// Each row lists the parse, the command type, the answer, the expected dataLen and the expected
// integers. The length is 4 bytes per integer of the block, not per integer received: "9" alone
// still gives 12 bytes, read as 9, 0, 0. A length of 0 in the two set rows means that the parse
// acted but has no data to hand over, which differs from kUntouched.
TEST(VendorStatusParse, IntegerAnswers) {
  const IntAnswerCase cases[] = {
      {"+YSNT read", Parse_Ysnt_Res, kRead, "1,2,3", 12, {1, 2, 3}},
      {"+YSNT read, short", Parse_Ysnt_Res, kRead, "9", 12, {9, 0, 0}},
      {"+YDSNT keeps the first", Parse_Ydsnt_Res, kRead, "5,6,7", 4, {5}},
      {"+YUSIMR report", Parse_Yusimr_Res, kReport, "2", 4, {2}},
      {"+YDET read", Parse_Ydet_Res, kRead, "1", 4, {1}},
      {"+YROAM read", Parse_YROAM_Res, kRead, "1,0", 8, {1, 0}},
      {"+YSEC read", Parse_YSEC_Rsp, kRead, "2,3", 8, {2, 3}},
      {"+CLCK status", Parse_Clck_Res, kSet, "1", 4, {1}},
      {"+YNCK set", Parse_YNCK_Rsp, kSet, "3", 4, {3}},
      {"+YNCK empty answer", Parse_YNCK_Rsp, kRead, "", 4, {0}},
      {"+YSNT set", Parse_Ysnt_Res, kSet, "1,2,3", 0, {}},
      {"+YDSNT set", Parse_Ydsnt_Res, kSet, "1", 0, {}},
  };
  expectIntAnswers(cases);
}

// These parses scan the answer without splitting it into fields first, so quotes and commas are
// ordinary characters. The +YDNT text therefore keeps both, along with the 2 behind them.
TEST(VendorStatusParse, RawTextsAreTakenAsTheyArrive) {
  ParseRun run;
  run.run(Parse_Ydnt_Res, kRead, "\"a b\",2");
  EXPECT_EQ(run.result->dataLen, sizeof(AtStatusTextResult));
  EXPECT_STREQ(run.block<AtStatusTextResult>().text, "\"a b\",2");

  // Blanks separate the five values here, with the text in the middle and two integers on each
  // side of it.
  run.run(Parse_Ycin_Res, kRead, "1 2 abc 3 4");
  const auto& ycin = run.block<AtYcinResult>();
  EXPECT_EQ(run.result->dataLen, sizeof(AtYcinResult));
  EXPECT_EQ(ycin.value1, 1);
  EXPECT_EQ(ycin.value2, 2);
  EXPECT_STREQ(ycin.text, "abc");
  EXPECT_EQ(ycin.value3, 3);
  EXPECT_EQ(ycin.value4, 4);

  // Commas are not blanks to a raw scan: only the first integer is read.
  run.run(Parse_Ycin_Res, kRead, "1,2,abc,3,4");
  EXPECT_EQ(run.block<AtYcinResult>().value1, 1);
  EXPECT_EQ(run.block<AtYcinResult>().value2, 0);
  EXPECT_STREQ(run.block<AtYcinResult>().text, "");
}

TEST(VendorStatusParse, SignalAndServiceInformation) {
  ParseRun run;
  run.run(Parse_YGETSINFO_Res, kRead, "\"CHINA MOBILE\",\"CMCC\",\"WCDMA\",\"HSPA\",1,2,\"46000\",\"x\"");
  const auto& s = run.block<AtYgetsinfoResult>();
  EXPECT_EQ(run.result->dataLen, sizeof(AtYgetsinfoResult));
  EXPECT_STREQ(s.text1, "CHINA MOBILE");
  EXPECT_STREQ(s.text2, "CMCC");
  EXPECT_STREQ(s.text3, "WCDMA");
  EXPECT_STREQ(s.text4, "HSPA");
  EXPECT_EQ(s.value1, 1);
  EXPECT_EQ(s.value2, 2);
  EXPECT_STREQ(s.text5, "46000");
  EXPECT_STREQ(s.text6, "x");

  // Twelve fields, where the five integers behind text5 go into one array. Checking its first and
  // last element is enough to notice a shift, for example if "e f" were taken as two fields.
  run.run(Parse_YAIRINFO_Res, kRead, "\"a\",\"b\",\"c\",\"d\",1,\"e f\",2,3,4,5,6,\"tail\"");
  const auto& a = run.block<AtYairinfoResult>();
  EXPECT_EQ(run.result->dataLen, sizeof(AtYairinfoResult));
  EXPECT_STREQ(a.text1, "a");
  EXPECT_STREQ(a.text4, "d");
  EXPECT_EQ(a.value1, 1);
  EXPECT_STREQ(a.text5, "e f");
  EXPECT_EQ(a.values[0], 2);
  EXPECT_EQ(a.values[4], 6);
  EXPECT_STREQ(a.text6, "tail");
}

TEST(VendorStatusParse, EmptyIntegerFieldsKeepTheFieldsBehindThemInPlace) {
  // Values the modem does not know yet arrive as empty fields; what follows
  // them is still read into its own field.
  ParseRun run;
  // Three commas in a row mean two empty fields. Both integers must read 0, and 46000 has to reach
  // text5 instead of being taken as value1.
  run.run(Parse_YGETSINFO_Res, kRead, "\"CHINA MOBILE\",\"CMCC\",\"WCDMA\",\"HSPA\",,,\"46000\",\"460001234567890\"");
  const auto& s = run.block<AtYgetsinfoResult>();
  EXPECT_EQ(s.value1, 0);
  EXPECT_EQ(s.value2, 0);
  EXPECT_STREQ(s.text5, "46000");
  EXPECT_STREQ(s.text6, "460001234567890");

  // Two gaps in one answer: value1 is missing, and so is the second of the five array integers.
  // The array must become 2, 0, 4, 5, 6; closing the gap would give 2, 4, 5, 6 and pull the last
  // text into the numbers.
  run.run(Parse_YAIRINFO_Res, kRead, "\"a\",\"b\",\"c\",\"d\",,\"e f\",2,,4,5,6,\"tail\"");
  const auto& a = run.block<AtYairinfoResult>();
  EXPECT_EQ(a.value1, 0);
  EXPECT_STREQ(a.text5, "e f");
  EXPECT_EQ(std::vector<int32_t>(std::begin(a.values), std::end(a.values)), (std::vector<int32_t>{2, 0, 4, 5, 6}));
  EXPECT_STREQ(a.text6, "tail");

  run.run(Parse_Ycsm_Res, kReport, "1,,\"abc def\",3");
  const auto& ycsm = run.block<AtYcsmResult>();
  EXPECT_EQ(ycsm.value1, 1);
  EXPECT_EQ(ycsm.value2, 0);
  EXPECT_STREQ(ycsm.text, "abc def");
  EXPECT_EQ(ycsm.value3, 3);
}

// Covers the two limits on a text. Where the scan width equals the field size, the last character
// gives way to the NUL, so 64 characters become 63. Where the field has room to spare, the full
// scan width survives, as with the 64 characters kept for +YPAS.
TEST(VendorStatusParse, TextsAsWideAsTheirFieldAreCutWithTheirNul) {
  ParseRun run;
  // Every text exactly as wide as its scan, which equals the field size.
  const std::string t64(64, 'a'), t32(32, 'b'), t10(10, 'c');
  // The 7 and 8 stand behind four texts of full width, so they come out right only if each text is
  // used up completely, including the character that is cut off.
  run.run(Parse_YGETSINFO_Res, kRead, t64 + "," + t32 + "," + t10 + "," + t10 + ",7,8," + t32 + "," + t32);
  const auto& s = run.block<AtYgetsinfoResult>();
  EXPECT_EQ(std::string(s.text1), std::string(63, 'a'));
  EXPECT_EQ(std::string(s.text2), std::string(31, 'b'));
  EXPECT_EQ(std::string(s.text3), std::string(9, 'c'));
  EXPECT_EQ(std::string(s.text4), std::string(9, 'c'));
  EXPECT_EQ(s.value1, 7);
  EXPECT_EQ(s.value2, 8);
  EXPECT_EQ(std::string(s.text6), std::string(31, 'b'));

  const std::string t68(68, 'd'), tail(300, 'z');
  run.run(Parse_YAIRINFO_Res, kRead, t68 + "," + t32 + "," + t32 + "," + t32 + ",1," + t68 + ",2,3,4,5,6," + tail);
  const auto& a = run.block<AtYairinfoResult>();
  EXPECT_EQ(std::string(a.text1), std::string(67, 'd'));
  EXPECT_EQ(std::string(a.text5), std::string(67, 'd'));
  EXPECT_EQ(a.values[4], 6);
  EXPECT_EQ(std::string(a.text6), std::string(127, 'z'));

  // Texts longer than their scan width stop at the width, and the rest of
  // them does not spill into the fields behind.
  run.run(Parse_Ypas_Res, kRead, std::string(100, 'x') + ",\"second\"");
  EXPECT_EQ(std::string(run.block<AtYpasResult>().text1), std::string(64, 'x'));
  EXPECT_STREQ(run.block<AtYpasResult>().text2, "second");
  // Of the 50 characters 32 are kept, and the other 18 must be skipped, or value3 would be read
  // from the middle of the text.
  run.run(Parse_Ycsm_Res, kReport, "1,2," + std::string(50, 'y') + ",3");
  EXPECT_EQ(std::string(run.block<AtYcsmResult>().text), std::string(32, 'y'));
  EXPECT_EQ(run.block<AtYcsmResult>().value3, 3);
  run.run(Parse_Ypasr_Res, kReport, std::string(100, 'p'));
  EXPECT_EQ(std::string(run.block<AtStatusTextResult>().text), std::string(64, 'p'));
  run.run(Parse_Ydnt_Res, kRead, std::string(100, 'q'));
  EXPECT_EQ(std::string(run.block<AtStatusTextResult>().text), std::string(64, 'q'));
  run.run(Parse_Ydetr_Res, kReport, std::string(100, 'r'));
  EXPECT_EQ(std::string(run.block<AtYdetrResult>().text), std::string(20, 'r'));
  run.run(Parse_Yclas_Res, kReport, "1," + std::string(1000, 's'));
  EXPECT_EQ(std::string(run.block<AtYclasResult>().text), std::string(700, 's'));

  // A text beyond what the tokeniser converts reaches the scan raw and stays bounded.
  run.run(Parse_Crsm_Res, kRead, "144 0 " + std::string(150000, 'F'));
  EXPECT_EQ(std::string(run.block<AtCrsmResult>().response), std::string(127, 'F'));
}

TEST(VendorStatusParse, EmergencyNumbers) {
  ParseRun run;
  std::string paras;
  // Builds "101" to "117", each in quotes; only the first goes without a leading comma. Since each
  // number follows from its position, entry i must hold 101 + i, and a skipped or doubled entry
  // shows at once.
  for (int i = 1; i <= 17; ++i) paras += (i > 1 ? ",\"" : "\"") + std::to_string(100 + i) + "\"";
  run.run(Parse_Yecc_Res, kRead, paras);
  const auto& e = run.block<AtYeccResult>();
  EXPECT_EQ(run.result->dataLen, sizeof(AtYeccResult));
  for (int i = 0; i < AT_YECC_NUMBERS; ++i) EXPECT_EQ(std::string(e.numbers[i]), std::to_string(101 + i)) << i;

  // The third entry was filled by the longer list before, so it must be empty again after an
  // answer with only two numbers.
  run.run(Parse_Yecc_Res, kRead, "\"112\",\"911\"");
  EXPECT_STREQ(run.block<AtYeccResult>().numbers[1], "911");
  EXPECT_STREQ(run.block<AtYeccResult>().numbers[2], "");
}

TEST(VendorStatusParse, MccMncTakesEachFieldOfTheAnswer) {
  ParseRun run;
  run.run(Parse_MCCMNC_Res, kRead, "\"460\",\"01\"");
  EXPECT_EQ(run.result->dataLen, sizeof(AtMccmncResult));
  EXPECT_STREQ(run.block<AtMccmncResult>().first, "460");
  EXPECT_STREQ(run.block<AtMccmncResult>().second, "01");

  // A single field fills both, as it always has.
  run.run(Parse_MCCMNC_Res, kRead, "46001");
  EXPECT_STREQ(run.block<AtMccmncResult>().first, "46001");
  EXPECT_STREQ(run.block<AtMccmncResult>().second, "46001");

  // Both texts are longer than their fields and are cut to 31 characters each. The second starts
  // at its own comma, not at the remainder of the first.
  run.run(Parse_MCCMNC_Res, kRead, std::string(40, '4') + "," + std::string(40, '5'));
  EXPECT_EQ(std::string(run.block<AtMccmncResult>().first), std::string(31, '4'));
  EXPECT_EQ(std::string(run.block<AtMccmncResult>().second), std::string(31, '5'));
}

// -------------------------------------------------------- operator selection

TEST(VendorStatusParse, CurrentOperator) {
  ParseRun run;
  struct Case {
    const char* what;
    const char* paras;
    int mode, format;
    const char* oper;
  };
  // An answer without an operator gets the text "Not Found" in place of an empty name. The row
  // "10" makes sure that a mode of two digits is read as one number, not as mode 1 and format 0.
  const Case cases[] = {
      {"long name with a blank", "1,0,\"CHINA MOBILE\"", 1, 0, "CHINA MOBILE"},
      {"numeric with act", "1,2,\"46000\",7", 1, 2, "46000"},
      {"mode alone", "0", 0, 0, "Not Found"},
      {"mode alone, two digits", "10", 10, 0, "Not Found"},
  };
  for (const Case& c : cases) {
    run.run(Parse_Cops_Res, kRead, c.paras);
    const auto& b = run.block<AtCopsBlock>();
    EXPECT_EQ(run.result->dataLen, sizeof(AtCopsBlock)) << c.what;
    EXPECT_EQ(b.mode, c.mode) << c.what;
    EXPECT_EQ(b.format, c.format) << c.what;
    EXPECT_STREQ(b.oper, c.oper) << c.what;
    // The value is 0 in every row, even for the answer that ends in 7: this parse does not carry
    // the fourth field into the block.
    EXPECT_EQ(b.act, 0) << c.what;
  }
  run.run(Parse_Cops_Res, kRead, "1,0,\"" + std::string(80, 'N') + "\"");
  EXPECT_EQ(std::string(run.block<AtCopsBlock>().oper), std::string(63, 'N'));

  // A set request is accepted but yields no data, so the length is 0 and not kUntouched.
  EXPECT_EQ(run.run(Parse_Cops_Res, kSet, "").dataLen, 0u);
}

TEST(VendorStatusParse, RecordedOperatorList) {
  // Two operators, one with a comma and a blank in its quoted name, then the
  // groups of supported modes and formats behind an empty field.
  const std::string paras = recordedParas("mm-034", "+COPS");
  // Stops the test if the recording is missing, since an empty answer would only produce
  // misleading failures further down.
  ASSERT_FALSE(paras.empty());
  ParseRun run;
  run.run(Parse_Cops_Res, kTest, paras);
  const auto& list = run.block<AtCopsListResult>();
  EXPECT_EQ(run.result->dataLen, sizeof(AtCopsListResult));
  // Every group in parentheses counts as an entry, so the two groups of supported values are
  // listed behind the two real operators. Code that uses this list has to expect such entries. The
  // assertion ends the test early because the checks below index into the list.
  ASSERT_EQ(list.count, 4);
  const AtCopsOperator& first = list.operators[0];
  EXPECT_EQ(first.stat, 1);
  // The comma inside the quotes belongs to the name. Splitting there would push the short name and
  // the number one field along.
  EXPECT_STREQ(first.longName, "T-Mobile USA, In");
  EXPECT_STREQ(first.shortName, "T-Mobile");
  EXPECT_STREQ(first.numeric, "310260");
  EXPECT_STREQ(first.act, "0");
  EXPECT_STREQ(list.operators[1].longName, "AT&T");
  EXPECT_STREQ(list.operators[1].numeric, "310410");
  // (0,1,2,3,4) behind the empty field, then (0,1,2)
  EXPECT_EQ(list.operators[2].stat, 0);
  EXPECT_STREQ(list.operators[2].longName, "1");
  EXPECT_STREQ(list.operators[2].act, "4");
  EXPECT_EQ(list.operators[3].stat, 0);
  EXPECT_STREQ(list.operators[3].longName, "1");
  EXPECT_STREQ(list.operators[3].shortName, "2");
  EXPECT_STREQ(list.operators[3].numeric, "");
  // Entries behind the count must stay zero.
  for (int i = list.count; i < AT_COPS_MAX_OPERATORS; ++i) EXPECT_EQ(list.operators[i].stat, 0);
}

TEST(VendorStatusParse, RecordedOperatorListInHexNamesIsCutToItsFields) {
  // Names in hexadecimal UCS-2 are longer than the short-name and numeric fields.
  const std::string paras = recordedParas("mm-035", "+COPS");
  ASSERT_FALSE(paras.empty());
  ParseRun run;
  run.run(Parse_Cops_Res, kTest, paras);
  const auto& list = run.block<AtCopsListResult>();
  ASSERT_EQ(list.count, 6);
  const AtCopsOperator& first = list.operators[0];
  EXPECT_EQ(first.stat, 2);
  // Eight letters at four digits each make 32 characters, which the long name holds in full. The
  // act value stands behind two fields that were cut and still reads 7, so a cut field is skipped
  // to its end.
  EXPECT_STREQ(first.longName, "004D006F007600690073007400610072");
  EXPECT_STREQ(first.shortName, "004D006F00760069007");  // 19 of 32 characters
  EXPECT_STREQ(first.numeric, "00320031003");            // 11 of 20 characters
  EXPECT_STREQ(first.act, "7");
  EXPECT_EQ(list.operators[5].stat, 1);
  EXPECT_STREQ(list.operators[5].act, "7");
}

TEST(VendorStatusParse, OperatorListKeepsTheFirstHundred) {
  std::string many;
  // The stat value is the running number, so the checks can tell that entries 0 to 99 were kept in
  // order and that the last 20 were dropped.
  for (int i = 0; i < 120; ++i) many += "(" + std::to_string(i) + ",\"O\"),";
  // The 120 groups take 1090 characters. The guard keeps this input below the token limit; above
  // it the list would not be split, and the test would no longer reach the cap on operators.
  ASSERT_LE(many.size(), static_cast<std::size_t>(AT_TOKEN_LIMIT));
  ParseRun run;
  run.run(Parse_Cops_Res, kTest, many);
  const auto& capped = run.block<AtCopsListResult>();
  EXPECT_EQ(run.result->dataLen, sizeof(AtCopsListResult));
  ASSERT_EQ(capped.count, AT_COPS_MAX_OPERATORS);
  EXPECT_EQ(capped.operators[0].stat, 0);
  EXPECT_EQ(capped.operators[99].stat, 99);
  EXPECT_STREQ(capped.operators[99].longName, "O");

  // A list longer than the tokenisers convert is not split at all: no
  // operators, and nothing read or written out of bounds.
  std::string huge;
  // About 34 characters per group, 13490 in all. The result still reports the full block size,
  // with a count of 0, so a caller has to look at the count and not at dataLen.
  for (int i = 0; i < 400; ++i) huge += "(1,\"Operator " + std::to_string(i) + "\",\"Op\",\"00000\",2),";
  run.run(Parse_Cops_Res, kTest, huge);
  EXPECT_EQ(run.result->dataLen, sizeof(AtCopsListResult));
  EXPECT_EQ(run.block<AtCopsListResult>().count, 0);
}

// ------------------------------------------------------------- SIM access

TEST(VendorStatusParse, SimAccessAnswer) {
  struct Case {
    const char* what;
    const char* paras;
    int sw1, sw2;
    const char* response;
  };
  // The answer is two integers and an optional text. Quoted and unquoted responses must give the
  // same characters, and a missing response must read as empty, the same as an empty pair of
  // quotes.
  const Case cases[] = {
      {"quoted response", "144,0,\"0054485552415941FFFF\"", 144, 0, "0054485552415941FFFF"},
      {"blanks after commas", "144, 0, 0054485552415941FFFF", 144, 0, "0054485552415941FFFF"},
      {"empty quoted response", "148,8,\"\"", 148, 8, ""},
      {"status words only", "106,130", 106, 130, ""},
  };
  ParseRun run;
  for (const Case& c : cases) {
    // The same answers are parsed for a set and for a report, because this parse does not depend
    // on the command type.
    for (uint8_t type : {kSet, kReport}) {
      run.run(Parse_Crsm_Res, type, c.paras);
      const auto& b = run.block<AtCrsmResult>();
      EXPECT_EQ(run.result->dataLen, sizeof(AtCrsmResult)) << c.what;
      EXPECT_EQ(b.sw1, c.sw1) << c.what;
      EXPECT_EQ(b.sw2, c.sw2) << c.what;
      EXPECT_STREQ(b.response, c.response) << c.what;
    }
  }
  // The field keeps 127 characters plus the NUL; the closing quote is lost with the rest of the
  // text and must not matter.
  run.run(Parse_Crsm_Res, kSet, "144,0,\"" + std::string(300, 'A') + "\"");
  EXPECT_EQ(std::string(run.block<AtCrsmResult>().response), std::string(127, 'A'));
}

}  // namespace
