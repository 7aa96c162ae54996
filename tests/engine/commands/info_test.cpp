// The device, signal and GPS information commands: make functions through the
// parameter text they write, parse functions on parameter text as the
// dispatch hands it over.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "command_test_util.h"
#include "kovra/at_blocks.h"
#include "kovra/engine.h"

namespace {

using namespace kovra::test;

TEST(InfoMake, QueriesWriteNothingWhateverTheRequest) {
  const AtMakeFn makes[] = {Make_Csq_Cmd,   Make_Gmr_Cmd,   Make_Yrssi_Cmd,  Make_Cgsn_Cmd,
                            Make_Ypinpuk_Cmd, Make_Cgmm_Cmd, Make_Cnum_Cmd,   Make_I1_Cmd,
                            Make_Cgmi_Cmd,  Make_YTIME_Cmd, Make_YCRSSI_Cmd, Make_YLOCK_Cmd,
                            Make_IPDPADDR_Cmd, Make_IGPS_STOP_Cmd};
  // All four integers are nonzero, so a make function that printed even one of them would not give
  // an empty text.
  const AtFourIntBlock b{1, 2, 3, 4};
  for (AtMakeFn make : makes) {
    for (uint8_t type = 1; type <= 4; ++type) EXPECT_EQ(makeText(make, requestWith(type, b)), "");
  }
}

TEST(InfoMake, OperatorTimeIsSentForAnyTypeButOnlyWithItsBlock) {
  AtYoperteBlock b{};
  b.value = 5;
  // Three characters are copied without a NUL; the text still ends there because the block was
  // zeroed when it was created.
  std::memcpy(b.text, "0,8", 3);
  // The text goes out without quotes, so its own comma acts as a separator and "0,8" reaches the
  // modem as two further parameters.
  for (uint8_t type = 1; type <= 4; ++type) EXPECT_EQ(makeText(Make_YOPERTE_Cmd, requestWith(type, b)), "5,0,8");
  // The block takes 36 bytes, a 4-byte integer and 32 characters of text, so 35 is one short and
  // nothing is written.
  EXPECT_EQ(makeText(Make_YOPERTE_Cmd, requestWith(kSet, b, 35)), "");

  std::memset(b.text, 'x', sizeof b.text);  // no NUL: the text ends with its array
  EXPECT_EQ(makeText(Make_YOPERTE_Cmd, requestWith(kSet, b)), "5," + std::string(32, 'x'));
}

TEST(InfoMake, PacketAddressFormat) {
  const AtFourIntBlock b{1, 0, 1, 0};
  EXPECT_EQ(makeText(Make_CGPIAF_Cmd, requestWith(kSet, b)), "1,0,1,0");
  EXPECT_EQ(makeText(Make_CGPIAF_Cmd, requestWith(kRead, b)), "");
  // 12 bytes would cover three of the four integers; a partial block is refused as a whole and not
  // printed in part.
  EXPECT_EQ(makeText(Make_CGPIAF_Cmd, requestWith(kSet, b, 12)), "");
}

TEST(InfoMake, GpsTakesAnIntegerAndASignedByte) {
  const AtMakeFn makes[] = {Make_IGPS_START_Cmd, Make_IGPS_POSITION_REQ_Cmd};
  AtIgpsParams p{};
  p.value = 1;
  // The byte has to be widened as a signed value: 0xFF prints as -1, where an unsigned reading
  // would print 255.
  p.option = static_cast<int8_t>(0xFF);
  for (AtMakeFn make : makes) {
    EXPECT_EQ(makeText(make, requestWith(kSet, p)), "1,-1");
    EXPECT_EQ(makeText(make, requestWith(kSet, p, 5)), "1,-1");  // paramLen is not looked at
    EXPECT_EQ(makeText(make, requestWith(kRead, p)), "");
  }
}

TEST(InfoParse, IntegerAnswers) {
  // dataLen depends on the command and not on how many numbers arrived. "+CSQ" with just "31"
  // still gives 8 bytes, the second integer being 0, and "+YPINPUK" with two numbers gives 16
  // bytes, of which the last two integers are 0.
  const IntAnswerCase cases[] = {
      {"+CSQ", Parse_Csq_Res, kAction, "20,99", 8, {20, 99}},
      {"+CSQ without ber", Parse_Csq_Res, kAction, "31", 8, {31, 0}},
      {"+YRSSI", Parse_Yrssi_Res, kAction, "3,-75,1", 12, {3, -75, 1}},
      {"+YCRSSI", Parse_YCRSSI_Res, kRead, "1,2", 8, {1, 2}},
      {"+YLOCK", Parse_YLOCK_Res, kRead, "0,3", 8, {0, 3}},
      {"+YPINPUK", Parse_Ypinpuk_Res, kTest, "3,10", 16, {3, 10, 0, 0}},
  };
  expectIntAnswers(cases);
  ParseRun run;
  // The table serves twice. expectIntAnswers has run each row with its own type; here the same
  // text goes in with every other type from 0 to 5 and must leave the record alone.
  for (const IntAnswerCase& c : cases) {
    SCOPED_TRACE(c.what);
    for (uint8_t type = 0; type <= 5; ++type) {
      if (type != c.cmdType) {
        EXPECT_EQ(run.run(c.parse, type, c.paras).dataLen, kUntouched) << int(type);
      }
    }
  }
}

TEST(InfoParse, RevisionTexts) {
  ParseRun run;
  // Modem mode, V1 and V2 on lines of their own reach the parse joined by commas.
  EXPECT_EQ(run.run(Parse_Gmr_Res, kAction, "V1,V2,").dataLen, 204u);
  // run clears and refills one heap record and never replaces it, so this reference stays valid
  // and shows the result of the latest run throughout the test.
  const auto& b = run.block<AtGmrResult>();
  EXPECT_STREQ(b.texts[0], "V1");
  EXPECT_STREQ(b.texts[1], "V2");
  EXPECT_STREQ(b.texts[2], "");

  run.run(Parse_Gmr_Res, kAction, "3UKP671M3V1.0.0B08 3UKP671M3V1.0.0B08 1  [Jan 07 2008 16:00:00]");
  // Without commas the blanks separate the texts, and several blanks in a row count as one
  // separator. The record has three places, so the bracketed date behind "1" is not kept.
  EXPECT_STREQ(b.texts[0], "3UKP671M3V1.0.0B08");
  EXPECT_STREQ(b.texts[1], "3UKP671M3V1.0.0B08");
  EXPECT_STREQ(b.texts[2], "1");

  // An over-long revision is cut to its field; the rest of it is not taken
  // for the next revision.
  run.run(Parse_Gmr_Res, kAction, std::string(100, 'R') + ",V2,V3");
  // Each text has 68 bytes, 67 characters and the NUL, and three of them make the 204 bytes
  // checked above.
  EXPECT_EQ(std::string(b.texts[0]), std::string(67, 'R'));
  EXPECT_STREQ(b.texts[1], "V2");
  EXPECT_STREQ(b.texts[2], "V3");

  EXPECT_EQ(run.run(Parse_Gmr_Res, kRead, "V1").dataLen, kUntouched);
}

TEST(InfoParse, IdentityTexts) {
  struct Case {
    const char* what;
    AtParseFn parse;
    std::string paras;
    std::string want;
  };
  // The commands treat separators differently. A serial number ends at the first comma, so
  // ",SE393939TS" is dropped, while a model joins its fields with a blank, turning "E1750,HSPA"
  // into "E1750 HSPA", and ends at the line end. A model without quotes also keeps its leading,
  // doubled and trailing blanks.
  const Case cases[] = {
      {"serial number", Parse_Cgsn_Res, "351234567890123", "351234567890123"},
      {"serial number with a second field", Parse_Cgsn_Res, "129512359199159,SE393939TS", "129512359199159"},
      {"serial number cut to 32", Parse_Cgsn_Res, std::string(40, '1'), std::string(32, '1')},
      {"manufacturer in quotes", Parse_Cgmi_Res, "\"Kovra Devices\"", "Kovra Devices"},
      {"manufacturer cut to 67", Parse_Cgmi_Res, std::string(90, 'M'), std::string(67, 'M')},
      {"identification fills its field", Parse_I1_Res, std::string(200, 'I'), std::string(128, 'I')},
      {"model with blanks outside quotes", Parse_Cgmm_Res, " MULTIBAND  900E  1800 ", " MULTIBAND  900E  1800 "},
      {"model in quotes", Parse_Cgmm_Res, "\"E1750 HSPA\"", "E1750 HSPA"},
      {"model ends at the line end", Parse_Cgmm_Res, "E1750\r\nrest", "E1750"},
      {"model of several fields", Parse_Cgmm_Res, "E1750,HSPA", "E1750 HSPA"},
      {"model cut to 31", Parse_Cgmm_Res, std::string(50, 'm'), std::string(31, 'm')},
  };
  ParseRun run;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const AtResult& r = run.run(c.parse, kAction, c.paras);
    // This has to stop the test and not just record a failure: dataLen is the read limit in the
    // next check, and the sentinel would be a useless limit.
    ASSERT_NE(r.dataLen, kUntouched);
    // The read is limited by dataLen because the 128-character identification fills its record and
    // leaves no NUL to stop at.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data), strnlen(reinterpret_cast<const char*>(r.data), r.dataLen)),
              c.want);
    // r refers to the same record that this run clears, so the checks on the text have to come
    // before it.
    EXPECT_EQ(run.run(c.parse, kRead, c.paras).dataLen, kUntouched);
  }
  // A single character is enough to show that these lengths are fixed by the record and do not
  // follow the text. Those for manufacturer and model include the NUL, 67 + 1 and 31 + 1, while
  // the 128 for identification is all text.
  EXPECT_EQ(run.run(Parse_Cgsn_Res, kAction, "1").dataLen, 36u);
  EXPECT_EQ(run.run(Parse_Cgmi_Res, kAction, "1").dataLen, 68u);
  EXPECT_EQ(run.run(Parse_I1_Res, kAction, "1").dataLen, 128u);
  EXPECT_EQ(run.run(Parse_Cgmm_Res, kAction, "1").dataLen, 32u);
}

