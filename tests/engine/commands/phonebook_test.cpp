/*
 * Exercises the phonebook commands in both directions, from request blocks to parameter text and
 * from modem listings back to records. Write requests come from writeRecord or shortRecord, and
 * the text made from them is compared whole. For listings, listingParas reduces a raw response to
 * the joined parameters, ParseRun passes them to a parse, and the list block is then read from its
 * data area. The platform code in the shared settings picks the form used by the general +CPBW and
 * +CPBR functions; SettingsScope sets it for one block and leaves empty settings behind.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "engine/commands/command_test_util.h"
#include "engine/commands/shapes.h"
#include "kovra/at_blocks.h"
#include "kovra/hostfw.h"

namespace {

using namespace kovra::test;

// Builds the full write record. type belongs to number and adtype to number2, although adtype
// comes after text in the argument list. Each text goes through fill, so one as long as its field
// is stored without a NUL and a longer one is cut.
AtPhonebookWriteParams writeRecord(int index, const char* number, int type, const char* text, int adtype = 0,
                                   const char* number2 = "", const char* number3 = "", const char* email = "") {
  AtPhonebookWriteParams b{};
  b.index = index;
  fill(b.number, number);
  b.type = type;
  b.adtype = adtype;
  fill(b.text, text);
  fill(b.number2, number2);
  fill(b.number3, number3);
  fill(b.email, email);
  return b;
}

// Builds the smaller record of 212 bytes, with no additional numbers or e-mail. The write forms
// tell the two records apart by paramLen, so a request has to carry the size of the record it was
// built from.
AtPhonebookShortEntry shortRecord(int index, const char* number, int type, const char* text) {
  AtPhonebookShortEntry b{};
  b.index = index;
  fill(b.number, number);
  b.type = type;
  fill(b.text, text);
  return b;
}

// The parameter text the dispatch hands a list parse: the parameters of every
// line named name, joined with ";".
std::string listingParas(const std::string& name, const std::string& response) {
  // The colon and blank belong to the match, and the comparison below is made at the start of the
  // line, so "+CPBR" does not pick up a "+YCPBR" line.
  const std::string head = name + ": ";
  std::string out;
  std::size_t pos = 0;
  while (pos < response.size()) {
    std::size_t end = response.find("\r\n", pos);
    // A last line without a line end runs to the end of the response.
    if (end == std::string::npos) end = response.size();
    const std::string line = response.substr(pos, end - pos);
    // Blank lines and the final OK do not begin with head and are dropped. Two lines "+CPBR: 1,.."
    // and "+CPBR: 2,.." come out as "1,..;2,..".
    if (line.compare(0, head.size(), head) == 0) out += (out.empty() ? "" : ";") + line.substr(head.size());
    // Skips the two characters of the line end. After a last line without one, pos ends up past
    // the size, which also stops the loop.
    pos = end + 2;
  }
  return out;
}

// ------------------------------------------------------------------ make side

TEST(PhonebookMake, QuotedStorageAndFindText) {
  AtCpbsParams storage{};
  fill(storage.storage, "SM");
  EXPECT_EQ(makeText(Make_Cpbs_Cmd, requestWith(kSet, storage)), "\"SM\"");
  EXPECT_EQ(makeText(Make_Cpbs_Cmd, requestWith(kRead, storage)), "") << "read form carries no parameters";
  EXPECT_EQ(makeText(Make_Cpbs_Cmd, requestWith(kSet, storage, 19)), "") << "wrong paramLen";

  AtCpbfParams find{};
  fill(find.findtext, "Jo Ann");
  EXPECT_EQ(makeText(Make_Cpbf_Cmd, requestWith(kSet, find)), "\"Jo Ann\"");
  fill(find.findtext, std::string(50, 'A'));
  EXPECT_EQ(makeText(Make_Cpbf_Cmd, requestWith(kSet, find)), "\"" + std::string(50, 'A') + "\"")
      << "a full field without NUL is taken to its end and no further";
  // fill clears the 50 letters left from the previous step. In quotes this text would read
  // "Jo","1", which is two parameters instead of one, so the make function refuses it with a
  // return code.
  fill(find.findtext, "Jo\",\"1");
  EXPECT_EQ(makeLine(Make_Cpbf_Cmd, requestWith(kSet, find)).rc, kUnsafeText);
}

TEST(PhonebookMake, ReadRangeOmitsAZeroSecondIndex) {
  struct Case {
    const char* what;
    AtRequest req;
    const char* expected;
  };
  // A second index of 0 means a single entry and is left out with its comma, giving "1" and not
  // "1,0". The last row declares 4 bytes, half of the two integers.
  const Case cases[] = {
      {"range", requestWith(kSet, AtTwoIntBlock{1, 10}), "1,10"},
      {"one entry", requestWith(kSet, AtTwoIntBlock{1, 0}), "1"},
      {"test form", requestWith(kTest, AtTwoIntBlock{1, 10}), ""},
      {"wrong paramLen", requestWith(kSet, AtTwoIntBlock{1, 10}, 4), ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(makeText(Make_Cpbr_Cmd, c.req), c.expected) << "+CPBR " << c.what;
    EXPECT_EQ(makeText(Make_Ycpbr_Cmd, c.req), c.expected) << "+YCPBR " << c.what;
  }
}

TEST(PhonebookMake, WriteForms) {
  // The default length is the record's own size. A case can pass another to declare a false
  // length, while the record itself is still copied whole.
  const auto full = [](const AtPhonebookWriteParams& b, uint16_t paramLen = sizeof(AtPhonebookWriteParams)) {
    return requestWith(kSet, b, paramLen);
  };
  const auto part = [](const AtPhonebookShortEntry& b, uint16_t paramLen = sizeof(AtPhonebookShortEntry)) {
    return requestWith(kSet, b, paramLen);
  };
  // Index 0 leaves its field empty but keeps the comma, and type 0 does the same; in the Icera
  // form it also suppresses adtype, even one of 145. The Icera order is index, number, type, name,
  // an empty field, additional number, adtype, an empty field, e-mail. If the texts that a form
  // sends are all empty, just the index goes out, which erases the entry; a type alone does not
  // prevent that. With no index either, nothing is written. In the extended form the second
  // additional number alone is enough to make it a write.
  const MakeCase cases[] = {
      {"Icera: index and type", Make_Icera_Cpbw_Cmd, full(writeRecord(2, "123", 129, "Bob", 145, "456", "", "b@x.org")),
       "2,\"123\",129,\"Bob\",,\"456\",145,,\"b@x.org\""},
      {"Icera: no type leaves type and adtype empty", Make_Icera_Cpbw_Cmd,
       full(writeRecord(2, "123", 0, "Bob", 145, "456", "", "b@x.org")), "2,\"123\",,\"Bob\",,\"456\",,,\"b@x.org\""},
      {"Icera: no index, no additional number, no e-mail", Make_Icera_Cpbw_Cmd,
       full(writeRecord(0, "123", 129, "Bob", 129)), ",\"123\",129,\"Bob\",,\"\",129,,\"\""},
      {"Icera: neither index nor type", Make_Icera_Cpbw_Cmd, full(writeRecord(0, "123", 0, "Bob")),
       ",\"123\",,\"Bob\",,\"\",,,\"\""},
      {"Icera: name with a blank", Make_Icera_Cpbw_Cmd, full(writeRecord(7, "", 0, "Jo Ann")),
       "7,\"\",,\"Jo Ann\",,\"\",,,\"\""},
      {"Icera: erase by index", Make_Icera_Cpbw_Cmd, full(writeRecord(5, "", 129, "")), "5"},
      {"Icera: nothing to write and no index", Make_Icera_Cpbw_Cmd, full(writeRecord(0, "", 129, "")), ""},
      {"Icera: the second additional number is not sent", Make_Icera_Cpbw_Cmd,
       full(writeRecord(3, "1", 0, "A", 0, "", "999", "")), "3,\"1\",,\"A\",,\"\",,,\"\""},
      {"Icera: short record size", Make_Icera_Cpbw_Cmd, full(writeRecord(1, "1", 0, "A"), 212), ""},
      {"Icera: test form", Make_Icera_Cpbw_Cmd, requestWith(kTest, writeRecord(1, "1", 0, "A")), ""},

      {"short: index and type", Make_Quacolmm_Cpbw_Cmd, part(shortRecord(3, "123", 129, "Bob")), "3,\"123\",129,\"Bob\""},
      {"short: no type", Make_Quacolmm_Cpbw_Cmd, part(shortRecord(3, "123", 0, "Bob")), "3,\"123\",,\"Bob\""},
      {"short: no index", Make_Quacolmm_Cpbw_Cmd, part(shortRecord(0, "123", 145, "Bob")), ",\"123\",145,\"Bob\""},
      {"short: neither", Make_Quacolmm_Cpbw_Cmd, part(shortRecord(0, "123", 0, "Bob")), ",\"123\",,\"Bob\""},
      {"short: erase by index", Make_Quacolmm_Cpbw_Cmd, part(shortRecord(9, "", 129, "")), "9"},
      {"short: nothing to write and no index", Make_Quacolmm_Cpbw_Cmd, part(shortRecord(0, "", 0, "")), ""},
      {"short: full record size", Make_Quacolmm_Cpbw_Cmd, part(shortRecord(3, "1", 0, "A"), 540), ""},

      {"extended: index and type", Make_Ycpbw_Cmd, full(writeRecord(4, "123", 129, "Bob", 145, "456", "789", "b@x.org")),
       "4,\"123\",129,\"Bob\",\"456\",\"789\",\"b@x.org\""},
      {"extended: no type", Make_Ycpbw_Cmd, full(writeRecord(4, "123", 0, "Bob", 0, "456", "789", "")),
       "4,\"123\",,\"Bob\",\"456\",\"789\",\"\""},
      {"extended: no index", Make_Ycpbw_Cmd, full(writeRecord(0, "123", 129, "Bob")),
       ",\"123\",129,\"Bob\",\"\",\"\",\"\""},
      {"extended: neither", Make_Ycpbw_Cmd, full(writeRecord(0, "", 0, "", 0, "", "", "a@b.c")),
       ",\"\",,\"\",\"\",\"\",\"a@b.c\""},
      {"extended: only the second additional number still writes", Make_Ycpbw_Cmd,
       full(writeRecord(6, "", 0, "", 0, "", "789", "")), "6,\"\",,\"\",\"\",\"789\",\"\""},
      {"extended: erase by index", Make_Ycpbw_Cmd, full(writeRecord(6, "", 129, "", 129)), "6"},
      {"extended: nothing to write and no index", Make_Ycpbw_Cmd, full(writeRecord(0, "", 0, "")), ""},
      {"extended: read form", Make_Ycpbw_Cmd, requestWith(kRead, writeRecord(4, "1", 0, "A")), ""},
  };
  expectMakes(cases);

  // A full additional-number field holds no NUL: its 81 characters go out, none of the field behind it.
  const auto wide = writeRecord(1, "1", 0, "A", 0, std::string(81, '9').c_str(), "888", "");
  // The fields around the 81 digits show where they end: "888" from number3 does not appear, and
  // the empty type and adtype still hold their places.
  EXPECT_EQ(makeText(Make_Icera_Cpbw_Cmd, full(wide)), "1,\"1\",,\"A\",,\"" + std::string(81, '9') + "\",,,\"\"");
}

TEST(PhonebookMake, CommandsWithoutParameters) {
  for (AtMakeFn make : {Make_IPBANR_Cmd, Make_Yusim_Cmd, Make_YCPBM_Cmd}) {
    EXPECT_EQ(makeText(make, requestWith(kSet, AtTwoIntBlock{1, 2})), "");
  }
}

TEST(PhonebookPlatform, WriteFormFollowsThePlatformOfEveryCall) {
  // Both requests are built once, before any platform is set, so the form has to be chosen inside
  // the make call.
  const AtRequest full = requestWith(kSet, writeRecord(2, "123", 129, "Bob", 129, "456", "", "b@x.org"));
  const AtRequest shortReq = requestWith(kSet, shortRecord(2, "123", 129, "Bob"));
  struct Case {
    int code;
    const char* fromFull;
    const char* fromShort;
  };
  // Code 1 takes the full record and code 2 writes nothing for either. Codes 0 and 3 use the short
  // form. A record of the other size gives an empty text and is not reinterpreted.
  const Case cases[] = {
      {1, "2,\"123\",129,\"Bob\",,\"456\",129,,\"b@x.org\"", ""},  // Icera takes the full record only
      {2, "", ""},
      {0, "", "2,\"123\",129,\"Bob\""},
      {3, "", "2,\"123\",129,\"Bob\""},
  };
  for (const Case& c : cases) {
    // The scope ends with each pass and leaves empty settings, so no platform code carries over to
    // the next row.
    SettingsScope platform(platformSettings(c.code));
    EXPECT_EQ(makeText(Make_Cpbw_Cmd, full), c.fromFull) << c.code;
    EXPECT_EQ(makeText(Make_Cpbw_Cmd, shortReq), c.fromShort) << c.code;
  }
  // The last scope in the loop has emptied the settings, so no platform code is present here, and
  // the short form is what remains in that case.
  EXPECT_EQ(makeText(Make_Cpbw_Cmd, shortReq), "2,\"123\",129,\"Bob\"") << "no platform setting";
}

// ----------------------------------------------------------------- parse side

TEST(PhonebookParse, RowsActOnlyForTheirCommandTypes) {
  ParseRun run;
  struct Case {
    const char* what;
    AtParseFn parse;
    uint8_t cmdType;
    uint32_t dataLen;
  };
  // An expected 0 means that the row acts and reports success without data; kUntouched means that
  // it does not act for that type.
  const Case cases[] = {
      {"+CPBS set", Parse_Cpbs_Res, kSet, 0},
      {"+CPBS read", Parse_Cpbs_Res, kRead, kUntouched},
      {"+CPBW set", Parse_Cpbw_Res, kSet, 0},
      {"+CPBW action", Parse_Cpbw_Res, kAction, kUntouched},
      {"+YCPBW set", Parse_Ycpbw_Res, kSet, 0},
      {"+YCPBW test", Parse_Ycpbw_Res, kTest, kUntouched},
      {"+YCPBR read", Parse_Ycpbr_Res, kRead, kUntouched},
      {"+CPBF test", Parse_Cpbf_Res, kTest, kUntouched},
      {"Icera +CPBR read", Parse_Icera_Cpbr_Res, kRead, kUntouched},
      {"+CPBR read", Parse_Quacolmm_Cpbr_Res, kRead, kUntouched},
      {"%IPBANR set", Parse_IPBANR_Res, kSet, kUntouched},
      {"+YUSIM set", Parse_Yusim_Res, kSet, kUntouched},
      {"+YCPBM set", Parse_YCPBM_Rsp, kSet, kUntouched},
  };
  // The text is a well-formed entry, so a parse that ignored the type would decode it and change
  // dataLen.
  for (const auto& c : cases) EXPECT_EQ(run.run(c.parse, c.cmdType, "1,\"2\",129,\"x\"").dataLen, c.dataLen) << c.what;
}

// An Icera listing as the modem sends it: full entries with an additional
// number and an e-mail address, a nameless UCS-2 entry with only empty
// fields behind its name, and one whose hidden flag is left empty.
const std::string kIceraListing =
    "\r\n+CPBR: 1,\"+447700900123\",145,\"Alice Smith\",0,\"\",\"+447700900456\",145,\"\",\"alice@example.com\"\r\n"
    "+CPBR: 2,\"0123456789\",129,\"Bob\",0,\"\",\"\",,\"\",\"\"\r\n"
    "+CPBR: 3,\"\",,\"0053007400650076006500200056\",,,,,,\r\n"
    "+CPBR: 4,\"*100#\",129,\"Balance\",,\"\",\"08001234\",129,\"\",\"\"\r\n"
    "\r\nOK\r\n";

TEST(PhonebookParse, IceraListing) {
  ParseRun run;
  // The type is set and not read because the command that asks for a range of entries carries
  // parameters.
  const AtResult& res = run.run(Parse_Icera_Cpbr_Res, kSet, listingParas("+CPBR", kIceraListing));
  ASSERT_EQ(res.dataLen, sizeof(AtPhonebookListResult));
  const auto& list = run.block<AtPhonebookListResult>();
  // Stops the test on a wrong count, since the loop below relies on four decoded entries.
  ASSERT_EQ(list.count, 4);

  struct Expect {
    int index;
    const char *number, *text, *number2, *email;
  };
  // The additional number is the seventh field and the e-mail the tenth, so they are found only if
  // each empty field in between is counted. In entry 2 the type of the additional number is
  // missing without quotes, and the two fields behind it still read as empty.
  const Expect expected[] = {
      {1, "+447700900123", "Alice Smith", "+447700900456", "alice@example.com"},
      {2, "0123456789", "Bob", "", ""},
      {3, "", "0053007400650076006500200056", "", ""},
      {4, "*100#", "Balance", "08001234", ""},  // an empty hidden flag does not lose the fields behind it
  };
  for (int i = 0; i < 4; ++i) {
    const auto& e = list.entries[i];
    EXPECT_EQ(e.index, expected[i].index) << i;
    EXPECT_STREQ(e.number, expected[i].number) << i;
    EXPECT_STREQ(e.text, expected[i].text) << i;
    EXPECT_STREQ(e.number2, expected[i].number2) << i;
    // The Icera listing has no second additional number, so number3 is empty in every entry.
    EXPECT_STREQ(e.number3, "") << i;
    EXPECT_STREQ(e.email, expected[i].email) << i;
  }
  // run zeroes the data area before the parse, so an index of 0 just behind the last entry shows
  // that nothing was written beyond the count.
  EXPECT_EQ(list.entries[4].index, 0) << "the rest of the block stays clear";
}

TEST(PhonebookParse, RangeAnswers) {
  ParseRun run;
  // This view and the shorter one further down lie over the same data area, so each may be read
  // only after a parse that fills its kind of record.
  const auto& r = run.block<AtPhonebookRangeResult>();

  EXPECT_EQ(run.run(Parse_Icera_Cpbr_Res, kTest, "(1-250),40,14,0,0,50").dataLen, 28u);
  // The bracket gives 1 and 250, then come the number length 40 and the name length 14. number2Len
  // is not sent as such: it takes the 40 of the main number because the e-mail length, 50, is not
  // 0. Seven integers make the 28 bytes.
  EXPECT_EQ((std::array{r.first, r.last, r.numberLen, r.textLen, r.number2Len, r.number3Len, r.emailLen}),
            (std::array{1, 250, 40, 14, 40, 0, 50}));
  run.run(Parse_Icera_Cpbr_Res, kTest, "(1-250),40,14,0,0,0");
  EXPECT_EQ(r.number2Len, 0) << "no additional number without e-mail";

  EXPECT_EQ(run.run(Parse_Ycpbr_Res, kTest, "(1-500),40,64,40,40,128").dataLen, 28u);
  // In this form each length has its own field in the answer, so number2Len and number3Len are
  // read directly and nothing is derived from the e-mail length.
  EXPECT_EQ((std::array{r.first, r.last, r.numberLen, r.textLen, r.number2Len, r.number3Len, r.emailLen}),
            (std::array{1, 500, 40, 64, 40, 40, 128}));

  const auto& s = run.block<AtPhonebookShortRangeResult>();
  // Both commands use the short record of four integers, 16 bytes, without additional number or
  // e-mail lengths.
  for (AtParseFn parse : {Parse_Quacolmm_Cpbr_Res, Parse_IPBANR_Res}) {
    EXPECT_EQ(run.run(parse, kTest, "(1-250),40,18").dataLen, 16u);
    EXPECT_EQ((std::array{s.first, s.last, s.numberLen, s.textLen}), (std::array{1, 250, 40, 18}));
    run.run(parse, kTest, "(1-250)");
    EXPECT_EQ((std::array{s.first, s.last, s.numberLen, s.textLen}), (std::array{1, 250, 0, 0}))
        << "missing lengths stay 0";
  }
}

// Answers recorded from real phones: an unquoted name, a nameless entry with
// its type left empty, and a short entry followed by a field the form does not read.
const std::string kShortListing =
    "\r\n+CPBR: 419,\"030450566735\",129,56697263686F77204B6C696E696B756D2053742E20333100\r\n"
    "+CPBR: 16,\"\",,\"005300740065007600650020002000560069006E0073006F006E\",,,,,,,\r\n"
    "+CPBR: 81,\"#121#\",129,\"My Tempo\",0\r\n"
    "\r\nOK\r\n";

TEST(PhonebookParse, ShortListing) {
  ParseRun run;
  const AtResult& res = run.run(Parse_Quacolmm_Cpbr_Res, kSet, listingParas("+CPBR", kShortListing));
  ASSERT_EQ(res.dataLen, sizeof(AtPhonebookShortListResult));
  const auto& list = run.block<AtPhonebookShortListResult>();
  ASSERT_EQ(list.count, 3);
  EXPECT_EQ(list.entries[0].index, 419);
  EXPECT_STREQ(list.entries[0].number, "030450566735");
  EXPECT_EQ(list.entries[0].type, 129);
  // This name arrives without quotes and is kept in full, as the hexadecimal text that was sent:
  // the parse does not convert it to letters.
  EXPECT_STREQ(list.entries[0].text, "56697263686F77204B6C696E696B756D2053742E20333100");
  EXPECT_EQ(list.entries[1].index, 16);
  EXPECT_STREQ(list.entries[1].number, "");
  // An empty type reads as 0 and keeps its place, so the name behind it is not taken for the type.
  EXPECT_EQ(list.entries[1].type, 0);
  EXPECT_STREQ(list.entries[1].text, "005300740065007600650020002000560069006E0073006F006E") << "empty type, name kept";
  EXPECT_EQ(list.entries[2].index, 81);
  EXPECT_STREQ(list.entries[2].text, "My Tempo");
}

TEST(PhonebookPlatform, ReadFormFollowsThePlatformOfEveryCall) {
  ParseRun run;
  // The same entry is parsed under each platform, and the size of the resulting block shows which
  // form read it.
  const std::string paras = "5,\"123\",129,\"Bob\"";
  {
    SettingsScope icera(platformSettings(1));
    EXPECT_EQ(run.run(Parse_Cpbr_Res, kSet, paras).dataLen, sizeof(AtPhonebookListResult));
    EXPECT_STREQ(run.block<AtPhonebookListResult>().entries[0].text, "Bob");
    EXPECT_EQ(run.run(Parse_Cpbr_Res, kTest, "(1-250),40,14,0,0,50").dataLen, 28u);
  }
  {
    // Under code 2 neither the listing nor the range is decoded, matching the write side, which
    // sends nothing for that code.
    SettingsScope noPhonebook(platformSettings(2));
    EXPECT_EQ(run.run(Parse_Cpbr_Res, kSet, paras).dataLen, kUntouched);
    EXPECT_EQ(run.run(Parse_Cpbr_Res, kTest, "(1-250),40,14").dataLen, kUntouched);
  }
  {
    // 7 is neither of the two codes with a treatment of their own, and the short form applies.
    SettingsScope other(platformSettings(7));
    EXPECT_EQ(run.run(Parse_Cpbr_Res, kSet, paras).dataLen, sizeof(AtPhonebookShortListResult));
    EXPECT_EQ(run.block<AtPhonebookShortListResult>().entries[0].type, 129);
  }
}

TEST(PhonebookParse, ExtendedListingCutsLongTextsWithoutShiftingFields) {
  const std::string longName = "004100620063006400650066006700680069006A006B006C006D006E006F00700071";  // 68
  const std::string response =
      "\r\n+YCPBR: 1,\"13800138000\",\"Zhang San\",\"13900139000\",\"\",\"zs@example.com\"\r\n"
      "+YCPBR: 2,\"10086\",\"4E2D56FD79FB52A8\",\"\",\"\",\"\"\r\n"
      "+YCPBR: 3,\"02012345678\",\"" + longName + "\",\"13500135000\",\"\",\"\"\r\n"
      "\r\nOK\r\n";
  ParseRun run;
  // The length is that of the complete block and not of the three entries: a 4-byte count and 300
  // entries of 532 bytes, 4 + 300 * 532 = 159604.
  EXPECT_EQ(run.run(Parse_Ycpbr_Res, kSet, listingParas("+YCPBR", response)).dataLen, 159604u);
  const auto& list = run.block<AtPhonebookListResult>();
  ASSERT_EQ(list.count, 3);
  // An entry of this form has no type, so the name follows directly on the number.
  EXPECT_STREQ(list.entries[0].text, "Zhang San");
  EXPECT_STREQ(list.entries[0].number2, "13900139000");
  EXPECT_STREQ(list.entries[0].email, "zs@example.com");
  EXPECT_STREQ(list.entries[1].number, "10086");
  EXPECT_STREQ(list.entries[1].number2, "");
  EXPECT_EQ(list.entries[2].index, 3);
  // 64 is the limit of this form and not of the field: the Icera form stores up to 119 characters
  // in the same place.
  EXPECT_EQ(std::string(list.entries[2].text), longName.substr(0, 64));
  EXPECT_STREQ(list.entries[2].number2, "13500135000") << "the cut-off tail is not the next field";
  EXPECT_STREQ(list.entries[2].number3, "");
}

TEST(PhonebookParse, FindListingKeepsItsWidths) {
  const std::string longNumber = "012345678901234567890123456789012345";  // 36 digits
  const std::string response = "\r\n+CPBF: 3,\"+447700900123\",145,\"Alice Smith\"\r\n"
                               "+CPBF: 7,\"" + longNumber + "\",129,\"" + std::string(60, 'N') + "\"\r\n"
                               "\r\nOK\r\n";
  ParseRun run;
  // A 4-byte count and 300 entries of 212 bytes, 4 + 300 * 212 = 63604.
  EXPECT_EQ(run.run(Parse_Cpbf_Res, kSet, listingParas("+CPBF", response)).dataLen, 63604u);
  const auto& list = run.block<AtPhonebookShortListResult>();
  ASSERT_EQ(list.count, 2);
  EXPECT_EQ(list.entries[0].type, 145);
  EXPECT_STREQ(list.entries[0].text, "Alice Smith");
  // The find form cuts the number to 32 characters and the name to 49, although the block is the
  // one in which the short +CPBR form keeps 80 and 119. The widths therefore belong to the parse
  // and cannot be taken from the block.
  EXPECT_EQ(std::string(list.entries[1].number), longNumber.substr(0, 32));
  // The four digits cut from the number are not mistaken for the type, which is still read from
  // its own field.
  EXPECT_EQ(list.entries[1].type, 129);
  EXPECT_EQ(std::string(list.entries[1].text), std::string(49, 'N'));
}

TEST(PhonebookParse, ListingsLargerThanTheBlock) {
  // 301 entries whose texts all exceed their fields.
  const std::string paras = joined(301, [](int i) {
    return std::to_string(i) + ",\"" + std::string(90, '1') + "\",129,\"" + std::string(130, 'T') + "\",0,\"\",\"" +
           std::string(90, '2') + "\",129,\"\",\"" + std::string(170, 'e') + "\"";
  });
  // The listing has to fit the parameter area whole. run would otherwise cut it, and a count below
  // 301 could then come from the cut text instead of the limit of the block.
  ASSERT_LT(paras.size(), sizeof(ParsedResponse::strResParas));
  ParseRun run;
  run.run(Parse_Icera_Cpbr_Res, kSet, paras);
  const auto& list = run.block<AtPhonebookListResult>();
  // 301 entries go in and 300 come out. The last one kept has index 300, so the surplus entry at
  // the end is dropped and does not overwrite an earlier one.
  ASSERT_EQ(list.count, 300);
  const auto& last = list.entries[299];
  EXPECT_EQ(last.index, 300);
  EXPECT_EQ(std::strlen(last.number), 80u);
  // 119 characters leave the last byte of the field for the NUL; strnlen keeps the read inside the
  // field should that NUL be missing.
  EXPECT_EQ(strnlen(last.text, sizeof last.text), 119u);
  EXPECT_EQ(std::strlen(last.number2), 80u);
  EXPECT_EQ(std::strlen(last.email), 162u);

  // The short form reads the same lines with the fields it knows; its name keeps a NUL too.
  run.run(Parse_Quacolmm_Cpbr_Res, kSet, paras);
  // The data area now holds the smaller entries, so list and last from above no longer describe it
  // and must not be read after this run.
  const auto& shortLast = run.block<AtPhonebookShortListResult>().entries[299];
  EXPECT_EQ(std::strlen(shortLast.number), 80u);
  EXPECT_EQ(shortLast.type, 129);
  EXPECT_EQ(strnlen(shortLast.text, sizeof shortLast.text), 119u);

  // An entry of 2048 characters or more ends the split there.
  const std::string tooLong = "2,\"" + std::string(2100, '9') + "\",129,\"X\"";
  run.run(Parse_Quacolmm_Cpbr_Res, kSet, "1,\"1\",129,\"A\";" + tooLong + ";3,\"3\",129,\"C\"");
  // The entry with 2100 digits is not skipped: reading stops there, and the well-formed third
  // entry is not reported either. The one entry before it is kept.
  EXPECT_EQ(run.block<AtPhonebookShortListResult>().count, 1);
}

TEST(PhonebookParse, EmptyListingAndUsimQuery) {
  ParseRun run;
  // An empty phonebook is still an answer: the whole block is reported with a count of 0, so a
  // caller can tell it from a parse that did not act.
  EXPECT_EQ(run.run(Parse_Cpbf_Res, kSet, "").dataLen, 63604u);
  EXPECT_EQ(run.block<AtPhonebookShortListResult>().count, 0);

  for (uint8_t type : {kRead, kTest}) {
    EXPECT_EQ(run.run(Parse_Yusim_Res, type, "1").dataLen, 4u);
    EXPECT_EQ(run.block<AtIntBlock>().value, 1);
  }
  run.run(Parse_Yusim_Res, kRead, "");
  // With no number in the text the value reads as 0.
  EXPECT_EQ(run.block<AtIntBlock>().value, 0);
}

}  // namespace
