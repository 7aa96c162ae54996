// The POSIX line operations, and the one in use.
#include "transport/line_ops.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <vector>

namespace kovra {

// line_speed.cpp: it needs <asm/termbits.h>, which cannot live beside
// <termios.h>.
int setLineCustomSpeed(int fd, unsigned speed);

namespace {

// Holds no state, so one object serves all threads. The leading :: matters: without it, open or
// read would call the member itself.
class PosixLineOps final : public LineOps {
 public:
  int open(const char* path, int flags) override { return ::open(path, flags); }
  int close(int fd) override { return ::close(fd); }
  int exclusive(int fd) override { return ::ioctl(fd, TIOCEXCL); }
  int getFlags(int fd) override { return ::fcntl(fd, F_GETFL); }
  int setFlags(int fd, int flags) override { return ::fcntl(fd, F_SETFL, flags); }
  int getAttributes(int fd, termios* attrs) override { return ::tcgetattr(fd, attrs); }
  // TCSANOW applies the change without waiting for queued output. tcsetattr returns 0 if any
  // requested change was made, so 0 does not prove that all were.
  int setAttributes(int fd, const termios* attrs) override { return ::tcsetattr(fd, TCSANOW, attrs); }
  int setCustomSpeed(int fd, unsigned speed) override { return setLineCustomSpeed(fd, speed); }
  int setDtr(int fd, bool on) override {
    // TIOCMBIS and TIOCMBIC touch only the bits in the mask, so RTS keeps its state; setModemLines
    // replaces the whole set.
    int bits = TIOCM_DTR;
    return ::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits);
  }
  int setModemLines(int fd, int lines) override { return ::ioctl(fd, TIOCMSET, &lines); }
  int getModemLines(int fd, int* lines) override { return ::ioctl(fd, TIOCMGET, lines); }
  int setLowLatency(int fd) override {
    serial_struct serial{};
    // Read first, so that writing back changes the one flag and keeps the driver's other settings.
    if (::ioctl(fd, TIOCGSERIAL, &serial) != 0) return -1;
    serial.flags |= ASYNC_LOW_LATENCY;
    return ::ioctl(fd, TIOCSSERIAL, &serial);
  }
  int poll(pollfd* fds, nfds_t count, int timeoutMs) override { return ::poll(fds, count, timeoutMs); }
  ssize_t read(int fd, void* buffer, size_t size) override { return ::read(fd, buffer, size); }
  ssize_t write(int fd, const void* buffer, size_t size) override { return ::write(fd, buffer, size); }
  void sleepFor(std::chrono::microseconds duration) override {
    if (duration.count() <= 0) return;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
    // 1,500,000 µs becomes 1 s and 500,000,000 ns, as tv_nsec must stay below one second.
    // nanosleep writes the unslept rest into left, from which the loop goes on.
    timespec left{static_cast<time_t>(seconds.count()),
                  static_cast<long>(std::chrono::nanoseconds(duration - seconds).count())};
    // A signal must not cut a pause short.
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
  }
};

struct Installed {
  std::atomic<LineOps*> current{nullptr};  // null: POSIX
  std::mutex mutex;
  // Every one ever installed: a reader thread may still be inside one that
  // was replaced.
  std::vector<std::shared_ptr<LineOps>> kept;
};

Installed& installed() {
  static Installed* state = new Installed();  // lives as long as the process
  return *state;
}

}  // namespace

LineOps& posixLineOps() {
  static PosixLineOps* ops = new PosixLineOps();  // lives as long as the process
  return *ops;
}

// Takes no lock. The acquire pairs with the release store in useLineOps, so a caller that sees the
// new pointer also sees the finished object behind it.
LineOps& lineOps() {
  LineOps* current = installed().current.load(std::memory_order_acquire);
  return current != nullptr ? *current : posixLineOps();
}

void useLineOps(std::shared_ptr<LineOps> ops) {
  auto& state = installed();
  std::lock_guard lock(state.mutex);
  // Taken before the move below, which leaves ops null.
  LineOps* raw = ops.get();
  // Kept before it is published: if push_back throws, the operations in use stay as they were.
  if (ops) state.kept.push_back(std::move(ops));
  state.current.store(raw, std::memory_order_release);
}

}  // namespace kovra
