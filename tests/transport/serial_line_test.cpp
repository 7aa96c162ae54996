// The serial line of both transports, on real pseudo-terminal pairs, through
// FakeLineOps to see the calls and to make single steps fail.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fake_line_ops.h"
#include "kovra/hostfw.h"
#include "kovra/serial_manager.h"
#include "kovra/serial_port.h"
#include "kovra/usb_devices.h"
#include "platform/registry.h"
#include "platform/registry_memory.h"
#include "transport/line_ops.h"

namespace kovra {

// Lets the tests read the descriptor fields of a SerialPort, which hold -1 when no port is kept in
// them.
struct SerialPortTestPeer {
  static int last(const SerialPort& p) { return p.fileDescriptor; }
  static int at(const SerialPort& p) { return p.m_AT_fileDescriptor; }
  static int diag(const SerialPort& p) { return p.m_Diag_fileDescriptor; }
  static int vousb(const SerialPort& p) { return p.m_vousb_fileDescriptor; }
  static void setAt(SerialPort& p, int fd) { p.m_AT_fileDescriptor = fd; }
};

}  // namespace kovra

namespace {

using kovra::FakeLineOps;
using Peer = kovra::SerialPortTestPeer;

// The formats down to kNoLatencyControl take the port's name, the error text and the error number,
// in that order. The tests compare whole messages, so a changed letter or line end here or in the
// transport shows as a failure.
constexpr const char* kOpenFailed = "Error opening serial port %s - %s(%d).\n";
constexpr const char* kExclusiveFailed = "Error setting TIOCEXCL on %s - %s(%d).\n";
constexpr const char* kBlockingFailed = "Error clearing O_NONBLOCK %s - %s(%d).\n";
constexpr const char* kGetAttributesFailed = "Error getting tty attributes %s - %s(%d).\n";
constexpr const char* kSpeedFailed = "Error calling ioctl(..., IOSSIOSPEED, ...) %s - %s(%d).\n";
constexpr const char* kSetAttributesFailed = "Error setting tty attributes %s - %s(%d).\n";
constexpr const char* kAssertDtrFailed = "Error asserting DTR %s - %s(%d).\n";
constexpr const char* kClearDtrFailed = "Error clearing DTR %s - %s(%d).\n";
constexpr const char* kSetLinesFailed = "Error setting handshake lines %s - %s(%d).\n";
constexpr const char* kGetLinesFailed = "Error getting handshake lines %s - %s(%d).\n";
constexpr const char* kLatencyFailed = "Error setting read latency %s - %s(%d).\n";
// Expected when setLowLatency fails with ENOTTY or EINVAL, which the open survives. Other errors
// of that call give kLatencyFailed and end the open.
constexpr const char* kNoLatencyControl = "No read latency control on %s - %s(%d), going on.\n";
// The two messages of the close carry no path, since closeSerialPort is given just a descriptor.
constexpr const char* kCloseNonBlockingFailed = "Error clearing O_NONBLOCK %s(%d).\n";
constexpr const char* kCloseResetFailed = "Error resetting tty attributes - %s(%d).\n";
constexpr const char* kReadException = "An error in read.";
constexpr const char* kReadFailed = "Read zero!";

constexpr tcflag_t kKernelBother = 0010000;  // the kernel's "speed in c_ospeed" code

// The open's calls, in order, after "open <path>".
const std::vector<std::string> kConfigureCalls = {
    "exclusive", "setFlags 0",   "getAttributes",       "setCustomSpeed 14400", "setAttributes",
    "setDtr 1",  "setDtr 0",     "setModemLines 0x126", "getModemLines",        "setLowLatency",
};

// Builds the expected message from one error number, used both for the text and for the figure in
// brackets.
std::string message(const char* format, const std::string& path, int error) {
  return kovra::formatText(format, path.c_str(), std::strerror(error), error);
}

// The full list of calls an open makes when no step ends it early. Tests of a failing step cut
// this list short.
std::vector<std::string> openCalls(const std::string& path) {
  std::vector<std::string> calls = {"open " + path};
  calls.insert(calls.end(), kConfigureCalls.begin(), kConfigureCalls.end());
  return calls;
}

// Compares whole lines and ignores the others, for tests where an open on a pseudo-terminal also
// logs notes of its own. Where nothing else may be logged, the tests compare log_ as a whole.
bool contains(const std::vector<std::string>& lines, const std::string& line) {
  for (const auto& l : lines) {
    if (l == line) return true;
  }
  return false;
}

// Keeps what the open applied, and what the close wrote back.
class RecordingLineOps : public FakeLineOps {
 public:
  int setAttributes(int fd, const termios* attrs) override {
    // Copied before the call is passed on, so the attributes are kept even when the base class is
    // told to fail it. clearCalls does not empty this list, so index 0 stays the first set applied
    // in the test.
    applied.push_back(*attrs);
    return FakeLineOps::setAttributes(fd, attrs);
  }
  std::vector<termios> applied;
};

// A pseudo-terminal pair; the test plays the modem on the master side.
struct Pty {
  Pty() {
    char name[256] = {};
    // A constructor returns nothing to stop a test with, so ADD_FAILURE notes the error where an
    // ASSERT would not compile.
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) ADD_FAILURE() << "openpty: " << std::strerror(errno);
    path = name;
  }
  ~Pty() {
    // The check for -1 covers a master that hangUp has already closed.
    if (master != -1) ::close(master);
    if (slave != -1) ::close(slave);
  }
  // A copy would close the same two descriptors a second time.
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  void send(const std::string& bytes) const {
    // A failing ASSERT leaves just this function; the calling test runs on, already marked as
    // failed.
    ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // What the line wrote, waiting briefly for it.
  std::string received() const {
    std::string got;
    pollfd wait{master, POLLIN, 0};
    // Each round waits up to 50 ms for more, so the pieces of several writes come back joined as
    // one text. An empty result means that nothing arrived in that time.
    while (::poll(&wait, 1, 50) > 0 && (wait.revents & POLLIN) != 0) {
      char chunk[256];
      const ssize_t n = ::read(master, chunk, sizeof chunk);
      if (n <= 0) break;
      got.append(chunk, static_cast<size_t>(n));
    }
    return got;
  }
  void hangUp() {
    ::close(master);
    // Without this the destructor would close the number again, and by then it could belong to
    // another open file.
    master = -1;
  }

  int master = -1;
  int slave = -1;
  std::string path;
};

class LineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // From here on the transports make their line calls through the fake, which records them,
    // fails the steps a test asks for and otherwise works on the real pseudo-terminal.
    kovra::useLineOps(fake_);
    kovra::setSystemLogSink([this](const std::string& line) { log_.push_back(line); });
  }
  void TearDown() override {
    // Closes what the test left open. The sink is taken out as well, since it captures this
    // fixture and must not outlive it.
    for (int fd : opened_) ::close(fd);
    kovra::setSystemLogSink({});
    kovra::useLineOps(nullptr);
  }

  // The result of an action, keeping what it printed.
  template <typename Action>
  auto printing(Action action) {
    // Messages that go to standard output land in out_, apart from those sent to the log sink, so
    // a test can tell on which of the two ways an error was reported. The action has to return a
    // value.
    testing::internal::CaptureStdout();
    auto result = action();
    std::fflush(stdout);
    out_ = testing::internal::GetCapturedStdout();
    return result;
  }
  int keep(int fd) {
    // A failed open gives -1 and is not recorded. The descriptor is handed back unchanged, so the
    // call can wrap an open.
    if (fd >= 0) opened_.push_back(fd);
    return fd;
  }

  std::shared_ptr<RecordingLineOps> fake_ = std::make_shared<RecordingLineOps>();
  std::vector<std::string> log_;
  std::string out_;
  // Descriptors that TearDown closes. A test that closes its port through the transport clears
  // this list, or the same number would be closed twice.
  std::vector<int> opened_;
  // GoogleTest makes a new fixture object for each test, so the attributes changed by one test do
  // not carry over to the next.
  Pty pty_;
};

