/*
 * Checks the parameter text written for SIM, password and packet data commands, and the blocks
 * filled from the modem's answers to them. On the make side, tables of MakeCase rows pair a make
 * function and a request with the text it must give, and expectMakes runs them. On the parse side,
 * a ParseRun calls a parse function with a command type and an answer text; dataLen and the typed
 * block are then read back. One ParseRun serves many rows, so what a row checks has to be read
 * before the next run call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/commands/command_test_util.h"
#include "engine/commands/shapes.h"
#include "kovra/at_blocks.h"
#include "kovra/engine.h"

namespace {

using namespace kovra::test;

// The block starts zeroed, so an empty newpin leaves its field empty and Make_Cpin_Cmd writes one
// quoted value instead of two.
AtCpinParams cpin(const char* pin, const char* newpin) {
  AtCpinParams b{};
  fill(b.pin, pin);
  fill(b.newpin, newpin);
  return b;
}

// The two compression values differ on purpose: the expected texts end in 0,1, so swapping the
// fields would show. The unused bytes are non-zero for the same reason, as copying them would put
// an x into the text.
AtCgdcontParams cgdcont(int cid, const char* apn, const char* address) {
  AtCgdcontParams b{};
  b.cid = cid;
  fill(b.pdpType, "IP");
  fill(b.apn, apn);
  fill(b.pdpAddress, address);
  b.dataCompression = 0;
  b.headerCompression = 1;
  std::memset(b.unused, 'x', sizeof b.unused);  // never on the line
  return b;
}

// A request that is not kSet, or whose paramLen differs from the block's size, gives empty text.
// For +CGDCONT the text depends on cid when both APN and address are empty: cid 0 and 1 keep the
// full form with empty fields, as in 1,"IP",,,0,1, while cid 3 shrinks to the bare 3. One of the
// two being set is enough for the full form, and the missing one still keeps its comma.
TEST(SimPdpMake, WritesTheParameterText) {
  AtCpwdParams cpwd{};
  fill(cpwd.facility, "SC");
  fill(cpwd.oldpassword, "1234");
  fill(cpwd.newpassword, "5678");
  AtYpswdBlock ypswd{};
  fill(ypswd.password, "secret");
  // These values hold their own quotes because Make_YCAPN_Cmd adds none: the first goes out quoted
  // and the second as a plain 1.
  AtYcapnBlock ycapn{};
  fill(ycapn.first, "\"cmnet\"");
  fill(ycapn.second, "1");
  AtYpdpcfgParams ypdpcfg{};
  ypdpcfg.cid = 1;
  fill(ypdpcfg.pdpType, "IP");
  fill(ypdpcfg.apn, "internet");
  ypdpcfg.authType = 2;
  fill(ypdpcfg.user, "user");
  fill(ypdpcfg.password, "pw");

  const MakeCase cases[] = {
      {"PIN alone", Make_Cpin_Cmd, requestWith(kSet, cpin("1234", "")), "\"1234\""},
      {"PUK and new PIN", Make_Cpin_Cmd, requestWith(kSet, cpin("12345678", "4321")), "\"12345678\",\"4321\""},
      {"PIN filling its array stops at the array", Make_Cpin_Cmd, requestWith(kSet, cpin("0123456789", "")),
       "\"0123456789\""},
      {"PIN read request carries nothing", Make_Cpin_Cmd, requestWith(kRead, cpin("1234", "")), ""},
      {"PIN with a wrong paramLen", Make_Cpin_Cmd, requestWith(kSet, cpin("1234", ""), 21), ""},
      {"password change", Make_Cpwd_Cmd, requestWith(kSet, cpwd), "\"SC\",\"1234\",\"5678\""},
      {"maker's password", Make_YPSWD_Cmd, requestWith(kSet, ypswd), "\"secret\""},
      {"maker's PIN command", Make_Yvpin_Cmd, requestWith(kSet, AtIntBlock{1}), "1"},
      {"attach", Make_CGATT_Cmd, requestWith(kSet, AtIntBlock{1}), "1"},
      {"functionality level", Make_CFUN_Cmd, requestWith(kSet, AtIntBlock{4}), "4"},
      {"IPv6 configuration", Make_IPV6CFG_Cmd, requestWith(kSet, AtIntBlock{3}), "3"},
      {"serial rate", Make_Ipr_Cmd, requestWith(kSet, AtIntBlock{115200}), "115200"},
      {"serial rate with a wrong paramLen", Make_Ipr_Cmd, requestWith(kSet, AtIntBlock{115200}, 8), ""},
      {"context activation", Make_YPDPACT_Cmd, requestWith(kSet, AtTwoIntBlock{1, 0}), "1,0"},
      {"maker's APN values go out as they stand", Make_YCAPN_Cmd, requestWith(kSet, ycapn), "\"cmnet\",1"},
      {"maker's context configuration", Make_YPDPCFG_Cmd, requestWith(kSet, ypdpcfg),
       "1,\"IP\",\"internet\",2,\"user\",\"pw\""},
      {"context with APN and address", Make_Cgdcont_Cmd, requestWith(kSet, cgdcont(1, "internet", "10.0.0.1")),
       "1,\"IP\",\"internet\",\"10.0.0.1\",0,1"},
      {"context with APN only", Make_Cgdcont_Cmd, requestWith(kSet, cgdcont(1, "internet", "")),
       "1,\"IP\",\"internet\",,0,1"},
      {"context with address only", Make_Cgdcont_Cmd, requestWith(kSet, cgdcont(2, "", "10.0.0.1")),
       "2,\"IP\",,\"10.0.0.1\",0,1"},
      {"default context without APN keeps its type", Make_Cgdcont_Cmd, requestWith(kSet, cgdcont(1, "", "")),
       "1,\"IP\",,,0,1"},
      {"context 0 counts as the default", Make_Cgdcont_Cmd, requestWith(kSet, cgdcont(0, "", "")), "0,\"IP\",,,0,1"},
      {"other context without APN is removed", Make_Cgdcont_Cmd, requestWith(kSet, cgdcont(3, "", "")), "3"},
      {"context with a wrong paramLen", Make_Cgdcont_Cmd, requestWith(kSet, cgdcont(1, "internet", ""), 188), ""},
  };
  expectMakes(cases);
}

// A quote inside a value would end its field early. The PIN 12","34 would go out as "12","34",
// which reads as a PUK followed by a new PIN. Such a request must give empty text and kUnsafeText;
// the last row shows that the same function still gives 0 for a clean PIN.
TEST(SimPdpMake, RefusesAQuoteInsideAQuotedText) {
  // The other fields stay zero, so the password alone can cause the refusal.
  AtYpdpcfgParams ypdpcfg{};
  fill(ypdpcfg.password, "p\"w");
  const MakeCase cases[] = {
      {"quote in the PIN", Make_Cpin_Cmd, requestWith(kSet, cpin("12\",\"34", "")), "", kUnsafeText},
      {"quote in the new PIN", Make_Cpin_Cmd, requestWith(kSet, cpin("1234", "5\"6")), "", kUnsafeText},
      {"quote in the APN", Make_Cgdcont_Cmd, requestWith(kSet, cgdcont(1, "a\"pn", "")), "", kUnsafeText},
      {"quote in the password", Make_YPDPCFG_Cmd, requestWith(kSet, ypdpcfg), "", kUnsafeText},
      {"no quote", Make_Cpin_Cmd, requestWith(kSet, cpin("1234", "")), "\"1234\"", 0},
  };
  expectMakes(cases);
}

// Answers that carry no data: dataLen 0 for the set reply and nothing for a
// type that the row does not handle.
TEST(SimPdpParse, SetRepliesGiveNoData) {
  struct Case {
    const char* what;
    AtParseFn parse;
    bool readsAnswer;  // cmdType 3 has a read form of its own
  };
  const Case cases[] = {
      {"+CPIN", Parse_Cpin_Res, true},       {"+CPWD", Parse_Cpwd_Res, false},
      {"+CGDCONT", Parse_Cgdcont_Res, false}, {"+CGATT", Parse_CGATT_Res, false},
      {"+IPR", Parse_Ipr_Res, true},          {"+CFUN", Parse_CFUN_Res, true},
      {"+YPDPACT", Parse_YPDPACT_Res, false}, {"+YPDPCFG", Parse_YPDPCFG_Res, false},
      {"%IPV6CFG", Parse_IPV6CFG_Res, false},
  };
  ParseRun run;
  // The kSet call leaves dataLen at 0, so the kUntouched checks after it hold only if run puts
  // that marker back before each call.
  for (const auto& c : cases) {
    EXPECT_EQ(run.run(c.parse, kSet, "1").dataLen, 0u) << c.what;
    for (uint8_t type : {kAction, kTest}) EXPECT_EQ(run.run(c.parse, type, "1").dataLen, kUntouched) << c.what;
    // Rows with a read form are skipped here; the tests below check what +CPIN, +IPR and +CFUN
    // fill for kRead.
    if (!c.readsAnswer) {
      EXPECT_EQ(run.run(c.parse, kRead, "1").dataLen, kUntouched) << c.what;
    }
  }
  // These three fill a block for kRead, as later tests show, but must ignore a set reply even when
  // it carries values.
  for (AtParseFn readOnly : {Parse_Yvpin_Res, Parse_YPSWD_Res, Parse_YCAPN_Res}) {
    EXPECT_EQ(run.run(readOnly, kSet, "1,2").dataLen, kUntouched);
  }
}

// The answer is copied as it stands, quotes and blanks included. The block is 20 bytes whatever
// the text's length: up to 19 characters and the closing NUL.
TEST(SimPdpParse, PinStateIsTheRawText) {
  struct Case {
    const char* what;
    const char* paras;
    const char* state;
  };
  const Case cases[] = {
      {"state with a blank", "SIM PUK", "SIM PUK"},
      {"quoted state keeps its quotes", "\"SIM PIN\"", "\"SIM PIN\""},
      {"long state is cut to 19", "PH-NETSUB PIN AND MORE", "PH-NETSUB PIN AND M"},
  };
  ParseRun run;
  for (const auto& c : cases) {
    EXPECT_EQ(run.run(Parse_Cpin_Res, kRead, c.paras).dataLen, 20u) << c.what;
    EXPECT_STREQ(run.block<AtCpinResult>().state, c.state) << c.what;
  }
}

// The field has no room for a NUL once ten characters are in it, so it must be handled by its
// length and not as a C string.
TEST(SimPdpParse, MakersPasswordIsRestoredAndMayFillItsField) {
  struct Case {
    const char* what;
    const char* paras;
    std::string password;  // all 10 bytes of the field
  };
  // The explicit length of 10 keeps the zero bytes: "abc def" is 7 characters and 3 zeros follow.
  const Case cases[] = {
      {"blank inside the quotes", "\"abc def\"", std::string("abc def\0\0\0", 10)},
      {"ten characters fill the field", "\"0123456789\"", "0123456789"},
      {"longer password is cut to ten", "\"0123456789AB\"", "0123456789"},
      {"empty quoted password", "\"\"", std::string(10, '\0')},
  };
  ParseRun run;
  for (const auto& c : cases) {
    EXPECT_EQ(run.run(Parse_YPSWD_Res, kRead, c.paras).dataLen, 10u) << c.what;
    EXPECT_EQ(std::string(run.block<AtYpswdBlock>().password, 10), c.password) << c.what;
    // The byte right behind the 10-byte block must stay zero, or the cut password ran past its
    // field.
    EXPECT_EQ(run.result->data[10], 0) << c.what;
  }
}

// A first value of 200 characters keeps 127 and its NUL, and the scan still moves on to the comma,
// so b lands in second. An empty first value ends the scan instead: for ",b" both fields stay
// empty.
TEST(SimPdpParse, MakersApnValuesKeepTheirQuotes) {
  const std::string longFirst(200, 'a');
  struct Case {
    const char* what;
    std::string paras;
    std::string first, second;
  };
  const Case cases[] = {
      {"two values", "\"cmnet\",\"wap\"", "\"cmnet\"", "\"wap\""},
      {"a third value is not read", "a,b,c", "a", "b"},
      {"one value", "a", "a", ""},
      {"long first value is cut, the second still read", longFirst + ",b", std::string(127, 'a'), "b"},
      {"empty first value stops the scan", ",b", "", ""},
  };
  ParseRun run;
  for (const auto& c : cases) {
    EXPECT_EQ(run.run(Parse_YCAPN_Res, kRead, c.paras).dataLen, 256u) << c.what;
    EXPECT_EQ(run.block<AtYcapnBlock>().first, c.first) << c.what;
    EXPECT_EQ(run.block<AtYcapnBlock>().second, c.second) << c.what;
  }
}

TEST(SimPdpParse, ReadsNumbers) {
  ParseRun run;
  EXPECT_EQ(run.run(Parse_Ipr_Res, kRead, "115200").dataLen, 4u);
  EXPECT_EQ(run.block<AtIntBlock>().value, 115200);
  // An empty answer still reports a full 4-byte block, with the value 0.
  EXPECT_EQ(run.run(Parse_Ipr_Res, kRead, "").dataLen, 4u);
  EXPECT_EQ(run.block<AtIntBlock>().value, 0);

  EXPECT_EQ(run.run(Parse_Yvpin_Res, kRead, "3,10").dataLen, 8u);
  EXPECT_EQ(run.block<AtTwoIntBlock>().first, 3);
  EXPECT_EQ(run.block<AtTwoIntBlock>().second, 10);
}

// The trace line is part of the expected behaviour and shows the whole text, 4,0, while the block
// takes only the first number. Capturing has to start before the call, or the trace would be
// missed.
TEST(SimPdpParse, FunctionalityLevelIsTracedAndRead) {
  ParseRun run;
  testing::internal::CaptureStdout();
  run.run(Parse_CFUN_Res, kRead, "4,0");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[bk_atdecode Parse_Cfun_Res] pResLine->strResParas = 4,0\n");
  EXPECT_EQ(run.result->dataLen, 4u);
  EXPECT_EQ(run.block<AtIntBlock>().value, 4);
}

// Types such as 0, 5 and 255 are treated as a report: two numbers and AT_CLASS_OK. For kSet and
// kRead the same text leaves resultClass at 0.
TEST(SimPdpParse, ContextActivationReport) {
  ParseRun run;
  for (uint8_t type : {0, 5, 255}) {
    const AtResult& res = run.run(Parse_YPDPACT_Res, type, "1, 0");
    // The cast matters for the message: a uint8_t would print as a character.
    EXPECT_EQ(res.dataLen, 8u) << int(type);
    EXPECT_EQ(res.resultClass, AT_CLASS_OK) << int(type);
    EXPECT_EQ(run.block<AtTwoIntBlock>().first, 1) << int(type);
    EXPECT_EQ(run.block<AtTwoIntBlock>().second, 0) << int(type);
  }
  EXPECT_EQ(run.run(Parse_YPDPACT_Res, kSet, "1,0").resultClass, 0);
  EXPECT_EQ(run.run(Parse_YPDPACT_Res, kRead, "1,0").resultClass, 0);
}

}  // namespace
