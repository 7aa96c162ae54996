/*
 * Checks how one framed modem response becomes a result record. The Dispatch tests pass a text and
 * the pending request to the dispatcher, then read the record: a response that belongs to the
 * request sets matched to 1 and takes over its header, while another's leaves matched at 0 and the
 * host's header in place. The PreParse tests look one step earlier, at the split into result
 * class, name and joined parameter text that the choice of a table row rests on.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "kovra/engine.h"

namespace {

struct Dispatch : ::testing::Test {
  std::unique_ptr<AtResult> result = std::make_unique<AtResult>();
  AtRequest pending{};
  // Starts as neither 0 nor 1, so a call that failed to write it would show. SetUp does not
  // restore it; later parses in a test start from the previous value.
  uint32_t matched = 77;

  void SetUp() override {
    std::memset(result.get(), 0, sizeof(AtResult));
    // These marks differ from the source 0x1234 and tag 9 that parse() puts in the request, so a
    // test can tell a copied header from an untouched one, and an unwritten dataLen from a real
    // length.
    result->source = 0xEEEE;
    result->tag = 0xEE;
    result->cmdType = AT_CMD_ACTION;  // what the host left in the record
    result->dataLen = 0xDEAD;
  }
  int parse(const std::string& text, uint16_t cmdId, uint8_t cmdType = AT_CMD_ACTION) {
    pending.source = 0x1234;
    pending.tag = 9;
    pending.cmdId = cmdId;
    pending.cmdType = cmdType;
    return Bk_Parse_At_Res_Message(result.get(), &matched, text.c_str(), &pending);
  }
  // Copies the bytes out because data is raw storage; reading an int through a cast pointer would
  // depend on the offset's alignment.
  int32_t intAt(std::size_t offset) const {
    int32_t v;
    std::memcpy(&v, result->data + offset, sizeof v);
    return v;
  }
  std::string textAt(std::size_t offset) const { return reinterpret_cast<const char*>(result->data + offset); }
};

TEST_F(Dispatch, ANamedAnswerToThePendingRequest) {
  ASSERT_EQ(parse("\r\n+CSQ: 20,99\r\n\r\nOK\r\n", 0x0701), 0);
  EXPECT_EQ(matched, 1u);
  EXPECT_EQ(result->cmdId, 0x0701);
  EXPECT_EQ(result->source, 0x1234u);
  EXPECT_EQ(result->tag, 9);
  EXPECT_EQ(result->resultClass, AT_CLASS_OK);
  // Two 32-bit integers, read back below at offsets 0 and 4.
  EXPECT_EQ(result->dataLen, 8u);
  EXPECT_EQ(intAt(0), 20);
  EXPECT_EQ(intAt(4), 99);
}

TEST_F(Dispatch, ANamedResponseOfAnotherCommand) {
  ASSERT_EQ(parse("\r\n+CSQ: 20,99\r\n\r\nOK\r\n", 0x0105, AT_CMD_READ), 0);
  EXPECT_EQ(matched, 0u);
  EXPECT_EQ(result->cmdId, 0x0701);
  EXPECT_EQ(result->source, 0xEEEEu) << "the header stays as the host left it";
  EXPECT_EQ(result->tag, 0xEE);
  EXPECT_EQ(result->resultClass, AT_CLASS_OK);
  EXPECT_EQ(intAt(0), 20) << "the row's parse function ran with the host's cmdType";
}

TEST_F(Dispatch, Reports) {
  ASSERT_EQ(parse("\r\nRING\r\n", 0x0701), 0);
  EXPECT_EQ(matched, 0u);
  EXPECT_EQ(result->cmdId, 0x0407);
  EXPECT_EQ(result->resultClass, AT_CLASS_OK);

  // Puts the marks back, so that the source checked below is the host's and not something the RING
  // response left.
  SetUp();
  ASSERT_EQ(parse("\r\nCALL ESTABLISHED\r\n", 0x0701), 0);
  EXPECT_EQ(matched, 0u);
  EXPECT_EQ(result->resultClass, 0);
  EXPECT_EQ(result->dataLen, 0u);
  EXPECT_EQ(result->source, 0xEEEEu);
}

TEST_F(Dispatch, BareResultCodes) {
  ASSERT_EQ(parse("\r\n+CME ERROR: 10\r\n", 0x0301, AT_CMD_SET), 0);
  EXPECT_EQ(matched, 1u);
  EXPECT_EQ(result->resultClass, AT_CLASS_CME_ERROR);
  // Counts the two characters of the code without a terminator. The code is kept as text, not
  // turned into a number.
  EXPECT_EQ(result->dataLen, 2u);
  EXPECT_EQ(textAt(0), "10");
  // SetUp left AT_CMD_ACTION in the record, so AT_CMD_SET can only have come from the pending
  // request.
  EXPECT_EQ(result->cmdType, AT_CMD_SET);

  SetUp();
  ASSERT_EQ(parse("\r\nERROR\r\n", 0x0701), 0);
  EXPECT_EQ(matched, 1u);
  EXPECT_EQ(result->resultClass, AT_CLASS_ERROR);
  EXPECT_EQ(result->dataLen, 0u);

  SetUp();
  ASSERT_EQ(parse("\r\n+CMS ERROR: 500\r\n", 0x0108, AT_CMD_SET), 0);
  EXPECT_EQ(result->resultClass, AT_CLASS_CMS_ERROR);
  EXPECT_EQ(textAt(0), "500");
}

TEST_F(Dispatch, ANamelessAnswerGoesToThePendingRow) {
  ASSERT_EQ(parse("\r\n460001234567890\r\n\r\nOK\r\n", 0x0111), 0);
  EXPECT_EQ(matched, 1u);
  EXPECT_EQ(result->resultClass, AT_CLASS_OK);
  // The length is that of the row's fixed block, not of the 15 digits in it.
  EXPECT_EQ(result->dataLen, 36u);
  EXPECT_EQ(textAt(0), "460001234567890");
}

TEST_F(Dispatch, WhatItRefuses) {
  EXPECT_EQ(parse("\r\n> ", 0x0108, AT_CMD_SET), -1) << "the prompt alone";
  // The mark from SetUp is still there: a refused prompt leaves the length alone. SetUp is not
  // called between these cases, so the next one relies on this too.
  EXPECT_EQ(result->dataLen, 0xDEADu);
  EXPECT_EQ(parse("\r\n+NOSUCH: 1\r\n\r\nOK\r\n", 0x0701), -1) << "an unknown name";
  EXPECT_EQ(result->dataLen, 0xDEADu);
  EXPECT_EQ(result->cmdId, 0);
  // A return of -1 does not mean an untouched record. The final result is matched and its class
  // stored before the missing row leads to the refusal.
  EXPECT_EQ(parse("\r\nOK\r\n", 0x0100), -1) << "OK for a request without a row";
  EXPECT_EQ(matched, 1u);
  EXPECT_EQ(result->resultClass, AT_CLASS_OK);
  EXPECT_EQ(Bk_Parse_At_Res_Message(nullptr, &matched, "\r\nOK\r\n", &pending), -1);
  EXPECT_EQ(Bk_Parse_At_Res_Message(result.get(), nullptr, "\r\nOK\r\n", &pending), -1);
  EXPECT_EQ(Bk_Parse_At_Res_Message(result.get(), &matched, nullptr, &pending), -1);
  EXPECT_EQ(Bk_Parse_At_Res_Message(result.get(), &matched, "\r\nOK\r\n", nullptr), -1);
}

// The call succeeds, yet matched stays 0, so a caller must look at both before it takes the
// request as answered. The text is kept without its line ends, which gives the length 6.
TEST_F(Dispatch, ALoneEchoIsNotAnAnswer) {
  ASSERT_EQ(parse("\r\nAT+CSQ\r\n", 0x0701), 0);
  EXPECT_EQ(matched, 0u);
  EXPECT_EQ(textAt(0), "AT+CSQ");
  EXPECT_EQ(result->dataLen, 6u);
}

TEST_F(Dispatch, ALongBareTextKeepsItsWholeLength) {
  // More than 16 bits can count: a length cut to 16 bits would come out as 70000 - 65536 = 4464.
  const std::string digits(70000, '7');
  ASSERT_EQ(parse("\r\n" + digits + "\r\n", 0x0701), 0);
  EXPECT_EQ(result->dataLen, 70000u);
  EXPECT_EQ(textAt(0), digits);
}

// The working storage is reused: a short answer after a long one must read
// exactly as if the storage had been cleared in full.
TEST_F(Dispatch, NothingOfAnEarlierResponseShowsThrough) {
  ASSERT_EQ(parse("\r\n" + std::string(5000, '9') + "\r\n\r\nOK\r\n", 0x0111), 0);
  // Clears the record itself, so any 9 found below could only come from storage the engine kept
  // between the two calls.
  SetUp();
  ASSERT_EQ(parse("\r\n12\r\n\r\nOK\r\n", 0x0111), 0);
  EXPECT_EQ(textAt(0), "12");
  // The two digits fill bytes 0 and 1; the rest of the 36-byte block must be zero, not just the
  // terminator.
  for (std::size_t i = 2; i < 36; ++i) EXPECT_EQ(result->data[i], 0) << i;
}

struct PreParsed {
  int rc;
  unsigned resultClass;
  std::string name;
  std::string paras;
};

// Copies the outcome into strings, since the parsed record is freed on return. The record is
// zeroed first, so a field the parser leaves alone reads as 0 or empty.
PreParsed preParse(const std::string& text) {
  auto r = std::make_unique<ParsedResponse>();
  std::memset(r.get(), 0, sizeof(ParsedResponse));
  const int rc = Bk_PreParse_At_Res_Message(r.get(), text.c_str());
  return {rc, r->resultClass, r->name, r->strResParas};
}

struct PreParseCase {
  const char* what;
  std::string text;
  PreParsed expected;
};

// Each case gives return code, class, name and parameter text. Class 0 means that no final result
// or report was recognised, so a named line without OK keeps 0. Lines of one name are joined with
// a semicolon: the two +CMGL entries become 1,0,,25 and 2,1,,30, each followed by a comma and its
// PDU in quotes. A +CBM data line is joined by a comma without quotes, and nameless lines with
// nothing between them, so 12 and 34 give 1234.
TEST(PreParse, ClassesNamesAndParameterText) {
  const std::string pdu1 = "07911326040000F0040B911346610089F60000208062917314080CC8F71D14969741F977FD07";
  const std::string pdu2 = "0791132604000000040B911346610089F60000208062917314080CC8";
  // Refused cases still list what was stored before the refusal. With +CSQ followed by +CREG,
  // parsing stops at the second name: the first name and 20,99 stay, and the class is 0 because
  // the OK behind them is not reached. A quoted OK is no final result, and a line without its line
  // end is not read at all.
  const PreParseCase cases[] = {
      {"busy", "\r\nBUSY\r\n", {0, 6, "", ""}},
      {"connect", "\r\nCONNECT 7200000\r\n", {0, 7, "", ""}},
      {"no answer", "\r\nNO ANSWER\r\n", {0, 8, "", ""}},
      {"no carrier", "\r\nNO CARRIER\r\n", {0, 9, "", ""}},
      {"no dial tone", "\r\nNO DIALTONE\r\n", {0, 10, "", ""}},
      {"not supported", "\r\nnot support\r\n", {0, 11, "", ""}},
      {"voice connect names the response", "\r\nVOICE CONNECT\r\n", {0, 1, "VOICE CONNECT", ""}},
      {"voice no carrier names the response", "\r\nVOICE NO CARRIER\r\n", {0, 1, "VOICE NO CARRIER", ""}},
      {"the spaced voice-no-carrier line is refused after naming",
       "\r\nVOICE NO CARRIER : 1\r\n\r\nOK\r\n",
       {-1, 1, "VOICE NO CARRIER", ""}},
      {"ringback is ignored", "\r\nRINGBACK\r\n", {0, 0, "", ""}},
      {"ring only at the line start", "\r\nxRING\r\n", {0, 0, "", "xRING"}},
      {"call reports", "\r\nSTOPRING\r\n", {0, 1, "STOPRING", ""}},
      {"end of a toolkit session", "\r\n+YEND\r\n", {0, 1, "+YEND", ""}},
      {"a second report in one response is refused", "\r\nRING\r\n\r\nHANGUP\r\n", {-1, 1, "RING", ""}},
      {"OK inside quotes", "\r\n+CMGR: \"OK\",1\r\n", {0, 0, "+CMGR", "\"OK\",1"}},
      {"a quoted line end does not end the line", "\r\n+X: \"a\r\nb\"\r\n", {0, 0, "+X", "\"a\r\nb\""}},
      {"the second name is refused, OK unread",
       "\r\n+CSQ: 20,99\r\n+CREG: 1\r\n\r\nOK\r\n",
       {-1, 0, "+CSQ", "20,99"}},
      {"a listing is joined with its PDUs quoted",
       "\r\n+CMGL: 1,0,,25\r\n" + pdu1 + "\r\n+CMGL: 2,1,,30\r\n" + pdu2 + "\r\n\r\nOK\r\n",
       {0, 1, "+CMGL", "1,0,,25,\"" + pdu1 + "\";2,1,,30,\"" + pdu2 + "\""}},
      {"broadcast data lines are not quoted", "\r\n+CBM: 88\r\n0011AA\r\n", {0, 0, "+CBM", "88,0011AA"}},
      {"firmware revision lines", "\r\nModem mode\r\nV1\r\nV2\r\n\r\nOK\r\n", {0, 1, "+GMR", "V1,V2,"}},
      {"a named firmware line is kept whole", "\r\n+GMR: V1\r\n+X: y\r\n", {0, 0, "+GMR", "V1+X: y"}},
      {"an equals separator keeps its last blank", "\r\n%IX = 5\r\n", {0, 0, "%IX", " 5"}},
      {"ANY names the %IPBM answer", "\r\n%IPBM: \"ANY\",1\r\n\r\nOK\r\n", {0, 1, "%IPBM", "%IPBM: \"ANY\",1;"}},
      {"ANY on a line of its own name", "\r\nBAND: \"ANY\"\r\n", {0, 1, "%IPBM", "BAND: \"ANY\";"}},
      {"ANY inside a phonebook name stays with the listing",
       "\r\n+CPBR: 1,\"123\",129,\"COMPANY\"\r\n+CPBR: 2,\"456\",129,\"Bob\"\r\n\r\nOK\r\n",
       {0, 1, "+CPBR", "1,\"123\",129,\"COMPANY\";2,\"456\",129,\"Bob\""}},
      {"ANY inside an operator name stays with the list",
       "\r\n+COPS: (2,\"T-Mobile GERMANY\",\"TMO\",\"26201\",2)\r\n\r\nOK\r\n",
       {0, 1, "+COPS", "(2,\"T-Mobile GERMANY\",\"TMO\",\"26201\",2)"}},
      {"an error code with parameters", "\r\n+CME ERROR: SIM busy\r\n", {0, 4, "", "SIM busy"}},
      {"a stray line before a named answer is dropped", "\r\nxyz\r\n+CSQ: 1,2\r\n", {0, 0, "+CSQ", "1,2"}},
      {"nameless lines are joined without a separator", "\r\n12\r\n34\r\n\r\nOK\r\n", {0, 1, "", "1234"}},
      {"a last piece without a line end is not read", "\r\n+CSQ: 1,2", {0, 0, "", ""}},
      {"the prompt alone", "\r\n> ", {0, 0, "", ""}},
  };
  // All four values are compared even when the return code is -1, so the partly filled record is
  // held fixed as well.
  for (const auto& c : cases) {
    const PreParsed got = preParse(c.text);
    EXPECT_EQ(got.rc, c.expected.rc) << c.what;
    EXPECT_EQ(got.resultClass, c.expected.resultClass) << c.what;
    EXPECT_EQ(got.name, c.expected.name) << c.what;
    EXPECT_EQ(got.paras, c.expected.paras) << c.what;
  }
}

// The name is cut to 19 characters, the plus sign and the letters A to R, rather than refused. The
// cut form must then find no row, or the response would go to a wrong command.
TEST(PreParse, AnOverlongNameMatchesNoRow) {
  const PreParsed got = preParse("\r\n+ABCDEFGHIJKLMNOPQRSTUVWXYZ: 1\r\n");
  EXPECT_EQ(got.name, "+ABCDEFGHIJKLMNOPQR");
  uint32_t index = 0;
  EXPECT_EQ(Find_Cmd_By_Name(&index, got.name.c_str()), -1);
}

TEST(PreParse, PerLineRulesCalledDirectly) {
  auto r = std::make_unique<ParsedResponse>();
  std::memset(r.get(), 0, sizeof(ParsedResponse));
  const char line[] = "+CPBR: 1,\"123\"";
  // The third argument points at the separator: the name +CPBR takes indexes 0 to 4, so the colon
  // is at 5.
  EXPECT_EQ(process_res_with_param(r.get(), line, line + 5), 0);
  const char again[] = "+CPBR: 2,\"456\"";
  // Uses the same record as the first call. The name already stored is the same, so the parameters
  // are appended after a semicolon instead of being refused as a second name.
  EXPECT_EQ(process_res_with_param(r.get(), again, again + 5), 0);
  EXPECT_STREQ(r->strResParas, "1,\"123\";2,\"456\"");
  // Takes the line by itself and also the text from that line on, with its line end.
  EXPECT_EQ(process_res_with_no_params(r.get(), "OK", "OK\r\n"), 0);
  EXPECT_EQ(r->resultClass, AT_CLASS_OK);
  EXPECT_EQ(Bk_PreParse_At_Res_Message(nullptr, "x"), -1);
  EXPECT_EQ(Bk_PreParse_At_Res_Message(r.get(), nullptr), -1);
}

}  // namespace
