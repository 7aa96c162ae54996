// The host session: through a scripted modem that answers on a thread of its
// own, as the reader does, and once end to end over a pseudo-terminal.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kovra/at_blocks.h"
#include "kovra/hostfw.h"
#include "kovra/serial_manager.h"
#include "kovra/session.h"

namespace kovra {

// Sets the AT port's path directly, so that the manager opens the pseudo-terminal of the test. It
// has to happen before openATPort.
struct SerialManagerTestPeer {
  static void setATPath(SerialManager& m, const std::string& path) {
    m.bsdATName_ = std::make_unique<std::string>(path);
  }
};

}  // namespace kovra

namespace {

using kovra::Session;
using Status = Session::Status;
using Lines = std::vector<std::string>;
using namespace std::chrono_literals;

constexpr uint16_t kCsq = 0x0701;
constexpr uint16_t kCmgs = 0x0108;
constexpr uint16_t kCmti = 0x0110;
// The script is looked up by the exact bytes written, so the carriage return is part of the key.
constexpr const char* kCsqLine = "AT+CSQ\r";

// The request starts zeroed, so parameters that are not given stay 0. The caller keeps size within
// r.params.
AtRequest requestOf(uint16_t cmdId, uint8_t cmdType, const void* params = nullptr, uint16_t size = 0) {
  AtRequest r{};
  r.cmdId = cmdId;
  r.cmdType = cmdType;
  r.paramLen = size;
  if (params != nullptr) std::memcpy(r.params, params, size);
  return r;
}

AtRequest csq() { return requestOf(kCsq, AT_CMD_ACTION); }

// The length is passed separately because it isn't that of the string: it counts octets without
// the service centre part. A PDU of 48 hex digits is 24 octets, less the one leading 00, which
// gives 23.
AtRequest cmgs(const char* pdu, int32_t length) {
  AtCmgsParams p{};
  p.length = length;
  std::snprintf(p.pdu, sizeof p.pdu, "%s", pdu);
  return requestOf(kCmgs, AT_CMD_SET, &p, sizeof p);
}

// Copies the bytes out rather than casting the pointer, which avoids questions of alignment and
// aliasing. Block must be a plain struct that fits into r.data.
template <class Block>
Block blockOf(const AtResult& r) {
  Block b{};
  std::memcpy(&b, r.data, sizeof b);
  return b;
}

// Data line and final OK come in a single piece, so one Receive can complete a request.
std::string csqAnswer(int rssi) { return "\r\n+CSQ: " + std::to_string(rssi) + ",99\r\n\r\nOK\r\n"; }

// A modem behind a fake sender. Each line written takes the next exchange
// scripted for it (or the answer function's), and a thread of its own
// delivers the responses one Receive at a time, as the reader would.
class ScriptedModem : public kovra::AtSender {
 public:
  ScriptedModem() : worker_([this] { run(); }) {}
  // The flag is set under the mutex so that the worker can't miss it between its check and its
  // wait. Pieces still queued are dropped, since the worker looks at the flag first.
  ~ScriptedModem() override {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    worker_.join();
  }

  void attach(Session* session) { session_ = session; }
  // The responses to the next writing of `line`; none at all is silence.
  void on(const std::string& line, Lines responses) {
    std::lock_guard lock(mutex_);
    // Writings of the same line take their exchanges in the order they were scripted. An empty
    // list is an exchange as well: it is used up, gives silence and keeps the answer function from
    // being asked.
    script_[line].push_back(std::move(responses));
  }
  // Lines without a script are answered by this, when set.
  std::function<Lines(const std::string& line)> answer;
  // A failed write returns before anything is recorded, so it doesn't appear in written().
  std::atomic<bool> failWrites{false};
  // How long the modem takes before each response.
  std::atomic<int> delayMs{0};

  // Something the modem says unasked.
  void say(Lines responses) {
    // These pieces get no closing mark, so unasked text doesn't count as the end of an owed
    // answer.
    std::lock_guard lock(mutex_);
    for (auto& r : responses) queue_.push_back(std::move(r));
    wake_.notify_all();
  }

