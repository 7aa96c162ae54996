// Every system call of a serial line goes through this one small interface,
// so that a test can make any single step fail with the errno it chooses,
// make a write short, keep a port unwritable, let time pass without waiting,
// and check the exact order of the calls. The real one is plain POSIX.
//
// Each operation returns what its POSIX call returns (-1 with errno set on
// failure).
#ifndef KOVRA_TRANSPORT_LINE_OPS_H
#define KOVRA_TRANSPORT_LINE_OPS_H

#include <poll.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <memory>

namespace kovra {

class LineOps {
 public:
  virtual ~LineOps() = default;

  virtual int open(const char* path, int flags) = 0;
  virtual int close(int fd) = 0;
  virtual int exclusive(int fd) = 0;                       // ioctl TIOCEXCL
  virtual int getFlags(int fd) = 0;                        // fcntl F_GETFL
  virtual int setFlags(int fd, int flags) = 0;             // fcntl F_SETFL
  virtual int getAttributes(int fd, termios* attrs) = 0;   // tcgetattr
  virtual int setAttributes(int fd, const termios* attrs) = 0;  // tcsetattr TCSANOW
  virtual int setCustomSpeed(int fd, unsigned speed) = 0;  // TCGETS2/TCSETS2 with BOTHER
  virtual int setDtr(int fd, bool on) = 0;                 // ioctl TIOCMBIS / TIOCMBIC, TIOCM_DTR
  virtual int setModemLines(int fd, int lines) = 0;        // ioctl TIOCMSET
  virtual int getModemLines(int fd, int* lines) = 0;       // ioctl TIOCMGET
  virtual int setLowLatency(int fd) = 0;                   // TIOCGSERIAL/TIOCSSERIAL ASYNC_LOW_LATENCY
  virtual int poll(pollfd* fds, nfds_t count, int timeoutMs) = 0;
  virtual ssize_t read(int fd, void* buffer, size_t size) = 0;
  virtual ssize_t write(int fd, const void* buffer, size_t size) = 0;
  // The transports' pauses (between open attempts, in the readers, in the
  // handshakes), so that a test can let them pass at once.
  virtual void sleepFor(std::chrono::microseconds duration) = 0;
};

// The operations in use: POSIX unless a test installed others. Install
// before any transport runs; a replaced one stays alive until the process
// ends.
LineOps& lineOps();
void useLineOps(std::shared_ptr<LineOps> ops);  // null: back to POSIX

}  // namespace kovra

#endif
