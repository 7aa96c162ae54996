/*
 * Checks how received modem text is gathered and cut into responses. Chunks go through
 * Bk_PreProcess_SIO_Rdata into a buffer, which drops the command echo and raises a flag once a
 * response is complete; Find_At_Res_End_Flg then tells where the first response ends. The end
 * marks depend on the device type and the USSD switch in the shared settings, so the fixture
 * empties those around every test. Hand-written cases pin single rules, and random texts compared
 * with the oracle try their combinations.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "engine/framing_oracle.h"
#include "kovra/engine.h"
#include "kovra/hostfw.h"

namespace {

using kovra::ConfigManager;
using kovra::Value;

class Framing : public ::testing::Test {
 protected:
  // The settings belong to a process-wide object, so a device type left behind by one test would
  // change the marks for the next.
  void SetUp() override { ConfigManager::sharedConfigManager()->setSettings(Value::object()); }
  void TearDown() override { ConfigManager::sharedConfigManager()->setSettings(Value::object()); }

  // Feeds a chunk; returns the end flag.
  uint32_t feed(const std::string& chunk) {
    // 7 is neither of the two expected flags, so a call that forgets to write the flag shows up.
    uint32_t flag = 7;
    EXPECT_EQ(Bk_PreProcess_SIO_Rdata(buffer_.get(), &flag, chunk.c_str()), 0);
    return flag;
  }
  std::string buffered() const { return buffer_.get(); }
  // Where the first complete response ends, as an offset; -1 for none.
  static long endOf(const std::string& text) {
    const char* end = Find_At_Res_End_Flg(text.c_str());
    return end == nullptr ? -1 : end - text.c_str();
  }

  // The trailing parentheses zero the array. Chunks are appended to what is there, so the buffer
  // has to start as an empty string.
  std::unique_ptr<char[]> buffer_{new char[AT_RECV_BUFFER_SIZE]()};
};

// The echo goes together with its own "\r", seven characters here; the "\r\n" behind it already
// belongs to the answer and stays.
TEST_F(Framing, DropsTheEchoOnceItsLineHasEnded) {
  EXPECT_EQ(feed("AT+CSQ\r\r\n+CSQ: 20,99\r\n\r\nOK\r\n"), 1u);
  EXPECT_EQ(buffered(), "\r\n+CSQ: 20,99\r\n\r\nOK\r\n");
  EXPECT_EQ(endOf(buffered()), static_cast<long>(buffered().size()));
}

TEST_F(Framing, KeepsAnUnfinishedEchoUntilItsLineEnds) {
  EXPECT_EQ(feed("AT+CSQ"), 0u);
  EXPECT_EQ(buffered(), "AT+CSQ");
  EXPECT_EQ(feed("\r\r\n\r\nOK\r\n"), 1u);
  EXPECT_EQ(buffered(), "\r\n\r\nOK\r\n");
}

// The mark is "OK\r\n", not "OK", so the flag stays 0 until the last chunk brings the line end.
// The +CSQ line holds no mark and completes nothing by itself.
TEST_F(Framing, WaitsForTheFinalLineEnd) {
  EXPECT_EQ(feed("\r\n+CSQ: 20,99\r\n"), 0u);
  EXPECT_EQ(feed("\r\nOK"), 0u);
  EXPECT_EQ(feed("\r\n"), 1u);
}

TEST_F(Framing, LowerCaseEchoIsNotAnEcho) {
  feed("at+csq\r\n");
  EXPECT_EQ(buffered(), "at+csq\r\n");
}

TEST_F(Framing, RefusesAChunkThatDoesNotFit) {
  // With the closing NUL counted, "yz" would need one byte more than the buffer has. The refused
  // call must leave both the flag and the text as they were.
  const std::string big(AT_RECV_BUFFER_SIZE - 2, 'x');
  EXPECT_EQ(feed(big), 0u);
  uint32_t flag = 7;
  EXPECT_EQ(Bk_PreProcess_SIO_Rdata(buffer_.get(), &flag, "yz"), -1);
  EXPECT_EQ(flag, 7u);
  EXPECT_EQ(buffered().size(), big.size());
  EXPECT_EQ(Bk_PreProcess_SIO_Rdata(buffer_.get(), &flag, "y"), 0);  // exactly full
  EXPECT_EQ(Bk_PreProcess_SIO_Rdata(nullptr, &flag, "y"), -1);
  EXPECT_EQ(Bk_PreProcess_SIO_Rdata(buffer_.get(), nullptr, "y"), -1);
  EXPECT_EQ(Bk_PreProcess_SIO_Rdata(buffer_.get(), &flag, nullptr), -1);
}

// Kept apart from -1, which already stands for no complete response.
constexpr long kAll = -2;

struct EndCase {
  const char* what;
  std::string text;
  long end;  // -1: no complete response; kAll: the whole text
};

TEST_F(Framing, FindsTheEndOfTheFirstResponse) {
  const EndCase cases[] = {
      {"the prompt has no line end", "\r\n> ", 4},
      {"a multi-line report takes the whole text", "\r\n+CMT: ,25\r\n0791AB", kAll},
      {"also with its data line ended", "\r\n+CMT: ,25\r\n0791AB\r\n", kAll},
      {"a report behind a final result is a response of its own", "\r\nOK\r\n\r\n+CMTI: \"SM\",3\r\n", 6},
      {"OK inside quotes does not end anything", "\r\n+CMGR: \"OK\r\n\"", -1},
      {"a mark without its line end", "\r\n+CMTI: \"SM\",3", -1},
      {"nothing at all", "", -1},
      {"a list ends at its final result", "\r\n+CPBR: 1,\"1\"\r\n+CPBR: 2,\"2\"\r\n\r\nOK\r\n", kAll},
      {"+CCWA is a multi-line report elsewhere", "\r\n+CCWA: 1,1\r\n", 14},
      {"error codes", "\r\n+CME ERROR: 10\r\n", 18},
  };
  // The text serves as the failure message through c.what, since a bare offset would not tell
  // which case broke.
  for (const auto& c : cases) {
    EXPECT_EQ(endOf(c.text), c.end == kAll ? static_cast<long>(c.text.size()) : c.end) << c.what;
  }
  EXPECT_EQ(Find_At_Res_End_Flg(nullptr), nullptr);
}

// A report in the middle of a listing ends the part before it; the transport
// lifts vendor reports out of listings before this point.
TEST_F(Framing, AReportInsideAListingCutsItThere) {
  // The +CMGL lines hold no mark, so the first one found is the +CMTI report and the cut falls
  // behind its line. The tail is then checked as a text of its own and ends at OK.
  const std::string head = "\r\n+CMGL: 1,1,,25\r\n0791AB\r\n";
  const std::string report = "+CMTI: \"SM\",4\r\n";
  const std::string tail = "+CMGL: 2,1,,25\r\n0791CD\r\n\r\nOK\r\n";
  feed(head + report + tail);
  EXPECT_EQ(endOf(buffered()), static_cast<long>((head + report).size()));
  EXPECT_EQ(endOf(tail), static_cast<long>(tail.size()));
}

TEST_F(Framing, DeviceTypeSelectsTheMarks) {
  // A blank instead of a colon after the name: this matches only the extra "+CUSD " mark, not the
  // general "+CUSD: ", so it ends a response only with Icera and the switch together.
  const std::string ussd = "\r\n+CUSD 1\r\n";
  const std::string ccwa = "\r\n+CCWA: 1,1\r\n";
  EXPECT_EQ(endOf(ussd), -1);
  ConfigManager::sharedConfigManager()->setSettings(Value{{"Main", {{"DeviceType", "Icera"}}}});
  EXPECT_EQ(endOf(ussd), -1);
  EXPECT_EQ(endOf(ccwa), -1) << "Icera modems send no +CCWA report";
  EXPECT_EQ(endOf("\r\n%IPDPACT: 1,1\r\n"), 17);
  ConfigManager::sharedConfigManager()->setSettings(
      Value{{"Main", {{"DeviceType", "Icera"}}}, {"USSD", {{"USSD_ProcessCUSDAsEndFlag", "YES"}}}});
  EXPECT_EQ(endOf(ussd), static_cast<long>(ussd.size()));
  ConfigManager::sharedConfigManager()->setSettings(Value{{"USSD", {{"USSD_ProcessCUSDAsEndFlag", true}}}});
  EXPECT_EQ(endOf(ussd), -1) << "the switch counts only for Icera modems";
}

// Random texts built from the pieces that matter (marks, quotes, line ends,
// prompts, report names) must frame exactly as the plain reading does.
TEST_F(Framing, AgreesWithThePlainReading) {
  // Many pieces are fragments, so marks also arise across joins: "VOICE NO CARRIER" followed by "
  // : " gives a longer mark, and a stray quote can hide what follows it.
  const char* pieces[] = {"OK", "\r\n", "\r", "\n", "\"", "> ", ">", " ", "ERROR", "+CMT: ", "+CMT:", "+CMTI: ",
                          "+CDS:", "+CBM: ", "+CCWA: ", "+YCLAS: ", "+CUSD ", "+CUSD: ", "%IPDPACT: ", "+YPDPACT: ",
                          "RING", "HANGUP: 1", "VOICE NO CARRIER", " : ", "x", "12,34", "CME ERROR: ", "not support",
                          "*TSTUD:", "AT+CSQ"};
  // The fixed seed repeats the same texts on a rerun, so a failure can be reproduced.
  std::mt19937 rng(20261222);
  const struct {
    const char* type;
    bool ussd;
  } configs[] = {{"", false}, {"Icera", false}, {"Icera", true}};
  for (const auto& cfg : configs) {
    Value settings = Value::object();
    if (*cfg.type != '\0') settings["Main"]["DeviceType"] = cfg.type;
    if (cfg.ussd) settings["USSD"]["USSD_ProcessCUSDAsEndFlag"] = true;
    ConfigManager::sharedConfigManager()->setSettings(settings);
    const bool icera = *cfg.type != '\0';
    for (int round = 0; round < 4000; ++round) {
      std::string text;
      const int n = std::uniform_int_distribution<int>(0, 14)(rng);
      for (int i = 0; i < n; ++i) text += pieces[std::uniform_int_distribution<size_t>(0, std::size(pieces) - 1)(rng)];
      const char* expected = kovra::test::oracleEndOfResponse(text.c_str(), icera, cfg.ussd);
      // Compares the pointers, not the characters. That works because both calls get the same
      // unchanged string; the text is printed escaped to make line ends visible.
      ASSERT_EQ(Find_At_Res_End_Flg(text.c_str()), expected) << "text: " << ::testing::PrintToString(text);
    }
  }
}

}  // namespace
