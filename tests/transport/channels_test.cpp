// The channels of both transports on real pseudo-terminals: the test plays
// the modem on the master side, the transport works the slave side.
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kovra/hostfw.h"
#include "kovra/serial_manager.h"
#include "kovra/serial_port.h"
#include "transport/fake_line_ops.h"
#include "transport/transport_test_util.h"

namespace kovra {

// Plays the modem on the master side of pseudo-terminals while SerialManager and the older
// SerialPort work the slave side. Tests compare up to three records of a run: the bytes the master
// heard, the ordered calls on the line, and the log messages. ModemLine passes calls through to
// FakeLineOps and lets a test react to a write or a pause, which is how a modem that answers late
// or vanishes is staged. The peer structs plant paths and descriptors directly, so no port
// discovery is needed. Tests that open the AT port through openAT() start with empty records,
// because it forgets what the opening itself left behind.
struct SerialManagerTestPeer {
  static void setATPath(SerialManager& m, const std::string& path) {
    m.bsdATName_ = std::make_unique<std::string>(path);
  }
  static void setVoicePath(SerialManager& m, const std::string& path) {
    m.bsdVoiceName_ = std::make_unique<std::string>(path);
  }
  static int atDescriptor(const SerialManager& m) { return m.atFileDescriptor_; }
  static int voiceDescriptor(const SerialManager& m) { return m.voiceFileDescriptor_; }
};

struct SerialPortTestPeer {
  // Unlike the manager, which gets a path and opens it, SerialPort is handed a descriptor borrowed
  // from the Pty.
  static void setATDescriptor(SerialPort& p, int fd) { p.m_AT_fileDescriptor = fd; }
  static void setDiagDescriptor(SerialPort& p, int fd) { p.m_Diag_fileDescriptor = fd; }
};

}  // namespace kovra

// The two texts as a C host declares them.
namespace c_host {
// A name with C linkage denotes the same variable whatever namespace declares it, so these
// declarations refer to the very objects that kovra exports.
extern "C" const char* const kMessageTestCommand;
extern "C" const char* const kMessageOKResponse;
}  // namespace c_host

namespace {

using kovra::SerialManager;
using kovra::SerialPort;
using kovra::Value;
using ManagerPeer = kovra::SerialManagerTestPeer;
using kovra::test::Pty;
using PortPeer = kovra::SerialPortTestPeer;
using Lines = kovra::test::Texts;

const std::string kAnswer = "AT\r\r\nOK\r\n";  // the echo and OK in one piece
// The form in which FakeLineOps records a pause, in microseconds.
const std::string kOneSecond = "sleep 1000000";

// The fake line with the modem's side hooked in: a write or a pause can make
// the modem answer, and a quiet modem can make every read wait time out at
// once instead of after 100 ms.
class ModemLine : public kovra::FakeLineOps {
 public:
  // Runs on the writing thread after the write and gets the whole buffer that was asked for, even
  // if the write failed or was short.
  std::function<void(std::string_view written)> onWrite;
  std::function<void()> onSleep;
  // Atomic because a thread that polls may read it while another one changes it.
  std::atomic<bool> quiet{false};

  ssize_t write(int fd, const void* buffer, std::size_t size) override {
    // The base goes first, so the command has already reached the pty when the hook makes the
    // modem answer.
    const ssize_t result = FakeLineOps::write(fd, buffer, size);
    if (onWrite) onWrite(std::string_view(static_cast<const char*>(buffer), size));
    return result;
  }
  void sleepFor(std::chrono::microseconds duration) override {
    // The base holds its mutex only during this call, so the hook is free to use the line again
    // without a deadlock.
    FakeLineOps::sleepFor(duration);
    if (onSleep) onSleep();
  }
  int poll(pollfd* fds, nfds_t count, int timeoutMs) override {
    // Only a wait for input on a single descriptor is cut short; waits for writability still reach
    // the base. Zero with no revents is how poll reports a time-out. A wait answered here is not
    // recorded in calls().
    if (quiet && count == 1 && fds[0].events == POLLIN) {
      fds[0].revents = 0;
      return 0;
    }
    return FakeLineOps::poll(fds, count, timeoutMs);
  }

