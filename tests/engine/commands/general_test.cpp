// The general and network-mode commands: make functions through the
// parameter text they write, parse functions on parameter text as the
// dispatch hands it over.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "command_test_util.h"
#include "engine/commands/shapes.h"
#include "kovra/at_blocks.h"
#include "kovra/engine.h"

namespace {

using namespace kovra::test;

TEST(GeneralMake, QueriesWriteNothingWhateverTheRequest) {
  const AtMakeFn makes[] = {Make_Null_Cmd, Make_Pwroff_Cmd, Make_Yquerycard_Cmd, Make_Sysinfo_Cmd,
                            Make_HDRCsq_Cmd};
  // The nonzero value matters: a make function that printed its block would give "7", so the empty
  // text shows that the block is ignored and not just empty.
  AtIntBlock b{7};
  for (AtMakeFn make : makes) {
    for (uint8_t type = 1; type <= 4; ++type) EXPECT_EQ(makeText(make, requestWith(type, b)), "");
  }
}

TEST(GeneralMake, CharacterSetIsQuotedAndBounded) {
  AtCscsParams p{};
  fill(p.charset, "UCS2");
  EXPECT_EQ(makeText(Make_Cscs_Cmd, requestWith(kSet, p)), "\"UCS2\"");
  EXPECT_EQ(makeText(Make_Cscs_Cmd, requestWith(kRead, p)), "");
  // requestWith copies the whole block whatever paramLen says, so this request differs from the
  // one that succeeded in its declared length alone. 31 is less than the 32-character array by
  // itself, and the request is refused with an empty text.
  EXPECT_EQ(makeText(Make_Cscs_Cmd, requestWith(kSet, p, 31)), "");

  // A name filling the whole array has no NUL: the text stops at the array's end.
  std::memset(p.charset, 'G', sizeof p.charset);
  EXPECT_EQ(makeText(Make_Cscs_Cmd, requestWith(kSet, p)), "\"" + std::string(32, 'G') + "\"");

  // fill clears the array before copying, so none of the 32 letters from the step above remain
  // behind this text. Wrapped in quotes, the text would read "GSM",1" and its inner quote would
  // end the string early, which is why the return code is compared here and not the text.
  fill(p.charset, "GSM\",1");
  EXPECT_EQ(makeLine(Make_Cscs_Cmd, requestWith(kSet, p)).rc, kUnsafeText);
}

TEST(GeneralMake, PinWithAndWithoutNewPin) {
  // The same block is carried through the whole test: each step adds to what the earlier ones
  // left, so "5678" is still in newpin when the pin array is overfilled at the end.
  AtCpinrParams p{};
  fill(p.pin, "1234");
  EXPECT_EQ(makeText(Make_Cpinr_Cmd, requestWith(kSet, p)), "\"1234\"");
  fill(p.newpin, "5678");
  EXPECT_EQ(makeText(Make_Cpinr_Cmd, requestWith(kSet, p)), "\"1234\",\"5678\"");
  EXPECT_EQ(makeText(Make_Cpinr_Cmd, requestWith(kRead, p)), "");
  EXPECT_EQ(makeText(Make_Cpinr_Cmd, requestWith(kSet, p, 21)), "");

  // A PUK filling its array must not run on into the new PIN.
  std::memset(p.pin, '9', sizeof p.pin);
  EXPECT_EQ(makeText(Make_Cpinr_Cmd, requestWith(kSet, p)), "\"9999999999\",\"5678\"");
}

TEST(GeneralMake, ModePreferencesPrintOneInteger) {
  const AtMakeFn makes[] = {Make_Prefmode_Cmd, Make_Yprefmode_Cmd, Make_Prefmoder_Cmd};
  for (AtMakeFn make : makes) {
    EXPECT_EQ(makeText(make, requestWith(kSet, AtIntBlock{8})), "8");
    EXPECT_EQ(makeText(make, requestWith(kSet, AtIntBlock{-1})), "-1");
    EXPECT_EQ(makeText(make, requestWith(kRead, AtIntBlock{8})), "");
    // A declared length of 8 is larger than the 4-byte block and is refused like one that is too
    // small: the length has to match, not just suffice.
    EXPECT_EQ(makeText(make, requestWith(kSet, AtIntBlock{8}, 8)), "");
  }
}

TEST(GeneralParse, PinStateAndRetryCounters) {
  struct Case {
    const char* what;
    const char* paras;
    const char* code;
    int retries, puk, pin;
  };
  // Fields are taken by position. In "READY,,10,3,10,3" the empty second field reads as 0 but
  // keeps its place, so 10 and 3 still land in pukRetries and pinRetries. The fifth and sixth
  // fields are not reported: "SIM PUK,0,8,0,10,3" gives 8 and 0, not 10 and 3. A counter that is
  // missing or not a number reads as 0.
  const Case cases[] = {
      {"ready leaves retries empty", "READY,,10,3,10,3", "READY", 0, 10, 3},
      {"waiting for the PIN", "SIM PIN,3,10,3,10,3", "SIM PIN", 3, 10, 3},
      {"waiting for the PUK", "SIM PUK,0,8,0,10,3", "SIM PUK", 0, 8, 0},
      {"ready without counters", "READY", "READY", 0, 0, 0},
      {"counters that are not numbers", "SIM PIN,x,y,z", "SIM PIN", 0, 0, 0},
  };
  ParseRun run;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const AtResult& r = run.run(Parse_Cpinr_Res, kRead, c.paras);
    const auto& b = run.block<AtCpinrResult>();
    // The length is that of the full record even when the counters are missing: 36 bytes for a
    // state of up to 35 characters and its NUL, then three 4-byte integers, 36 + 12 = 48.
    EXPECT_EQ(r.dataLen, 48u);
    EXPECT_STREQ(b.code, c.code);
    EXPECT_EQ(b.retries, c.retries);
    EXPECT_EQ(b.pukRetries, c.puk);
    EXPECT_EQ(b.pinRetries, c.pin);
  }
}

