// SerialManager's reader on a real pseudo-terminal: the test plays the modem
// on the master side, the reader reads the slave through the fake line
// operations, which count its turns, hold a turn at a gate, and let pauses
// pass quickly.
#include <fcntl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "kovra/hostfw.h"
#include "kovra/logic_router.h"
#include "kovra/serial_manager.h"
#include "transport/chunk_text.h"
#include "transport/transport_test_util.h"

namespace kovra {
struct SerialManagerTestPeer {
  static void setATPath(SerialManager& m, const std::string& path) {
    m.bsdATName_ = std::make_unique<std::string>(path);
  }
  static LogicRouter* router(const SerialManager& m) { return m.logicRouter_.load(); }
};
}  // namespace kovra

namespace {

using kovra::SerialManager;
using namespace kovra::test;
using Peer = kovra::SerialManagerTestPeer;
using namespace std::chrono_literals;

// Also notes whether a text came on the test's own thread.
class ThreadRecorder : public kovra::test::Recorder {
 public:
  void Receive(const char* text) override {
    Recorder::Receive(text);
    if (std::this_thread::get_id() == testThread_) onTestThread_ = true;
  }
  bool anyOnTestThread() const { return onTestThread_; }

 private:
  const std::thread::id testThread_ = std::this_thread::get_id();
  std::atomic<bool> onTestThread_{false};
};

class ManagerReader : public kovra::test::TransportTest<ReaderLine> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TransportTest::SetUp());
    manager_ = std::make_unique<SerialManager>();
    manager_->registerLogicRouter(&router_);
  }
  void TearDown() override {
    EXPECT_TRUE(letGoAndStop());
    manager_->closeATPort();
    manager_.reset();
    TransportTest::TearDown();
  }

  void plugIn(const Pty& pty) {
    Peer::setATPath(*manager_, pty.path());
    ASSERT_TRUE(manager_->openATPort());
  }
  // The reader starts and waits at the gate before its first read.
  void startHeld() {
    line_->hold();
    ASSERT_TRUE(manager_->startReceiveRoutine());
    ASSERT_TRUE(line_->waitAtGate());
  }
  // A modem plugged in, and the reader at the gate before its first read.
  void plugInHeld(const Pty& pty) {
    plugIn(pty);
    startHeld();
  }
  void sayAndWait(const Pty& pty, std::string_view piece) { kovra::test::sayAndWait(*line_, pty, piece); }
  // The gate opened and the reader stopped: true once it has ended.
  bool letGoAndStop() {
    line_->release();
    manager_->stopReceiveRoutine();
    return manager_->waitForReceiveRoutine(2s);
  }
  // Each case starts with nothing delivered and nothing logged.
  void forget() {
    router_.clear();
    clearDcLog();
  }

  std::unique_ptr<SerialManager> manager_;
  ThreadRecorder router_;
};

// ------------------------------------------------------------ delivery

TEST_F(ManagerReader, ReadsAreFramedAndDeliveredOnTheReaderThreadWithNothingLost) {
  struct Piece {
    std::string bytes;
    Texts delivered;     // by the end of this read
    bool quiet = false;  // a wait with nothing to read follows
  };
  struct Case {
    const char* what;
    std::vector<Piece> pieces;
    std::string logged;     // in the dump of the reads
    std::string notLogged;  // never in it
  };
  const std::string name = "\r\n+CPBR: 1,\"123\",129,\"J\xC3\xB6rg\"\r\n\r\nOK\r\n";
  const std::string phone = "\r\n+CPBR: 2,\"456\",129,\"\xF0\x9F\x93\xB1\"\r\n\r\nOK\r\n";
  const std::string latin1 = "\r\n+CPBR: 3,\"789\",129,\"\xE9t\xE9\xFF\"\r\n\r\nOK\r\n";
  const std::string lone = "\r\n+CPBR: 4,\"012\",129,\"Ren\xE9\"\r\n\r\nOK\r\n";
  const Case cases[] = {
      {"a response in two reads is delivered whole after the second",
       {{"\r\n+CSQ: 20,99\r\n", {}}, {"\r\nOK\r\n", {"\r\n+CSQ: 20,99\r\n\r\nOK\r\n"}}},
       "+CSQ: 20,99", ""},
      {"two responses in one read are delivered one after the other",
       {{"\r\nOK\r\n\r\n+CMTI: \"SM\",3\r\n", {"\r\nOK\r\n", "\r\n+CMTI: \"SM\",3\r\n"}}},
       "+CMTI", ""},
      {"a name cut inside a character arrives whole, and is logged whole",
       {{name.substr(0, 24), {}}, {name.substr(24), {name}}},
       "\xC3\xB6rg", "\\x"},
      {"a four-byte character cut over three reads",
       {{phone.substr(0, 23), {}}, {phone.substr(23, 2), {}}, {phone.substr(25), {phone}}},
       "\xF0\x9F\x93\xB1", "\\x"},
      {"bytes that are not UTF-8 go on as they came and are logged escaped",
       {{latin1, {latin1}}},
       "\"\\xE9t\\xE9\\xFF\"", ""},
      {"a start byte that the next read does not continue goes on in front of it",
       {{lone.substr(0, 26), {}}, {lone.substr(26), {lone}}},
       "\\xE9\"\r\n", ""},
      {"a cut character the port goes quiet behind goes on alone, not lost",
       {{lone.substr(0, 26), {}, true}, {lone.substr(26), {lone}}},
       "\\xE9>>>", ""},
  };
  Pty pty;
  plugInHeld(pty);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    forget();
    Texts expected;
    for (const Piece& piece : c.pieces) {
      sayAndWait(pty, piece.bytes);
      if (piece.quiet) {
        ASSERT_TRUE(line_->turn());
      }
      expected.insert(expected.end(), piece.delivered.begin(), piece.delivered.end());
      EXPECT_EQ(router_.texts(), expected);
    }
    const std::string dump = dcLog();
    EXPECT_NE(dump.find(c.logged), std::string::npos) << dump;
    if (!c.notLogged.empty()) {
      EXPECT_EQ(dump.find(c.notLogged), std::string::npos) << dump;
    }
  }
  EXPECT_FALSE(router_.anyOnTestThread());
}