class SerialManagerLine : public LineTest {
 protected:
  int open() {
    // Opens the slave side by its path, a second descriptor beside pty_.slave on the same
    // terminal. That is why tests can read the line's attributes through pty_.slave, even after
    // the opened descriptor is closed.
    return keep(printing([&] { return manager_.openSerialPort(pty_.path); }));
  }
  kovra::SerialManager manager_;
};

TEST_F(SerialManagerLine, OpenConfiguresARawFlowControlledLineInOrder) {
  const int fd = open();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(fake_->calls(), openCalls(pty_.path));
  // Asks the kernel instead of the fake: the recorded "setFlags 0" must have left the descriptor
  // blocking. The access mode still comes from the open, as F_SETFL cannot change it.
  EXPECT_EQ(fcntl(fd, F_GETFL) & (O_NONBLOCK | O_ACCMODE), O_RDWR) << "blocking, read and write";

  ASSERT_EQ(fake_->applied.size(), 1u);
  const termios& t = fake_->applied[0];
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u) << "raw";
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_iflag & (ICRNL | IXON), 0u);
  // With VMIN 1 and VTIME 10 a read waits for its first byte without limit and then ends once 10
  // tenths of a second pass between bytes.
  EXPECT_EQ(t.c_cc[VMIN], 1);
  EXPECT_EQ(t.c_cc[VTIME], 10);
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B115200));
  EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B115200));
  // On Linux CS7 is octal 40 and CS8 octal 60; 40 | 60 is 60, so both together still mean 8 bits.
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8)) << "CS7 OR'd into CS8 leaves 8 bits";
  // PARENB without PARODD is even parity, and CRTSCTS is flow control by the RTS and CTS lines.
  EXPECT_EQ(t.c_cflag & (PARENB | PARODD | CRTSCTS), static_cast<tcflag_t>(PARENB | CRTSCTS));

  // A pseudo-terminal has no read latency control: noted, and the open went on.
  EXPECT_TRUE(contains(log_, message(kNoLatencyControl, pty_.path, ENOTTY)) ||
              contains(log_, message(kNoLatencyControl, pty_.path, EINVAL)));
  // Even the missing latency control is reported in the log, not on standard output.
  EXPECT_EQ(out_, "");
}