TEST(InfoParse, OwnNumber) {
  struct Case {
    const char* what;
    const char* paras;
    const char* alpha;
    const char* number;
  };
  // The placeholder "a" stands in when the text begins with a comma, that is, when the name field
  // is missing altogether; a name given as "" stays empty. In the last row several entries are
  // joined by ";" and the first one supplies both name and number.
  const Case cases[] = {
      {"quoted name with a blank", "\"Line 1\",\"+12345\",145", "Line 1", "+12345"},
      {"no name gets the placeholder", ",\"+12345\",145", "a", "+12345"},
      {"empty quoted name", "\"\",\"+12345\",145", "", "+12345"},
      {"unquoted name is kept as it is", "something,\"+34600000001\",145", "something", "+34600000001"},
      {"several own numbers yield the first",
       "\"Voice\",\"+111\",145;,\"+222\",145;\"Fax\",\"+333\",145", "Voice", "+111"},
  };
  ParseRun run;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run.run(Parse_Cnum_Res, kAction, c.paras).dataLen, 148u);
    EXPECT_STREQ(run.block<AtCnumResult>().alpha, c.alpha);
    EXPECT_STREQ(run.block<AtCnumResult>().number, c.number);
  }
  // With no text at all the parse leaves dataLen alone even for the right type, so no record is
  // reported, not even one with the placeholder in it.
  EXPECT_EQ(run.run(Parse_Cnum_Res, kAction, "").dataLen, kUntouched);
  EXPECT_EQ(run.run(Parse_Cnum_Res, kRead, "\"x\",\"1\",129").dataLen, kUntouched);

  // Both fields are cut to their widths: the name may fill its field, the number stops at 44.
  run.run(Parse_Cnum_Res, kAction, "\"" + std::string(120, 'n') + "\",\"" + std::string(60, '5') + "\",129");
  // A 100-character name leaves no NUL in its field, so it is read through textOf; the number
  // keeps its NUL after 44 characters and can be read as an ordinary string.
  EXPECT_EQ(textOf(run.block<AtCnumResult>().alpha), std::string(100, 'n'));
  EXPECT_EQ(std::string(run.block<AtCnumResult>().number), std::string(44, '5'));

  // Putting the placeholder in front of a text that fills the whole area keeps it terminated.
  EXPECT_EQ(run.run(Parse_Cnum_Res, kAction, "," + std::string(AT_RES_PARAS_SIZE - 2, '1')).dataLen, 148u);
  // The text is a comma and AT_RES_PARAS_SIZE - 2 digits, one character below the size of the
  // area, so its NUL sits in the last byte. Moving everything up by one for the placeholder would
  // put the final digit on that byte; it has to be a NUL again afterwards.
  EXPECT_EQ(run.response->strResParas[AT_RES_PARAS_SIZE - 1], '\0');
}