TEST_F(ManagerReader, TheEchoOfASecretNeverReachesTheLogWhereverTheReadCutsIt) {
  const std::string pin = "AT+CPIN=\"1234\"\r";
  const std::string pwd = "AT+CPWD=\"SC\",\"1234\",\"5678\"\r";
  struct Case {
    const char* what;
    std::string line;
    std::size_t cut;  // where the first read of its echo ends; 0: one read
  };
  const Case cases[] = {
      {"echo in one read", pin, 0},
      {"cut inside the command name", pin, 5},
      {"cut between the name and the PIN", pin, 8},
      {"cut inside the PIN", pin, 11},
      {"cut far behind the command name", pwd, 23},
  };
  Pty pty;
  plugInHeld(pty);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    forget();
    ASSERT_EQ(manager_->SendAtCmd(c.line.c_str()), 0);
    const std::string echo = c.line + "\r\nOK\r\n";
    if (c.cut > 0) sayAndWait(pty, echo.substr(0, c.cut));
    sayAndWait(pty, echo.substr(c.cut));
    EXPECT_EQ(router_.texts(), Texts{"\r\nOK\r\n"});
    const std::string dump = dcLog();
    EXPECT_NE(dump.find("AT+CP"), std::string::npos) << dump;  // the echo was logged, masked
    for (const char* secret : {"1234", "5678", "\"12", "34\"", "78\""}) {
      EXPECT_EQ(dump.find(secret), std::string::npos) << dump;
    }
  }
}

TEST_F(ManagerReader, TheCallbackOfACHostIsTheSharedManagersRouter) {
  SerialManager* shared = SerialManager::sharedSerialManager();
  std::vector<std::string> got;
  const auto receive = [](void* context, const char* text) {
    static_cast<std::vector<std::string>*>(context)->emplace_back(text);
  };
  KovraRegisterReceiveCallback(receive, &got);
  kovra::LogicRouter* first = Peer::router(*shared);
  ASSERT_NE(first, nullptr);
  KovraRegisterReceiveCallback(receive, &got);
  // The router replaced stays usable: a reader may still be inside it.
  first->Receive("still there");
  const std::string ok = "\r\nOK\r\n";
  shared->On_Recieve_SIO(reinterpret_cast<const uint8_t*>(ok.data()), ok.size());
  EXPECT_EQ(got, (Texts{"still there", ok}));
  KovraRegisterReceiveCallback(nullptr, nullptr);
  EXPECT_EQ(Peer::router(*shared), nullptr);
}

// --------------------------------------------------------------- life

TEST_F(ManagerReader, StartWhileTheOldReaderFinishesItsTurnStartsNothing) {
  EXPECT_TRUE(manager_->waitForReceiveRoutine(0ms));  // none runs yet
  startHeld();
  manager_->stopReceiveRoutine();
  EXPECT_TRUE(manager_->startReceiveRoutine());
  EXPECT_FALSE(manager_->waitForReceiveRoutine(20ms));  // the old one is still in its turn
  line_->release();
  // It ends after that turn, and no second reader was started to outlive it.
  EXPECT_TRUE(manager_->waitForReceiveRoutine(2s));

  // Once it has ended, a start starts a reader again.
  const int polls = line_->count("poll");
  ASSERT_TRUE(manager_->startReceiveRoutine());
  EXPECT_TRUE(eventually([&] { return line_->count("poll") > polls; }));
  EXPECT_FALSE(manager_->waitForReceiveRoutine(0ms));
}

TEST_F(ManagerReader, AStopWithNoReaderDoesNotKeepTheNextFromStarting) {
  manager_->stopReceiveRoutine();
  ASSERT_TRUE(manager_->startReceiveRoutine());
  EXPECT_TRUE(eventually([&] { return line_->count("poll") > 0; }));
  manager_->stopReceiveRoutine();
  EXPECT_TRUE(manager_->waitForReceiveRoutine(2s));
}