TEST_F(SerialManagerLine, CustomSpeedReachesTheKernelAndTheAttributesThenWin) {
  // Sets the speed with the real calls and no open around them, which proves that 14400 reaches
  // the kernel. Otherwise the second half could pass although setCustomSpeed did nothing.
  ASSERT_EQ(kovra::posixLineOps().setCustomSpeed(pty_.slave, 14400), 0);
  termios t{};
  ASSERT_EQ(tcgetattr(pty_.slave, &t), 0);
  EXPECT_EQ(t.c_cflag & CBAUD, kKernelBother);

  ASSERT_GE(open(), 0);
  ASSERT_EQ(tcgetattr(pty_.slave, &t), 0);
  // The open sets 14400 first and writes the attributes with B115200 afterwards, so the later step
  // decides. Swapping the two would leave 14400 on the line.
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B115200));
}

// A step is fatal when the open gives up on it: it closes the descriptor, returns -1 and reports
// the error once, either in the log or on standard output.
TEST_F(SerialManagerLine, AFatalStepFailingClosesTheDescriptorAndNamesTheError) {
  struct Case {
    const char* call;
    int error;
    const char* format;
    bool onStandardOutput;
  };
  // setLowLatency appears here with EIO and EPERM; its ENOTTY and EINVAL belong to the next test,
  // where the open goes on. The latency error is the one in this table that goes to standard
  // output.
  const Case cases[] = {
      {"exclusive", EBUSY, kExclusiveFailed, false},
      {"setFlags", EBADF, kBlockingFailed, false},
      {"getAttributes", ENOTTY, kGetAttributesFailed, false},
      {"setAttributes", EINVAL, kSetAttributesFailed, false},
      {"setLowLatency", EIO, kLatencyFailed, true},
      {"setLowLatency", EPERM, kLatencyFailed, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.call) + " " + std::strerror(c.error));
    fake_->clearCalls();
    log_.clear();
    fake_->fail(c.call, c.error);

    EXPECT_EQ(open(), -1);
    const std::string expected = message(c.format, pty_.path, c.error);
    // The message must be in the log exactly when it is not due on standard output, so a message
    // sent both ways fails too.
    EXPECT_EQ(contains(log_, expected), !c.onStandardOutput);
    EXPECT_EQ(out_, c.onStandardOutput ? expected : "");

    // Every call up to the failing one, then the close, then nothing.
    std::vector<std::string> calls = openCalls(pty_.path);
    // Looks for the entry that starts with the failing call, since entries also carry arguments.
    // For setFlags that is index 2, behind the open and "exclusive"; the list is cut to 3 entries
    // and "close" makes 4. A new row has to name a call from the list, as the search has no other
    // end.
    size_t failing = 0;
    while (calls[failing].rfind(c.call, 0) != 0) ++failing;
    calls.resize(failing + 1);
    calls.push_back("close");
    EXPECT_EQ(fake_->calls(), calls);
  }
}