TEST(GeneralParse, PinStateIsBoundedAndGated) {
  ParseRun run;
  // A state text longer than its field is cut to 35 characters and stays terminated.
  run.run(Parse_Cpinr_Res, kRead, std::string(60, 'S') + ",3,10,3");
  EXPECT_EQ(std::string(run.block<AtCpinrResult>().code), std::string(35, 'S'));

  // A counter far longer than its work field is cut there; the fields before it still count.
  run.run(Parse_Cpinr_Res, kRead, "SIM PIN,3," + std::string(500, '7') + ",3");
  EXPECT_EQ(run.block<AtCpinrResult>().retries, 3);
  // The 3 behind the over-long counter is not picked up, so pinRetries stays 0. What the cut
  // counter itself becomes is left open here.
  EXPECT_EQ(run.block<AtCpinrResult>().pinRetries, 0);

  // The text is a valid answer, so an untouched dataLen can come only from the command type.
  for (uint8_t type : {kAction, kSet, kTest}) {
    EXPECT_EQ(run.run(Parse_Cpinr_Res, type, "READY,,10,3").dataLen, kUntouched);
  }
}

TEST(GeneralParse, OneIntegerReadsActOnlyForTheirType) {
  struct Case {
    const char* what;
    AtParseFn parse;
    uint8_t type;
  };
  // The type column is the one type the row acts for. It is read for four of them and action for
  // ^HDRCSQ.
  const Case cases[] = {
      {"+PREFMODE", Parse_Prefmode_Res, kRead},     {"+YPREFMODE", Parse_Yprefmode_Res, kRead},
      {"^PREFMODE", Parse_Prefmoder_Res, kRead},    {"+YQUERYCARD", Parse_Yquerycard_Res, kRead},
      {"^HDRCSQ", Parse_HDRCsq_Res, kAction},
  };
  ParseRun run;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run.run(c.parse, c.type, "8").dataLen, 4u);
    EXPECT_EQ(run.block<AtIntBlock>().value, 8);
    // An empty text is still answered, with a full 4-byte record holding 0. run clears the record
    // before each parse, so this 0 is not affected by the 8 of the run before.
    EXPECT_EQ(run.run(c.parse, c.type, "").dataLen, 4u);
    EXPECT_EQ(run.block<AtIntBlock>().value, 0);
    // One type that must not match is enough for each row: action for the rows that act on read,
    // and read for the row that acts on action.
    const uint8_t other = c.type == kRead ? kAction : kRead;
    EXPECT_EQ(run.run(c.parse, other, "8").dataLen, kUntouched);
  }
}

