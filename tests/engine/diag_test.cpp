/*
 * Checks how raw diagnostic bytes become hex text with markers around each frame. In these cases
 * 0x4B opens a frame and 0x7E closes it; both bytes stay in the text as digits, between
 * @Diag_Head@ and @Diag_End@. A frame may arrive over several calls, so the fixture first closes
 * whatever is open and then feeds chunks into one buffer that collects the text.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kovra/engine.h"

namespace {

class Diag : public ::testing::Test {
 protected:
  void SetUp() override {
    // Close any frame an earlier test left open.
    const uint8_t end = 0x7E;
    // The closing byte goes into scratch_, so whatever text it produces stays out of the buffer
    // the tests compare.
    Bk_PreProess_SIO_Rdata_Diag(scratch_.get(), &end, 1);
    buffer_[0] = '\0';
  }
  int feed(const std::vector<uint8_t>& bytes) {
    return Bk_PreProess_SIO_Rdata_Diag(buffer_.get(), bytes.data(), static_cast<uint32_t>(bytes.size()));
  }
  std::string text() const { return buffer_.get(); }

  std::unique_ptr<char[]> buffer_{new char[AT_RECV_BUFFER_SIZE]()};
  std::unique_ptr<char[]> scratch_{new char[AT_RECV_BUFFER_SIZE]()};
};

TEST_F(Diag, MarksEachFrame) {
  const struct {
    const char* what;
    std::vector<std::vector<uint8_t>> chunks;
    const char* text;
  } cases[] = {
      {"one frame", {{0x4B, 0x01, 0x7E}}, "@Diag_Head@4B017E@Diag_End@"},
      {"a frame over two chunks", {{0x4B, 0x01}, {0x02, 0x7E}}, "@Diag_Head@4B01027E@Diag_End@"},
      {"a second frame left open", {{0x4B, 0x01, 0x7E, 0x4B, 0x02}}, "@Diag_Head@4B017E@Diag_End@@Diag_Head@4B02"},
      {"bytes behind a frame are dropped", {{0x4B, 0x01, 0x7E, 0x55}}, "@Diag_Head@4B017E@Diag_End@"},
      {"bytes before a frame are dropped", {{0x55, 0x4B, 0x01, 0x7E}}, "@Diag_Head@4B017E@Diag_End@"},
      {"a second end without a start encodes nothing twice",
       {{0x4B, 0x01, 0x7E, 0x55, 0x7E}},
       "@Diag_Head@4B017E@Diag_End@"},
  };
  for (const auto& c : cases) {
    // The fixture runs SetUp once per test, not per case. Without this call the text of one case
    // would stand in front of the next.
    SetUp();
    for (const auto& chunk : c.chunks) ASSERT_EQ(feed(chunk), 0) << c.what;
    EXPECT_EQ(text(), c.text) << c.what;
  }
}

TEST_F(Diag, RefusesWhatDoesNotFitAndKeepsTheFrameState) {
  std::vector<uint8_t> huge(40960, 0x11);  // 81920 hex digits: more than the buffer holds
  huge[0] = 0x4B;
  // The refusal covers the whole chunk: no digits of the part that would have fitted are left in
  // the buffer.
  EXPECT_EQ(feed(huge), -1);
  EXPECT_EQ(text(), "");
  ASSERT_EQ(feed({0x01, 0x7E}), 0);  // no frame was opened by the refused chunk
  EXPECT_EQ(text(), "017E@Diag_End@");
  EXPECT_EQ(Bk_PreProess_SIO_Rdata_Diag(nullptr, huge.data(), 1), -1);
  EXPECT_EQ(Bk_PreProess_SIO_Rdata_Diag(buffer_.get(), nullptr, 1), -1);
}

TEST(DiagHex, EncodesAndFindsTheEnd) {
  const uint8_t bytes[] = {0x0A, 0xFF};
  char out[5] = "....";
  Hex2char(bytes, out, 2);
  EXPECT_STREQ(out, "0AFF");
  // A count of zero writes nothing, not even a terminator at out[0], so the earlier digits remain.
  Hex2char(bytes, out, 0);
  EXPECT_STREQ(out, "0AFF");
  EXPECT_EQ(Find_Diag_Res_End_Flg("4B017E"), nullptr);
  const char marked[] = "@Diag_Head@4B017E@Diag_End@";
  // The result points at the start of the end marker, not behind it: 11 characters of @Diag_Head@
  // plus 6 hex digits give 17.
  EXPECT_EQ(Find_Diag_Res_End_Flg(marked), marked + 17);
}

}  // namespace
