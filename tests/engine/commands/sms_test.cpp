/*
 * Checks the SMS commands in both directions: the parameter text written from request blocks, and
 * the blocks filled from replies, listings and unsolicited reports. Make tests hand tables of rows
 * to expectMakes, or call makeText where a setting plays a part. Parse tests first pin down which
 * command types each function acts on and how much data it reports, then look at single fields
 * through ParseRun. Two rules recur: a field that is too long is cut without losing the fields
 * behind it, and the reported size is that of the whole block, not of the part filled.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "command_test_util.h"
#include "engine/commands/shapes.h"
#include "kovra/at_blocks.h"
#include "kovra/engine.h"
#include "kovra/hostfw.h"

namespace {

using namespace kovra::test;

// PDUs as modems delivered them (SMS-DELIVER, with their TPDU lengths).
const std::string kPdu23 = "0791534850020200040C9153486507895500006090608164138004D4F29C0E";
// The number in each name counts the octets of the TPDU alone. The text also starts with the 8
// octets of the service centre part, so this one has 58 octets, or 116 hex characters, for a
// length of 50.
const std::string kPdu50 =
    "07916163838428F9040B916121021021F700005190514164220A23C4B0BCFD5E8740C4B0BCFD5E83C26E3248196687C9A0301D440DBBC"
    "3677918";
// "Johanna Schubert" as a UCS2 phonebook name: 64 characters of hex.
const std::string kUcs2Name = "004A006F00680061006E006E0061002000530063006800750062006500720074";

// ------------------------------------------------------------------- make

TEST(SmsMake, WritesTheParameterText) {
  // mem3 stays empty, which makes Make_Cpms_Cmd leave out the third name together with its comma.
  AtCpmsParams twoStores{};
  fill(twoStores.mem1, "SM");
  fill(twoStores.mem2, "SM");
  // Three different names make a wrong order visible in the expected text.
  AtCpmsParams threeStores = twoStores;
  fill(threeStores.mem2, "ME");
  fill(threeStores.mem3, "MT");
  AtCpmsParams fullNames{};
  fill(fullNames.mem1, std::string(10, 'A'));  // no NUL: the name ends with its array
  fill(fullNames.mem2, std::string(10, 'B'));
  // Both fields are text in the block, but on the line only the address is quoted; the type
  // follows as a bare 145.
  AtCscaParams csca{};
  fill(csca.sca, "+8613800100500");
  fill(csca.tosca, "145");
  // The PDU is filled in to show that it does not reach the parameter text: the row expects 25 and
  // nothing more. The +CMGW block below is treated alike, with stat added behind the length.
  AtCmgsParams cmgs{};
  cmgs.length = 25;
  fill(cmgs.pdu, "0011000B916407281553F80000AA0AE8329BFD4697D9EC37");
  AtCmssParams cmss{};
  cmss.index = 3;
  AtCmgwParams cmgw{};
  cmgw.length = 25;
  cmgw.stat = 2;
  fill(cmgw.pdu, "0011");
  // The quotes belong to the values, as Make_CSCB_Cmd adds none. With dcss empty its comma goes
  // too, giving 0,"50,4371"; the zero mode is still written.
  AtCscbParams cscbMids{};
  fill(cscbMids.mids, "\"50,4371\"");
  AtCscbParams cscbBoth{};
  cscbBoth.mode = 1;
  fill(cscbBoth.mids, "\"0-10\"");
  fill(cscbBoth.dcss, "\"0-3\"");

  // A third argument to requestWith replaces the block's true size as paramLen, and the function
  // must then write nothing. The +CMGD rows carry a second number, 9, to show that it stays off
  // the line. The +CNMA and +CIMI rows have no block at all and give empty text.
  const MakeCase cases[] = {
      {"+CGSMS", Make_Cgsms_Cmd, requestWith(kSet, AtIntBlock{1}), "1"},
      {"+CSMS", Make_Csms_Cmd, requestWith(kSet, AtIntBlock{0}), "0"},
      {"+CMGF", Make_Cmgf_Cmd, requestWith(kSet, AtIntBlock{0}), "0"},
      {"+CMGF read request", Make_Cmgf_Cmd, requestWith(kRead, AtIntBlock{0}), ""},
      {"+CMGF wrong paramLen", Make_Cmgf_Cmd, requestWith(kSet, AtIntBlock{0}, 8), ""},
      {"+CSDH", Make_Csdh_Cmd, requestWith(kSet, AtIntBlock{1}), "1"},
      {"+CMGL", Make_Cmgl_Cmd, requestWith(kSet, AtIntBlock{4}), "4"},
      {"+CMGR", Make_Cmgr_Cmd, requestWith(kSet, AtIntBlock{7}), "7"},
      {"+CPMS two storages", Make_Cpms_Cmd, requestWith(kSet, twoStores), "\"SM\",\"SM\""},
      {"+CPMS three storages", Make_Cpms_Cmd, requestWith(kSet, threeStores), "\"SM\",\"ME\",\"MT\""},
      {"+CPMS names filling their arrays", Make_Cpms_Cmd, requestWith(kSet, fullNames),
       "\"AAAAAAAAAA\",\"BBBBBBBBBB\""},
      {"+CPMS wrong paramLen", Make_Cpms_Cmd, requestWith(kSet, twoStores, 32), ""},
      {"+CSCA", Make_Csca_Cmd, requestWith(kSet, csca), "\"+8613800100500\",145"},
      {"+CMGS carries only the length", Make_Cmgs_Cmd, requestWith(kSet, cmgs), "25"},
      {"+CMGS wrong paramLen", Make_Cmgs_Cmd, requestWith(kSet, cmgs, 500), ""},
      {"+CMGS read request", Make_Cmgs_Cmd, requestWith(kRead, cmgs), ""},
      {"+CMSS", Make_Cmss_Cmd, requestWith(kSet, cmss), "3"},
      {"+CMSS wrong paramLen", Make_Cmss_Cmd, requestWith(kSet, cmss, 4), ""},
      {"+CMGW length and stat", Make_Cmgw_Cmd, requestWith(kSet, cmgw), "25,2"},
      {"+CMGW wrong paramLen", Make_Cmgw_Cmd, requestWith(kSet, cmgw, 504), ""},
      {"+CMGD sends the index alone", Make_Cmgd_Cmd, requestWith(kSet, AtTwoIntBlock{5, 9}), "5"},
      {"+CMGD wrong paramLen", Make_Cmgd_Cmd, requestWith(kSet, AtTwoIntBlock{5, 9}, 4), ""},
      {"+CSMP", Make_Csmp_Cmd, requestWith(kSet, AtCsmpParams{17, 167, 0, 8}), "17,167,0,8"},
      {"+CNMI", Make_Cnmi_Cmd, requestWith(kSet, AtCnmiBlock{2, 1, 0, 2, 0}), "2,1,0,2,0"},
      {"+CNMI wrong paramLen", Make_Cnmi_Cmd, requestWith(kSet, AtCnmiBlock{2, 1, 0, 2, 0}, 16), ""},
      {"+CNMA action", Make_Cnma_Cmd, requestOfType(kAction), ""},
      {"+CIMI action", Make_Cimi_Cmd, requestOfType(kAction), ""},
      {"+CSCB without dcss", Make_CSCB_Cmd, requestWith(kSet, cscbMids), "0,\"50,4371\""},
      {"+CSCB with dcss", Make_CSCB_Cmd, requestWith(kSet, cscbBoth), "1,\"0-10\",\"0-3\""},
  };
  expectMakes(cases);
}

// Without the refusal, the second storage S","M would turn two names into three: "SM","S","M".
// Both functions must give empty text and kUnsafeText.
TEST(SmsMake, QuoteInsideAStorageOrCentreRefusesTheLine) {
  AtCpmsParams cpms{};
  fill(cpms.mem1, "SM");
  fill(cpms.mem2, "S\",\"M");
  AtCscaParams csca{};
  fill(csca.sca, "+86\"");
  fill(csca.tosca, "145");
  const MakeCase cases[] = {
      {"+CPMS", Make_Cpms_Cmd, requestWith(kSet, cpms), "", kUnsafeText},
      {"+CSCA", Make_Csca_Cmd, requestWith(kSet, csca), "", kUnsafeText},
  };
  expectMakes(cases);
}

// The block holds an index, 4, and a status, 1. The status is sent only with the setting true; a
// missing setting counts as false. The last two rows keep the setting on, to show that it does not
// get round the checks on paramLen and request type.
TEST(SmsMake, StatusTagSendsTheStatusOnlyWhenTheSettingIsOn) {
  const kovra::Value on{{"SMS", {{"SMS_SetYtagStatus_ForNewMsg", true}}}};
  struct Case {
    const char* what;
    kovra::Value settings;
    AtRequest req;
    const char* expected;
  };
  const Case cases[] = {
      {"absent", kovra::Value::object(), requestWith(kSet, AtTwoIntBlock{4, 1}), "4"},
      {"false", kovra::Value{{"SMS", {{"SMS_SetYtagStatus_ForNewMsg", false}}}}, requestWith(kSet, AtTwoIntBlock{4, 1}),
       "4"},
      {"true", on, requestWith(kSet, AtTwoIntBlock{4, 1}), "4,1"},
      {"wrong paramLen", on, requestWith(kSet, AtTwoIntBlock{4, 1}, 4), ""},
      {"read request", on, requestWith(kRead, AtTwoIntBlock{4, 1}), ""},
  };
  for (const Case& c : cases) {
    // The scope must exist before makeText runs, since the function's text depends on the
    // settings. Declaring it inside the loop gives each row a scope of its own.
    SettingsScope settings(c.settings);
    EXPECT_EQ(makeText(Make_Ytag_Cmd, c.req), c.expected) << c.what;
  }
}

// ------------------------------------------------------------ parse gates

// dataLen each parse function leaves for cmdType 0 to 5; kUntouched where it
// must not act. The texts include over-long and mark-laden ones, so that
// the sanitizer builds also show every function stays within its buffers.
TEST(SmsParse, EachParseActsOnlyForItsCommandTypesAndFillsItsWholeBlock) {
  constexpr uint32_t U = kUntouched;
  using Lens = std::array<uint32_t, 6>;
  struct Case {
    const char* what;
    AtParseFn parse;
    // Indexed by cmdType, hence six entries for the types 0 to 5.
    Lens dataLen;
  };
  // A 0 and a U differ: 0 means the function acted and reports no data, U means it left the result
  // alone. Rows with one size in all six places are unsolicited reports, which answer no request
  // and so must be read whatever the type is. +YTAG and +CSCB never act.
  const Case cases[] = {
      {"+CGSMS", Parse_Cgsms_Res, {U, U, 0, 4, U, U}},
      {"+CSMS", Parse_Csms_Res, {U, U, 12, U, U, U}},
      {"+CPMS", Parse_Cpms_Res, {U, U, 24, 60, U, U}},
      {"+CMGF", Parse_Cmgf_Res, {U, U, U, 4, U, U}},
      {"+CSCA", Parse_Csca_Res, {U, U, U, 72, U, U}},
      {"+CMGL", Parse_Cmgl_Res, {U, U, 142804, U, U, U}},
      {"+CMGR", Parse_Cmgr_Res, {U, U, 748, U, U, U}},
      {"+YTAG", Parse_Ytag_Res, {U, U, U, U, U, U}},
      {"+CMGS", Parse_Cmgs_Res, {U, U, 508, U, U, U}},
      {"+CMSS", Parse_Cmss_Res, {U, U, 508, U, U, U}},
      {"+CMGW", Parse_Cmgw_Res, {U, U, 4, U, U, U}},
      {"+CMGD", Parse_Cmgd_Res, {U, U, 0, U, U, U}},
      {"+CSMP", Parse_Csmp_Res, {U, U, 0, U, U, U}},
      {"+CSDH", Parse_Csdh_Res, {U, U, 0, U, U, U}},
      {"+CNMI", Parse_Cnmi_Res, {U, U, U, 20, U, U}},
      {"+CNMA", Parse_Cnma_Res, {U, 0, U, U, U, U}},
      {"+CMTI", Parse_Cmti_Res, {16, 16, 16, 16, 16, 16}},
      {"+CMT", Parse_Cmt_Res, {708, 708, 708, 708, 708, 708}},
      {"+CDSI", Parse_Cdsi_Res, {16, 16, 16, 16, 16, 16}},
      {"+CDS", Parse_Cds_Res, {708, 708, 708, 708, 708, 708}},
      {"+CIMI", Parse_Cimi_Res, {U, 36, U, U, U, U}},
      {"+CBM", Parse_CBM_Res, {708, 708, 708, 708, 708, 708}},
      {"+CSCB", Parse_CSCB_Res, {U, U, U, U, U, U}},
  };
  // Bytes above 0x7F sit right next to separators and between quotes, where a scan that treats
  // them specially could lose its place.
  const std::string marks = "\xFD\xFE\xFC,\xFD;\"\xFE\"";
  std::string manyEntries;
  // Each entry has a name of 2100 characters, far over the 32 kept, and there are more entries
  // than the 300 a listing holds.
  for (int i = 0; i < 400; ++i) manyEntries += "1,1,\"" + std::string(2100, 'A') + "\",9,\"" + kPdu23 + "\";";
  // The longest texts have AT_RES_PARAS_SIZE - 1 characters, which leaves one byte for the NUL.
  // The quoted one counts its two quotes as well, hence the - 3. The cut through manyEntries may
  // fall anywhere, even inside an open quote.
  const std::string texts[] = {
      "",
      "1,1,,23,\"" + kPdu23 + "\"",
      std::string(AT_RES_PARAS_SIZE - 1, '7'),
      "\"" + std::string(AT_RES_PARAS_SIZE - 3, 'A') + "\"",
      std::string(1500, ',') + std::string(1500, ';'),
      "1,2," + std::string(2040, 'B') + "," + std::string(2040, 'C'),
      manyEntries.substr(0, AT_RES_PARAS_SIZE - 1),
      marks,
  };
  ParseRun run;
  // 23 functions, 8 texts and 6 types make 1104 calls. The expected size depends on function and
  // type but not on the text, so even an empty answer must report the full block.
  for (const Case& c : cases) {
    for (const std::string& text : texts) {
      for (uint8_t type = 0; type <= 5; ++type) {
        const AtResult& r = run.run(c.parse, type, text);
        EXPECT_EQ(r.dataLen, c.dataLen[type]) << c.what << " cmdType " << int(type) << " text of " << text.size();
      }
    }
  }
}

// --------------------------------------------------------------- listing

TEST(SmsParse, ListingFillsOneEntryPerMessage) {
  // Three messages as the dispatch joins the +CMGL lines: header parameters,
  // the PDU line quoted, ";" between messages.
  const std::string listing = "1,1,,23,\"" + kPdu23 + "\";" +  //
                              "2,0,\"Jo Ann\",50,\"" + kPdu50 + "\";" +  //
                              "7,1,\"" + kUcs2Name + "\",23,\"" + kPdu23 + "\"";
  ParseRun run;
  const AtResult& r = run.run(Parse_Cmgl_Res, kSet, listing);
  // ASSERT and not EXPECT: the entries below mean nothing if the block was not filled or the count
  // is wrong.
  ASSERT_EQ(r.dataLen, sizeof(AtCmglResult));
  const auto& b = run.block<AtCmglResult>();
  ASSERT_EQ(b.count, 3);

  struct Want {
    int index, stat;
    std::string alpha;
    int length;
    std::string pdu;
  };
  // In the first message the two commas in a row stand for an empty name, and 23 must still land
  // in length. In the second the quotes around Jo Ann are dropped and the blank is kept.
  const Want want[] = {
      {1, 1, "", 23, kPdu23},
      {2, 0, "Jo Ann", 50, kPdu50},
      // A name longer than the 32 characters kept is cut, and the fields
      // behind it are still read.
      {7, 1, kUcs2Name.substr(0, 32), 23, kPdu23},
  };
  for (int i = 0; i < 3; ++i) {
    const AtCmglMessage& m = b.messages[i];
    EXPECT_EQ(m.index, want[i].index) << i;
    EXPECT_EQ(m.stat, want[i].stat) << i;
    EXPECT_EQ(m.alpha, want[i].alpha) << i;
    EXPECT_EQ(m.length, want[i].length) << i;
    EXPECT_EQ(m.pdu, want[i].pdu) << i;
  }
  // The entry behind the last message must stay empty, so nothing is written past count.
  EXPECT_EQ(b.messages[3].index, 0);
  EXPECT_EQ(b.messages[3].pdu[0], '\0');
}

TEST(SmsParse, ListingKeepsCountAndBlockSizeAtItsLimits) {
  ParseRun run;
  {
    // No message is a valid listing: count is 0, yet the whole block is reported.
    const AtResult& r = run.run(Parse_Cmgl_Res, kSet, "");
    EXPECT_EQ(r.dataLen, sizeof(AtCmglResult));
    EXPECT_EQ(run.block<AtCmglResult>().count, 0);
  }
  {
    // One message more than the block holds. The numbering starts at 1, so entry 299 has index
    // 300, and the message numbered 301 is dropped without harming the last entry kept.
    const std::string listing = joined(301, [](int i) { return std::to_string(i) + ",1,,23,\"" + kPdu23 + "\""; });
    const AtResult& r = run.run(Parse_Cmgl_Res, kSet, listing);
    EXPECT_EQ(r.dataLen, sizeof(AtCmglResult));
    const auto& b = run.block<AtCmglResult>();
    EXPECT_EQ(b.count, 300);
    EXPECT_EQ(b.messages[0].index, 1);
    EXPECT_EQ(b.messages[299].index, 300);
    EXPECT_EQ(b.messages[299].pdu, kPdu23);
  }
  {
    // A PDU longer than an entry holds is cut to its 354 characters.
    const std::string longPdu(400, 'F');
    run.run(Parse_Cmgl_Res, kSet, "1,1,,200,\"" + longPdu + "\"");
    const AtCmglMessage& m = run.block<AtCmglResult>().messages[0];
    // length is taken from the text and is not worked out again from the PDU that was cut.
    EXPECT_EQ(m.length, 200);
    EXPECT_EQ(std::string(m.pdu), longPdu.substr(0, 354));
  }
}

// --------------------------------------------------------- reading one

TEST(SmsParse, ReadingOneMessage) {
  struct Case {
    const char* what;
    std::string paras;
    int stat;
    std::string alpha;
    int length;
    std::string pdu;
  };
  // An empty stat in front of other fields reads as 5, but an entirely empty answer gives 0. So
  // ,,25,"..." yields stat 5, an empty name and length 25. That row pairs 25 with a PDU of TPDU
  // length 23: the number is passed on as written and not checked against the PDU.
  const Case cases[] = {
      {"empty stat and alpha", ",," + std::string("25,\"") + kPdu23 + "\"", 5, "", 25, kPdu23},
      {"empty alpha", "1,,23,\"" + kPdu23 + "\"", 1, "", 23, kPdu23},
      {"empty quoted alpha", "0,\"\",50,\"" + kPdu50 + "\"", 0, "", 50, kPdu50},
      {"empty stat, given alpha", ",\"Jo Ann\",23,\"" + kPdu23 + "\"", 5, "Jo Ann", 23, kPdu23},
      {"long alpha is cut, the rest still read", "1,\"" + kUcs2Name + "\",23,\"" + kPdu23 + "\"", 1,
       kUcs2Name.substr(0, 32), 23, kPdu23},
      {"nothing", "", 0, "", 0, ""},
  };
  ParseRun run;
  for (const Case& c : cases) {
    const AtResult& r = run.run(Parse_Cmgr_Res, kSet, c.paras);
    EXPECT_EQ(r.dataLen, sizeof(AtCmgrResult)) << c.what;
    const auto& b = run.block<AtCmgrResult>();
    EXPECT_EQ(b.stat, c.stat) << c.what;
    EXPECT_EQ(b.alpha, c.alpha) << c.what;
    EXPECT_EQ(b.length, c.length) << c.what;
    EXPECT_EQ(b.pdu, c.pdu) << c.what;
  }
}

// ---------------------------------------------------------------- reports

TEST(SmsParse, ReceivedMessageKeepsItsPduWhateverTheAlpha) {
  struct Case {
    const char* what;
    std::string paras;
    int length;
    std::string pdu;
  };
  // The length has to be found with or without a name before it. A quoted number is a name, so
  // "12345",50 gives length 50, while a bare 23 at the start is the length itself. The last row
  // sets the limit: 703 characters and a NUL, with the 4 bytes of length, make up the 708 bytes of
  // the block.
  const Case cases[] = {
      {"empty alpha", ",23,\"" + kPdu23 + "\"", 23, kPdu23},
      {"given alpha", "\"Jo Ann\",23,\"" + kPdu23 + "\"", 23, kPdu23},
      {"numeric alpha", "\"12345\",50,\"" + kPdu50 + "\"", 50, kPdu50},
      {"empty quoted alpha", "\"\",23,\"" + kPdu23 + "\"", 23, kPdu23},
      {"no alpha field", "23,\"" + kPdu23 + "\"", 23, kPdu23},
      {"no PDU line", ",23", 23, ""},
      {"over-long PDU is cut", ",200,\"" + std::string(800, 'E') + "\"", 200, std::string(703, 'E')},
  };
  ParseRun run;
  for (const Case& c : cases) {
    const AtResult& r = run.run(Parse_Cmt_Res, 0, c.paras);
    EXPECT_EQ(r.dataLen, sizeof(AtPduResult)) << c.what;
    // Unlike the storage reports +CMTI and +CDSI, this one leaves resultClass at 0.
    EXPECT_EQ(r.resultClass, 0) << c.what;
    EXPECT_EQ(run.block<AtPduResult>().length, c.length) << c.what;
    EXPECT_EQ(run.block<AtPduResult>().pdu, c.pdu) << c.what;
  }
}

// The PDU comes without quotes here. Both functions fill the same AtPduResult as +CMT but cut at
// limits of their own, 700 characters for +CDS and 702 for +CBM against 703 there, so the three
// limits must not be merged.
TEST(SmsParse, StatusReportAndBroadcastCarryLengthAndPdu) {
  const std::string report = "07914356060013F1065A098136395339F6219011700463802190117004638030";
  ParseRun run;
  run.run(Parse_Cds_Res, kSet, "24," + report);
  EXPECT_EQ(run.block<AtPduResult>().length, 24);
  EXPECT_EQ(run.block<AtPduResult>().pdu, report);
  run.run(Parse_Cds_Res, 0, "24," + std::string(800, 'D'));
  EXPECT_EQ(std::string(run.block<AtPduResult>().pdu), std::string(700, 'D'));

  run.run(Parse_CBM_Res, 0, "88," + std::string(800, 'C'));
  EXPECT_EQ(run.block<AtPduResult>().length, 88);
  EXPECT_EQ(std::string(run.block<AtPduResult>().pdu), std::string(702, 'C'));
}

// Both functions share AtCmtiResult and must behave alike, for type 0 as well as for kSet. The
// block's 16 bytes are a name of 10 characters with its NUL, one byte of padding and the 4-byte
// index.
TEST(SmsParse, StorageReportsNameWhereTheMessageIsAndCountAsSuccess) {
  for (AtParseFn parse : {Parse_Cmti_Res, Parse_Cdsi_Res}) {
    ParseRun run;
    const AtResult& r = run.run(parse, 0, "\"SM\",3");
    EXPECT_EQ(r.dataLen, sizeof(AtCmtiResult));
    EXPECT_EQ(r.resultClass, AT_CLASS_OK);
    EXPECT_STREQ(run.block<AtCmtiResult>().mem, "SM");
    EXPECT_EQ(run.block<AtCmtiResult>().index, 3);

    // A storage name longer than the 10 characters kept does not eat the index.
    run.run(parse, kSet, "\"ABCDEFGHIJKLMN\",12");
    EXPECT_STREQ(run.block<AtCmtiResult>().mem, "ABCDEFGHIJ");
    EXPECT_EQ(run.block<AtCmtiResult>().index, 12);
  }
}

// ------------------------------------------------- storage, centre, misc

TEST(SmsParse, StorageSelection) {
  ParseRun run;
  // The set reply has no names, only a used and a total count for each storage: 0 of 50, 3 of 50
  // and 1 of 20. The read answer puts a name before each pair and fills a different, larger block.
  run.run(Parse_Cpms_Res, kSet, "0,50,3,50,1,20");
  const auto& set = run.block<AtCpmsSetResult>();
  EXPECT_EQ((std::array<int, 6>{set.used1, set.total1, set.used2, set.total2, set.used3, set.total3}),
            (std::array<int, 6>{0, 50, 3, 50, 1, 20}));

  struct Case {
    const char* what;
    const char* paras;
    std::array<std::string, 3> mems;
    std::array<int, 6> counts;
  };
  const Case cases[] = {
      {"three storages", "\"ME\",1,100,\"MT\",5,100,\"TA\",1,100", {"ME", "MT", "TA"}, {1, 100, 5, 100, 1, 100}},
      // A SIM that is not ready yet leaves its counts empty; the storages
      // behind it are still read.
      {"empty counts", "\"SM\",,,\"ME\",3,100,\"ME\",3,100", {"SM", "ME", "ME"}, {0, 0, 3, 100, 3, 100}},
  };
  for (const Case& c : cases) {
    run.run(Parse_Cpms_Res, kRead, c.paras);
    const auto& read = run.block<AtCpmsReadResult>();
    // Comparing whole arrays shows all values in one failure message, which makes a shift by one
    // field easy to spot.
    EXPECT_EQ((std::array<std::string, 3>{read.mem1, read.mem2, read.mem3}), c.mems) << c.what;
    EXPECT_EQ((std::array<int, 6>{read.used1, read.total1, read.used2, read.total2, read.used3, read.total3}),
              c.counts)
        << c.what;
  }
}

// The address type is kept as text, so it is compared as a string. The quotes are dropped, blanks
// inside the address stay, and an empty address must not keep the type from being read. Of the
// long address the first 32 characters remain.
TEST(SmsParse, ServiceCentre) {
  struct Case {
    const char* what;
    std::string paras;
    const char* sca;
    const char* tosca;
  };
  const Case cases[] = {
      {"plain", "\"+79168999100\",145", "+79168999100", "145"},
      {"blank inside the address", "\"+49 171 0760000\",145", "+49 171 0760000", "145"},
      {"empty address", "\"\",129", "", "129"},
      // 48 hex characters: the address is cut, its type stays right.
      {"UCS2 address", "\"002B00390037003200350034003100320030003000330032\",145",
       "002B0039003700320035003400310032", "145"},
  };
  ParseRun run;
  for (const Case& c : cases) {
    run.run(Parse_Csca_Res, kRead, c.paras);
    EXPECT_STREQ(run.block<AtCscaResult>().sca, c.sca) << c.what;
    EXPECT_STREQ(run.block<AtCscaResult>().tosca, c.tosca) << c.what;
  }
}

// Each answer is a plain list of numbers read in order. +CNMI uses five different positions in the
// same AtCnmiBlock that Make_Cnmi_Cmd takes, so the field order has to agree in both directions.
TEST(SmsParse, IntegerAnswers) {
  ParseRun run;
  run.run(Parse_Csms_Res, kSet, "1,1,1");
  EXPECT_EQ(run.block<AtCsmsResult>().mt, 1);
  EXPECT_EQ(run.block<AtCsmsResult>().bm, 1);

  run.run(Parse_Cnmi_Res, kRead, "2,1,0,2,0");
  const auto& cnmi = run.block<AtCnmiBlock>();
  EXPECT_EQ((std::array<int, 5>{cnmi.mode, cnmi.mt, cnmi.bm, cnmi.ds, cnmi.bfr}),
            (std::array<int, 5>{2, 1, 0, 2, 0}));

  run.run(Parse_Cgsms_Res, kRead, "3");
  EXPECT_EQ(run.block<AtIntBlock>().value, 3);
  run.run(Parse_Cmgf_Res, kRead, "0");
  EXPECT_EQ(run.block<AtIntBlock>().value, 0);
  run.run(Parse_Cmgw_Res, kSet, "17");
  EXPECT_EQ(run.block<AtIntBlock>().value, 17);
}

// The acknowledgement is optional and may come with or without quotes. A lone 12 gives the
// reference and an empty ackpdu. At most 500 characters are kept; with the NUL and the 4-byte
// reference that is 505, which alignment rounds up to the 508 bytes reported.
TEST(SmsParse, SendReplyGivesReferenceAndAcknowledgement) {
  for (AtParseFn parse : {Parse_Cmgs_Res, Parse_Cmss_Res}) {
    ParseRun run;
    run.run(parse, kSet, "12");
    EXPECT_EQ(run.block<AtCmgsResult>().mr, 12);
    EXPECT_STREQ(run.block<AtCmgsResult>().ackpdu, "");

    run.run(parse, kSet, "13,\"0001000A\"");
    EXPECT_EQ(run.block<AtCmgsResult>().mr, 13);
    EXPECT_STREQ(run.block<AtCmgsResult>().ackpdu, "0001000A");

    run.run(parse, kSet, "14," + std::string(600, 'A'));
    EXPECT_EQ(std::string(run.block<AtCmgsResult>().ackpdu), std::string(500, 'A'));
  }
}

// The identity is the whole answer text, read for kAction only. It is stored as characters, and an
// answer of 40 digits is cut to 32 with a NUL behind them, which the conversion to std::string
// relies on.
TEST(SmsParse, SubscriberIdentity) {
  ParseRun run;
  run.run(Parse_Cimi_Res, kAction, "460001234567890");
  EXPECT_STREQ(run.block<AtCimiResult>().imsi, "460001234567890");
  run.run(Parse_Cimi_Res, kAction, std::string(40, '9'));
  EXPECT_EQ(std::string(run.block<AtCimiResult>().imsi), std::string(32, '9'));
}

}  // namespace