  // The calls named, in order.
  Lines callsOf(std::initializer_list<std::string_view> names) const {
    Lines out;
    for (const std::string& call : calls()) {
      for (std::string_view name : names) {
        // Matches the bare name or the name followed by a space and its argument: "open" finds
        // "open /dev/pts/3" but would not find a longer name that merely begins with it.
        if (call == name || call.rfind(std::string(name) + " ", 0) == 0) out.push_back(call);
      }
    }
    return out;
  }
};

int occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  // Counts without overlap by resuming after each hit: in "AT\rAT\r" the hits are at 0 and 3,
  // giving 2. The text sought must not be empty, or the search would never advance.
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

class Channels : public kovra::test::TransportTest<ModemLine> {
 protected:
  void SetUp() override {
    // A fatal assertion only leaves the function it is in, so without this wrapper the set-up
    // would carry on after the base had failed.
    ASSERT_NO_FATAL_FAILURE(TransportTest::SetUp());
    manager_ = std::make_unique<SerialManager>();
  }
  void TearDown() override {
    // The manager goes before the base is torn down, so its destructor still runs within the
    // fixture's set-up.
    manager_.reset();
    TransportTest::TearDown();
  }

  Lines logsStartingWith(std::string_view head) {
    Lines out;
    for (const std::string& message : logs()) {
      if (message.rfind(head, 0) == 0) out.push_back(message);
    }
    return out;
  }

  // The system log messages and the line's calls so far forgotten.
  void forget() {
    clearLogs();
    line_->clearCalls();
  }
  // The AT port opened on the pty, with everything so far forgotten.
  void openAT() {
    ManagerPeer::setATPath(*manager_, modem_.path());
    // A failure here ends only this helper, not the test that called it; forget() is then skipped,
    // so the messages of the failed opening stay in the logs.
    ASSERT_TRUE(manager_->openATPort());
    forget();
  }