TEST(InfoParse, OperatorTimeAnswerAndReport) {
  const AtParseFn parses[] = {Parse_YOPERTE_Rsp, Parse_Yoperter_Res};
  ParseRun run;
  for (AtParseFn parse : parses) {
    // The answer and the report are decoded alike and for every type tried, including 0, which is
    // what a host typically leaves there for a report. A type check here would lose such reports.
    for (uint8_t type = 0; type <= 5; ++type) {
      EXPECT_EQ(run.run(parse, type, "1,\"Op Name\"").dataLen, 36u);
      EXPECT_EQ(run.block<AtYoperteBlock>().value, 1);
      EXPECT_STREQ(run.block<AtYoperteBlock>().text, "Op Name");
    }
    run.run(parse, 0, "2," + std::string(40, 't'));
    // 32 characters fill the field and leave no NUL, so textOf stops at the end of the array.
    EXPECT_EQ(textOf(run.block<AtYoperteBlock>().text), std::string(32, 't'));
    // No leading number: the text is not read either.
    run.run(parse, 0, "x,Name");
    EXPECT_STREQ(run.block<AtYoperteBlock>().text, "");
  }
}

TEST(InfoParse, TimeKeepsItsCommaOnlyInQuotes) {
  ParseRun run;
  // r names the record inside run, so each later run shows through it as well and the checks on r
  // below always concern the latest parse.
  const AtResult& r = run.run(Parse_YTIME_Res, kRead, "\"09/05/03,10:20:30\"");
  EXPECT_EQ(r.dataLen, 32u);
  // Besides the text and its length, this parse also sets the result class.
  EXPECT_EQ(r.resultClass, AT_CLASS_OK);
  EXPECT_STREQ(run.block<AtShortTextResult>().text, "09/05/03,10:20:30");

  run.run(Parse_YTIME_Res, kRead, "09/05/03,10:20:30");
  // Outside quotes the comma ends the field, so the time of day is lost and the date alone
  // remains. The answer still counts as a success.
  EXPECT_STREQ(run.block<AtShortTextResult>().text, "09/05/03");
  EXPECT_EQ(r.resultClass, AT_CLASS_OK);

  run.run(Parse_YTIME_Res, kRead, std::string(40, '9'));
  EXPECT_EQ(textOf(run.block<AtShortTextResult>().text), std::string(32, '9'));

  run.run(Parse_YTIME_Res, kAction, "\"09/05/03,10:20:30\"");
  EXPECT_EQ(r.dataLen, kUntouched);
  // 0 is the value run cleared the field to: for another type the parse leaves the class alone as
  // well as the length.
  EXPECT_EQ(r.resultClass, 0);
}