TEST(GeneralParse, PowerDownAndCharacterSet) {
  ParseRun run;
  // A dataLen of 0 and an untouched one mean different things: for an action the parse acts and
  // reports that there is no data, while for a read it does not act.
  EXPECT_EQ(run.run(Parse_Pwroff_Res, kAction, "").dataLen, 0u);
  EXPECT_EQ(run.run(Parse_Pwroff_Res, kRead, "").dataLen, kUntouched);
  for (uint8_t type = 1; type <= 4; ++type) {
    EXPECT_EQ(run.run(Parse_Cscs_Rsp, type, "\"GSM\"").dataLen, kUntouched);
  }
}

TEST(GeneralParse, SystemInformation) {
  struct Case {
    const char* what;
    const char* paras;
    int32_t v[5];
  };
  // The second row shows that a leading "^SYSINFO:" is skipped before the numbers are read. In the
  // third, the first five fields fill the record and the empty field and the 6 behind them are
  // dropped.
  const Case cases[] = {
      {"named answer", "2,3,0,5,1", {2, 3, 0, 5, 1}},
      {"nameless answer passed on as bare text", "^SYSINFO:2,3,0,5,1", {2, 3, 0, 5, 1}},
      {"further fields and an empty one", "2,4,5,3,1,,6", {2, 4, 5, 3, 1}},
  };
  ParseRun run;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run.run(Parse_Sysinfo_Rsp, kAction, c.paras).dataLen, 20u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(run.block<AtSysinfoResult>().values[i], c.v[i]) << i;
  }
  EXPECT_EQ(run.run(Parse_Sysinfo_Rsp, kRead, "2,3,0,5,1").dataLen, kUntouched);
}

TEST(GeneralParse, SystemInformationNeverReportsStaleData) {
  // For a nameless answer the dispatch has just copied the text into the
  // data area: a short answer must not hand its bytes back as integers.
  ParseRun run;
  // The record and response are filled by hand because run clears the data area just before the
  // parse, which would remove the very bytes this case depends on.
  auto& res = *run.result;
  auto& resp = *run.response;
  std::memset(&res, 0, sizeof res);
  std::memset(&resp, 0, sizeof resp);
  const char text[] = "^SYSINFO:2,4";
  std::memcpy(res.data, text, sizeof text);
  std::memcpy(resp.strResParas, text, sizeof text);
  res.cmdType = kAction;
  Parse_Sysinfo_Rsp(&res, &resp);
  // The text is 12 characters and a NUL, so its bytes 8 to 11, ":2,4", lie where the third integer
  // goes. The parse finds two numbers and has to write the other three as 0, or values[2] would
  // return those four characters as an integer.
  const int32_t want[5] = {2, 4, 0, 0, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(run.block<AtSysinfoResult>().values[i], want[i]) << i;
}

TEST(GeneralParse, HostileTextStaysInBounds) {
  const AtParseFn parses[] = {Parse_Pwroff_Res,  Parse_Cscs_Rsp,       Parse_Cpinr_Res,     Parse_Prefmode_Res,
                              Parse_Yprefmode_Res, Parse_Yquerycard_Res, Parse_Prefmoder_Res, Parse_Sysinfo_Rsp,
                              Parse_HDRCsq_Res};
  const std::string texts[] = {
      std::string(AT_RES_PARAS_SIZE - 1, 'R'),
      std::string(5000, ','),
      "READY" + std::string(3000, ','),
      std::string("\xFD\xFE\xFC\"\"", 5),
  };
  ParseRun run;
  for (AtParseFn parse : parses) {
    for (const std::string& t : texts) {
      // Types 0 and 5 lie on either side of the 1 to 4 used elsewhere in these tests.
      for (uint8_t type = 0; type <= 5; ++type) {
        const uint32_t len = run.run(parse, type, t).dataLen;
        // The bound is the 48-byte PIN state record, the largest that these parse functions
        // produce; the others give 0, 4 or 20 bytes, or leave the sentinel.
        EXPECT_TRUE(len == kUntouched || len <= sizeof(AtCpinrResult)) << len;
      }
    }
  }
}

}  // namespace
