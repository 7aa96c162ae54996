/*
 * Tests the functions that write the parameter text of call commands for a modem, and those that
 * read its answers and reports back. A make test packs a typed block into a request and compares
 * the text written, where an empty text stands for a request that puts nothing on the line. A
 * parse test sends answer text and a command type through ParseRun, then checks dataLen,
 * resultClass and the data block. The next run replaces that result, so checks must follow their
 * own run. A dataLen of kUntouched means the parser did not act, while 0 means it acted without
 * data.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "command_test_util.h"
#include "engine/commands/shapes.h"
#include "kovra/at_blocks.h"
#include "kovra/at_commands.h"
#include "kovra/engine.h"

namespace {

using namespace kovra::test;

// fill copies no more than the array holds, so 40 digits leave 36 in number with no NUL behind
// them. The D row with 40 nines relies on this to show that reading stops at the end of the array.
AtDialParams dial(const std::string& number) {
  AtDialParams b{};
  fill(b.number, number);
  return b;
}

// The reserved bytes are set to 'R' so that one reaching the line would show up against an
// expected text such as 0,3,"+4930123",145,1. The number may fill its 32 bytes without a NUL.
AtCcfcParams forwarding(int32_t reason, int32_t mode, const std::string& number, int32_t type, int32_t cls) {
  AtCcfcParams b{};
  b.reason = reason;
  b.mode = mode;
  fill(b.number, number);
  b.type = type;
  b.cls = cls;
  std::memset(b.reserved, 'R', sizeof b.reserved);  // never on the line
  return b;
}

// The text goes into params raw, with no typed block around it. The copy is capped at the size of
// params and leaves out the terminating NUL, so the text ends properly only if the bytes behind it
// are already zero. paramLen is free to choose because the +CUSD rows expect the same handling for
// 0, 7 and 4096.
AtRequest cusd(uint8_t cmdType, const std::string& text, uint16_t paramLen) {
  AtRequest req = requestOfType(cmdType, paramLen);
  std::memcpy(req.params, text.data(), std::min(text.size(), sizeof req.params));
  return req;
}

// ------------------------------------------------------------------- make

TEST(CallMake, WritesTheParameterText) {
  // The optional last argument of requestWith replaces the paramLen, which is how the "wrong
  // paramLen" rows are built. An empty expected text covers both commands without parameters and
  // requests turned down for their type or length. The D rows also show that the ';' goes behind
  // the digits even when the array is full: 40 nines become 36 nines and then ';'.
  const MakeCase cases[] = {
      {"D dial string and voice mark", Make_D_Cmd, requestWith(kAction, dial("12345")), "12345;"},
      {"D as a set request", Make_D_Cmd, requestWith(kSet, dial("12345")), ""},
      {"D wrong paramLen", Make_D_Cmd, requestWith(kAction, dial("12345"), 35), ""},
      {"D number filling its array", Make_D_Cmd, requestWith(kAction, dial(std::string(40, '9'))),
       std::string(36, '9') + ";"},
      {"H E1 takes no parameters", Make_He1_Cmd, requestWith(kSet, AtIntBlock{1}), ""},
      {"+CHUP takes no parameters", Make_Chup_Cmd, requestWith(kSet, AtIntBlock{1}), ""},
      {"A takes no parameters", Make_A_Cmd, requestWith(kSet, AtIntBlock{1}), ""},
      {"+CLCC takes no parameters", Make_Clcc_Cmd, requestWith(kSet, AtIntBlock{1}), ""},
      {"L level as an action", Make_L_Cmd, requestWith(kAction, AtIntBlock{2}), "2"},
      {"L as a set request", Make_L_Cmd, requestWith(kSet, AtIntBlock{2}), ""},
      {"CRC mode", Make_Crc_Cmd, requestWith(kSet, AtIntBlock{1}), "1"},
      {"CRC as an action", Make_Crc_Cmd, requestWith(kAction, AtIntBlock{1}), ""},
      {"+VTS tone", Make_Vts_Cmd, requestWith(kSet, AtVtsParams{'5'}), "5"},
      {"+VTS wrong paramLen", Make_Vts_Cmd, requestWith(kSet, AtVtsParams{'5'}, 4), ""},
      {"+CMUT", Make_Cmut_Cmd, requestWith(kSet, AtIntBlock{1}), "1"},
      {"+CLIP", Make_Clip_Cmd, requestWith(kSet, AtIntBlock{1}), "1"},
      {"+CLIP read request", Make_Clip_Cmd, requestWith(kRead, AtIntBlock{1}), ""},
      {"+CLVL", Make_Clvl_Cmd, requestWith(kSet, AtIntBlock{-3}), "-3"},
      {"+CMVL", Make_Cmvl_Cmd, requestWith(kSet, AtIntBlock{5}), "5"},
      {"+CMVL wrong paramLen", Make_Cmvl_Cmd, requestWith(kSet, AtIntBlock{5}, 8), ""},
      {"+CHLD", Make_CHLD_Cmd, requestWith(kSet, AtIntBlock{21}), "21"},
      {"+CCFC reason, mode, number, type, class", Make_CCFC_Cmd,
       requestWith(kSet, forwarding(0, 3, "+4930123", 145, 1)), "0,3,\"+4930123\",145,1"},
      {"+CCFC empty number", Make_CCFC_Cmd, requestWith(kSet, forwarding(4, 4, "", 0, 0)), "4,4,\"\",0,0"},
      {"+CCFC number filling its array", Make_CCFC_Cmd,
       requestWith(kSet, forwarding(0, 3, std::string(32, '7'), 129, 1)),
       "0,3,\"" + std::string(32, '7') + "\",129,1"},
      {"+CCFC wrong paramLen", Make_CCFC_Cmd, requestWith(kSet, forwarding(0, 3, "1", 129, 1), 48), ""},
      {"+CCWA", Make_CCWA_Cmd, requestWith(kSet, AtCcwaParams{1, 2, 1}), "1,2,1"},
      {"+CCWA test request", Make_CCWA_Cmd, requestWith(kTest, AtCcwaParams{1, 2, 1}), ""},
      {"+CUSD set, paramLen 0", Make_CUSD_Cmd, cusd(kSet, "1,\"*100#\",15", 0), "1,\"*100#\",15"},
      {"+CUSD read, any paramLen", Make_CUSD_Cmd, cusd(kRead, "", 7), ""},
      {"+CUSD text as it stands", Make_CUSD_Cmd, cusd(kAction, "2", 4096), "2"},
  };
  expectMakes(cases);
}

// Pasted between quotes, this number would give 0,3,"1",9,"2",129,1, where the inner quotes close
// the field early and slip in fields of their own. The function has to return kUnsafeText instead
// of writing such a line.
TEST(CallMake, CcfcRefusesANumberThatLeavesItsQuotes) {
  const AtRequest req = requestWith(kSet, forwarding(0, 3, "1\",9,\"2", 129, 1));
  EXPECT_EQ(makeLine(Make_CCFC_Cmd, req).rc, kUnsafeText);
}

// With every byte of params set and a paramLen of 4096, neither a NUL nor the length can end the
// text. Only the size of the line field does, and one byte of it is kept for the NUL, hence
// AT_LINE_PARAM_SIZE - 1 characters.
TEST(CallMake, CusdIsBoundedToTheParameterField) {
  AtRequest req = requestOfType(kSet, 4096);
  std::memset(req.params, 'x', sizeof req.params);  // no NUL anywhere
  EXPECT_EQ(makeText(Make_CUSD_Cmd, req), std::string(AT_LINE_PARAM_SIZE - 1, 'x'));
}

TEST(CallMake, NullPointersWriteNothing) {
  // The list holds the same functions as the table in WritesTheParameterText, so a new make
  // function belongs in both.
  const AtMakeFn makes[] = {Make_D_Cmd,    Make_He1_Cmd,  Make_Chup_Cmd, Make_A_Cmd,   Make_L_Cmd,
                            Make_Crc_Cmd,  Make_Vts_Cmd,  Make_Cmut_Cmd, Make_Clip_Cmd, Make_Clvl_Cmd,
                            Make_Clcc_Cmd, Make_Cmvl_Cmd, Make_CUSD_Cmd, Make_CCFC_Cmd, Make_CCWA_Cmd,
                            Make_CHLD_Cmd};
  const AtRequest req = requestWith(kAction, dial("1"));
  for (AtMakeFn make : makes) {
    AtLineScratch scratch{};
    make(reinterpret_cast<char*>(&scratch), nullptr);
    // There is no output to compare for a null line, so this call passes by returning at all. The
    // check below looks at the scratch line given to the call with the null request.
    make(nullptr, &req);
    EXPECT_EQ(scratch.paras[0], '\0');
  }
}

// ------------------------------------------------------------------ parse

// Rows whose answer carries no data: dataLen 0 for the types they act for,
// the record left as the dispatch filled it for every other.
TEST(CallParse, RowsWithoutDataActOnlyForTheirTypes) {
  // These values lie outside the request types 1 to 4, and the report rows are expected to act for
  // all three.
  const std::vector<uint8_t> report = {0, 5, 255};
  struct Case {
    const char* what;
    AtParseFn parse;
    // Types for which the parser sets dataLen to 0. An empty list, as for D, H E1 and +CHLD, means
    // it acts for none of the types tried.
    std::vector<uint8_t> acts;
  };
  const Case cases[] = {
      {"+CHUP", Parse_Chup_Res, {kAction}}, {"A", Parse_A_Res, {kAction}},
      {"L", Parse_L_Res, {kAction}},        {"CRC", Parse_Crc_Res, {kSet}},
      {"+VTS", Parse_Vts_Res, {kSet}},      {"+CMUT", Parse_Cmut_Res, {kSet}},
      {"RING", Parse_Ring_Res, report},     {"ANSWER", Parse_Answer_Res, report},
      {"CHUPR", Parse_Chupr_Res, report},   {"STOPRING", Parse_Stopring_Res, report},
      {"D", Parse_D_Res, {}},               {"H E1", Parse_He1_Res, {}},
      {"+CHLD", Parse_CHLD_Res, {}},
  };
  ParseRun run;
  for (const Case& c : cases) {
    for (uint8_t type : {0, 1, 2, 3, 4, 5, 255}) {
      const bool acts = std::find(c.acts.begin(), c.acts.end(), type) != c.acts.end();
      // For +CHUP, type 1 must give 0 and type 2 must give kUntouched. The unary plus prints the
      // type as a number, since a uint8_t would be streamed as a character.
      EXPECT_EQ(run.run(c.parse, type, "1").dataLen, acts ? 0u : kUntouched) << c.what << " cmdType " << +type;
      EXPECT_EQ(run.result->resultClass, 0) << c.what;
    }
  }
}

// Fields are found by position, so empty ones still count: in "123456789",129,,,"Bob",0 the name
// is the fifth field, and the last 0 is not stored. A number of 40 digits is cut to 32, yet the
// type 145 behind it is still read, so the parser has to skip the rest of a field it has cut.
TEST(CallParse, ClipReportGivesTheCallerIdentity) {
  struct Case {
    const char* what;
    std::string paras;
    std::string number;
    int type;
    std::string subaddress;
    int subaddressType;
    std::string alpha;
  };
  const Case cases[] = {
      {"all fields quoted", "\"+4912345\",129,\"\",0,\"Jo Ann\"", "+4912345", 129, "", 0, "Jo Ann"},
      {"recorded report", "\"123456789\",129,,,,0", "123456789", 129, "", 0, ""},
      {"name behind empty subaddress fields", "\"123456789\",129,,,\"Bob\",0", "123456789", 129, "", 0, "Bob"},
      {"number cut to 32, type still read", "\"" + std::string(40, '5') + "\",145", std::string(32, '5'), 145, "",
       0, ""},
  };
  ParseRun run;
  for (const Case& c : cases) {
    for (uint8_t type : {kReport, uint8_t{5}}) {
      const AtResult& r = run.run(Parse_Clip_Res, type, c.paras);
      const auto& b = run.block<AtClipResult>();
      EXPECT_EQ(r.dataLen, sizeof(AtClipResult)) << c.what;
      EXPECT_EQ(r.resultClass, AT_CLASS_OK) << c.what;
      // Comparing the array with a std::string reads up to the first NUL, so a number cut to 32
      // characters also needs a NUL behind it.
      EXPECT_EQ(b.number, c.number) << c.what;
      EXPECT_EQ(b.type, c.type) << c.what;
      EXPECT_EQ(b.subaddress, c.subaddress) << c.what;
      EXPECT_EQ(b.subaddressType, c.subaddressType) << c.what;
      EXPECT_EQ(b.alpha, c.alpha) << c.what;
    }
  }
}

// The same parser sees the answer to a +CLIP set request, which carries no caller. It then gives
// dataLen 0 and leaves resultClass at 0, where a report would set AT_CLASS_OK. For the other
// request types it leaves the record alone, even if the text looks readable.
TEST(CallParse, ClipRequestAnswersAreNotReports) {
  ParseRun run;
  EXPECT_EQ(run.run(Parse_Clip_Res, kSet, "\"1\",129").dataLen, 0u);
  EXPECT_EQ(run.result->resultClass, 0);
  for (uint8_t type : {kAction, kRead, kTest}) {
    EXPECT_EQ(run.run(Parse_Clip_Res, type, "1,1").dataLen, kUntouched) << +type;
    EXPECT_EQ(run.result->resultClass, 0);
  }
}

// Both level commands share one pattern: a read gives a 4-byte integer, a set gives dataLen 0, and
// an action or a report leaves the record as it was.
TEST(CallParse, LevelReadAnswer) {
  ParseRun run;
  for (AtParseFn parse : {Parse_Clvl_Res, Parse_Cmvl_Res}) {
    EXPECT_EQ(run.run(parse, kRead, "4").dataLen, 4u);
    EXPECT_EQ(run.block<AtIntBlock>().value, 4);
    EXPECT_EQ(run.run(parse, kSet, "4").dataLen, 0u);
    EXPECT_EQ(run.run(parse, kAction, "4").dataLen, kUntouched);
    EXPECT_EQ(run.run(parse, kReport, "4").dataLen, kUntouched);
  }
}

TEST(CallParse, ClccListsTheCurrentCalls) {
  ParseRun run;
  // A recorded listing: the optional fields drop off one by one.
  run.run(Parse_Clcc_Res, kAction,
          "1,1,0,0,1;2,1,0,0,1,\"123456789\",161;3,1,0,0,1,\"987654321\",161,\"Alice\";"
          "4,1,0,0,1,\"000000000\",161,\"Bob\",1;5,1,5,0,0,\"555555555\",161,\"Mallory\",2,0");
  // Records are split at ';' and fields at ','. The first call ends after its fifth field, so its
  // number must be empty and its type 0. The last call has one field more than the entry stores,
  // and its final 0 is passed over.
  const auto& list = run.block<AtClccResult>();
  EXPECT_EQ(run.result->dataLen, sizeof(AtClccResult));
  // ASSERT stops the test here on a wrong count, as the checks below index the entries up to 4.
  ASSERT_EQ(list.count, 5);
  EXPECT_EQ(list.entries[0].multiparty, 1);
  EXPECT_STREQ(list.entries[0].number, "");
  EXPECT_EQ(list.entries[0].type, 0);
  EXPECT_STREQ(list.entries[1].number, "123456789");
  EXPECT_EQ(list.entries[1].type, 161);
  EXPECT_STREQ(list.entries[2].alpha, "Alice");
  EXPECT_EQ(list.entries[3].priority, 1);
  EXPECT_EQ(list.entries[4].id, 5);
  EXPECT_EQ(list.entries[4].state, 5);
  EXPECT_STREQ(list.entries[4].alpha, "Mallory");
  EXPECT_EQ(list.entries[4].priority, 2);

  struct Case {
    const char* what;
    std::string paras;
    std::string number, alpha;
    int type, priority;
  };
  // Text limits leave room for a NUL: 15 characters for the name and 31 for the number. Cutting
  // must not shift later fields, so the priority 3 behind a name of 20 letters is still read. The
  // last row has no name or priority and must not show those of the row before it.
  const Case cases[] = {
      {"empty name and priority", "1,1,4,0,0,\"123456789\",129,\"\",,0", "123456789", "", 129, 0},
      {"blanks inside number and name", "1,0,0,0,0,\"+44 20\",145,\"Jo Ann\",3", "+44 20", "Jo Ann", 145, 3},
      {"name cut to 15, priority still read", "1,0,0,0,0,\"1\",129,\"ABCDEFGHIJKLMNOPQRST\",3", "1",
       "ABCDEFGHIJKLMNO", 129, 3},
      {"number cut to 31", "1,0,0,0,0,\"" + std::string(40, '8') + "\",129", std::string(31, '8'), "", 129, 0},
  };
  for (const Case& c : cases) {
    run.run(Parse_Clcc_Res, kAction, c.paras);
    ASSERT_EQ(list.count, 1) << c.what;
    EXPECT_EQ(list.entries[0].number, c.number) << c.what;
    EXPECT_EQ(list.entries[0].alpha, c.alpha) << c.what;
    EXPECT_EQ(list.entries[0].type, c.type) << c.what;
    EXPECT_EQ(list.entries[0].priority, c.priority) << c.what;
  }
}

TEST(CallParse, ClccCountsUpToEightCalls) {
  ParseRun run;
  // The reference is taken before the first run and stays in use, because each run writes its
  // block to the same place.
  const auto& list = run.block<AtClccResult>();
  const auto call = [](int i) { return std::to_string(i) + ",1,4,0,0,\"" + std::to_string(100 + i) + "\",161"; };

  // An empty answer means no calls, not a failure: the full record is handed over with a count of
  // 0.
  EXPECT_EQ(run.run(Parse_Clcc_Res, kAction, "").dataLen, sizeof(AtClccResult));
  EXPECT_EQ(list.count, 0);

  // Items are numbered from 1, so entry i holds id i + 1 and number 101 + i. Calls 9 and 10 find
  // no room and are dropped without disturbing the first eight.
  run.run(Parse_Clcc_Res, kAction, joined(10, call));
  ASSERT_EQ(list.count, 8);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(list.entries[i].id, i + 1);
    EXPECT_EQ(list.entries[i].number, std::to_string(101 + i));
  }

  EXPECT_EQ(run.run(Parse_Clcc_Res, kSet, joined(2, call)).dataLen, kUntouched);
}

// Under the set type the text is a list of status and class pairs, so 1,1;1,4 gives two entries
// with classes 1 and 4. The list holds 20 entries; of 25 sent, the last one kept has class 20.
TEST(CallParse, CcwaQueryAnswer) {
  ParseRun run;
  const auto& list = run.block<AtCcwaListResult>();
  EXPECT_EQ(run.run(Parse_CCWA_Res, kSet, "1,1;1,4").dataLen, sizeof(AtCcwaListResult));
  ASSERT_EQ(list.count, 2);
  EXPECT_EQ(list.entries[0].status, 1);
  EXPECT_EQ(list.entries[0].cls, 1);
  EXPECT_EQ(list.entries[1].cls, 4);
  EXPECT_EQ(run.result->resultClass, 0);

  run.run(Parse_CCWA_Res, kSet, joined(25, [](int i) { return "0," + std::to_string(i); }));
  ASSERT_EQ(list.count, 20);
  EXPECT_EQ(list.entries[19].cls, 20);
}

// Here the command type alone picks the layout. With any type tried other than set, the text is
// read as number, type and class into a different block, and resultClass becomes AT_CLASS_OK,
// which the query answer leaves at 0.
TEST(CallParse, CcwaReportArrivesWithAnyTypeButSet) {
  ParseRun run;
  for (uint8_t type : {kReport, kAction, kRead, kTest, uint8_t{9}}) {
    const AtResult& r = run.run(Parse_CCWA_Res, type, "\"+4930 123\",129,1");
    const auto& b = run.block<AtCcwaReportResult>();
    EXPECT_EQ(r.dataLen, sizeof(AtCcwaReportResult)) << +type;
    EXPECT_EQ(r.resultClass, AT_CLASS_OK) << +type;
    EXPECT_STREQ(b.number, "+4930 123");
    EXPECT_EQ(b.type, 129);
    EXPECT_EQ(b.cls, 1);
  }
}

// The fields are status, class, number, type, subaddress, subaddress type and time, and an entry
// may stop early or leave some empty. Missing values read as 0 or an empty text, while the 20 in
// 1,4,"+4930",145,,,20 still lands in time, the seventh field.
TEST(CallParse, CcfcQueryAnswer) {
  struct Case {
    const char* what;
    std::string paras;
    int status, cls;
    std::string number;
    int type;
    std::string subaddress;
    int subaddressType, time;
  };
  const Case cases[] = {
      {"all fields", "1,7,\"+420800123456\",129,\"\",128,0", 1, 7, "+420800123456", 129, "", 128, 0},
      {"not active", "0,7", 0, 7, "", 0, "", 0, 0},
      {"empty trailing fields", "1,1,\"+420123456678\",145,,,", 1, 1, "+420123456678", 145, "", 0, 0},
      {"time behind empty subaddress fields", "1,4,\"+4930\",145,,,20", 1, 4, "+4930", 145, "", 0, 20},
  };
  ParseRun run;
  const auto& list = run.block<AtCcfcListResult>();
  for (const Case& c : cases) {
    EXPECT_EQ(run.run(Parse_CCFC_Res, kSet, c.paras).dataLen, sizeof(AtCcfcListResult)) << c.what;
    ASSERT_EQ(list.count, 1) << c.what;
    const AtForwardingEntry& e = list.entries[0];
    EXPECT_EQ(e.status, c.status) << c.what;
    EXPECT_EQ(e.cls, c.cls) << c.what;
    EXPECT_EQ(e.number, c.number) << c.what;
    EXPECT_EQ(e.type, c.type) << c.what;
    EXPECT_EQ(e.subaddress, c.subaddress) << c.what;
    EXPECT_EQ(e.subaddressType, c.subaddressType) << c.what;
    EXPECT_EQ(e.time, c.time) << c.what;
  }

  // As in the call waiting list, the count stops at 20 and the surplus entries are dropped.
  run.run(Parse_CCFC_Res, kSet, joined(25, [](int i) { return "1," + std::to_string(i) + ",\"555\",129"; }));
  ASSERT_EQ(list.count, 20);
  EXPECT_EQ(list.entries[19].cls, 20);
  EXPECT_STREQ(list.entries[19].number, "555");

  EXPECT_EQ(run.run(Parse_CCFC_Res, kRead, "1,7").dataLen, kUntouched);
}

// The text is not split or converted: quotes, commas and the '{' come out as they went in. dataLen
// counts the characters without the NUL that follows them.
TEST(CallParse, CusdHandsOverTheTextAsItArrived) {
  ParseRun run;
  const std::string text = "1,\"Kontostand: 3.00 EUR Bitte w{hlen Sie: 1 Konto\",15";
  for (uint8_t type : {kReport, kSet, kRead}) {
    const AtResult& r = run.run(Parse_CUSD_Rsp, type, text);
    EXPECT_EQ(r.dataLen, text.size()) << +type;
    EXPECT_STREQ(reinterpret_cast<const char*>(r.data), text.c_str()) << +type;
  }

  // The longest text that fits the answer field must arrive whole, with its NUL in the byte just
  // past dataLen.
  const std::string longest(AT_RES_PARAS_SIZE - 1, 'A');
  const AtResult& r = run.run(Parse_CUSD_Rsp, kReport, longest);
  EXPECT_EQ(r.dataLen, longest.size());
  EXPECT_EQ(r.data[longest.size() - 1], 'A');
  EXPECT_EQ(r.data[longest.size()], '\0');
}

TEST(CallParse, HangupAndVoiceNoCarrierNumber) {
  struct Case {
    const char* what;
    const char* paras;
    int value;
  };
  // Text without a number gives 0, the same value as an empty answer, so a caller can't tell the
  // two apart. A number too large for 32 bits is held at INT32_MAX instead of wrapping round, and
  // a leading ';' is skipped.
  const Case cases[] = {
      {"HANGUP: 1", "1", 1},
      {"HANGUP: 2", "2", 2},
      {"behind the ';' of a repeated name", ";1", 1},
      {"no number", "", 0},
      {"not a number", "x", 0},
      {"out of range", "99999999999", INT32_MAX},
  };
  ParseRun run;
  for (AtParseFn parse : {Parse_Hangup_Res, Parse_Voicenocarrier_Res}) {
    for (const Case& c : cases) {
      EXPECT_EQ(run.run(parse, kReport, c.paras).dataLen, 4u) << c.what;
      EXPECT_EQ(run.block<AtIntBlock>().value, c.value) << c.what;
    }
    for (uint8_t type : {kAction, kSet, kRead, kTest}) {
      EXPECT_EQ(run.run(parse, type, "1").dataLen, kUntouched) << +type;
    }
  }
}

}  // namespace
