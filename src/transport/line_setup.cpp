// The configuration sequence of a modem port. Which steps stop the open and
// which are only logged follows how much the port needs them: without
// exclusive use, blocking reads or its attributes the line is unusable;
// DTR and the modem lines are not there on every driver.
#include "transport/line_setup.h"

#include <fcntl.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kovra/hostfw.h"
#include "transport/line_ops.h"

namespace kovra {

namespace {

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
// A pseudo-terminal, and some USB serial drivers, have no serial_struct:
// their reads are not held back, so there is nothing to lower.
constexpr const char* kNoLatencyControl = "No read latency control on %s - %s(%d), going on.\n";

constexpr int kOpenFlags = O_RDWR | O_NONBLOCK | O_NOCTTY;
constexpr int kBlockingFlags = 0;  // every status flag cleared, O_NONBLOCK with them
constexpr unsigned kRequestedSpeed = 14400;
constexpr speed_t kLineSpeed = B115200;
constexpr cc_t kMinimumBytes = 1;
constexpr cc_t kInterByteTenths = 10;
// CS7's bits lie inside CS8's, which raw mode set, so the characters stay
// 8 bits wide; parity is even.
constexpr tcflag_t kControlBits = CS7 | PARENB | CRTSCTS;
constexpr int kModemLines = TIOCM_DTR | TIOCM_RTS | TIOCM_CTS | TIOCM_DSR;

// The system log's form of a failed step.
void logFailure(const char* format, const char* name, int error) {
  systemLogf(format, name, errorText(error).c_str(), error);
}
// The standard-output form, for the speed and latency steps.
void printFailure(const char* format, const char* name, int error) {
  std::printf(format, name, errorText(error).c_str(), error);
}

}  // namespace

std::string errorText(int error) {
  char text[256];
  return strerror_r(error, text, sizeof text);  // the GNU form: it may return its own text
}

int openLine(const char* path, const char* name) {
  const int fd = lineOps().open(path, kOpenFlags);
  if (fd == -1) logFailure(kOpenFailed, name, errno);
  return fd;
}

bool configureLine(int fd, termios* saved, const char* name) {
  LineOps& ops = lineOps();
  if (ops.exclusive(fd) == -1) {
    logFailure(kExclusiveFailed, name, errno);
    return false;
  }
  if (ops.setFlags(fd, kBlockingFlags) == -1) {
    logFailure(kBlockingFailed, name, errno);
    return false;
  }
  if (ops.getAttributes(fd, saved) == -1) {
    logFailure(kGetAttributesFailed, name, errno);
    return false;
  }

  termios options = *saved;
  cfmakeraw(&options);
  options.c_cc[VMIN] = kMinimumBytes;
  options.c_cc[VTIME] = kInterByteTenths;
  cfsetspeed(&options, kLineSpeed);
  options.c_cflag |= kControlBits;

  if (ops.setCustomSpeed(fd, kRequestedSpeed) == -1) printFailure(kSpeedFailed, name, errno);
  if (ops.setAttributes(fd, &options) == -1) {
    logFailure(kSetAttributesFailed, name, errno);
    return false;
  }
  if (ops.setDtr(fd, true) == -1) logFailure(kAssertDtrFailed, name, errno);
  if (ops.setDtr(fd, false) == -1) logFailure(kClearDtrFailed, name, errno);
  if (ops.setModemLines(fd, kModemLines) == -1) logFailure(kSetLinesFailed, name, errno);
  int lines = 0;
  if (ops.getModemLines(fd, &lines) == -1) logFailure(kGetLinesFailed, name, errno);

  if (ops.setLowLatency(fd) == -1) {
    const int error = errno;
    if (error != ENOTTY && error != EINVAL) {
      printFailure(kLatencyFailed, name, error);
      return false;
    }
    logFailure(kNoLatencyControl, name, error);
  }
  return true;
}

}  // namespace kovra