// These steps report their error, yet the open still returns a descriptor and makes the remaining
// calls.
TEST_F(SerialManagerLine, ALoggedStepFailingLetsTheOpenGoOn) {
  struct Case {
    const char* what;
    const char* call;
    int times;
    int error;
    const char* format;
    bool onStandardOutput;
  };
  // setDtr is called twice, first with 1 and then with 0. One failure therefore hits the assert,
  // and reaching the clear takes two in a row, which is what the number in that row is for.
  const Case cases[] = {
      {"speed", "setCustomSpeed", 1, EINVAL, kSpeedFailed, true},
      {"assert DTR", "setDtr", 1, EIO, kAssertDtrFailed, false},
      {"clear DTR", "setDtr", 2, EIO, kClearDtrFailed, false},
      {"set lines", "setModemLines", 1, EIO, kSetLinesFailed, false},
      {"get lines", "getModemLines", 1, EIO, kGetLinesFailed, false},
      {"no latency control", "setLowLatency", 1, ENOTTY, kNoLatencyControl, false},
      {"latency not supported", "setLowLatency", 1, EINVAL, kNoLatencyControl, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake_->clearCalls();
    log_.clear();
    fake_->fail(c.call, c.error, c.times);

    EXPECT_GE(open(), 0);
    const std::string expected = message(c.format, pty_.path, c.error);
    EXPECT_EQ(contains(log_, expected), !c.onStandardOutput);
    EXPECT_EQ(out_, c.onStandardOutput ? expected : "");
    // The complete list is expected although one step failed, which shows that no later step was
    // skipped.
    EXPECT_EQ(fake_->calls(), openCalls(pty_.path));
  }
}

// With no descriptor there is nothing to configure or close, so the call list ends after the open
// and the log holds a single line.
TEST_F(SerialManagerLine, APathThatDoesNotExistIsOnlyOpened) {
  const std::string missing = "/dev/cu.KVRUSBATPort_missing";
  EXPECT_EQ(printing([&] { return manager_.openSerialPort(missing); }), -1);
  EXPECT_EQ(fake_->calls(), std::vector<std::string>{"open " + missing});
  EXPECT_EQ(log_, std::vector<std::string>{message(kOpenFailed, missing, ENOENT)});
  EXPECT_EQ(out_, "");
}

TEST_F(SerialManagerLine, CloseRestoresTheAttributesFoundAtOpen) {
  const int fd = open();
  ASSERT_GE(fd, 0);
  termios before{};
  ASSERT_EQ(tcgetattr(pty_.slave, &before), 0);
  // Guards the check at the end: had the open not changed the mode, finding canonical mode there
  // would prove nothing.
  ASSERT_EQ(before.c_lflag & ICANON, 0u) << "the open made the line raw";
  fake_->clearCalls();
  log_.clear();

  manager_.closeSerialPort(fd);
  // The port is closed already, so TearDown must not close its number again.
  opened_.clear();
  const auto calls = fake_->calls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0], "getFlags");
  EXPECT_EQ(calls[1].rfind("setFlags ", 0), 0u);
  // Skips the 9 characters of "setFlags " and reads the rest as hexadecimal. The close turns
  // O_NONBLOCK on before it writes the old attributes back.
  EXPECT_NE(std::strtoul(calls[1].c_str() + 9, nullptr, 16) & O_NONBLOCK, 0u);
  EXPECT_EQ(calls[2], "setAttributes");
  EXPECT_EQ(calls[3], "close");
  termios after{};
  ASSERT_EQ(tcgetattr(pty_.slave, &after), 0);
  EXPECT_NE(after.c_lflag & ICANON, 0u) << "the pty's own canonical mode is back";
  EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "closed";
  EXPECT_TRUE(log_.empty());
}

// Each step is tried although the one before failed: reading the flags and restoring the
// attributes both give EBADF and a log line, and the close is still called, without a line of its
// own.
TEST_F(SerialManagerLine, CloseOfNoDescriptorLogsBothStepsAndReturns) {
  manager_.closeSerialPort(-1);
  EXPECT_EQ(log_, (std::vector<std::string>{kovra::formatText(kCloseNonBlockingFailed, std::strerror(EBADF), EBADF),
                                            kovra::formatText(kCloseResetFailed, std::strerror(EBADF), EBADF)}));
  EXPECT_EQ(fake_->calls(), (std::vector<std::string>{"getFlags", "setAttributes", "close"}));
}

// When the flags cannot be read there is no value to add O_NONBLOCK to, so setFlags is left out.
// Restoring the attributes and closing still take place.
TEST_F(SerialManagerLine, CloseNeverSetsFlagsItCouldNotRead) {
  const int fd = open();
  ASSERT_GE(fd, 0);
  fake_->clearCalls();
  log_.clear();
  fake_->fail("getFlags", EIO);
  manager_.closeSerialPort(fd);
  opened_.clear();
  EXPECT_EQ(fake_->calls(), (std::vector<std::string>{"getFlags", "setAttributes", "close"}));
  EXPECT_EQ(log_, std::vector<std::string>{kovra::formatText(kCloseNonBlockingFailed, std::strerror(EIO), EIO)});
}