  Pty modem_;
  std::unique_ptr<SerialManager> manager_;
};

// ---- opening and closing ----

TEST_F(Channels, OpenATPortTriesTwelveTimesOneSecondApart) {
  struct Case {
    const char* what;
    bool known;    // the AT port was discovered
    int failures;  // opens that fail before one succeeds
    bool opened;
    int attempts;
  };
  const Case cases[] = {
      {"no AT path", false, 0, false, 0},
      {"opens at once", true, 0, true, 1},
      {"opens at the third attempt", true, 2, true, 3},
      {"never opens", true, 12, false, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a new manager and a new line, so no descriptor, recorded call or planned
    // failure carries over. The old manager is destroyed while the old line is still installed.
    manager_ = std::make_unique<SerialManager>();
    line_ = std::make_shared<ModemLine>();
    kovra::useLineOps(line_);
    clearLogs();
    if (c.known) ManagerPeer::setATPath(*manager_, modem_.path());
    // A planned failure is still recorded as a call, so failed attempts count in the order checked
    // below.
    if (c.failures > 0) line_->fail("open", ENOENT, c.failures);

    EXPECT_EQ(manager_->openATPort(), c.opened);

    Lines order;
    // The pause stands between attempts, not after the last: three attempts give open, sleep,
    // open, sleep, open, and twelve give eleven pauses.
    for (int i = 0; i < c.attempts; ++i) {
      if (i > 0) order.push_back(kOneSecond);
      order.push_back("open " + modem_.path());
    }
    EXPECT_EQ(line_->callsOf({"open", "sleep"}), order);
    // One message for each attempt that is followed by another, so success at the third attempt
    // leaves two. The max keeps zero attempts from becoming -1, which the cast would turn into a
    // huge count.
    const Lines trying(static_cast<std::size_t>(std::max(c.attempts - 1, 0)), "Trying to open at port: " + modem_.path() + "\t...");
    EXPECT_EQ(logsStartingWith("Trying to open at port: "), trying);
    EXPECT_EQ(logsStartingWith("Error: AT BSDName is NULL").size(), c.known ? 0u : 1u);
    EXPECT_EQ(ManagerPeer::atDescriptor(*manager_) != -1, c.opened);
    if (c.opened) manager_->closeATPort();
  }
}

TEST_F(Channels, ClosingTwiceLeavesTheDescriptorClosed) {
  openAT();
  manager_->closeATPort();
  // The stored number has to be reset, because the system may reuse a closed descriptor for
  // another file and a later close would then hit that one.
  EXPECT_EQ(ManagerPeer::atDescriptor(*manager_), -1);
  EXPECT_EQ(line_->count("close"), 1);
  EXPECT_TRUE(logs().empty()) << logs().front();

  // The second close hands -1 to the line, which says so twice.
  manager_->closeATPort();
  EXPECT_EQ(ManagerPeer::atDescriptor(*manager_), -1);
  const Lines said = logs();
  ASSERT_EQ(said.size(), 2u);
  EXPECT_EQ(said[0].rfind("Error clearing O_NONBLOCK ", 0), 0u) << said[0];
  EXPECT_EQ(said[1].rfind("Error resetting tty attributes - ", 0), 0u) << said[1];
}

TEST_F(Channels, TheVoicePortIsAChannelOfItsOwn) {
  // Without a path the voice port fails silently and makes no attempt, whereas the AT port logs an
  // error in the same situation.
  EXPECT_FALSE(manager_->openVoicePort()) << "no voice path";
  EXPECT_EQ(line_->count("open"), 0);
  EXPECT_TRUE(logs().empty());

  Pty voice;
  openAT();
  ManagerPeer::setVoicePath(*manager_, voice.path());
  ASSERT_TRUE(manager_->openVoicePort());
  // The AT port's own opening does not count here, since openAT() cleared the calls.
  EXPECT_EQ(line_->count("open"), 1) << "one attempt";
  EXPECT_NE(ManagerPeer::voiceDescriptor(*manager_), ManagerPeer::atDescriptor(*manager_));

  // Both writes are made before either master is read, so bytes sent to the wrong port would show
  // up in the comparison.
  EXPECT_EQ(manager_->sendDataToVoicePort("voice", 5), 0);
  EXPECT_EQ(manager_->sendDataToATPort("at", 2), 0);
  EXPECT_EQ(voice.heard(5), "voice");
  EXPECT_EQ(modem_.heard(2), "at");

  voice.say("from voice");
  char area[1024];
  // With the area full of 'x', the string comparison below holds only if the read puts a NUL right
  // after the 10 bytes it received.
  std::memset(area, 'x', sizeof area);
  EXPECT_EQ(manager_->readDataFromVoicePort(area, sizeof area), 10);
  EXPECT_EQ(std::string(area), "from voice");
  EXPECT_EQ(manager_->readDataFromATPort(area, sizeof area), 0) << "nothing came on the AT port";

  manager_->closeVoicePort();
  EXPECT_EQ(ManagerPeer::voiceDescriptor(*manager_), -1);
  EXPECT_NE(ManagerPeer::atDescriptor(*manager_), -1);
  manager_->closeATPort();

  // A voice port that does not open: one attempt, no pause.
  line_->clearCalls();
  line_->fail("open", ENOENT, 1);
  // Closing kept the voice path, so this attempt goes to the same device and fails only because of
  // the planned error.
  EXPECT_FALSE(manager_->openVoicePort());
  EXPECT_EQ(line_->callsOf({"open", "sleep"}), Lines{"open " + voice.path()});
  EXPECT_EQ(ManagerPeer::voiceDescriptor(*manager_), -1);
}

// ---- command lines ----

TEST_F(Channels, SendAtCmdLogsTheMaskedLineAndSendsTheLineItself) {
  openAT();
  EXPECT_EQ(manager_->SendAtCmd("AT+CPIN=1234\r"), 0);
  EXPECT_EQ(manager_->SendAtCmd("AT+CSQ\r"), 0);
  // 13 bytes of the first line and 7 of the second. The modem gets the real PIN; only the log
  // hides it.
  EXPECT_EQ(modem_.heard(20), "AT+CPIN=1234\rAT+CSQ\r");
  // The five characters "=1234" become five stars, so the masked line keeps its length; the
  // carriage return stays and a newline is added.
  EXPECT_EQ(dcLog(), "[0] AT+CPIN*****\r\n[0] AT+CSQ\r\n");
}

TEST_F(Channels, SendAtCmdResults) {
  struct Case {
    const char* what;
    const char* line;
    bool open;
    bool unwritable;
    int result;
    const char* logged;
  };
  const Case cases[] = {
      {"an empty line writes nothing", "", true, false, 0, "[0] \n"},
      {"a closed port", "AT+CLCK=\"SC\",0,\"1234\"\r", false, false, -1, "[0] AT+CLCK**************\r\n"},
      {"a port that stays unwritable", "AT\r", true, true, -1, "[0] AT\r\n"},
  };
  for (const Case& c : cases) {
    // The log file is removed before each case so that dcLog() returns only this case's line.
    // Every case expects one, including those where nothing is sent.
    SCOPED_TRACE(c.what);
    ::unlink(logPath_.c_str());
    if (c.open) openAT();
    // Set only after the port is open, so that just the sending meets the blocked line.
    line_->unwritable(c.unwritable);
    EXPECT_EQ(manager_->SendAtCmd(c.line), c.result);
    line_->unwritable(false);
    EXPECT_EQ(dcLog(), c.logged);
    EXPECT_EQ(modem_.heard(0), "");
    if (c.open) manager_->closeATPort();
  }
}

// ---- the handshake ----

struct Kind {
  const char* what;
  // Also serves as the index into the tables of expected messages: 0 for handshake, 1 for
  // handshakeExt.
  bool ext;
};
const Kind kKinds[] = {{"handshake", false}, {"handshakeExt", true}};

bool run(SerialManager& m, bool ext) { return ext ? m.handshakeExt() : m.handshake(); }

TEST_F(Channels, HandshakeWithAModemThatAnswersAtOnce) {
  // Both responses in one read; the second read finds nothing.
  const Lines expected[] = {
      {"Clear port:", "Send Command:AT\r", "Receive First Response:" + kAnswer, "Receive Second Response: ",
       "Handshake sucess."},
      {"Clear port Ext: ", "Send Command:AT\r Result:0", "Receive First Response: " + kAnswer,
       "Receive Second Response: ", "Handshake sucess."},
  };
  openAT();
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.what);
    forget();
    modem_.say("\r\nRING\r\n");  // left over from before: drained, not taken for the answer
    // Answers only a write of exactly the test command, and does so before the transport starts to
    // wait, so the first turn already finds the response.
    line_->onWrite = [this](std::string_view written) {
      if (written == "AT\r") modem_.say(kAnswer);
    };
    EXPECT_TRUE(run(*manager_, kind.ext));
    Lines want = expected[kind.ext];
    // The first message carries whatever the drain read, so the stale RING must appear there and
    // not in the response.
    want[0] += "\r\nRING\r\n";
    EXPECT_EQ(logs(), want);
    EXPECT_EQ(modem_.heard(3), "AT\r");
    EXPECT_EQ(line_->count("sleep"), 0);
  }
}

