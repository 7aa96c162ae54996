// FakeLineOps: line operations for tests. By default every call goes to the
// real POSIX operations, so it works on a real pseudo-terminal pair from
// openpty. On top of that it
//   - logs every call in order with its main argument (the descriptor is
//     never logged, it changes from run to run):
//       "open /dev/pts/3"  "close"  "exclusive"  "getFlags"  "setFlags 0"
//       "setFlags 0x802"  "getAttributes"  "setAttributes"
//       "setCustomSpeed 14400"  "setDtr 1"  "setModemLines 0x126"
//       "getModemLines"  "setLowLatency"  "poll 8000"  "read 1024"
//       "write 5"  "sleep 1000000" (microseconds);
//     flags and lines are printed with %#x, so 0 reads "0";
//   - fail("setDtr", EIO, 2): the next 2 calls of that name return -1 with
//     errno EIO and do not reach the real operation;
//   - shortWrites(n): the next n writes of more than 0 bytes really write
//     only the first half (rounded down) and report that count;
//   - unwritable(true): a poll that asks for POLLOUT on any descriptor
//     reports 0 at once (a time-out) without waiting;
//   - sleepFor is recorded, not slept; slept() is the total.
// Thread-safe: a reader thread may call it while the test inspects it.
//
//   auto fake = std::make_shared<kovra::FakeLineOps>();
//   kovra::useLineOps(fake);   // ... kovra::useLineOps(nullptr) at the end
#ifndef KOVRA_TESTS_TRANSPORT_FAKE_LINE_OPS_H
#define KOVRA_TESTS_TRANSPORT_FAKE_LINE_OPS_H

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "transport/line_ops.h"

namespace kovra {

// The POSIX operations themselves, whatever is installed (line_ops.cpp).
LineOps& posixLineOps();

class FakeLineOps : public LineOps {
 public:
  void fail(const std::string& call, int error, int times = 1) {
    std::lock_guard lock(mutex_);
    failures_[call] = Failure{error, times};
  }
  void shortWrites(int count) {
    std::lock_guard lock(mutex_);
    shortWrites_ = count;
  }
  void unwritable(bool on) {
    std::lock_guard lock(mutex_);
    unwritable_ = on;
  }

  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // How many calls of that name were made.
  int count(const std::string& call) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& entry : calls_) {
      if (entry == call || entry.rfind(call + " ", 0) == 0) ++n;
    }
    return n;
  }
  void clearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
  }
  std::chrono::microseconds slept() const {
    std::lock_guard lock(mutex_);
    return slept_;
  }

  int open(const char* path, int flags) override {
    if (record("open", std::string(" ") + path)) return -1;
    return real().open(path, flags);
  }
  int close(int fd) override {
    if (record("close")) return -1;
    return real().close(fd);
  }
  int exclusive(int fd) override {
    if (record("exclusive")) return -1;
    return real().exclusive(fd);
  }
  int getFlags(int fd) override {
    if (record("getFlags")) return -1;
    return real().getFlags(fd);
  }
  int setFlags(int fd, int flags) override {
    if (record("setFlags", hex(flags))) return -1;
    return real().setFlags(fd, flags);
  }
  int getAttributes(int fd, termios* attrs) override {
    if (record("getAttributes")) return -1;
    return real().getAttributes(fd, attrs);
  }
  int setAttributes(int fd, const termios* attrs) override {
    if (record("setAttributes")) return -1;
    return real().setAttributes(fd, attrs);
  }
  int setCustomSpeed(int fd, unsigned speed) override {
    if (record("setCustomSpeed", " " + std::to_string(speed))) return -1;
    return real().setCustomSpeed(fd, speed);
  }
  int setDtr(int fd, bool on) override {
    if (record("setDtr", on ? " 1" : " 0")) return -1;
    return real().setDtr(fd, on);
  }
  int setModemLines(int fd, int lines) override {
    if (record("setModemLines", hex(lines))) return -1;
    return real().setModemLines(fd, lines);
  }
  int getModemLines(int fd, int* lines) override {
    if (record("getModemLines")) return -1;
    return real().getModemLines(fd, lines);
  }
  int setLowLatency(int fd) override {
    if (record("setLowLatency")) return -1;
    return real().setLowLatency(fd);
  }
  int poll(pollfd* fds, nfds_t count, int timeoutMs) override {
    if (record("poll", " " + std::to_string(timeoutMs))) return -1;
    bool asksWrite = false;
    for (nfds_t i = 0; i < count; ++i) asksWrite = asksWrite || (fds[i].events & POLLOUT) != 0;
    if (asksWrite && isUnwritable()) {
      for (nfds_t i = 0; i < count; ++i) fds[i].revents = 0;
      return 0;
    }
    return real().poll(fds, count, timeoutMs);
  }
  ssize_t read(int fd, void* buffer, size_t size) override {
    if (record("read", " " + std::to_string(size))) return -1;
    return real().read(fd, buffer, size);
  }
  ssize_t write(int fd, const void* buffer, size_t size) override {
    if (record("write", " " + std::to_string(size))) return -1;
    if (size > 0 && takeShortWrite()) return real().write(fd, buffer, size / 2);
    return real().write(fd, buffer, size);
  }
  void sleepFor(std::chrono::microseconds duration) override {
    std::lock_guard lock(mutex_);
    calls_.push_back("sleep " + std::to_string(duration.count()));
    slept_ += duration;
  }

 private:
  struct Failure {
    int error = 0;
    int times = 0;
  };

  static LineOps& real() { return posixLineOps(); }
  static std::string hex(int value) {
    char text[24];
    std::snprintf(text, sizeof text, " %#x", static_cast<unsigned>(value));
    return text;
  }

  // Logs the call; true (with errno set) when it is to fail.
  bool record(const std::string& name, const std::string& argument = "") {
    const int error = logCall(name, argument);
    if (error == 0) return false;
    errno = error;  // after the unlock, which could touch errno
    return true;
  }
  int logCall(const std::string& name, const std::string& argument) {
    std::lock_guard lock(mutex_);
    calls_.push_back(name + argument);
    auto found = failures_.find(name);
    if (found == failures_.end() || found->second.times <= 0) return 0;
    --found->second.times;
    return found->second.error;
  }
  bool isUnwritable() const {
    std::lock_guard lock(mutex_);
    return unwritable_;
  }
  bool takeShortWrite() {
    std::lock_guard lock(mutex_);
    if (shortWrites_ <= 0) return false;
    --shortWrites_;
    return true;
  }

  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  std::map<std::string, Failure> failures_;
  int shortWrites_ = 0;
  bool unwritable_ = false;
  std::chrono::microseconds slept_{0};
};

}  // namespace kovra

#endif
