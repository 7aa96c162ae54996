// SerialManager's serial line: opening and configuring a port by its path,
// closing it, writing a buffer whole and reading what has arrived.
//
// The line was first written for BSD ttys; on Linux each step maps to:
//
//   step                          BSD call and request          Linux call
//   ----------------------------  ----------------------------  ------------------------------------------
//   open                          open O_RDWR|O_NONBLOCK         open O_RDWR|O_NONBLOCK|O_NOCTTY (1)
//   exclusive use                 ioctl TIOCEXCL                 ioctl TIOCEXCL
//   blocking descriptor           fcntl F_SETFL 0                fcntl F_SETFL 0
//   save the attributes           tcgetattr                      tcgetattr
//   raw, VMIN 1, VTIME 10         cfmakeraw, c_cc                cfmakeraw, c_cc
//   115200 bit/s                  cfsetspeed                     cfsetspeed B115200
//   flow control, parity          CS7|PARENB|CCTS_OFLOW|         CS7|PARENB|CRTSCTS OR'd in; CS8 stays
//                                 CRTS_IFLOW OR'd in
//   speed 14400, logged only      ioctl IOSSIOSPEED              ioctl TCGETS2/TCSETS2, BOTHER (2)
//   apply the attributes          tcsetattr TCSANOW              tcsetattr TCSANOW (115200 wins)
//   assert DTR                    ioctl TIOCSDTR                 ioctl TIOCMBIS TIOCM_DTR
//   clear DTR                     ioctl TIOCCDTR                 ioctl TIOCMBIC TIOCM_DTR
//   modem lines                   ioctl TIOCMSET                 ioctl TIOCMSET DTR|RTS|CTS|DSR
//   read the lines back           ioctl TIOCMGET                 ioctl TIOCMGET
//   read latency 1                ioctl IOSSDATALAT              TIOCGSERIAL, ASYNC_LOW_LATENCY,
//                                                                TIOCSSERIAL (3)
//   wait to write, 8 s            select, write set              poll POLLOUT, 8000 ms (4)
//   wait to read, 100 ms          select, read and exception     poll POLLIN, 100 ms; POLLERR|POLLHUP|
//                                 sets                           POLLNVAL stand for the exception set (5)
//   close: non-blocking           fcntl F_GETFL/F_SETFL          fcntl F_GETFL/F_SETFL
//   close: restore, close         tcsetattr TCSANOW, close       tcsetattr TCSANOW, close
//
// (1) Without O_NOCTTY a host with no controlling terminal would get the
//     modem as its own, and a modem hang-up would send it SIGHUP.
// (2) Linux has no B14400; the custom-speed request is its way to ask for it.
//     The message keeps the BSD request's name, as the host's logs know it.
// (3) A driver without serial_struct (a pseudo-terminal answers ENOTTY or
//     EINVAL) does not hold reads back: that is logged and the open goes on.
//     Any other failure stops the open.
// (4) select cannot watch a descriptor at or above FD_SETSIZE and writes past
//     its set when asked to; a host with many open files would hit that.
// (5) That is how an unplugged USB serial port shows up.
//
// Every call goes through lineOps(), so tests can make any step fail.
#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "kovra/hostfw.h"
#include "kovra/serial_manager.h"
#include "transport/line_ops.h"
#include "transport/line_setup.h"

namespace kovra {

namespace {

constexpr const char* kCloseNonBlockingFailed = "Error clearing O_NONBLOCK %s(%d).\n";
constexpr const char* kCloseResetFailed = "Error resetting tty attributes - %s(%d).\n";
constexpr const char* kReadException = "An error in read.";
constexpr const char* kReadFailed = "Read zero!";

constexpr int kWriteAttempts = 3;
constexpr int kWriteWaitMs = 8000;
constexpr int kReadWaitMs = 100;
// One read takes at most this much, whatever the caller's size.
constexpr int kReadAreaSize = 1024;
constexpr short kReadExceptions = POLLERR | POLLHUP | POLLNVAL;

}  // namespace

int SerialManager::openSerialPort(const std::string& path) {
  const int fd = openLine(path.c_str(), path.c_str());
  if (fd == -1) return -1;
  if (!configureLine(fd, &originalTTYAttrs_, path.c_str())) {
    lineOps().close(fd);
    return -1;
  }
  return fd;
}

void SerialManager::closeSerialPort(int fd) {
  LineOps& ops = lineOps();
  // A failed F_GETFL is not OR'd into flags: -1 would set every status flag.
  const int flags = ops.getFlags(fd);
  if (flags == -1 || ops.setFlags(fd, flags | O_NONBLOCK) == -1) {
    const int error = errno;
    systemLogf(kCloseNonBlockingFailed, errorText(error).c_str(), error);
  }
  if (ops.setAttributes(fd, &originalTTYAttrs_) == -1) {
    const int error = errno;
    systemLogf(kCloseResetFailed, errorText(error).c_str(), error);
  }
  ops.close(fd);
}

int SerialManager::sendData(int fd, const void* bytes, int length) {
  if (fd == -1 || length < 0 || (bytes == nullptr && length > 0)) return -1;
  LineOps& ops = lineOps();
  for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
    pollfd wait{fd, POLLOUT, 0};
    if (ops.poll(&wait, 1, kWriteWaitMs) <= 0) return -1;  // a port that stays busy is not tried again
    // A short write starts over from the first byte: the modem takes a
    // command line whole or not at all.
    if (ops.write(fd, bytes, static_cast<size_t>(length)) == length) return 0;
  }
  return -1;
}

int SerialManager::readData(int fd, void* destination, int size) {
  LineOps& ops = lineOps();
  unsigned char area[kReadAreaSize] = {};
  // poll ignores a negative descriptor and simply waits, as the reader
  // expects of a port that is not open.
  pollfd wait{fd, POLLIN, 0};
  const int ready = ops.poll(&wait, 1, kReadWaitMs);
  if (ready == 0) return 0;
  if (fd == -1) return ready;
  // A failed wait reports nothing about the port, which counts as an error
  // on it, as a wait that saw the port fail.
  if (ready < 0 || (wait.revents & kReadExceptions) != 0) {
    systemLog(kReadException);
    return -1;
  }
  if ((wait.revents & POLLIN) == 0) return ready;

  // Never more than the destination holds, and never more than one area.
  const int limit = destination == nullptr ? 0 : std::clamp(size, 0, kReadAreaSize);
  std::memset(area, 0, sizeof area);
  const ssize_t count = ops.read(fd, area, static_cast<size_t>(limit));
  if (count < 0) {
    systemLog(kReadFailed);
    return -1;
  }
  if (limit > 0) std::memcpy(destination, area, static_cast<size_t>(limit));
  return static_cast<int>(count);
}

}  // namespace kovra
