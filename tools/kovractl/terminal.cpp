#include "terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <thread>

#include "client/modem_client.h"

namespace kovractl {

namespace {

using kovra::client::Failure;
using kovra::client::FailureKind;

constexpr size_t kDefaultColumns = 80;
constexpr int kPollMs = 100;
// How long a command has to end by itself after Ctrl-C before it is ended.
constexpr int kGraceTurns = 50;
constexpr useconds_t kGraceTurnUs = 10000;

std::atomic<bool> gStop{false};
std::atomic<bool> gWatching{false};
// Written on a signal, so that a wait for the user's typing ends at once.
std::atomic<int> gWakeRead{-1};
std::atomic<int> gWakeWrite{-1};

void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

// The terminal whose echo is off, so that the signal thread can give it back
// whatever the main thread is doing.
struct EchoState {
  std::mutex mutex;
  int fd = -1;
  termios saved{};
};

EchoState& echoState() {
  static EchoState state;
  return state;
}

void restoreEcho() {
  EchoState& state = echoState();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (state.fd >= 0) ::tcsetattr(state.fd, TCSANOW, &state.saved);
  state.fd = -1;
}

// The run's own folder; mutex_ guards it.
struct LeftBehind {
  std::mutex mutex;
  std::string folder;
};

LeftBehind& leftBehind() {
  static LeftBehind left;
  return left;
}

void takeSignalsOn(sigset_t set) {
  for (;;) {
    int signal = 0;
    if (::sigwait(&set, &signal) != 0) continue;
    const bool again = gStop.exchange(true);
    const char wake = 1;
    if (gWakeWrite.load() >= 0) {
      // A full pipe already holds a wake-up: nothing to do when this fails.
      [[maybe_unused]] const ssize_t written = ::write(gWakeWrite.load(), &wake, 1);
    }
    if (gWatching.load() && !again) continue;  // watch sees the flag within one turn
    restoreEcho();
    // The shell's prompt goes on a line of its own, not after a spinner or a prompt.
    if (::isatty(STDERR_FILENO) == 1) writeAll(STDERR_FILENO, "\n");
    for (int turn = 0; turn < kGraceTurns && !again; ++turn) ::usleep(kGraceTurnUs);
    {
      LeftBehind& left = leftBehind();
      std::lock_guard<std::mutex> lock(left.mutex);
      std::error_code ignored;
      if (!left.folder.empty()) std::filesystem::remove_all(left.folder, ignored);
    }
    ::_exit(kExitInterrupted);
  }
}

class EchoOff {
 public:
  EchoOff(int fd, const termios& saved) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;  // the Enter still moves to the next line
    EchoState& state = echoState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.fd = fd;
    state.saved = saved;
    ::tcsetattr(fd, TCSAFLUSH, &quiet);
  }
  ~EchoOff() { restoreEcho(); }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;
};

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};


Secret readFromTerminal(const char* variable, const char* prompt) {
  const std::string missing = std::string("no terminal to read the code from: set ") + variable;
  Descriptor tty(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
  termios saved{};
  if (tty.get() < 0 || ::tcgetattr(tty.get(), &saved) != 0) throw Failure(FailureKind::kUsage, missing);
  writeAll(tty.get(), prompt);
  Secret code;
  EchoOff quiet(tty.get(), saved);
  for (bool ended = false; !ended;) {
    if (gStop.load()) throw Interrupted();
    pollfd ready[2] = {{tty.get(), POLLIN, 0}, {gWakeRead.load(), POLLIN, 0}};
    const int r = ::poll(ready, 2, kPollMs);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) throw Failure(FailureKind::kUsage, missing);
    if (gStop.load()) throw Interrupted();
    if ((ready[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    char chunk[Secret::kMaxLength];
    const ssize_t n = ::read(tty.get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      writeAll(tty.get(), "\n");  // Ctrl-D: no line end was echoed
      break;
    }
    for (ssize_t i = 0; i < n && !ended; ++i) {
      if (chunk[i] == '\n' || chunk[i] == '\r') {
        ended = true;
      } else {
        code.append(chunk[i]);
      }
    }
    ::explicit_bzero(chunk, sizeof chunk);
  }
  return code;
}

bool utf8Name(std::string_view name) {
  for (std::string_view mark : {"UTF-8", "utf-8", "UTF8", "utf8"}) {
    if (name.find(mark) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

void takeSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);  // the terminal went: as SIGTERM
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0) {
    gWakeRead.store(wake[0]);
    gWakeWrite.store(wake[1]);
  }
  std::thread(takeSignalsOn, set).detach();
}

void setWatching(bool watching) { gWatching.store(watching); }

const std::atomic<bool>& stopRequested() { return gStop; }

void removeOnInterrupt(const std::string& folder) {
  LeftBehind& left = leftBehind();
  std::lock_guard<std::mutex> lock(left.mutex);
  left.folder = folder;
}

Secret::Secret() { text_.reserve(kMaxLength); }

Secret::~Secret() { ::explicit_bzero(text_.data(), text_.size()); }

Secret::Secret(Secret&& other) noexcept : text_(std::move(other.text_)) {}

void Secret::append(char c) {
  if (text_.size() < kMaxLength) text_.push_back(c);
}

Secret readCode(const char* variable, const char* prompt) {
  if (const char* value = std::getenv(variable); value != nullptr) {
    Secret code;
    for (const char* p = value; *p != '\0'; ++p) code.append(*p);
    return code;
  }
  return readFromTerminal(variable, prompt);
}

bool utf8Terminal() {
  // The first of these that is set decides, as it does for the C library.
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return utf8Name(value);
  }
  return false;
}

size_t columnsOf(int fd) {
  winsize size{};
  if (::isatty(fd) == 1 && ::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return kDefaultColumns;
}

Spinner::Spinner(std::string label) : label_(std::move(label)), shown_(::isatty(STDERR_FILENO) == 1) {}

Spinner::~Spinner() {
  if (shown_ && frame_ > 0) writeAll(STDERR_FILENO, "\r\033[K");
}

void Spinner::turn() {
  if (!shown_ || gStop.load()) return;
  static constexpr const char* kUtf8Frames[] = {"⠋", "⠙", "⠹", "⠸", "⠼", "⠴", "⠦", "⠧", "⠇", "⠏"};
  static constexpr const char* kAsciiFrames[] = {"|", "/", "-", "\\"};
  const bool utf8 = utf8Terminal();
  const size_t count = utf8 ? std::size(kUtf8Frames) : std::size(kAsciiFrames);
  const char* frame = utf8 ? kUtf8Frames[frame_ % count] : kAsciiFrames[frame_ % count];
  ++frame_;
  writeAll(STDERR_FILENO, "\r" + std::string(frame) + " " + label_);
}

}  // namespace kovractl
