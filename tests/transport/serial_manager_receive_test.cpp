// SerialManager's reader on a real pseudo-terminal: the test plays the modem
// on the master side, the reader reads the slave through the fake line
// operations, which count its turns, hold a turn at a gate, and let pauses
// pass quickly.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "kovra/hostfw.h"
#include "kovra/logic_router.h"
#include "kovra/serial_manager.h"
#include "transport/chunk_text.h"
#include "transport/fake_line_ops.h"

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
using kovra::Value;
using Peer = kovra::SerialManagerTestPeer;
using Texts = std::vector<std::string>;
using namespace std::chrono_literals;

// Waits up to two seconds for a condition another thread makes true.
bool eventually(const std::function<bool()>& condition) {
  const auto until = std::chrono::steady_clock::now() + 2s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A pseudo-terminal pair; the transport opens the slave by its path.
class Pty {
 public:
  Pty() {
    char name[128] = {};
    int slave = -1;
    if (openpty(&master_, &slave, name, nullptr, nullptr) != 0) {
      ADD_FAILURE() << "openpty: " << std::strerror(errno);
      return;
    }
    path_ = name;
    ::close(slave);
  }
  ~Pty() { unplug(); }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  const std::string& path() const { return path_; }
  int master() const { return master_; }
  void say(std::string_view text) const {
    ASSERT_EQ(::write(master_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // The modem goes away: the slave side sees a hang-up.
  void unplug() {
    if (master_ != -1) ::close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1;
  std::string path_;
};

// The line operations the reader runs on. Read waits last at most
// pollCapMs, pauses really last at most realSleepCapUs (they are recorded at
// their full length), and while held, every read wait first waits at a gate
// for the test to let the reader take one turn.
class ReaderLine : public kovra::FakeLineOps {
 public:
  std::atomic<int> pollCapMs{100};
  std::atomic<int> realSleepCapUs{1000};

  int poll(pollfd* fds, nfds_t count, int timeoutMs) override {
    if (count == 1 && fds[0].events == POLLIN) {
      std::unique_lock lock(gateMutex_);
      if (held_) {
        ++arrivals_;
        gateChanged_.notify_all();
        gateChanged_.wait(lock, [this] { return permits_ > 0 || !held_; });
        if (permits_ > 0) --permits_;
      }
    }
    return FakeLineOps::poll(fds, count, std::min(timeoutMs, pollCapMs.load()));
  }
  void sleepFor(std::chrono::microseconds duration) override {
    FakeLineOps::sleepFor(duration);
    std::this_thread::sleep_for(std::min(duration, std::chrono::microseconds(realSleepCapUs.load())));
  }

  void hold() {
    std::lock_guard lock(gateMutex_);
    held_ = true;
    arrivals_ = 0;
    permits_ = 0;
  }
  bool waitAtGate() {
    std::unique_lock lock(gateMutex_);
    return gateChanged_.wait_for(lock, 2s, [this] { return arrivals_ > 0; });
  }
  // One turn: the wait, the read and its processing, up to the next wait.
  bool turn() {
    std::unique_lock lock(gateMutex_);
    const int seen = arrivals_;
    ++permits_;
    gateChanged_.notify_all();
    return gateChanged_.wait_for(lock, 2s, [&] { return arrivals_ > seen; });
  }
  void release() {
    std::lock_guard lock(gateMutex_);
    held_ = false;
    gateChanged_.notify_all();
  }

 private:
  std::mutex gateMutex_;
  std::condition_variable gateChanged_;
  bool held_ = false;
  int arrivals_ = 0;
  int permits_ = 0;
};

// Keeps a copy of every text, and whether it came on a thread other than the
// test's.
class Recorder : public kovra::LogicRouter {
 public:
  void Receive(const char* text) override {
    std::lock_guard lock(mutex_);
    texts_.emplace_back(text);
    if (std::this_thread::get_id() == testThread_) onTestThread_ = true;
  }
  Texts texts() const {
    std::lock_guard lock(mutex_);
    return texts_;
  }
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return texts_.size();
  }
  void clear() {
    std::lock_guard lock(mutex_);
    texts_.clear();
  }
  bool anyOnTestThread() const {
    std::lock_guard lock(mutex_);
    return onTestThread_;
  }

 private:
  mutable std::mutex mutex_;
  Texts texts_;
  std::thread::id testThread_ = std::this_thread::get_id();
  bool onTestThread_ = false;
};

class ManagerReader : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/kovra-reader-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_NE(fd, -1);
    ::close(fd);
    logPath_ = name;
    Value settings = Value::object();
    settings["Log"]["Path"] = logPath_;
    kovra::ConfigManager::sharedConfigManager()->setSettings(settings);
    kovra::setSystemLogSink([this](const std::string& message) {
      std::lock_guard lock(logsMutex_);
      systemLogs_.push_back(message);
    });
    kovra::useLineOps(line_);
    manager_ = std::make_unique<SerialManager>();
    manager_->registerLogicRouter(&router_);
  }
  void TearDown() override {
    line_->release();
    manager_->stopReceiveRoutine();
    EXPECT_TRUE(manager_->waitForReceiveRoutine(2s));
    manager_->closeATPort();
    manager_.reset();
    kovra::useLineOps(nullptr);
    kovra::setSystemLogSink({});
    kovra::ConfigManager::sharedConfigManager()->setSettings(Value::object());
    std::remove(logPath_.c_str());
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
  // The modem says a piece, and the reader takes turns until it has read it
  // (a wait may end before the piece is in) and is back at the gate, so that
  // the next piece is another read.
  void sayAndWait(const Pty& pty, std::string_view piece) {
    const int reads = line_->count("read");
    pty.say(piece);
    for (int turns = 0; line_->count("read") == reads; ++turns) {
      ASSERT_LT(turns, 100);
      ASSERT_TRUE(line_->turn());
    }
  }
  std::string log() const {
    std::ifstream in(logPath_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void clearLog() const { std::ofstream(logPath_, std::ios::trunc); }

  std::string logPath_;
  std::shared_ptr<ReaderLine> line_ = std::make_shared<ReaderLine>();
  std::unique_ptr<SerialManager> manager_;
  Recorder router_;
  std::mutex logsMutex_;
  Texts systemLogs_;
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
  plugIn(pty);
  startHeld();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    router_.clear();
    clearLog();
    Texts expected;
    for (const Piece& piece : c.pieces) {
      sayAndWait(pty, piece.bytes);
      if (piece.quiet) {
        ASSERT_TRUE(line_->turn());
      }
      expected.insert(expected.end(), piece.delivered.begin(), piece.delivered.end());
      EXPECT_EQ(router_.texts(), expected);
    }
    const std::string dump = log();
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
  plugIn(pty);
  startHeld();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    router_.clear();
    clearLog();
    ASSERT_EQ(manager_->SendAtCmd(c.line.c_str()), 0);
    const std::string echo = c.line + "\r\nOK\r\n";
    if (c.cut > 0) sayAndWait(pty, echo.substr(0, c.cut));
    sayAndWait(pty, echo.substr(c.cut));
    EXPECT_EQ(router_.texts(), Texts{"\r\nOK\r\n"});
    const std::string dump = log();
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
    plugIn(*pty);
    startHeld();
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
    plugIn(*pty);
    startHeld();
    sayAndWait(*pty, "\r\n+CSQ: 20,99\r\n\r\nOK\r\n");
    EXPECT_EQ(router_.texts(), (Texts{"\r\nOK\r\n", "\r\n+CSQ: 20,99\r\n\r\nOK\r\n"}));
    line_->release();
    manager_->stopReceiveRoutine();
    ASSERT_TRUE(manager_->waitForReceiveRoutine(2s));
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
  std::atomic<bool> done{false};

  // The modem answers every line it is sent and reports now and then.
  std::thread modem([&] {
    const std::string report = "\r\n+CSQ: 20,99\r\n\r\nOK\r\n\r\n+CMTI: \"SM\",3\r\n";
    char heard[256];
    while (!done) {
      pollfd p{pty.master(), POLLIN, 0};
      if (::poll(&p, 1, 1) > 0 && ::read(pty.master(), heard, sizeof heard) > 0) {
        [[maybe_unused]] ssize_t n = ::write(pty.master(), "AT+CSQ\r\r\nOK\r\n", 13);
      }
      [[maybe_unused]] ssize_t n = ::write(pty.master(), report.data(), report.size());
    }
  });
  std::thread host([&] {
    while (!done) {
      manager_->SendAtCmd("AT+CSQ\r");
      std::this_thread::sleep_for(200us);
    }
  });
  std::thread settings([&] {
    for (int i = 0; !done; ++i) {
      Value s = Value::object();
      if (i % 2 == 0) s["Main"]["DeviceType"] = "Icera";
      if (i % 3 == 0) s["USSD"]["USSD_ProcessCUSDAsEndFlag"] = true;
      kovra::ConfigManager::sharedConfigManager()->setSettings(s);
      std::this_thread::sleep_for(100us);
    }
  });

  // Every other stop is not waited for, so the next start may meet a reader
  // still finishing its turn. Every tenth reader (one that follows a
  // stop waited for) is let read a chunk before it is stopped.
  for (int i = 0; i < 1000; ++i) {
    const int reads = line_->count("read");
    EXPECT_TRUE(manager_->startReceiveRoutine());
    if (i % 10 == 0) {
      EXPECT_TRUE(eventually([&] { return line_->count("read") > reads; }));
    }
    manager_->stopReceiveRoutine();
    if (i % 2 == 1) {
      EXPECT_TRUE(manager_->waitForReceiveRoutine(2s));
    }
  }
  manager_->stopReceiveRoutine();
  EXPECT_TRUE(manager_->waitForReceiveRoutine(2s));
  done = true;
  modem.join();
  host.join();
  settings.join();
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