  // Only queues the responses and returns. Delivery is left to the worker, so a request meets its
  // answer coming from another thread, possibly before it has begun to wait.
  int SendAtCmd(const char* line) override {
    if (failWrites) return -1;
    std::lock_guard lock(mutex_);
    written_.push_back(line);
    // An earlier line still has its last piece in the queue, so the session wrote without waiting
    // its turn.
    if (unanswered_ > 0) ++overlaps_;
    Lines responses;
    auto it = script_.find(line);
    if (it != script_.end() && !it->second.empty()) {
      responses = std::move(it->second.front());
      it->second.pop_front();
    } else if (answer) {
      // Called with mutex_ held, so the function must not call back into this modem.
      responses = answer(line);
    }
    // Silence owes nothing. A line sent after a time-out is therefore not counted as an overlap.
    if (!responses.empty()) ++unanswered_;
    // The responses {"A", "B"} are queued as "A" and "\0B". The worker reads the leading NUL as
    // "last piece" and strips it before delivery.
    for (std::size_t i = 0; i < responses.size(); ++i) {
      queue_.push_back(std::move(responses[i]));
      // The last piece of an answer closes the exchange.
      if (i + 1 == responses.size()) queue_.back().insert(0, 1, '\0');
    }
    wake_.notify_all();
    return 0;
  }

  Lines written() const {
    std::lock_guard lock(mutex_);
    return written_;
  }
  int overlaps() const {
    std::lock_guard lock(mutex_);
    return overlaps_;
  }
  // Until everything queued has been delivered.
  bool drained(std::chrono::milliseconds within = 2s) {
    std::unique_lock lock(mutex_);
    // The worker takes a piece off the queue before it delivers it, so an empty queue alone could
    // mean that Receive is still running.
    return idle_.wait_for(lock, within, [&] { return queue_.empty() && !delivering_; });
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      if (stop_) return;
      std::string text = std::move(queue_.front());
      queue_.pop_front();
      const bool closes = !text.empty() && text[0] == '\0';
      if (closes) {
        text.erase(0, 1);
        --unanswered_;  // before delivery: the next line may go out at once
      }
      delivering_ = true;
      // The lock is released for the delay and for Receive. A requester woken by the answer may
      // write its next line at once, and SendAtCmd needs this mutex; holding it here could
      // deadlock.
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs.load()));
      // Loaded once, so the check and the call see the same pointer even if attach changes it in
      // between.
      if (Session* s = session_.load(); s != nullptr) s->Receive(text.c_str());
      lock.lock();
      delivering_ = false;
      if (queue_.empty()) idle_.notify_all();
    }
  }

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::map<std::string, std::deque<Lines>> script_;
  std::deque<std::string> queue_;
  Lines written_;
  // Exchanges whose last piece the worker has not yet taken.
  int unanswered_ = 0;
  int overlaps_ = 0;
  bool delivering_ = false;
  bool stop_ = false;
  // Atomic because attach sets it without the mutex while the worker is already running.
  std::atomic<Session*> session_{nullptr};
  // Declared last: members are built in order, and the thread uses the others as soon as it
  // starts.
  std::thread worker_;
};

// What the report callback saw.
struct Report {
  uint16_t cmdId;
  std::string text;
  AtCmtiResult cmti;
  AtClipResult clip;
};

class SessionTest : public ::testing::Test {
 protected:
  explicit SessionTest(double timeScale = 1.0) : session_(modem_, timeScale) {
    modem_.attach(&session_);
    session_.onReport([this](const AtResult& r, const char* text) {
      std::lock_guard lock(reportsMutex_);
      reports_.push_back({r.cmdId, text, blockOf<AtCmtiResult>(r), blockOf<AtClipResult>(r)});
    });
  }
  ~SessionTest() override { modem_.attach(nullptr); }

  std::vector<Report> reports() {
    // Waits for the queue to empty first; otherwise a report not yet delivered would look like one
    // that never came.
    EXPECT_TRUE(modem_.drained());
    std::lock_guard lock(reportsMutex_);
    return reports_;
  }

  ScriptedModem modem_;  // outlives the session's last Receive
  Session session_;
  std::mutex reportsMutex_;
  std::vector<Report> reports_;
};

// Time-outs shortened: +CSQ waits 0.35 s instead of 7, +CMGS 0.26 s instead of 52.
class SessionTimeout : public SessionTest {
 protected:
  SessionTimeout() : SessionTest(0.05) {}
};
class SessionSendTimeout : public SessionTest {
 protected:
  // A smaller factor than above, because the wait under test is the much longer one.
  SessionSendTimeout() : SessionTest(0.005) {}
};

