/*
 * Checks the vendor setting commands in both directions: the parameter text each builder writes
 * from a request block, and the result block each parser fills from an answer. Builders are
 * compared by their text and return code, with an empty text where the type or the block size does
 * not fit. Parsers are run through ParseRun or a table of integer answers, and the tests keep
 * three outcomes apart: a block with data, a length of 0, and a result that was not touched. The
 * text tests also fix where each field cuts an overlong answer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "command_test_util.h"
#include "engine/commands/shapes.h"
#include "kovra/at_blocks.h"
#include "kovra/engine.h"

namespace {

using namespace kovra::test;

// ------------------------------------------------------------------- make

TEST(VendorSettingsMake, OneIntegerSettingsSendTheirValueOnlyWithASet) {
  // These builders share one rule: the value goes out for a set whose paramLen matches the block.
  // A read, or a stated size of 8, gives empty text.
  const AtMakeFn makes[] = {Make_Ydiag_Cmd, Make_Ydata_Cmd, Make_Ysdp_Cmd,   Make_Ysaf_Cmd,  Make_Yftm_Cmd,
                            Make_Yoprt_Cmd, Make_Ysmsd_Cmd, Make_YBANDI_Cmd, Make_YPPDL_Cmd, Make_Ycsps_Cmd};
  for (AtMakeFn make : makes) {
    EXPECT_EQ(makeText(make, requestWith(kSet, AtIntBlock{1})), "1");
    EXPECT_EQ(makeText(make, requestWith(kSet, AtIntBlock{-7})), "-7");
    EXPECT_EQ(makeText(make, requestWith(kRead, AtIntBlock{1})), "");
    EXPECT_EQ(makeText(make, requestWith(kSet, AtIntBlock{1}, 8)), "");
  }
  // These commands take no parameters, so even a well-formed set with an integer block must not
  // put its 1 on the line.
  const AtMakeFn nothing[] = {Make_Ypcb_Cmd,   Make_Yswv_Cmd,     Make_Yrst_Cmd, Make_Ytxp_Cmd, Make_Ycrs_Cmd,
                              Make_Ystopt_Cmd, Make_Ystart_Cmd,   Make_YVN_Cmd,  Make_YMSN_Cmd, Make_Ycspower_Cmd};
  for (AtMakeFn make : nothing) EXPECT_EQ(makeText(make, requestWith(kSet, AtIntBlock{1})), "");
}

TEST(VendorSettingsMake, WritesTheParameterText) {
  AtYscaParams ysca{};
  fill(ysca.text, "+8613800000000");
  AtYcdrunParams ycdrun{};
  // The filler makes a wrong offset visible: a builder reading from the start of the block would
  // pick up the 9 characters and not the 7 behind them.
  std::memset(ycdrun.unused, '9', sizeof ycdrun.unused);  // not read
  ycdrun.value = 7;
  AtIpbmParams ipbm{};
  fill(ipbm.text, "B1");
  ipbm.value = 5;
  AtYdlsParams ydls{};
  ydls.value = 2;
  fill(ydls.text, "ab,c");
  AtYdllParams ydll{};
  fill(ydll.text, "AB");
  AtYdllParams ydllFull{};
  // Four characters fill this array and leave no room for a NUL, as five do in each +YDLWD text
  // below. The builder has to stop at the array's size.
  fill(ydllFull.text, "ABCD");
  AtYdlwdParams ydlwd{};
  fill(ydlwd.text1, "1234");
  fill(ydlwd.text2, "56");
  AtYdlwdParams ydlwdFull{};
  fill(ydlwdFull.text1, "ABCDE");
  fill(ydlwdFull.text2, "FGHIJ");

  // Whether a text is quoted depends on the command. +YSCA and +YDLWD add quotes, while %IPBM,
  // +YDLS and +YDLL send the characters as they stand, so the comma in ab,c reaches the line as if
  // it separated two parameters.
  const MakeCase cases[] = {
      {"+YSCA quoted", Make_Ysca_Cmd, requestWith(kSet, ysca), "\"+8613800000000\""},
      {"+YSCA read", Make_Ysca_Cmd, requestWith(kRead, ysca), ""},
      {"+YCDRUN integer at offset 12", Make_Ycdrun_Cmd, requestWith(kSet, ycdrun), "7"},
      {"+YCDRUN wrong paramLen", Make_Ycdrun_Cmd, requestWith(kSet, ycdrun, 4), ""},
      {"%IPBM text unquoted", Make_IPBM_Cmd, requestWith(kSet, ipbm), "B1,5"},
      {"%IPBM test", Make_IPBM_Cmd, requestWith(kTest, ipbm), ""},
      {"%UARFCN", Make_UARFCN_Cmd, requestWith(kSet, AtTwoIntBlock{10700, 3}), "10700,3"},
      {"+YDLS text unquoted", Make_YDLS_Cmd, requestWith(kSet, ydls), "2,ab,c"},
      {"+YDLL text as it stands", Make_YDLL_Cmd, requestWith(kSet, ydll), "AB"},
      {"+YDLL full array", Make_YDLL_Cmd, requestWith(kSet, ydllFull), "ABCD"},
      {"+YDLL action", Make_YDLL_Cmd, requestWith(kAction, ydll), ""},
      {"+YDLWD two quoted texts", Make_YDLWD_Cmd, requestWith(kSet, ydlwd), "\"1234\",\"56\""},
      {"+YDLWD full arrays", Make_YDLWD_Cmd, requestWith(kSet, ydlwdFull), "\"ABCDE\",\"FGHIJ\""},
  };
  expectMakes(cases);
}

TEST(VendorSettingsMake, QuotedTextHoldingAQuoteIsRefused) {
  AtYscaParams ysca{};
  fill(ysca.text, "12\",1");
  // One bad text is enough: text2 is harmless, but the quote in text1 must make the builder refuse
  // the whole command and leave no partial text.
  AtYdlwdParams ydlwd{};
  fill(ydlwd.text1, "a\"");
  fill(ydlwd.text2, "b");
  const MakeCase cases[] = {
      {"+YSCA", Make_Ysca_Cmd, requestWith(kSet, ysca), "", kUnsafeText},
      {"+YDLWD", Make_YDLWD_Cmd, requestWith(kSet, ydlwd), "", kUnsafeText},
  };
  expectMakes(cases);
}

// ------------------------------------------------------------------ parse

TEST(VendorSettingsParse, OneIntegerReads) {
  // The number after the answer is the expected dataLen. +YFTM and +YOPRT set it to 0 after a set,
  // which differs from kUntouched, where the parser wrote nothing. An empty +YSAF answer still
  // gives 4 bytes holding 0. The tokenised rows show quotes being removed before the number is
  // read, so "4" in quotes gives 4.
  const IntAnswerCase cases[] = {
      {"+YDIAG", Parse_Ydiag_Res, kRead, "0", 4, {0}},
      {"+YDIAG set", Parse_Ydiag_Res, kSet, "1", kUntouched, {}},
      {"+YDATA", Parse_Ydata_Res, kRead, "1", 4, {1}},
      {"+YTXP", Parse_Ytxp_Res, kRead, "-12", 4, {-12}},
      {"+YCRS", Parse_Ycrs_Res, kRead, "2", 4, {2}},
      {"+YSAF", Parse_Ysaf_Res, kRead, "1", 4, {1}},
      {"+YSAF nothing to read", Parse_Ysaf_Res, kRead, "", 4, {0}},
      {"+YFTM read", Parse_Yftm_Res, kRead, "1", 4, {1}},
      {"+YFTM set", Parse_Yftm_Res, kSet, "1", 0, {}},
      {"+YFTM action", Parse_Yftm_Res, kAction, "1", kUntouched, {}},
      {"+YOPRT read", Parse_Yoprt_Res, kRead, "3", 4, {3}},
      {"+YOPRT set", Parse_Yoprt_Res, kSet, "3", 0, {}},
      {"+YSMSD tokenised", Parse_Ysmsd_Res, kRead, "\"4\"", 4, {4}},
      {"+YBANDI action", Parse_YBANDI_Rsp, kAction, "5", 4, {5}},
      {"+YBANDI read", Parse_YBANDI_Rsp, kRead, "6", 4, {6}},
      {"+YBANDI set", Parse_YBANDI_Rsp, kSet, "6", kUntouched, {}},
      {"%UARFCN", Parse_UARFCN_Rsp, kRead, " 10700", 4, {10700}},
      {"+YPPDL", Parse_YPPDL_Res, kRead, "1", 4, {1}},
      {"+YCSPS", Parse_Ycsps_Res, kRead, "2", 4, {2}},
      {"+YDLS tokenised", Parse_YDLS_Rsp, kRead, "\"1\",x", 4, {1}},
      {"+YDLL tokenised", Parse_YDLL_Rsp, kRead, "\"9\"", 4, {9}},
      {"+YDLL test", Parse_YDLL_Rsp, kTest, "9", kUntouched, {}},
  };
  expectIntAnswers(cases);
}

TEST(VendorSettingsParse, PowerStateReadsTwoIntegersOfAnAction) {
  ParseRun run;
  EXPECT_EQ(run.run(Parse_Ycspower_Rsp, kAction, "1,0").dataLen, 8u);
  EXPECT_EQ(run.block<AtTwoIntBlock>().first, 1);
  EXPECT_EQ(run.block<AtTwoIntBlock>().second, 0);
  EXPECT_EQ(run.run(Parse_Ycspower_Rsp, kRead, "1,0").dataLen, kUntouched);
}

TEST(VendorSettingsParse, SdpKeepsTheLowByte) {
  struct Case {
    const char* paras;
    uint8_t value;
  };
  // The result is a single byte, so larger values wrap modulo 256: 300 - 256 = 44, and -1 becomes
  // 255. An empty answer reads as 0.
  const Case cases[] = {{"300", 44}, {"7", 7}, {"-1", 255}, {"", 0}};
  for (const Case& c : cases) {
    ParseRun run;
    EXPECT_EQ(run.run(Parse_Ysdp_Res, kRead, c.paras).dataLen, 1u) << c.paras;
    EXPECT_EQ(run.block<AtYsdpResult>().value, c.value) << c.paras;
  }
}

TEST(VendorSettingsParse, CdrunTakesTheLastCharacter) {
  struct Case {
    const char* paras;
    int value;
  };
  // Just the final character counts: RUN,3 gives 3, while 12x gives 0 because x is no digit, even
  // though digits come before it.
  const Case cases[] = {{"RUN,3", 3}, {"12x", 0}, {"", 0}};
  for (const Case& c : cases) {
    ParseRun run;
    // The parser prints the answer to stdout, and that line is checked too. The capture ends
    // before the first EXPECT, so that a failure message is not swallowed by it.
    testing::internal::CaptureStdout();
    const AtResult& r = run.run(Parse_Ycdrun_Res, kSet, c.paras);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r.dataLen, 16u) << c.paras;
    AtYcdrunResult expected{};
    expected.value = c.value;
    // Comparing all the bytes with a zeroed block also proves that nothing besides value was
    // written.
    EXPECT_EQ(std::memcmp(&run.block<AtYcdrunResult>(), &expected, sizeof expected), 0) << c.paras;
    // Calling rfind with position 0 can match only at the start, so this tests a prefix and allows
    // further output behind it.
    EXPECT_EQ(out.rfind(std::string("[bk_atdecode Parse_Ycdrun_Res] pResLine->strResParas = ") + c.paras + "\n", 0),
              0u)
        << out;
  }
  ParseRun run;
  EXPECT_EQ(run.run(Parse_Ycdrun_Res, kRead, "3").dataLen, kUntouched);
}

TEST(VendorSettingsParse, DeviceTexts) {
  ParseRun run;
  // +YPCB: the fields arrive joined by blanks, up to a line end.
  EXPECT_EQ(run.run(Parse_Ypcb_Res, kRead, "\"PCB 1\",B2,C3\rrest").dataLen, 68u);
  // The quotes are gone, each comma has become a blank, and everything from the carriage return on
  // is dropped.
  EXPECT_STREQ(run.block<AtDeviceTextResult>().text, "PCB 1 B2 C3");
  run.run(Parse_Ypcb_Res, kRead, std::string(100, 'P'));
  EXPECT_EQ(std::string(run.block<AtDeviceTextResult>().text), std::string(64, 'P'));

  EXPECT_EQ(run.run(Parse_Yswv_Res, kRead, "\"V1.0 beta\",2").dataLen, 68u);
  // Unlike +YPCB, +YSWV keeps the first field alone, so the 2 behind the comma does not appear.
  EXPECT_STREQ(run.block<AtDeviceTextResult>().text, "V1.0 beta");
  run.run(Parse_Yswv_Res, kRead, std::string(80, 'V'));
  EXPECT_EQ(std::string(run.block<AtDeviceTextResult>().text), std::string(64, 'V'));

  EXPECT_EQ(run.run(Parse_Ysca_Res, kRead, "\"+8613800000000\",145").dataLen, 36u);
  EXPECT_STREQ(run.block<AtYscaResult>().text, "+8613800000000");
  run.run(Parse_Ysca_Res, kRead, std::string(40, '1'));
  EXPECT_EQ(std::string(run.block<AtYscaResult>().text), std::string(32, '1'));

  EXPECT_EQ(run.run(Parse_Ysca_Res, kSet, "\"1\"").dataLen, kUntouched);
}

TEST(VendorSettingsParse, VersionNamesAreCutToTheirFields) {
  ParseRun run;
  // The length 204 is three fields of 68 bytes, each holding up to 67 characters and a NUL.
  EXPECT_EQ(run.run(Parse_YVN_Res, kAction, "\"hw 1\",\"sw 2\",\"fw\"").dataLen, 204u);
  EXPECT_STREQ(run.block<AtYvnResult>().text1, "hw 1");
  EXPECT_STREQ(run.block<AtYvnResult>().text2, "sw 2");
  EXPECT_STREQ(run.block<AtYvnResult>().text3, "fw");

  run.run(Parse_YVN_Res, kAction, std::string(100, 'H') + ",sw,fw");
  EXPECT_EQ(std::string(run.block<AtYvnResult>().text1), std::string(67, 'H'));
  // Cutting the first name must not shift the others: they are taken from their own fields of the
  // answer, not from the rest of the long one.
  EXPECT_STREQ(run.block<AtYvnResult>().text2, "sw");
  EXPECT_STREQ(run.block<AtYvnResult>().text3, "fw");

  EXPECT_EQ(run.run(Parse_YVN_Res, kRead, "a,b,c").dataLen, kUntouched);
}

TEST(VendorSettingsParse, SerialNumberIsTheFirstWordAsItArrived) {
  ParseRun run;
  EXPECT_EQ(run.run(Parse_YMSN_Rsp, kRead, "\"SN123\" rest").dataLen, 40u);
  // This text is not tokenised, so its quotes stay, and the blank ends it. At most 39 characters
  // are kept, which with the NUL makes the 40 bytes reported.
  EXPECT_STREQ(run.block<AtYmsnResult>().text, "\"SN123\"");
  run.run(Parse_YMSN_Rsp, kRead, std::string(60, 'N'));
  EXPECT_EQ(std::string(run.block<AtYmsnResult>().text), std::string(39, 'N'));
}

TEST(VendorSettingsParse, IpbmKeepsTheTextAndItsLength) {
  ParseRun run;
  // Here dataLen is the length of the text, 15 characters for this answer, and not the size of the
  // block. It stops at 199 for longer answers, and an empty one gives 0, which still counts as a
  // written result.
  EXPECT_EQ(run.run(Parse_IPBM_Rsp, kRead, "%IPBM: \"ANY\",1;").dataLen, 15u);
  EXPECT_STREQ(run.block<AtIpbmResult>().text, "%IPBM: \"ANY\",1;");

  run.run(Parse_IPBM_Rsp, kRead, std::string(300, 'B'));
  EXPECT_EQ(run.result->dataLen, 199u);
  EXPECT_EQ(std::string(run.block<AtIpbmResult>().text), std::string(199, 'B'));

  EXPECT_EQ(run.run(Parse_IPBM_Rsp, kRead, "").dataLen, 0u);
  EXPECT_EQ(run.run(Parse_IPBM_Rsp, kSet, "x").dataLen, kUntouched);
}

TEST(VendorSettingsParse, ActionsLeaveTheResultAlone) {
  // +YDLWD sends two texts but, like the plain actions beside it, takes nothing from the answer.
  for (AtParseFn parse : {Parse_Yrst_Res, Parse_Ystopt_Res, Parse_Ystart_Res, Parse_YDLWD_Rsp}) {
    for (uint8_t cmdType : {kAction, kSet, kRead}) {
      ParseRun run;
      EXPECT_EQ(run.run(parse, cmdType, "1").dataLen, kUntouched);
    }
  }
}

}  // namespace
