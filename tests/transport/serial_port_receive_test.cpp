// SerialPort's receiving: the diagnostic frames the host hands in, and the
// legacy reader on a real pseudo-terminal, the test playing the modem on the
// master side, the reader working the slave through the fake line operations.
#include <fcntl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kovra/engine.h"
#include "kovra/serial_port.h"
#include "transport/transport_test_util.h"

namespace kovra {
struct SerialPortTestPeer {
  static void setATDescriptor(SerialPort& p, int fd) { p.m_AT_fileDescriptor = fd; }
};
}  // namespace kovra

namespace {

using kovra::SerialPort;
using namespace kovra::test;
using Peer = kovra::SerialPortTestPeer;
using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

const std::string kOneSecond = "sleep 1000000";
const std::string kFailedReadPause = "sleep 100000";

// Also fails a text with no NUL within the receive buffer's size.
class BoundedRecorder : public kovra::test::Recorder {
 public:
  void Receive(const char* text) override {
    const std::size_t n = strnlen(text, AT_RECV_BUFFER_SIZE);
    if (n < AT_RECV_BUFFER_SIZE) {
      keep(std::string(text, n));
    } else {
      ADD_FAILURE() << "a text without a NUL within the buffer size";
    }
  }
};

std::string hex(const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
  return out;
}

// The open-frame state of the diagnostic framing is one for the process: a
// frame start and a frame end close whatever a test left open.
void closeAnyOpenFrame() {
  SerialPort scratch;
  const uint8_t close[] = {0x4B, 0x7E};
  scratch.On_RecieveDiag_SIO(close, sizeof close);
}

class PortReceive : public kovra::test::TransportTest<ReaderLine> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TransportTest::SetUp());
    closeAnyOpenFrame();
    port_ = std::make_unique<SerialPort>();
    port_->Register(&router_);
  }
  void TearDown() override {
    line_->release();
    port_->stopReadSerialDataInBackground();
    EXPECT_TRUE(port_->waitForReader(3s));
    port_.reset();
    pty_.reset();
    closeAnyOpenFrame();
    TransportTest::TearDown();
  }

  // A new modem on the AT port. The fixture keeps it until the reader has
  // stopped, so that the reader never meets a descriptor closed under it.
  Pty& plugIn() {
    if (pty_) Peer::setATDescriptor(*port_, -1);
    pty_ = std::make_unique<Pty>();
    Peer::setATDescriptor(*port_, pty_->slave());
    return *pty_;
  }
  void diag(const Bytes& block) { port_->On_RecieveDiag_SIO(block.data(), block.size()); }
  void startHeld() {
    line_->hold();
    port_->startReadSerialDataInBackground();
    ASSERT_TRUE(line_->waitAtGate());
  }
  void sayAndWait(const Pty& pty, std::string_view piece) { kovra::test::sayAndWait(*line_, pty, piece); }
  int systemLogCount(const std::string& message) {
    const Texts said = logs();
    return static_cast<int>(std::count(said.begin(), said.end(), message));
  }

  std::unique_ptr<SerialPort> port_;
  std::unique_ptr<Pty> pty_;
  BoundedRecorder router_;
};

TEST_F(PortReceive, NoPortIsOpenWhenTheObjectIsMade) {
  EXPECT_EQ(port_->vousbFileDescriptor(), -1);
  EXPECT_EQ(port_->diagFileDescriptor(), -1);
}

// ------------------------------------------------------ diagnostic frames