TEST_F(Channels, HandshakeWithAModemThatAnswersAfterThreeTurns) {
  const std::string trying = "Trying to get response from device...";
  const std::string sent = "Send Command:AT\r Result:0";
  const Lines expected[] = {
      // The command once, then waiting.
      {"Clear port:", "Send Command:AT\r", trying, trying, trying, "Receive First Response:" + kAnswer,
       "Receive Second Response: ", "Handshake sucess."},
      // The command again every turn.
      {"Clear port Ext: ", sent, trying, sent, trying, sent, trying, sent, "Receive First Response: " + kAnswer,
       "Receive Second Response: ", "Handshake sucess."},
  };
  openAT();
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.what);
    forget();
    line_->quiet = true;
    // The counter lives inside the lambda and starts at 0 for each kind. Until the third pause
    // every read wait times out at once; then the line is released and the answer is put on it, so
    // the fourth look finds it.
    line_->onSleep = [this, pauses = 0]() mutable {
      if (++pauses == 3) {
        line_->quiet = false;
        modem_.say(kAnswer);
      }
    };
    EXPECT_TRUE(run(*manager_, kind.ext));
    EXPECT_EQ(logs(), expected[kind.ext]);
    EXPECT_EQ(line_->callsOf({"sleep"}), Lines(3, kOneSecond));
    // The extended variant sends once at the start and again after each of the three pauses: 4
    // commands of 3 bytes make 12. The plain one sends a single command.
    const std::string commands = modem_.heard(kind.ext ? 12 : 3);
    EXPECT_EQ(occurrences(commands, "AT\r"), kind.ext ? 4 : 1) << commands;
  }
}