TEST_F(SessionTest, AnswersAndErrorsOfARequest) {
  struct Case {
    const char* what;
    Lines responses;
    Status status;
    int code;
    int rssi;  // checked for a successful answer
  };
  // A code of -1 means that the answer carried no number, as with plain ERROR or an error given as
  // text.
  const Case cases[] = {
      {"plain answer", {csqAnswer(20)}, Status::kOk, -1, 20},
      {"data lines, then the final code", {"\r\n+CSQ: 17,99\r\n", "\r\nOK\r\n"}, Status::kOk, -1, 17},
      {"ERROR", {"\r\nERROR\r\n"}, Status::kError, -1, 0},
      {"CME error with its code", {"\r\n+CME ERROR: 10\r\n"}, Status::kCmeError, 10, 0},
      {"CMS error with its code", {"\r\n+CMS ERROR: 500\r\n"}, Status::kCmsError, 500, 0},
      {"CME error as text", {"\r\n+CME ERROR: SIM not inserted\r\n"}, Status::kCmeError, -1, 0},
      {"NO CARRIER", {"\r\nNO CARRIER\r\n"}, Status::kRejected, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    modem_.on(kCsqLine, c.responses);
    const Session::Result r = session_.request(csq());
    EXPECT_EQ(r.status, c.status) << Session::statusName(r.status);
    EXPECT_EQ(r.code, c.code);
    // Failed answers carry a record too, naming the command that failed. A time-out, by contrast,
    // leaves it null.
    ASSERT_NE(r.record, nullptr);
    EXPECT_EQ(r.record->cmdId, kCsq);
    if (c.status == Status::kOk) {
      EXPECT_EQ(r.record->resultClass, AT_CLASS_OK);
      EXPECT_EQ(blockOf<AtTwoIntBlock>(*r.record).first, c.rssi);
    }
  }
  // Parentheses, not braces: this is a count and a value, one line for each case and no repeats.
  EXPECT_EQ(modem_.written(), Lines(std::size(cases), kCsqLine));
  // Nothing that belonged to an answer was passed on as a report.
  EXPECT_TRUE(reports().empty());
}

TEST_F(SessionTest, ReportsBeforeAndAfterTheAnswerGoToTheCallback) {
  modem_.say({"\r\n+CMTI: \"SM\",1\r\n"});  // nothing pending yet
  // Drained before the request starts, so the first report surely arrives with nothing pending.
  // The second arrives inside the exchange, the third after it.
  ASSERT_TRUE(modem_.drained());
  modem_.on(kCsqLine, {"\r\n+CMTI: \"SM\",2\r\n", csqAnswer(20)});
  const Session::Result r = session_.request(csq());
  modem_.say({"\r\n+CMTI: \"ME\",3\r\n"});

  ASSERT_EQ(r.status, Status::kOk);
  EXPECT_EQ(blockOf<AtTwoIntBlock>(*r.record).first, 20);
  const std::vector<Report> got = reports();
  ASSERT_EQ(got.size(), 3u);
  const char* mems[] = {"SM", "SM", "ME"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].cmdId, kCmti);
    EXPECT_STREQ(got[i].cmti.mem, mems[i]);
    // The scripted indexes are 1, 2 and 3, so a report that is lost, doubled or out of order shows
    // here.
    EXPECT_EQ(got[i].cmti.index, i + 1);
    EXPECT_NE(got[i].text.find("+CMTI:"), std::string::npos);
  }
}

// A report's fields are read in its report form, not in the light of the
// request that happens to wait.
TEST_F(SessionTest, ACallerIdentityIsReadAsAReportWhetherOrNotARequestWaits) {
  const char* clip = "\r\n+CLIP: \"+15550199\",145,,,,0\r\n";
  modem_.say({clip});
  ASSERT_TRUE(modem_.drained());
  modem_.on(kCsqLine, {clip, csqAnswer(20)});
  ASSERT_EQ(session_.request(csq()).status, Status::kOk);
  const std::vector<Report> got = reports();
  ASSERT_EQ(got.size(), 2u);
  for (const Report& r : got) {
    EXPECT_EQ(r.cmdId, 0x0513);
    EXPECT_STREQ(r.clip.number, "+15550199");
    EXPECT_EQ(r.clip.type, 145);
  }
}