// One send makes at most three attempts. A short write counts as a failed attempt, and what it did
// write has left already, so the other side may see the start of the text more than once.
TEST_F(SerialManagerLine, SendWritesTheWholeBufferOrGivesUp) {
  struct Case {
    const char* what;
    int shortWrites;
    int failedWrites;
    int result;
    const char* arrived;  // each attempt starts again from the first byte
    int attempts;
  };
  // The fake's short write passes on 2 of the 5 bytes. One short write gives "he" and then
  // "hello", in 2 attempts; three give "hehehe" and -1, so a failed send does not mean that
  // nothing arrived.
  const Case cases[] = {
      {"all at once", 0, 0, 0, "hello", 1},
      {"one short write", 1, 0, 0, "hehello", 2},
      {"two short writes", 2, 0, 0, "hehehello", 3},
      {"three short writes", 3, 0, -1, "hehehe", 3},
      {"a failed write", 0, 1, 0, "hello", 2},
      {"three failed writes", 0, 3, -1, "", 3},
  };
  const int fd = open();
  ASSERT_GE(fd, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake_->clearCalls();
    fake_->shortWrites(c.shortWrites);
    if (c.failedWrites > 0) fake_->fail("write", EAGAIN, c.failedWrites);

    EXPECT_EQ(manager_.sendData(fd, "hello", 5), c.result);
    EXPECT_EQ(pty_.received(), c.arrived);
    std::vector<std::string> calls;
    // Each attempt waits anew for the port, up to 8000 ms, and offers the full 5 bytes again.
    for (int i = 0; i < c.attempts; ++i) calls.insert(calls.end(), {"poll 8000", "write 5"});
    EXPECT_EQ(fake_->calls(), calls);
  }
}

// The three attempts are for writes alone. A wait that times out or fails ends the send at once,
// so a blocked port costs one wait of 8 seconds and not three.
TEST_F(SerialManagerLine, SendToABusyPortWaitsOnceWithoutRetrying) {
  const int fd = open();
  ASSERT_GE(fd, 0);
  fake_->clearCalls();
  fake_->unwritable(true);
  EXPECT_EQ(manager_.sendData(fd, "AT\r", 3), -1);
  EXPECT_EQ(fake_->calls(), std::vector<std::string>{"poll 8000"});

  fake_->clearCalls();
  fake_->unwritable(false);
  fake_->fail("poll", EINTR);
  EXPECT_EQ(manager_.sendData(fd, "AT\r", 3), -1);
  EXPECT_EQ(fake_->calls(), std::vector<std::string>{"poll 8000"});

  fake_->clearCalls();
  EXPECT_EQ(manager_.sendData(-1, "AT\r", 3), -1);
  // A negative descriptor is turned down before the wait, unlike in readData, which still polls.
  EXPECT_TRUE(fake_->calls().empty());
  EXPECT_EQ(pty_.received(), "");
}

// A destination larger than any read, so that a write past `size` shows.
constexpr size_t kDestinationSize = 4096;
// Neither zero nor a byte of the texts sent here, so bytes left alone can be told from both the
// data and the zeros behind it.
constexpr unsigned char kUntouched = 0xA5;

// Shows which part of the destination a read wrote: first the data, then zeros, then the filling
// that was there before.
struct Destination {
  Destination() { std::memset(bytes, kUntouched, sizeof bytes); }
  bool untouchedFrom(size_t from) const {
    for (size_t i = from; i < kDestinationSize; ++i) {
      if (bytes[i] != kUntouched) return false;
    }
    return true;
  }
  // Covers from up to but not including to, so equal bounds are true without looking at a byte.
  bool zeroBetween(size_t from, size_t to) const {
    for (size_t i = from; i < to; ++i) {
      if (bytes[i] != 0) return false;
    }
    return true;
  }
  // Takes a length instead of stopping at a zero, so a test can also compare the zero behind the
  // data.
  std::string text(size_t n) const { return std::string(reinterpret_cast<const char*>(bytes), n); }
  unsigned char bytes[kDestinationSize];
};