TEST_F(Channels, HandshakeGivesUpAfterTheTurnsOfItsSetting) {
  struct Case {
    const char* what;
    // Zero is a valid limit and is respected; only a missing, negative or non-numeric value falls
    // back to thirty.
    Value maxTurns;  // null: not set
    int turns;
  };
  const Case cases[] = {
      {"two turns", 2, 2},
      {"no turn at all", 0, 0},
      {"not set: thirty", nullptr, 30},
      {"negative: thirty", -4, 30},
      {"not a number: thirty", "5", 30},
  };
  openAT();
  // Keeps the modem silent for all cases. As pauses are recorded and not slept, even thirty turns
  // take no real waiting.
  line_->quiet = true;
  for (const Case& c : cases) {
    for (const Kind& kind : kKinds) {
      SCOPED_TRACE(std::string(c.what) + ", " + kind.what);
      Value modules = Value::object();
      // For the null case the key is left out altogether, so this tests a missing setting and not
      // one that holds null.
      if (!c.maxTurns.is_null()) modules["Handshake"]["MaxTurns"] = c.maxTurns;
      settings(modules);
      forget();

      EXPECT_FALSE(run(*manager_, kind.ext));
      const Lines said = logs();
      ASSERT_FALSE(said.empty());
      EXPECT_EQ(said.back(), "Handshake gave up after " + std::to_string(c.turns) + " turns without a response.");
      EXPECT_EQ(static_cast<int>(std::count(said.begin(), said.end(), "Trying to get response from device...")),
                c.turns);
      EXPECT_EQ(line_->callsOf({"sleep"}), Lines(static_cast<std::size_t>(c.turns), kOneSecond));
      // The extended variant sends once more after the last pause before it gives up: 2 turns give
      // 3 commands or 9 bytes, 30 turns give 31 commands or 93 bytes, and 0 turns still give one.
      const std::string commands = modem_.heard(kind.ext ? 3u * (c.turns + 1) : 3u);
      EXPECT_EQ(occurrences(commands, "AT\r"), kind.ext ? c.turns + 1 : 1);
    }
  }
}