TEST_F(SessionTest, SendsAMessageInTwoStages) {
  const char* pdu = "0011000B916407281553F80000AA0AE8329BFD4697D9EC37";
  // The message goes out only after the "> " prompt, closed by Ctrl-Z (0x1a) and not by a carriage
  // return. It is therefore scripted as a second line of its own.
  const std::string text = std::string(pdu) + "\x1a";
  modem_.on("AT+CMGS=23\r", {"\r\n> "});
  modem_.on(text, {"\r\n+CMGS: 42\r\n\r\nOK\r\n"});
  const Session::Result r = session_.request(cmgs(pdu, 23));
  ASSERT_EQ(r.status, Status::kOk) << Session::statusName(r.status);
  EXPECT_EQ(r.record->cmdId, kCmgs);
  EXPECT_EQ(blockOf<AtCmgsResult>(*r.record).mr, 42);
  EXPECT_EQ(modem_.written(), (Lines{"AT+CMGS=23\r", text}));
}

TEST_F(SessionTest, AnErrorInsteadOfThePromptEndsTheSend) {
  modem_.on("AT+CMGS=23\r", {"\r\n+CMS ERROR: 304\r\n"});
  const Session::Result r = session_.request(cmgs("00", 23));
  EXPECT_EQ(r.status, Status::kCmsError);
  EXPECT_EQ(r.code, 304);
  // The message text must not follow an error: the modem is not waiting for it and would read it
  // as a command.
  EXPECT_EQ(modem_.written(), Lines{"AT+CMGS=23\r"});
}

