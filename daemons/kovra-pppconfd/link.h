// One running pppd: the child process, the pipe it logs to, and its end.
// The parent waits for it through a pidfd, so that it reaps its own child
// and no other (the daemon's logic also runs inside test processes).
#ifndef KOVRA_PPPCONFD_LINK_H
#define KOVRA_PPPCONFD_LINK_H

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "pppd_command.h"

namespace kovra::pppconfd {

// pppd gets a fixed environment: nothing of the daemon's, and no secret.
constexpr const char* kPppdEnvironmentPath = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
// A pppd that has not ended this long after SIGTERM is killed.
constexpr std::chrono::seconds kTerminateGrace{3};

class Link {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts pppdPath with the command, its log on a pipe (logfd) and the
  // password, when there is one, on another (the passwordfd plugin), written
  // whole before pppd runs. 0, or the errno of the failing step.
  static int start(const std::string& pppdPath, const PppdCommand& command, std::unique_ptr<Link>* out);

  ~Link();  // a link still running is killed and reaped
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  pid_t pid() const { return pid_; }
  int logFd() const { return logFd_; }  // -1 once pppd closed it
  int exitFd() const { return pidFd_; } // readable when pppd has ended

  // Reads what is there and hands over each complete line (a line longer
  // than kMaxLine is cut there).
  void readLog(const std::function<void(std::string_view)>& onLine);
  // After exitFd() became readable: reaps pppd, hands over its last lines.
  int reap(const std::function<void(std::string_view)>& onLine);

  void terminate();                // SIGTERM now, SIGKILL after the grace
  bool terminating() const { return deadline_ != Clock::time_point{}; }
  Clock::time_point killDeadline() const { return deadline_; }
  void killIfOverdue(Clock::time_point now);

  static constexpr size_t kMaxLine = 1024;

 private:
  Link(pid_t pid, int pidFd, int logFd) : pid_(pid), pidFd_(pidFd), logFd_(logFd) {}
  void signal(int signo) const;

  pid_t pid_;
  int pidFd_;
  int logFd_;
  bool reaped_ = false;
  std::string partial_;
  Clock::time_point deadline_{};
};

}  // namespace kovra::pppconfd

#endif
