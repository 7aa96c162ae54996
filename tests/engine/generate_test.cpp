/*
 * Checks the sending side, from a request to the bytes for the modem. Helpers build a zeroed
 * AtRequest and run Bk_Generate_At_Cmd_Line on a prefilled line, so a refusal can be told from a
 * partial write. The first tests cover the shape of the line, refused requests, texts that would
 * alter the command, and full-length texts. The rest cover how a command is sent, its timeout, the
 * start queue, and the second stage, where a message PDU follows closed by Ctrl-Z.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kovra/at_blocks.h"
#include "kovra/engine.h"

namespace {

// The whole block is copied whatever paramLen says, so a test can announce a wrong length while
// the bytes stay in place.
template <class Block>
AtRequest request(uint16_t cmdId, uint8_t cmdType, const Block& block, uint16_t paramLen = sizeof(Block)) {
  AtRequest req{};
  req.cmdId = cmdId;
  req.cmdType = cmdType;
  req.paramLen = paramLen;
  std::memcpy(req.params, &block, sizeof(Block));
  return req;
}

AtRequest request(uint16_t cmdId, uint8_t cmdType) {
  AtRequest req{};
  req.cmdId = cmdId;
  req.cmdType = cmdType;
  return req;
}

constexpr const char* kUntouched = "untouched";

std::string lineFor(const AtRequest& req, int expectRc = 0) {
  char line[AT_LINE_SIZE];
  std::strcpy(line, kUntouched);
  EXPECT_EQ(Bk_Generate_At_Cmd_Line(line, &req), expectRc);
  return line;
}

// A text of exactly 36 characters fills the block and leaves no room for a NUL, which the
// full-length test relies on.
struct Text36 {
  char text[36];
};

// The parameters follow the command as well as the type: dial is an action and still carries its
// number, while a read of 0x0104 drops the block it was given.
TEST(Generate, BuildsPrefixNameSuffixAndParameters) {
  const AtIntBlock one{1};
  Text36 number{};
  std::strcpy(number.text, "12345");
  const struct {
    const char* what;
    AtRequest req;
    const char* line;
  } cases[] = {
      {"action", request(0x0701, AT_CMD_ACTION), "AT+CSQ\r"},
      {"read", request(0x0701, AT_CMD_READ), "AT+CSQ?\r"},
      {"test", request(0x0701, AT_CMD_TEST), "AT+CSQ=?\r"},
      {"set without parameters", request(0x0701, AT_CMD_SET), "AT+CSQ=\r"},
      {"one integer", request(0x0104, AT_CMD_SET, one), "AT+CMGF=1\r"},
      {"a declined block still gives a line", request(0x0104, AT_CMD_SET, one, 5), "AT+CMGF=\r"},
      {"a read carries no parameters", request(0x0104, AT_CMD_READ, one), "AT+CMGF?\r"},
      {"dial", request(0x0401, AT_CMD_ACTION, number), "ATD12345;\r"},
      {"a name with a blank", request(0x0402, AT_CMD_ACTION), "ATH E1\r"},
      {"the empty command", request(0x0001, AT_CMD_ACTION), "AT\r"},
  };
  for (const auto& c : cases) EXPECT_EQ(lineFor(c.req), c.line) << c.what;
}

TEST(Generate, RefusesAndLeavesTheLineUntouched) {
  const struct {
    const char* what;
    AtRequest req;
  } cases[] = {
      {"a report row", request(0x0110, AT_CMD_ACTION)},
      {"a report row, set", request(0x0110, AT_CMD_SET)},
      {"cmdType 0", request(0x0701, 0)},
      {"cmdType 5", request(0x0701, 5)},
      {"unknown command", request(0x0100, AT_CMD_ACTION)},
  };
  // A refusal must return -1 before anything is written, so the prefilled text has to survive.
  for (const auto& c : cases) EXPECT_EQ(lineFor(c.req, -1), kUntouched) << c.what;
  char line[AT_LINE_SIZE];
  const AtRequest req = request(0x0701, AT_CMD_ACTION);
  EXPECT_EQ(Bk_Generate_At_Cmd_Line(nullptr, &req), -1);
  EXPECT_EQ(Bk_Generate_At_Cmd_Line(line, nullptr), -1);
}

// A text from a user must not end the command line early, start a second
// command, or break out of the quotes the command puts around it.
TEST(Generate, RefusesTextsThatWouldChangeTheCommand) {
  Text36 dial{};
  struct {
    char storage[20];
  } cpbs{};
  for (const char* bad : {"123\r", "1\nATZ", "12\x1A", "12\x1B", "1\t2"}) {
    std::memset(&dial, 0, sizeof dial);
    std::strcpy(dial.text, bad);
    EXPECT_EQ(lineFor(request(0x0401, AT_CMD_ACTION, dial), -1), kUntouched) << ::testing::PrintToString(bad);
  }
  // Put between the command's quotes, this would give "SM","X" and so add a second parameter.
  std::strcpy(cpbs.storage, "SM\",\"X");
  EXPECT_EQ(lineFor(request(0x0201, AT_CMD_SET, cpbs), -1), kUntouched);
  std::strcpy(cpbs.storage, "SM");
  EXPECT_EQ(lineFor(request(0x0201, AT_CMD_SET, cpbs)), "AT+CPBS=\"SM\"\r");
  // USSD text goes out as the host wrote it, quotes included, but no line end.
  const char ussd[] = "1,\"*100#\",15";
  AtRequest req = request(0x0525, AT_CMD_SET);
  std::memcpy(req.params, ussd, sizeof ussd);
  req.paramLen = sizeof ussd;
  EXPECT_EQ(lineFor(req), "AT+CUSD=1,\"*100#\",15\r");
  // The 21 bytes are 20 characters and the NUL. paramLen still has the 13 of the earlier text, but
  // the line end sits at offsets 9 and 10 and so falls within it.
  std::memcpy(req.params, "1,\"*100#\"\r\nAT+CFUN=0", 21);
  EXPECT_EQ(lineFor(req, -1), kUntouched);
}

TEST(Generate, AFullHostTextStaysWithinTheLine) {
  Text36 dial;
  std::memset(dial.text, '7', sizeof dial.text);  // no NUL anywhere
  EXPECT_EQ(lineFor(request(0x0401, AT_CMD_ACTION, dial)), "ATD" + std::string(36, '7') + ";\r");
  AtRequest ussd = request(0x0525, AT_CMD_SET);
  // No NUL in the whole parameter area, and paramLen is 0. The text is cut at 4095 characters,
  // after the 8 of "AT+CUSD=" and before the closing "\r".
  std::memset(ussd.params, 'x', sizeof ussd.params);
  const std::string line = lineFor(ussd);
  EXPECT_EQ(line.size(), 8u + 4095u + 1u);
}

TEST(SendSide, HowACommandIsSent) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(BK_AT_GetCurrentStatus(0, 0x0108), 2);
  EXPECT_EQ(BK_AT_GetCurrentStatus(1, 0x010a), 2);
  EXPECT_EQ(BK_AT_GetCurrentStatus(1, 0x0701), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // Capturing starts again only after the first capture was fetched, as googletest allows one
  // stdout capture at a time.
  testing::internal::CaptureStdout();
  EXPECT_EQ(BK_AT_GetCurrentStatus(2, 0x0108), 3);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR:The Status is PROCESS_STATUS_ERROR!\n");

  AtRequest cmgw = request(0x010a, AT_CMD_SET);
  AtRequest cmgs = request(0x0108, AT_CMD_SET);
  EXPECT_EQ(BK_SPECIAL_SYN_CMD_FILTER(&cmgw), 0);
  EXPECT_EQ(BK_SPECIAL_SYN_CMD_FILTER(&cmgs), -1);

  EXPECT_EQ(BK_AT_GetOverTimer_Interval(0x0517), 200);
  EXPECT_EQ(BK_AT_GetOverTimer_Interval(0x0702), 27);
  // The largest signed 32-bit value, so code that adds to this interval must mind overflow.
  EXPECT_EQ(BK_AT_GetOverTimer_Interval(0x0001), 2147483647);
  EXPECT_EQ(BK_AT_GetOverTimer_Interval(0x0106), 52);
  EXPECT_EQ(BK_AT_GetOverTimer_Interval(0x0401), 95);
  EXPECT_EQ(BK_AT_GetOverTimer_Interval(0x0701), 7);

  uint32_t list[AT_START_QUEUE_SIZE];
  // Filled with a non-zero pattern, so the zeros checked behind the three entries prove that the
  // call clears the rest of the list.
  std::memset(list, 0xAB, sizeof list);
  uint32_t count = 0;
  PreProc_At_Add_Queue(list, &count);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(list[0], 0x0701u);
  EXPECT_EQ(list[1], 0x0536u);
  EXPECT_EQ(list[2], 0x0111u);
  for (int i = 3; i < AT_START_QUEUE_SIZE; ++i) EXPECT_EQ(list[i], 0u);
}

TEST(SendSide, SecondStageIsThePduAndCtrlZ) {
  char out[AT_SECOND_SEND_SIZE];
  AtRequest cmgs = request(0x0108, AT_CMD_SET);
  // The PDU starts at offset 4 for 0x0108 and at offset 8 for 0x010a. The copied NUL ends it, and
  // the returned length leaves out the Ctrl-Z: "0011" gives 4.
  std::memcpy(cmgs.params + 4, "0011", 5);
  EXPECT_EQ(BK_AT_SetSecondSend_Content(out, &cmgs), 4);
  EXPECT_EQ(std::string(out, 6), std::string("0011\x1A\0", 6));

  AtRequest cmgw = request(0x010a, AT_CMD_SET);
  std::memcpy(cmgw.params + 8, "07911326", 9);
  EXPECT_EQ(BK_AT_SetSecondSend_Content(out, &cmgw), 8);
  EXPECT_STREQ(out, "07911326\x1A");

  // A full 500-character PDU without a NUL stays within the output.
  std::memset(cmgs.params + 4, 'A', 500);
  EXPECT_EQ(BK_AT_SetSecondSend_Content(out, &cmgs), 500);
  EXPECT_EQ(out[500], '\x1A');
  EXPECT_EQ(out[501], '\0');

  // Ctrl-Z or ESC inside the text would end or cancel the message early.
  std::strcpy(out, kUntouched);
  // The literal is split because a hex escape takes every hex digit that follows; unsplit, the
  // "11" would become part of it.
  std::memcpy(cmgs.params + 4, "00\x1A" "11", 6);
  EXPECT_EQ(BK_AT_SetSecondSend_Content(out, &cmgs), -1);
  std::memcpy(cmgs.params + 4, "00\x1B" "11", 6);
  EXPECT_EQ(BK_AT_SetSecondSend_Content(out, &cmgs), -1);
  // A command without a second stage is refused too, and after all three refusals the output still
  // holds its old text.
  AtRequest other = request(0x0701, AT_CMD_SET);
  EXPECT_EQ(BK_AT_SetSecondSend_Content(out, &other), -1);
  EXPECT_STREQ(out, kUntouched);
}

}  // namespace