// The result counts the bytes received, not the bytes written to the destination, which are the
// smaller of size and 1024.
TEST_F(SerialManagerLine, ReadCopiesTheBytesFollowedByZerosUpToSize) {
  struct Case {
    const char* what;
    int size;
    int result;
    size_t copied;  // bytes of the destination written
  };
  // With size 4096 the 5 bytes of "hello" are followed by 1019 zeros, and the last 3072 bytes stay
  // as they were. With size 8 there are 3 zeros.
  const Case cases[] = {
      {"the usual size", 1024, 5, 1024},
      {"more than one read takes", 4096, 5, 1024},
      {"a small destination", 8, 5, 8},
  };
  const int fd = open();
  ASSERT_GE(fd, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    pty_.send("hello");
    Destination d;
    EXPECT_EQ(manager_.readData(fd, d.bytes, c.size), c.result);
    EXPECT_EQ(d.text(5), "hello");
    EXPECT_TRUE(d.zeroBetween(5, c.copied));
    EXPECT_TRUE(d.untouchedFrom(c.copied));
  }
}

TEST_F(SerialManagerLine, ReadIntoLessThanWaitsTakesOnlyWhatFitsAndLeavesTheRest) {
  const int fd = open();
  ASSERT_GE(fd, 0);
  pty_.send("\r\nOK\r\n");
  Destination d;
  // Six bytes wait and three fit, so the destination is full and gets no zero behind the text. A
  // caller must go by the result and not look for an end mark.
  EXPECT_EQ(manager_.readData(fd, d.bytes, 3), 3);
  EXPECT_EQ(d.text(3), "\r\nO");
  EXPECT_TRUE(d.untouchedFrom(3));
  EXPECT_EQ(manager_.readData(fd, d.bytes, 1024), 3);
  // The second read finds the 3 bytes left over, and the fourth byte, still filling until now, has
  // become zero.
  EXPECT_EQ(d.text(4), std::string("K\r\n\0", 4));
}

TEST_F(SerialManagerLine, ReadOfAQuietPortOrOfNoPortReturnsZeroUntouched) {
  const int fd = open();
  ASSERT_GE(fd, 0);
  // The port -1 looks like a quiet one because poll() skips negative descriptors and just runs
  // into its 100 ms limit. Zero therefore means no data, not that the port is open.
  for (int port : {fd, -1}) {
    SCOPED_TRACE(port);
    fake_->clearCalls();
    Destination d;
    EXPECT_EQ(manager_.readData(port, d.bytes, 1024), 0);
    EXPECT_TRUE(d.untouchedFrom(0));
    EXPECT_EQ(fake_->calls(), std::vector<std::string>{"poll 100"}) << "waited, then nothing";
  }
  EXPECT_FALSE(contains(log_, kReadException));
}

TEST_F(SerialManagerLine, ReadErrorsAreReportedAsMinusOne) {
  struct Case {
    const char* what;
    const char* fail;  // call made to fail with EIO, or null
    bool hangUp;       // the modem side goes away
    const char* logged;
  };
  // A failed wait and a hang-up share one message, while a failed read has its own; the result is
  // -1 for each of them.
  const Case cases[] = {
      {"read fails", "read", false, kReadFailed},
      {"wait fails", "poll", false, kReadException},
      {"the other side closed", nullptr, true, kReadException},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row needs its own pair, because a hang-up cannot be undone.
    Pty pty;
    const int fd = keep(printing([&] { return manager_.openSerialPort(pty.path); }));
    ASSERT_GE(fd, 0);
    pty.send("hello");
    if (c.fail != nullptr) fake_->fail(c.fail, EIO);
    if (c.hangUp) pty.hangUp();
    // Opening a pseudo-terminal logs notes about DTR and the latency; they are dropped so that the
    // log can be compared as a whole.
    log_.clear();
    Destination d;
    EXPECT_EQ(manager_.readData(fd, d.bytes, 1024), -1);
    EXPECT_EQ(log_, std::vector<std::string>{c.logged});
    // "hello" was waiting in each case, so a read that ends in an error delivers none of it.
    EXPECT_TRUE(d.untouchedFrom(0));
  }
}

TEST_F(SerialManagerLine, ACommandAndItsAnswerCrossTheLineUnchanged) {
  const int fd = open();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(manager_.sendData(fd, "AT\r", 3), 0);
  EXPECT_EQ(pty_.received(), "AT\r") << "no output processing";
  pty_.send("AT\r\r\nOK\r\n");
  Destination d;
  // Nine bytes: AT, two CR, LF, OK, CR and LF. With ICRNL on, the CRs would arrive as LFs, and the
  // tenth byte compared below is the zero behind the data.
  EXPECT_EQ(manager_.readData(fd, d.bytes, 1024), 9);
  EXPECT_EQ(d.text(10), std::string("AT\r\r\nOK\r\n\0", 10)) << "no input processing";
}