TEST_F(SessionTest, ARefusedRequestSendsNothing) {
  struct Case {
    const char* what;
    AtRequest request;
  };
  // Ctrl-Z ends message input, so one inside the text would send a cut message and leave the rest
  // to be read as commands. The literal is split because \x takes all hex digits that follow, and
  // "\x1a11" would be a single character.
  const Case cases[] = {
      {"a report has no line", requestOf(kCmti, AT_CMD_ACTION)},
      {"no such command", requestOf(0xFFFF, AT_CMD_ACTION)},
      {"no such command type", requestOf(kCsq, 9)},
      {"Ctrl-Z inside the message", cmgs("00\x1a" "11", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(session_.request(c.request).status, Status::kRefused);
  }
  EXPECT_TRUE(modem_.written().empty());
}

TEST_F(SessionTest, APortThatIsGoneFailsTheRequest) {
  // A failed write fails this request only. The next one reaches the modem again, whereas
  // portGone() holds until portBack().
  modem_.failWrites = true;
  EXPECT_EQ(session_.request(csq()).status, Status::kPortGone);
  modem_.failWrites = false;

  // Gone while the request waits: it ends at once, not at its time-out.
  modem_.on(kCsqLine, {});
  // Waits for the line to be written, so that portGone() comes after the request has been sent.
  std::thread unplug([&] {
    while (modem_.written().empty()) std::this_thread::sleep_for(1ms);
    session_.portGone();
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(session_.request(csq()).status, Status::kPortGone);
  // Below the 7 s that +CSQ waits at full scale, so passing means the request was woken and did
  // not run out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  unplug.join();
  EXPECT_EQ(session_.request(csq()).status, Status::kPortGone);  // and it stays gone
  // One line in three requests: the failed write is not recorded, and a port known to be gone is
  // not written to.
  EXPECT_EQ(modem_.written().size(), 1u);

  session_.portBack();
  modem_.on(kCsqLine, {csqAnswer(9)});
  EXPECT_EQ(session_.request(csq()).status, Status::kOk);
}

// Short time-outs, so that a request taken for another's fails soon.
TEST_F(SessionTimeout, HostThreadsTakeTurns) {
  std::atomic<int> next{1};
  // Answers are numbered in the order the lines are written, so each number belongs to exactly one
  // request. The modem calls this under its mutex.
  modem_.answer = [&](const std::string&) { return Lines{csqAnswer(next++)}; };
  modem_.delayMs = 1;  // long enough for the other thread to try its line
  constexpr int kEach = 20;
  std::vector<int> seen[2];
  auto ask = [&](std::vector<int>& into) {
    for (int i = 0; i < kEach; ++i) {
      const Session::Result r = session_.request(csq());
      // A failed ASSERT leaves only this lambda. The list is then short, which the size check
      // below catches.
      ASSERT_EQ(r.status, Status::kOk);
      into.push_back(blockOf<AtTwoIntBlock>(*r.record).first);
    }
  };
  std::thread other(ask, std::ref(seen[1]));
  ask(seen[0]);
  other.join();

  EXPECT_EQ(modem_.overlaps(), 0);  // never a line while an answer was owed
  // Answers run from 1 to 2 * 20 = 40, so 41 places let the number be the index; place 0 stays
  // unused.
  std::vector<bool> answered(2 * kEach + 1, false);
  for (const auto& list : seen) {
    ASSERT_EQ(list.size(), static_cast<std::size_t>(kEach));
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (i > 0) {
        EXPECT_LT(list[i - 1], list[i]);  // each thread's answers in its own order
      }
      // These bounds stop the test before the number is used as an index.
      ASSERT_GE(list[i], 1);
      ASSERT_LE(list[i], 2 * kEach);
      EXPECT_FALSE(answered[list[i]]) << "answer " << list[i] << " taken twice";
      answered[list[i]] = true;
    }
  }
}

TEST_F(SessionTimeout, ALateAnswerIsNotTakenForTheNextRequest) {
  modem_.on(kCsqLine, {});  // silence
  const auto start = std::chrono::steady_clock::now();
  const Session::Result first = session_.request(csq());
  EXPECT_EQ(first.status, Status::kTimeout);
  EXPECT_EQ(first.record, nullptr);
  // The time-out is 7 s * 0.05 = 0.35 s; the bound sits a little below it.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);

  // The same command again: the old answer arrives first, then the new one.
  modem_.on(kCsqLine, {csqAnswer(5), csqAnswer(20)});
  const Session::Result second = session_.request(csq());
  ASSERT_EQ(second.status, Status::kOk);
  EXPECT_EQ(blockOf<AtTwoIntBlock>(*second.record).first, 20);

  // A late nameless OK as well.
  modem_.on(kCsqLine, {});
  EXPECT_EQ(session_.request(csq()).status, Status::kTimeout);
  // A bare OK names no command, yet it has to be taken as the owed answer. Otherwise it would end
  // the new request without a signal value.
  modem_.on(kCsqLine, {"\r\nOK\r\n", csqAnswer(21)});
  const Session::Result third = session_.request(csq());
  ASSERT_EQ(third.status, Status::kOk);
  EXPECT_EQ(blockOf<AtTwoIntBlock>(*third.record).first, 21);
  EXPECT_TRUE(reports().empty());  // late answers are not reports either
}

TEST_F(SessionSendTimeout, ATimedOutPromptCancelsTheMessageInput) {
  modem_.on("AT+CMGS=23\r", {});
  EXPECT_EQ(session_.request(cmgs("00", 23)).status, Status::kTimeout);
  // After the time-out the modem may still open message input and take the next command as message
  // text. ESC (0x1b) leaves that state, and the message itself is never sent.
  EXPECT_EQ(modem_.written(), (Lines{"AT+CMGS=23\r", "\x1b"}));
}

// End to end: a SerialManager on the slave side of a pseudo-terminal, and the
// test playing the modem on the master side.
class SessionOverPty : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/kovra-session-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_NE(fd, -1);
    ::close(fd);
    logPath_ = name;
    kovra::Value settings = kovra::Value::object();
    settings["Log"]["Path"] = logPath_;
    // The settings are shared by the whole process, so they are set before the port is opened, and
    // TearDown puts an empty object back.
    kovra::ConfigManager::sharedConfigManager()->setSettings(settings);

    char path[128] = {};
    int slave = -1;
    // openpty writes the slave's name into path. Its own descriptor for the slave is closed again,
    // as the manager opens that name itself.
    ASSERT_EQ(openpty(&master_, &slave, path, nullptr, nullptr), 0);
    ::close(slave);
    kovra::SerialManagerTestPeer::setATPath(manager_, path);
    ASSERT_TRUE(manager_.openATPort());
    // Registered before the reader starts, so that no received text finds the manager without a
    // session.
    manager_.registerLogicRouter(&session_);
    ASSERT_TRUE(manager_.startReceiveRoutine());
  }
  // The order matters: the reader is stopped and waited for before the session is unregistered,
  // since until then it may still be delivering. The port and the master side are closed after
  // that.
  void TearDown() override {
    manager_.stopReceiveRoutine();
    EXPECT_TRUE(manager_.waitForReceiveRoutine(2s));
    manager_.registerLogicRouter(nullptr);
    manager_.closeATPort();
    unplug();
    kovra::ConfigManager::sharedConfigManager()->setSettings(kovra::Value::object());
    std::remove(logPath_.c_str());
  }

  // What the modem hears until `until` is in it (or a second has passed).
  std::string hear(const std::string& until) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + 1s;
    while (got.find(until) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      // Short polls of 20 ms keep the loop returning to the deadline. When time runs out, what was
      // heard so far is returned and the caller's comparison fails.
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      char chunk[256];
      const ssize_t n = ::read(master_, chunk, sizeof chunk);
      if (n <= 0) break;
      got.append(chunk, static_cast<std::size_t>(n));
    }
    return got;
  }
  // The modem says each piece in a read of its own.
  void say(const Lines& pieces) {
    for (const std::string& piece : pieces) {
      ASSERT_EQ(::write(master_, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
      // Gives the reader time to take this piece. Written back to back, the pieces could merge
      // into one read.
      std::this_thread::sleep_for(30ms);
    }
  }
  void unplug() {
    if (master_ != -1) ::close(master_);
    // Lets TearDown call this again after a test that has already unplugged.
    master_ = -1;
  }

  std::string logPath_;
  int master_ = -1;
  kovra::SerialManager manager_;
  // Declared after the manager it points to, so it is destroyed first.
  Session session_{&manager_};
};

TEST_F(SessionOverPty, RequestsAndReportsOverTheSerialLine) {
  std::mutex mutex;
  Lines reports;
  session_.onReport([&](const AtResult& r, const char*) {
    std::lock_guard lock(mutex);
    reports.push_back(std::to_string(r.cmdId));
  });
  std::string heard;
  // Plays the modem in step with the session: it answers only after hearing the line, or until
  // hear gives up. heard is read by the test only after the join.
  std::thread modem([&] {
    heard += hear(kCsqLine);
    // The echo, a report, and the answer trickled in pieces.
    say({"AT+CSQ\r", "\r\n+CMTI: \"SM\",7\r\n", "\r\n+CSQ: 2", "3,99\r\n", "\r\nOK\r\n"});
    heard += hear("AT+CMGS=2\r");
    say({"AT+CMGS=2\r", "\r\n> "});
    heard += hear("\x1a");
    say({"\r\n+CMGS: 7\r\n", "\r\nOK\r\n"});
  });
  const Session::Result signal = session_.request(csq());
  const Session::Result sent = session_.request(cmgs("0011", 2));
  // Joined before the first ASSERT: returning from the test with a running thread would end the
  // whole program.
  modem.join();

  ASSERT_EQ(signal.status, Status::kOk) << Session::statusName(signal.status);
  // "+CSQ: 2" and "3,99" came in separate reads; 23 shows that they were joined before parsing.
  EXPECT_EQ(blockOf<AtTwoIntBlock>(*signal.record).first, 23);
  ASSERT_EQ(sent.status, Status::kOk) << Session::statusName(sent.status);
  EXPECT_EQ(blockOf<AtCmgsResult>(*sent.record).mr, 7);
  EXPECT_EQ(heard, "AT+CSQ\rAT+CMGS=2\r0011\x1a");
  std::lock_guard lock(mutex);
  // The one report is the +CMTI. Neither the echoed command lines nor the pieces of the answers
  // were passed on.
  EXPECT_EQ(reports, Lines{std::to_string(kCmti)});
}

TEST_F(SessionOverPty, AModemThatGoesAwayFailsTheNextRequest) {
  unplug();
  EXPECT_EQ(session_.request(csq()).status, Status::kPortGone);
}

}  // namespace

// A raw line goes out as it stands and its answer is matched as the
// expected row's would be, its texts kept as they came.
TEST_F(SessionTest, RawLineIsSentVerbatimAndMatchedAsItsRow) {
  modem_.on("at+csq\r", {csqAnswer(17)});
  const auto r = session_.requestLine("at+csq\r", csq());
  ASSERT_TRUE(r.ok()) << Session::statusName(r.status);
  EXPECT_EQ(blockOf<AtTwoIntBlock>(*r.record).first, 17);
  EXPECT_EQ(r.text, csqAnswer(17));
  EXPECT_EQ(modem_.written(), Lines{"at+csq\r"});

  // A line of no row ends at its own time-out, not the empty row's for ever.
  const auto silent = session_.requestLine("AT+NOSUCH\r", requestOf(0x0001, AT_CMD_ACTION), 50ms);
  EXPECT_EQ(silent.status, Session::Status::kTimeout);
  EXPECT_EQ(session_.requestLine("", csq()).status, Session::Status::kRefused);
}