TEST_F(Channels, HandshakeFailsWhenTheModemGoesAway) {
  struct Case {
    const char* what;
    bool ext;
    bool beforeDrain;  // else after the first turn
    // In the extended variant a failed resend is logged with Result:-1 but does not end the
    // handshake; the failed read that follows does.
    Lines tail;        // the handshake's own last messages
  };
  const Case cases[] = {
      {"handshake, gone before", false, true, {"Clear port error!"}},
      {"handshakeExt, gone before", true, true, {"Clear port error!"}},
      {"handshake, gone while waiting", false, false,
       {"Clear port:", "Send Command:AT\r", "Trying to get response from device...", "Read response error!"}},
      {"handshakeExt, gone while waiting", true, false,
       {"Clear port Ext: ", "Send Command:AT\r Result:0", "Trying to get response from device...",
        "Send Command:AT\r Result:-1", "Read response error!"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Unplugging uses up a pty, so each case has its own and modem_ stays intact.
    Pty gone;
    ManagerPeer::setATPath(*manager_, gone.path());
    ASSERT_TRUE(manager_->openATPort());
    forget();
    if (c.beforeDrain) {
      gone.unplug();
    } else {
      line_->quiet = true;
      line_->onSleep = [&] {
        // The next wait has to reach the real poll, or the hang-up would stay hidden behind the
        // simulated time-outs.
        line_->quiet = false;
        gone.unplug();
      };
    }
    EXPECT_FALSE(run(*manager_, c.ext));
    // The hook refers to locals of this iteration, so it is removed before they go out of scope.
    line_->onSleep = nullptr;
    Lines own;
    for (const std::string& message : logs()) {
      // The line's own messages about the failed reads.
      if (message != "An error in read." && message != "Read zero!") {
        own.push_back(message);
      }
    }
    EXPECT_EQ(own, c.tail);
    if (c.beforeDrain) {
      EXPECT_EQ(line_->count("write"), 0) << "nothing sent";
    }
    manager_->closeATPort();
  }
}

TEST_F(Channels, HandshakeWithDeviceChoosesByTheHandshakeExtModule) {
  struct Case {
    const char* what;
    Value module;  // null: absent
    const char* first;
  };
  const Case cases[] = {
      {"absent", nullptr, "Clear port:"},
      {"false", false, "Clear port:"},
      {"true", true, "Clear port Ext: "},
      {"a yes string", "YES", "Clear port Ext: "},
      {"a number", 1, "Clear port Ext: "},
      {"zero", 0, "Clear port:"},
  };
  openAT();
  line_->onWrite = [this](std::string_view written) {
    if (written == "AT\r") modem_.say(kAnswer);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Value modules = Value::object();
    if (!c.module.is_null()) modules["HandshakeExt"] = c.module;
    settings(modules);
    // Cleared after the settings are applied, so that the first message left is the handshake's
    // own, which tells the two variants apart.
    clearLogs();
    EXPECT_TRUE(manager_->handshakeWithDevice());
    const Lines said = logs();
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.front(), c.first);
    EXPECT_EQ(said.back(), "Handshake sucess.");
    // Takes the command off the master so that it does not pile up for the next case.
    modem_.heard(3);
  }
}

TEST(HandshakeTexts, AreExportedWithCLinkage) {
  // Compares the addresses of the variables, not the texts: two separate variables could hold
  // equal strings and still not be one exported object.
  EXPECT_EQ(&c_host::kMessageTestCommand, &kovra::kMessageTestCommand);
  EXPECT_EQ(&c_host::kMessageOKResponse, &kovra::kMessageOKResponse);
  EXPECT_STREQ(kovra::kMessageTestCommand, "AT\r");
  EXPECT_STREQ(kovra::kMessageOKResponse, "AT\r\r\nOK\r\n");
}

// ---- the older transport ----

class PortWrites : public Channels {
 protected:
  void SetUp() override {
    Channels::SetUp();
    port_ = std::make_unique<SerialPort>();
  }
  // Destroyed with the fixture, after TearDown has run. The tests therefore put -1 back at their
  // end, so that it no longer holds a descriptor belonging to the Pty.
  std::unique_ptr<SerialPort> port_;
};

TEST_F(PortWrites, SendAtCmdWritesOnceAndLogsTheMaskedLine) {
  struct Case {
    const char* what;
    bool open;
    // A short write passes on half, rounded down: of these 21 bytes the modem hears the first 10,
    // and the result is still 0.
    int shortWrites;
    int failures;
    int result;
    const char* heard;
  };
  const Case cases[] = {
      {"written", true, 0, 0, 0, "AT+CPWD=\"SC\",\"1\",\"2\"\r"},
      {"a short write counts as sent", true, 1, 0, 0, "AT+CPWD=\"S"},
      {"a failed write", true, 0, 1, -1, ""},
      {"the AT port closed", false, 0, 0, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::unlink(logPath_.c_str());
    line_->clearCalls();
    PortPeer::setATDescriptor(*port_, c.open ? modem_.slave() : -1);
    line_->shortWrites(c.shortWrites);
    if (c.failures > 0) line_->fail("write", EIO, c.failures);

    EXPECT_EQ(port_->SendAtCmd("AT+CPWD=\"SC\",\"1\",\"2\"\r"), c.result);
    // The size recorded is the one asked for, so the entry is the same for a full, short or failed
    // write. With the port closed the write is attempted too and fails on descriptor -1.
    EXPECT_EQ(line_->calls(), Lines{"write 21"}) << "no wait, no retry";
    EXPECT_EQ(modem_.heard(std::strlen(c.heard)), c.heard);
    EXPECT_EQ(dcLog(), "[0] AT+CPWD*************\r\n");
  }
  PortPeer::setATDescriptor(*port_, -1);
}

TEST_F(PortWrites, SendDiagCmdLogsItsBytesAsBoundedText) {
  struct Case {
    const char* what;
    std::vector<char> bytes;
    bool open;
    int result;
    // Ends at the first NUL or at the length, whichever comes first, while the port still gets
    // every byte: the first case logs 2 characters and sends 5.
    std::string text;  // in the logs
  };
  // The literal in the first case is split because A is a hex digit and would otherwise be read as
  // part of the escape before it.
  const Case cases[] = {
      {"text up to the first NUL", {'\x7e', 'A', '\0', 'B', '\x7e'}, true, 0, "\x7e" "A"},
      {"no NUL at all: the length bounds it", {'A', 'B', 'C', 'D'}, true, 0, "ABCD"},
      {"nothing", {}, true, 0, ""},
      {"the diagnostic port closed", {'A', 'B'}, false, -1, "AB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::unlink(logPath_.c_str());
    clearLogs();
    PortPeer::setDiagDescriptor(*port_, c.open ? modem_.slave() : -1);
    // A heap block of exactly the command's size, so that reading past it shows.
    auto bytes = std::make_unique<char[]>(c.bytes.size());
    std::copy(c.bytes.begin(), c.bytes.end(), bytes.get());

    EXPECT_EQ(port_->SendDiagCmd(bytes.get(), static_cast<int>(c.bytes.size())), c.result);
    EXPECT_EQ(dcLog(), "[2] " + c.text + "\n");
    // The "send" message appears only when the write succeeded; the line in the log file is there
    // either way.
    EXPECT_EQ(logs(), c.open ? Lines{"send " + c.text} : Lines{});
    // Built from the iterators, so the embedded NUL and what follows it stay in the comparison.
    const std::string all(c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(modem_.heard(c.open ? all.size() : 0), c.open ? all : "");
  }
  PortPeer::setDiagDescriptor(*port_, -1);
}

TEST_F(PortWrites, SendDiagCmdRefusesANegativeLength) {
  PortPeer::setDiagDescriptor(*port_, modem_.slave());
  EXPECT_EQ(port_->SendDiagCmd("AB", -1), -1);
  // The refusal must come before the write, where -1 converted to an unsigned size would ask for
  // an enormous number of bytes.
  EXPECT_EQ(line_->count("write"), 0);
  PortPeer::setDiagDescriptor(*port_, -1);
}

}  // namespace