TEST(InfoParse, PacketDataAddresses) {
  ParseRun run;
  // The reference is taken before the first run, which works because the record exists as soon as
  // run is created and is reused by every parse. The record is an integer and sixteen texts of 64
  // bytes, 4 + 16 * 64 = 1028.
  const auto& b = run.block<AtIpdpaddrResult>();

  // IPv4 only: the integer and eight texts, even when the answer holds more.
  EXPECT_EQ(run.run(Parse_IPDPADDR_Res, kRead,
                    "5, 21.93.217.11, 21.93.217.10, 10.177.0.34, 10.161.171.220, 0.0.0.0, 0.0.0.0, 255.0.0.0, "
                    "255.255.255.0, 21.93.217.10,")
                .dataLen,
            1028u);
  EXPECT_EQ(b.value, 5);
  // The blank after each comma is a separator and does not become part of the address.
  EXPECT_STREQ(b.addresses[0], "21.93.217.11");
  EXPECT_STREQ(b.addresses[7], "255.255.255.0");
  for (int i = 8; i < 16; ++i) EXPECT_STREQ(b.addresses[i], "") << i;

  run.run(Parse_IPDPADDR_Res, kRead,
          "1, 0.0.0.0, 0.0.0.0, 193.213.112.4, 130.67.15.198, 0.0.0.0, 0.0.0.0, 0.0.0.0, 0.0.0.0, ::, ::, "
          "2001:4600:4:fff::52, 2001:4600:4:1fff::52, ::, ::, ::, ::");
  EXPECT_EQ(b.value, 1);
  EXPECT_STREQ(b.addresses[2], "193.213.112.4");
  // Here sixteen addresses arrive, the second eight in IPv6 form, and they are kept at indexes 8
  // to 15. Index 8 is the first "::" behind the eight IPv4 texts.
  EXPECT_STREQ(b.addresses[8], "::");
  EXPECT_STREQ(b.addresses[10], "2001:4600:4:fff::52");
  EXPECT_STREQ(b.addresses[15], "::");

  // Empty fields read as empty texts.
  run.run(Parse_IPDPADDR_Res, kRead, "2,\"10.0.0.1\",,\"10.0.0.2\"");
  EXPECT_STREQ(b.addresses[0], "10.0.0.1");
  EXPECT_STREQ(b.addresses[1], "");
  EXPECT_STREQ(b.addresses[2], "10.0.0.2");

  run.run(Parse_IPDPADDR_Res, kRead, "1," + std::string(100, 'f') + ",10.0.0.1");
  // 63 characters and the NUL fill the 64 bytes of one address. The remaining 37 characters are
  // discarded and the next address is read from behind the comma.
  EXPECT_EQ(std::string(b.addresses[0]), std::string(63, 'f'));
  EXPECT_STREQ(b.addresses[1], "10.0.0.1");

  EXPECT_EQ(run.run(Parse_IPDPADDR_Res, kAction, "1, 10.0.0.1").dataLen, kUntouched);
}