TEST_F(PortReceive, EveryClosedDiagnosticFrameIsDeliveredOnceAsItsHexDigits) {
  struct Case {
    const char* what;
    std::vector<Bytes> blocks;
    std::vector<Texts> delivered;  // after each block
  };
  const Case cases[] = {
      {"one frame in one block", {{0x4B, 0x01, 0x7E}}, {{"4B017E"}}},
      {"a frame over two blocks, delivered after the second",
       {{0x4B, 0x01}, {0x02, 0x7E}},
       {{}, {"4B01027E"}}},
      {"two frames in one block, in order", {{0x4B, 0x01, 0x7E, 0x4B, 0x02, 0x7E}}, {{"4B017E", "4B027E"}}},
      {"a frame that opens behind one that closed",
       {{0x4B, 0x01, 0x7E, 0x4B, 0x02}, {0x03, 0x7E}},
       {{"4B017E"}, {"4B02037E"}}},
      {"bytes in front of a frame start are dropped", {{0x55, 0x4B, 0x01, 0x7E, 0x55}}, {{"4B017E"}}},
      // They have no head marker; skipping one would cut into the digits.
      {"bytes while no frame is open go on whole", {{0x55, 0x66}, {0x7E}}, {{}, {"55667E"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    router_.clear();
    Texts expected;
    for (std::size_t i = 0; i < c.blocks.size(); ++i) {
      diag(c.blocks[i]);
      expected.insert(expected.end(), c.delivered[i].begin(), c.delivered[i].end());
      EXPECT_EQ(router_.texts(), expected) << "after block " << i;
    }
  }
}

TEST_F(PortReceive, AFrameTooLongForTheBufferIsCutAndNothingIsLost) {
  Bytes frame = {0x4B};
  for (int i = 0; i < 60000; ++i) frame.push_back(static_cast<uint8_t>(0x10 + i % 0x60));
  frame.push_back(0x7E);
  for (std::size_t at = 0; at < frame.size(); at += 1000) {
    diag(Bytes(frame.begin() + static_cast<long>(at),
               frame.begin() + static_cast<long>(std::min(frame.size(), at + 1000))));
  }
  const Texts got = router_.texts();
  ASSERT_GE(got.size(), 2u);
  std::string joined;
  for (const std::string& piece : got) joined += piece;
  EXPECT_EQ(joined, hex(frame));
  // The port is not stuck behind it.
  router_.clear();
  diag({0x4B, 0x05, 0x7E});
  EXPECT_EQ(router_.texts(), Texts{"4B057E"});
}

TEST_F(PortReceive, FramesWithNoRouterAreConsumed) {
  port_->Register(nullptr);
  diag({0x4B, 0x01, 0x7E, 0x4B, 0x02});
  port_->Register(&router_);
  diag({0x7E, 0x4B, 0x03, 0x7E});
  EXPECT_EQ(router_.texts(), (Texts{"4B027E", "4B037E"}));
}

// ------------------------------------------------------------ the reader

TEST_F(PortReceive, TheReaderPassesBlocksOnUnchangedUpToTheirFirstNul) {
  struct Case {
    const char* what;
    std::vector<std::string> pieces;
    Texts delivered;
    std::string logged;
  };
  const std::string latin1 = "\r\n+CPBR: 3,\"789\",129,\"\xE9t\xE9\xFF\"\r\n\r\nOK\r\n";
  const Case cases[] = {
      {"bytes that are not UTF-8 go on as they came",
       {latin1},
       {latin1},
       "\"\\xE9t\\xE9\\xFF\""},
      {"the text ends at the first NUL",
       {std::string("\r\nOK\r\n\0\r\nERROR\r\n", 17)},
       {"\r\nOK\r\n"},
       ">>>\n\r\nOK\r\n>>>\n"},
      {"a response over two blocks", {"\r\n+CSQ: 20,99\r\n", "\r\nOK\r\n"}, {"\r\n+CSQ: 20,99\r\n\r\nOK\r\n"}, "+CSQ"},
      {"the echo of a secret cut by a read is masked",
       {"AT+CPIN=\"12", "34\"\r\r\nOK\r\n"},
       {"\r\nOK\r\n"},
       "+CPIN"},
  };
  Pty& pty = plugIn();
  startHeld();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    router_.clear();
    clearDcLog();
    for (const std::string& piece : c.pieces) sayAndWait(pty, piece);
    EXPECT_EQ(router_.texts(), c.delivered);
    const std::string dump = dcLog();
    EXPECT_NE(dump.find(c.logged), std::string::npos) << dump;
    EXPECT_EQ(dump.find("1234"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("34\""), std::string::npos) << dump;
  }
}

TEST_F(PortReceive, StartWhileTheOldReaderFinishesItsTurnStartsNothing) {
  EXPECT_TRUE(port_->waitForReader(0ms));
  startHeld();
  port_->stopReadSerialDataInBackground();
  port_->startReadSerialDataInBackground();
  EXPECT_FALSE(port_->waitForReader(20ms));  // the old one is still in its turn
  line_->release();
  EXPECT_TRUE(port_->waitForReader(2s));  // and no second one outlives it

  const int polls = line_->count("poll");
  port_->startReadSerialDataInBackground();
  EXPECT_TRUE(eventually([&] { return line_->count("poll") > polls; }));
  EXPECT_FALSE(port_->waitForReader(0ms));
}

TEST_F(PortReceive, AStopWithNoReaderDoesNotKeepTheNextFromStarting) {
  port_->stopReadSerialDataInBackground();
  port_->startReadSerialDataInBackground();
  EXPECT_TRUE(eventually([&] { return line_->count("poll") > 0; }));
  port_->stopReadSerialDataInBackground();
  EXPECT_TRUE(port_->waitForReader(2s));
}

// --------------------------------------------------------- reliability

TEST_F(PortReceive, AHungUpPortCostsASecondATurnAndANewPortWorks) {
  startHeld();
  sayAndWait(plugIn(), "\r\nOK\r\n");
  ASSERT_EQ(router_.size(), 1u);

  line_->release();
  line_->clearCalls();
  pty_->unplug();
  ASSERT_TRUE(eventually([&] { return line_->count("poll") >= 20; }));
  port_->stopReadSerialDataInBackground();
  ASSERT_TRUE(port_->waitForReader(2s));
  // Every turn but the one under way when the port went ended in the pause.
  EXPECT_LE(line_->count("poll"), line_->count(kOneSecond) + 1);
  EXPECT_EQ(line_->count("read"), 0);
  EXPECT_GE(systemLogCount("An error in read."), 19);
  EXPECT_EQ(router_.size(), 1u);

  Pty& again = plugIn();
  startHeld();
  sayAndWait(again, "\r\n+CSQ: 20,99\r\n\r\nOK\r\n");
  EXPECT_EQ(router_.texts(), (Texts{"\r\nOK\r\n", "\r\n+CSQ: 20,99\r\n\r\nOK\r\n"}));
}

TEST_F(PortReceive, AFailedReadPausesAndLosesNothingThatWaits) {
  Pty& pty = plugIn();
  line_->fail("read", EIO, 3);
  startHeld();
  // The answer waits in the port while three reads fail; each failure passes
  // on a block of zeros (which adds nothing) and pauses 100 ms.
  pty.say("\r\nOK\r\n");
  for (int turns = 0; router_.size() == 0; ++turns) {
    ASSERT_LT(turns, 100);
    ASSERT_TRUE(line_->turn());
  }
  EXPECT_EQ(line_->count(kFailedReadPause), 3);
  EXPECT_EQ(systemLogCount("Read zero!"), 3);
  EXPECT_EQ(router_.texts(), Texts{"\r\nOK\r\n"});
}

// Run under the thread sanitizer: the reader started and stopped a thousand
// times while the modem talks, the host writes lines, hands in diagnostic
// blocks and replaces settings.
TEST_F(PortReceive, StartAndStopWhileBlocksArriveLinesGoOutAndSettingsChange) {
  line_->realSleepCapUs = 0;
  Pty& pty = plugIn();
  ASSERT_NE(::fcntl(pty.master(), F_SETFL, O_NONBLOCK), -1);
  const uint8_t frame[] = {0x4B, 0x01, 0x02, 0x7E};
  kovra::test::startAndStopUnderLoad(
      pty, *line_,
      {[&] { port_->startReadSerialDataInBackground(); }, [&] { port_->stopReadSerialDataInBackground(); },
       [&](std::chrono::milliseconds timeout) { return port_->waitForReader(timeout); },
       [&] {
         port_->SendAtCmd("AT+CSQ\r");
         port_->On_RecieveDiag_SIO(frame, sizeof frame);
       }});
  const Texts got = router_.texts();
  EXPECT_GT(got.size(), 0u);
  for (const std::string& text : got) EXPECT_FALSE(text.empty());
}

}  // namespace