// SerialPort finds its paths among the registry's ports of a supported
// modem; here each of them is a link to a pseudo-terminal.
class SerialPortLine : public LineTest {
 protected:
  void SetUp() override {
    LineTest::SetUp();
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char dir[] = "/tmp/kovra-line-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    ASSERT_EQ(mkdir((dir_ + "/dev").c_str(), 0700), 0);
    kovra::UsbDeviceSpec usb;
    // The first pair of the supported numbers, so that the search in OpenSerialPort accepts this
    // device.
    usb.vendor = sMatchingNumbers[0][0];
    usb.product = sMatchingNumbers[0][1];
    usb.locationId = 0x14200000;
    // The order is that of the port types: index 0 is the modem port, 1 diagnostics, 2 AT and 3
    // voice. Tests use the type as an index into links_, so the names must not be reordered.
    for (const char* name : {"cu.KVRUSBModem_0", "cu.KVRUSBDiagPort_0", "cu.KVRUSBATPort_0", "cu.KVRUSBVoUSB_0"}) {
      const std::string link = dir_ + "/dev/" + name;
      ASSERT_EQ(symlink(pty_.path.c_str(), link.c_str()), 0);
      links_.push_back(link);
      usb.serialPorts.push_back(kovra::SerialPortSpec{link, kovra::Value(), -1});
    }
    registry_->addUsbDevice(usb);
    kovra::useRegistry(registry_);
    // A known text in the caller's buffer shows whether an open has replaced it.
    std::snprintf(path_.get(), kPathSize, "%s", kCallerText);
  }
  void TearDown() override {
    kovra::useRegistry(nullptr);
    // The links go before their folders, and the inner folder before the outer one, because rmdir
    // removes empty folders only.
    for (const auto& link : links_) ::unlink(link.c_str());
    ::rmdir((dir_ + "/dev").c_str());
    ::rmdir(dir_.c_str());
    LineTest::TearDown();
  }
  int open(int type) {
    return keep(printing([&] { return port_.OpenSerialPort(path_.get(), type); }));
  }
  std::string path() const { return path_.get(); }

  static constexpr size_t kPathSize = 256;  // exactly, so that a write past it shows
  static constexpr const char* kCallerText = "caller's text";
  std::shared_ptr<kovra::MemoryRegistry> registry_ = std::make_shared<kovra::MemoryRegistry>();
  std::string dir_;
  std::vector<std::string> links_;  // by port type
  std::unique_ptr<char[]> path_ = std::make_unique<char[]>(kPathSize);
  kovra::SerialPort port_;
};

// Whatever the type, the descriptor also goes into the field read by last. Type 2 alone writes the
// path it found into the caller's buffer.
TEST_F(SerialPortLine, EachTypeOpensItsPortAndKeepsItInItsField) {
  struct Case {
    int type;
    int last, at, diag, vousb;  // 1: holds the descriptor, 0: -1
    bool pathReturned;
  };
  const Case cases[] = {
      {0, 1, 0, 0, 0, false},
      {1, 1, 0, 1, 0, false},
      {2, 1, 1, 0, 0, true},
      {3, 1, 0, 0, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    // A new object for each row, so the fields expected to be -1 cannot hold a descriptor from the
    // row before.
    kovra::SerialPort port;
    std::snprintf(path_.get(), kPathSize, "%s", kCallerText);
    fake_->clearCalls();
    log_.clear();
    const int fd = keep(printing([&] { return port.OpenSerialPort(path_.get(), c.type); }));
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fake_->calls(), openCalls(links_[static_cast<size_t>(c.type)]));
    EXPECT_EQ(Peer::last(port), c.last ? fd : -1);
    EXPECT_EQ(Peer::at(port), c.at ? fd : -1);
    EXPECT_EQ(Peer::diag(port), c.diag ? fd : -1);
    EXPECT_EQ(Peer::vousb(port), c.vousb ? fd : -1);
    // For types 0, 1 and 3 the messages carry whatever text the caller passed in, since the path
    // found is not copied back. For type 2 they carry the real path.
    const std::string named = c.pathReturned ? links_[2] : kCallerText;
    EXPECT_EQ(path(), named);
    EXPECT_EQ(contains(log_, "pBSDPath: " + links_[2]), c.pathReturned);
    // The messages name the caller's buffer (a pty has no DTR to assert).
    EXPECT_TRUE(contains(log_, message(kAssertDtrFailed, named, ENOTTY)) ||
                contains(log_, message(kAssertDtrFailed, named, EINVAL)));
  }
}

