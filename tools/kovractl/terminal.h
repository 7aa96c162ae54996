// What kovractl does with the terminal: codes read without echo, the spinner
// of a long scan, the width of the screen, and Ctrl-C.
#ifndef KOVRACTL_TERMINAL_H
#define KOVRACTL_TERMINAL_H

#include <atomic>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace kovractl {

// Thrown where the program was waiting for the user when Ctrl-C came.
class Interrupted : public std::runtime_error {
 public:
  Interrupted() : std::runtime_error("interrupted") {}
};

constexpr int kExitInterrupted = 130;

// Blocks SIGINT, SIGTERM and SIGHUP in every thread started afterwards and
// takes them on a thread of its own: call before anything starts a thread.
// During watch (setWatching) a signal only asks it to stop; otherwise the
// terminal is restored and the program ends with kExitInterrupted, at once if
// it does not end by itself within a moment.
void takeSignals();
void setWatching(bool watching);
// Set by the first signal.
const std::atomic<bool>& stopRequested();
// A folder of this run's own that goes also when a signal ends the run at
// once; empty for none.
void removeOnInterrupt(const std::string& folder);

// A PIN or PUK: wiped when it goes.
class Secret {
 public:
  static constexpr size_t kMaxLength = 64;  // longer input is kept out and refused by its length
  Secret();
  ~Secret();
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  Secret(Secret&& other) noexcept;
  Secret& operator=(Secret&&) = delete;

  void append(char c);
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// The code in the environment variable `variable` when it is set, else read
// from the terminal (/dev/tty) after `prompt`, with echo off and the terminal
// restored on every path. Throws Failure(kUsage) when there is neither.
Secret readCode(const char* variable, const char* prompt);

// Whether the terminal shows UTF-8 (else the plain ASCII forms are used).
bool utf8Terminal();
// The columns of the terminal at `fd`, else 80.
size_t columnsOf(int fd);

// Turns on standard error while a long request runs, when standard error is a
// terminal; erased when it goes.
class Spinner {
 public:
  explicit Spinner(std::string label);
  ~Spinner();
  Spinner(const Spinner&) = delete;
  Spinner& operator=(const Spinner&) = delete;
  void turn();

 private:
  std::string label_;
  bool shown_;
  size_t frame_ = 0;
};

}  // namespace kovractl

#endif