TEST(InfoParse, GpsPositionReport) {
  ParseRun run;
  const auto& b = run.block<AtGpsPositionResult>();
  for (uint8_t type = 0; type <= 5; ++type) {
    EXPECT_EQ(run.run(Parse_IGPS_POSITION_IND_Res, type, "3,(\"N 51.5\",\"W 0.1\",12),(4,5,6),(7,8,9)").dataLen,
              124u);
    // The parentheses are dropped and the groups are laid end to end: the first fills texts 0 to
    // 2, the second texts 3 to 5, and the third has no place left. The record is an integer and
    // six texts of 20 bytes, 4 + 6 * 20 = 124.
    EXPECT_EQ(b.value, 3);
    EXPECT_STREQ(b.texts[0], "N 51.5");
    EXPECT_STREQ(b.texts[1], "W 0.1");
    EXPECT_STREQ(b.texts[2], "12");
    EXPECT_STREQ(b.texts[3], "4");
    EXPECT_STREQ(b.texts[5], "6");
  }

  run.run(Parse_IGPS_POSITION_IND_Res, 0, "1,(a,b,c)");
  EXPECT_EQ(b.value, 1);
  EXPECT_STREQ(b.texts[2], "c");
  for (int i = 3; i < 6; ++i) EXPECT_STREQ(b.texts[i], "") << i;

  // A value of 20 characters fills its field without a NUL and leaves the next field alone.
  run.run(Parse_IGPS_POSITION_IND_Res, 0, "1,(" + std::string(25, 'x') + ",y,z)");
  // All twenty bytes are compared by size, since reading this field as a C string would run on
  // into the next one.
  EXPECT_EQ(std::string(b.texts[0], sizeof b.texts[0]), std::string(20, 'x'));
  EXPECT_STREQ(b.texts[1], "y");
}

