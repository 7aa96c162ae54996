#include "link.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace kovra::pppconfd {

namespace {

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The pipe's buffer takes a password of at most 255 bytes whole.
int passwordPipe(const std::string& password, int* readEnd) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
  const ssize_t n = ::write(fds[1], password.data(), password.size());
  const int error = errno;
  ::close(fds[1]);
  if (n != static_cast<ssize_t>(password.size())) {
    ::close(fds[0]);
    return n < 0 ? error : EIO;
  }
  *readEnd = fds[0];
  return 0;
}

}  // namespace

int Link::start(const std::string& pppdPath, const PppdCommand& command, std::unique_ptr<Link>* out) {
  int log[2];
  if (::pipe2(log, O_CLOEXEC) != 0) return errno;
  int passwordFd = -1;
  if (!command.password.empty()) {
    if (const int error = passwordPipe(command.password, &passwordFd); error != 0) {
      ::close(log[0]);
      ::close(log[1]);
      return error;
    }
  }
  int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);

  // Everything the child needs is built before fork: after it, only calls
  // that are safe in the child of a threaded process.
  std::vector<std::string> args;
  args.push_back(pppdPath);
  args.insert(args.end(), command.args.begin(), command.args.end());
  args.insert(args.end(), {"logfd", std::to_string(log[1])});
  if (passwordFd >= 0) args.insert(args.end(), {"plugin", "passwordfd.so", "passwordfd", std::to_string(passwordFd)});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string pathVariable = kPppdEnvironmentPath;
  char* envp[] = {pathVariable.data(), nullptr};

  const pid_t pid = ::fork();
  if (pid == 0) {
    if (devNull >= 0) {
      ::dup2(devNull, STDIN_FILENO);
      ::dup2(devNull, STDOUT_FILENO);
    }
    // pppd's complaints about its options arrive with its log.
    ::dup2(log[1], STDERR_FILENO);
    ::fcntl(log[1], F_SETFD, 0);
    if (passwordFd >= 0) ::fcntl(passwordFd, F_SETFD, 0);
    // Its own session: a Ctrl-C meant for the daemon reaches pppd through
    // the daemon's shutdown, not directly.
    ::setsid();
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    ::execve(argv[0], argv.data(), envp);
    ::_exit(127);
  }
  const int forkError = errno;
  ::close(log[1]);
  if (passwordFd >= 0) ::close(passwordFd);
  if (devNull >= 0) ::close(devNull);
  if (pid < 0) {
    ::close(log[0]);
    return forkError;
  }
  const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidFd < 0) {
    const int error = errno;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(log[0]);
    return error;
  }
  ::fcntl(log[0], F_SETFL, ::fcntl(log[0], F_GETFL) | O_NONBLOCK);
  out->reset(new Link(pid, pidFd, log[0]));
  return 0;
}

Link::~Link() {
  if (!reaped_) {
    signal(SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  closeFd(pidFd_);
  closeFd(logFd_);
}

void Link::readLog(const std::function<void(std::string_view)>& onLine) {
  char buffer[4096];
  while (logFd_ >= 0) {
    const ssize_t n = ::read(logFd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return;  // EAGAIN: all read for now
    if (n == 0) {
      if (!partial_.empty()) onLine(partial_);
      partial_.clear();
      closeFd(logFd_);
      return;
    }
    for (ssize_t i = 0; i < n; ++i) {
      const char c = buffer[i];
      if (c == '\n' || partial_.size() >= kMaxLine) {
        onLine(partial_);
        partial_.clear();
        if (c == '\n') continue;
      }
      partial_ += c;
    }
  }
}

int Link::reap(const std::function<void(std::string_view)>& onLine) {
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
  closeFd(pidFd_);
  // pppd has ended: what it wrote is all in the pipe.
  readLog(onLine);
  if (!partial_.empty()) onLine(partial_);
  partial_.clear();
  closeFd(logFd_);
  return status;
}

void Link::signal(int signo) const {
  if (reaped_) return;
  if (::syscall(SYS_pidfd_send_signal, pidFd_, signo, nullptr, 0) != 0) ::kill(pid_, signo);
}

void Link::terminate() {
  if (terminating()) return;
  signal(SIGTERM);
  deadline_ = Clock::now() + kTerminateGrace;
}

void Link::killIfOverdue(Clock::time_point now) {
  if (!terminating() || now < deadline_) return;
  signal(SIGKILL);
  deadline_ = Clock::time_point::max();  // once is enough: the exit follows
}

}  // namespace kovra::pppconfd
