// What the transport tests on real pseudo-terminals share: the modem's side
// of the pair, the fake line a reader runs on and that a test can hold at a
// gate, a router that keeps what it is given, and a fixture that catches the
// logs. Each test keeps its own cases.
#ifndef KOVRA_TESTS_TRANSPORT_TRANSPORT_TEST_UTIL_H
#define KOVRA_TESTS_TRANSPORT_TRANSPORT_TEST_UTIL_H

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "kovra/hostfw.h"
#include "kovra/logic_router.h"
#include "transport/fake_line_ops.h"

namespace kovra::test {

using Texts = std::vector<std::string>;

// Waits up to two seconds for a condition another thread makes true.
inline bool eventually(const std::function<bool()>& condition) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A pseudo-terminal pair; the test plays the modem on the master side. Only
// the master stays open: a transport opens the slave by its path, as it
// opens a modem's port, and its last close resets the line (exclusive use
// included).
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
  ~Pty() {
    if (slave_ != -1) ::close(slave_);
    unplug();
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  // A raw slave descriptor of the test's own, for a transport that is given
  // descriptors rather than paths.
  int slave() {
    if (slave_ == -1) {
      slave_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY);
      termios raw{};
      tcgetattr(slave_, &raw);
      cfmakeraw(&raw);
      tcsetattr(slave_, TCSANOW, &raw);
    }
    return slave_;
  }
  const std::string& path() const { return path_; }
  int master() const { return master_; }

  // The modem says something.
  void say(std::string_view text) const {
    ASSERT_EQ(::write(master_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // What the modem was sent: waits up to a second for `expected` bytes,
  // then takes whatever else is there.
  std::string heard(std::size_t expected) const {
    std::string got;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (master_ != -1) {
      const bool enough = got.size() >= expected;
      if (!enough && std::chrono::steady_clock::now() > until) break;
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, enough ? 20 : 50) <= 0) {
        if (enough) break;
        continue;
      }
      char chunk[256];
      const ssize_t n = ::read(master_, chunk, sizeof chunk);
      if (n <= 0) break;
      got.append(chunk, static_cast<std::size_t>(n));
    }
    return got;
  }
  // The modem goes away: the slave side sees a hang-up.
  void unplug() {
    if (master_ != -1) ::close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};

// The line operations a reader runs on. Read waits last at most pollCapMs,
// pauses really last at most realSleepCapUs (they are recorded at their full
// length), and while held, every read wait first waits at a gate for the
// test to let the reader take one turn.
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
    return gateChanged_.wait_for(lock, std::chrono::seconds(2), [this] { return arrivals_ > 0; });
  }
  // One turn: the wait, the read and its processing, up to the next wait.
  bool turn() {
    std::unique_lock lock(gateMutex_);
    const int seen = arrivals_;
    ++permits_;
    gateChanged_.notify_all();
    return gateChanged_.wait_for(lock, std::chrono::seconds(2), [&] { return arrivals_ > seen; });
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

// The modem says a piece, and the reader held at the gate takes turns until
// it has read it (a wait may end before the piece is in) and is back at the
// gate, so that the next piece is another read.
inline void sayAndWait(ReaderLine& line, const Pty& pty, std::string_view piece) {
  const int reads = line.count("read");
  pty.say(piece);
  for (int turns = 0; line.count("read") == reads; ++turns) {
    ASSERT_LT(turns, 100);
    ASSERT_TRUE(line.turn());
  }
}

// Keeps a copy of every text, for the test thread to read.
class Recorder : public kovra::LogicRouter {
 public:
  void Receive(const char* text) override { keep(text); }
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

 protected:
  void keep(std::string text) {
    std::lock_guard lock(mutex_);
    texts_.push_back(std::move(text));
  }

 private:
  mutable std::mutex mutex_;
  Texts texts_;
};

// A transport's reader as the stress test works it, and what the host does
// with the transport meanwhile.
struct ReaderControls {
  std::function<void()> start;
  std::function<void()> stop;
  std::function<bool(std::chrono::milliseconds)> wait;
  std::function<void()> hostTurn;
};

// The stress test of a reader, for the thread sanitizer: it is started and
// stopped a thousand times while the modem answers every line it is sent and
// reports now and then (the master is to be non-blocking), the host takes a
// turn every 200 us and the settings are replaced every 100 us. Every other
// stop is not waited for, so the next start may meet a reader still
// finishing its turn; every tenth reader (one that follows a stop waited
// for) is let read a chunk before it is stopped.
inline void startAndStopUnderLoad(const Pty& pty, ReaderLine& line, const ReaderControls& reader) {
  std::atomic<bool> done{false};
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
      reader.hostTurn();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  std::thread settings([&] {
    for (int i = 0; !done; ++i) {
      Value s = Value::object();
      if (i % 2 == 0) s["Main"]["DeviceType"] = "Icera";
      if (i % 3 == 0) s["USSD"]["USSD_ProcessCUSDAsEndFlag"] = true;
      kovra::ConfigManager::sharedConfigManager()->setSettings(s);
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  });

  for (int i = 0; i < 1000; ++i) {
    const int reads = line.count("read");
    reader.start();
    if (i % 10 == 0) {
      EXPECT_TRUE(eventually([&] { return line.count("read") > reads; }));
    }
    reader.stop();
    if (i % 2 == 1) {
      EXPECT_TRUE(reader.wait(std::chrono::seconds(2)));
    }
  }
  reader.stop();
  EXPECT_TRUE(reader.wait(std::chrono::seconds(2)));
  done = true;
  modem.join();
  host.join();
  settings.join();
}

// A fixture whose transport works on a Line of the test's (installed from
// SetUp to TearDown), whose DCLog goes to a file of its own (named after the
// test suite) and whose system log messages are kept. A derived fixture
// calls SetUp first and TearDown last.
template <typename Line>
class TransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = std::string("/tmp/kovra-") +
                       ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "-XXXXXX";
    const int fd = mkstemp(name.data());
    ASSERT_NE(fd, -1);
    ::close(fd);
    logPath_ = name;
    settings(Value::object());
    kovra::setSystemLogSink([this](const std::string& message) {
      std::lock_guard lock(logsMutex_);
      logs_.push_back(message);
    });
    kovra::useLineOps(line_);
  }
  void TearDown() override {
    kovra::useLineOps(nullptr);
    kovra::setSystemLogSink({});
    kovra::ConfigManager::sharedConfigManager()->setSettings(Value::object());
    std::remove(logPath_.c_str());
  }

  // The settings of the test, with the DCLog file added.
  void settings(Value modules) {
    modules["Log"]["Path"] = logPath_;
    kovra::ConfigManager::sharedConfigManager()->setSettings(std::move(modules));
  }
  std::string dcLog() const {
    std::ifstream in(logPath_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void clearDcLog() const { std::ofstream(logPath_, std::ios::trunc); }
  // The system log messages so far.
  Texts logs() {
    std::lock_guard lock(logsMutex_);
    return logs_;
  }
  void clearLogs() {
    std::lock_guard lock(logsMutex_);
    logs_.clear();
  }

  std::string logPath_;
  std::shared_ptr<Line> line_ = std::make_shared<Line>();

 private:
  std::mutex logsMutex_;
  Texts logs_;
};

}  // namespace kovra::test

#endif