TEST(InfoParse, RowsWithNothingToDecode) {
  const AtParseFn parses[] = {Parse_CGPIAF_Res, Parse_IGPS_START_Res, Parse_IGPS_STOP_Res,
                              Parse_IGPS_POSITION_REQ_Res};
  ParseRun run;
  for (AtParseFn parse : parses) {
    // The text holds two readable integers, so the untouched length means that these rows decode
    // nothing, not that there was nothing to decode.
    for (uint8_t type = 1; type <= 4; ++type) EXPECT_EQ(run.run(parse, type, "1,2").dataLen, kUntouched);
  }
}

TEST(InfoParse, HostileTextStaysInBounds) {
  struct Row {
    AtParseFn parse;
    uint32_t size;
  };
  // size is the full record length of the row, which is 4 bytes for each integer plus the widths
  // of its text fields.
  const Row rows[] = {
      {Parse_Csq_Res, 8},     {Parse_Gmr_Res, 204},        {Parse_Yrssi_Res, 12},   {Parse_Cgsn_Res, 36},
      {Parse_Ypinpuk_Res, 16}, {Parse_YOPERTE_Rsp, 36},     {Parse_Yoperter_Res, 36}, {Parse_Cgmm_Res, 32},
      {Parse_Cnum_Res, 148},  {Parse_I1_Res, 128},         {Parse_Cgmi_Res, 68},    {Parse_YTIME_Res, 32},
      {Parse_YCRSSI_Res, 8},  {Parse_YLOCK_Res, 8},        {Parse_IPDPADDR_Res, 1028},
      {Parse_IGPS_POSITION_IND_Res, 124},
  };
  // The texts press on different limits: the longest text that run passes on, long runs of
  // separators that yield thousands of empty fields, an opening parenthesis repeated 3000 times,
  // and quotes that are opened late.
  const std::string texts[] = {
      std::string(AT_RES_PARAS_SIZE - 1, 'Z'),
      std::string(AT_RES_PARAS_SIZE - 1, ';'),
      "1," + std::string(2040, ':'),
      std::string(1500, ','),
      "1,(" + std::string(3000, '(') + ")",
      std::string("\xFD\xFE\xFC\"\"", 5),
  };
  ParseRun run;
  for (const Row& row : rows) {
    for (const std::string& t : texts) {
      for (uint8_t type = 0; type <= 5; ++type) {
        const uint32_t len = run.run(row.parse, type, t).dataLen;
        // A parse either reports its whole record or does not act; a length in between would mean
        // that it followed the amount of text received.
        EXPECT_TRUE(len == kUntouched || len == row.size) << len;
      }
    }
  }
}

}  // namespace