TEST_F(SerialPortLine, AFailedConfigureClosesAndClearsTheFields) {
  for (int type : {1, 2, 3}) {
    SCOPED_TRACE(type);
    fake_->clearCalls();
    log_.clear();
    // The first step after the open fails, so three calls remain: the open, "exclusive" and the
    // close. Afterwards no field may still hold the closed number.
    fake_->fail("exclusive", EBUSY);
    EXPECT_EQ(open(type), -1);
    EXPECT_EQ(Peer::last(port_), -1);
    EXPECT_EQ(Peer::at(port_), -1);
    EXPECT_EQ(Peer::diag(port_), -1);
    EXPECT_EQ(Peer::vousb(port_), -1);
    const auto calls = fake_->calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1], "exclusive");
    EXPECT_EQ(calls[2], "close");
    // Reads the buffer after the open, because type 2 has put the AT path into it, and that text
    // is still there when type 3 runs.
    EXPECT_TRUE(contains(log_, message(kExclusiveFailed, path(), EBUSY)));
  }
}

TEST_F(SerialPortLine, AFailedOpenLeavesMinusOneAndNamesTheCallersText) {
  ::unlink(links_[3].c_str());
  // The registry still lists the voice port, but its link now leads nowhere, so the port is found
  // and the open itself fails with ENOENT.
  ASSERT_EQ(symlink((dir_ + "/gone").c_str(), links_[3].c_str()), 0);
  EXPECT_EQ(open(3), -1);
  EXPECT_EQ(fake_->calls(), std::vector<std::string>{"open " + links_[3]});
  EXPECT_EQ(Peer::vousb(port_), -1);
  EXPECT_EQ(Peer::last(port_), -1);
  EXPECT_TRUE(contains(log_, message(kOpenFailed, kCallerText, ENOENT)));
  EXPECT_EQ(path(), kCallerText);
}

TEST_F(SerialPortLine, NoModemMeansNoCallsAndMinusOne) {
  // An empty registry in place of the one from SetUp: the search finds no port, so the line is not
  // touched and the buffer keeps its text.
  kovra::useRegistry(std::make_shared<kovra::MemoryRegistry>());
  EXPECT_EQ(open(2), -1);
  EXPECT_TRUE(fake_->calls().empty());
  EXPECT_EQ(path(), kCallerText);
  EXPECT_EQ(Peer::at(port_), -1);
}

TEST_F(SerialPortLine, CloseOfTheAtPortRestoresAndCloses) {
  const int fd = open(2);
  ASSERT_GE(fd, 0);
  fake_->clearCalls();
  log_.clear();
  port_.CloseSerialPort(2);
  opened_.clear();
  // Unlike closeSerialPort of SerialManager, this close does not read or change the descriptor's
  // flags first.
  EXPECT_EQ(fake_->calls(), (std::vector<std::string>{"setAttributes", "close"}));
  EXPECT_EQ(Peer::at(port_), -1);
  EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "closed";
  termios after{};
  ASSERT_EQ(tcgetattr(pty_.slave, &after), 0);
  EXPECT_NE(after.c_lflag & ICANON, 0u) << "the attributes found at open are back";
  EXPECT_TRUE(log_.empty());

  fake_->clearCalls();
  // The first close left -1 in the field, and the restore is tried on that, which gives EBADF.
  port_.CloseSerialPort(2);  // nothing open: the restore fails, logged
  EXPECT_EQ(log_, std::vector<std::string>{kovra::formatText(kCloseResetFailed, std::strerror(EBADF), EBADF)});
}

// For types 0, 1 and 3 the close makes no line call but still sets the AT field to -1. The
// descriptor stays open and the port no longer knows it; here keep has recorded it, so TearDown
// closes it.
TEST_F(SerialPortLine, CloseOfAnotherTypeOnlyLetsGoOfTheAtPort) {
  for (int type : {0, 1, 3}) {
    SCOPED_TRACE(type);
    const int fd = open(2);
    ASSERT_GE(fd, 0);
    fake_->clearCalls();
    port_.CloseSerialPort(type);
    EXPECT_TRUE(fake_->calls().empty());
    EXPECT_EQ(Peer::at(port_), -1);
    EXPECT_NE(fcntl(fd, F_GETFD), -1) << "still open";
  }
}

}  // namespace