// --------------------------------------------------------- reliability

// A port that fails makes every read fail at once. The reader pauses 10 ms
// after each, delivers nothing, still stops, and a new port works.
TEST_F(ManagerReader, AFailingPortNeverMakesTheReaderSpinAndANewPortWorks) {
  struct Case {
    const char* what;
    std::function<void(Pty&, ReaderLine&)> fail;
  };
  const Case cases[] = {
      {"the modem hangs up", [](Pty& pty, ReaderLine&) { pty.unplug(); }},
      {"the line reports EIO", [](Pty&, ReaderLine& line) { line.fail("poll", EIO, 1 << 30); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    router_.clear();
    auto pty = std::make_unique<Pty>();
    plugInHeld(*pty);
    sayAndWait(*pty, "\r\nOK\r\n");
    ASSERT_EQ(router_.size(), 1u);

    line_->release();
    line_->clearCalls();
    c.fail(*pty, *line_);
    ASSERT_TRUE(eventually([&] { return line_->count("poll") >= 30; }));
    manager_->stopReceiveRoutine();
    ASSERT_TRUE(manager_->waitForReceiveRoutine(2s));
    // Every turn but the one under way when the port failed ended in a pause.
    EXPECT_LE(line_->count("poll"), line_->count("sleep 10000") + 1);
    EXPECT_EQ(router_.size(), 1u);

    line_->fail("poll", 0, 0);
    manager_->closeATPort();
    pty = std::make_unique<Pty>();
    plugInHeld(*pty);
    sayAndWait(*pty, "\r\n+CSQ: 20,99\r\n\r\nOK\r\n");
    EXPECT_EQ(router_.texts(), (Texts{"\r\nOK\r\n", "\r\n+CSQ: 20,99\r\n\r\nOK\r\n"}));
    ASSERT_TRUE(letGoAndStop());
    manager_->closeATPort();
  }
}

// Run under the thread sanitizer: the reader started and stopped a thousand
// times while the modem talks, the host writes lines and replaces settings.
TEST_F(ManagerReader, StartAndStopWhileChunksArriveLinesGoOutAndSettingsChange) {
  line_->pollCapMs = 1;
  line_->realSleepCapUs = 0;
  Pty pty;
  plugIn(pty);
  ASSERT_NE(::fcntl(pty.master(), F_SETFL, O_NONBLOCK), -1);
  kovra::test::startAndStopUnderLoad(
      pty, *line_,
      {[&] { EXPECT_TRUE(manager_->startReceiveRoutine()); }, [&] { manager_->stopReceiveRoutine(); },
       [&](std::chrono::milliseconds timeout) { return manager_->waitForReceiveRoutine(timeout); },
       [&] { manager_->SendAtCmd("AT+CSQ\r"); }});
  EXPECT_GT(router_.size(), 0u);
  for (const std::string& text : router_.texts()) EXPECT_FALSE(text.empty());
}

// ------------------------------------------------ the cut and the dump

TEST(ChunkText, OnlyTheStartOfAWellFormedCharacterIsHeldBack) {
  struct Case {
    const char* what;
    std::string bytes;
    std::size_t held;
  };
  const Case cases[] = {
      {"plain text", "OK\r\n", 0},
      {"a whole two-byte character", "J\xC3\xB6", 0},
      {"the first of two bytes", "J\xC3", 1},
      {"two of three bytes", "\xE2\x82", 2},
      {"three of four bytes", "\xF0\x9F\x93", 3},
      {"a whole four-byte character", "\xF0\x9F\x93\xB1", 0},
      {"a stray continuation byte", "a\x80", 0},
      {"C0 begins only overlong forms", "\xC0", 0},
      {"E0 80 is overlong", "\xE0\x80", 0},
      {"ED A0 is a surrogate", "\xED\xA0", 0},
      {"F4 90 is past U+10FFFF", "\xF4\x90", 0},
      {"F5 begins nothing", "\xF5", 0},
      {"a start byte behind a complete one", "\xC3\xB6\xE2", 1},
      {"nothing", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(kovra::transport::cutCharacterLength(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()),
              c.held);
  }
}

TEST(ChunkText, BytesThatAreNotUtf8AreEscapedAndTheRestIsKept) {
  struct Case {
    const char* what;
    std::string bytes, escaped;
  };
  const Case cases[] = {
      {"text and line ends", "\r\nOK\r\n", "\r\nOK\r\n"},
      {"well-formed characters", "J\xC3\xB6rg \xF0\x9F\x93\xB1", "J\xC3\xB6rg \xF0\x9F\x93\xB1"},
      {"Latin-1", "\xE9t\xE9", "\\xE9t\\xE9"},
      {"a character cut short", "\xE2\x82!", "\\xE2\\x82!"},
      {"a surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(kovra::transport::escapedText(c.bytes), c.escaped);
  }
}

}  // namespace
