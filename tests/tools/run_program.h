// Running a built program as a child, as a shell would: its output and
// errors captured, a bounded wait (a program that hangs is killed, so that a
// hang fails the test instead of stopping the suite), and the environment
// given with only the named changes.
#ifndef KOVRA_TESTS_TOOLS_RUN_PROGRAM_H
#define KOVRA_TESTS_TOOLS_RUN_PROGRAM_H

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace kovra::test {

struct Ran {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  bool timedOut = false;
  std::string out, err;
};

struct RunOptions {
  // Variables set (a value) or removed (none) for the child.
  std::map<std::string, std::optional<std::string>> env;
  std::chrono::milliseconds timeout{30000};
  // A signal sent once the output shows `signalWhen` (at once when empty),
  // as a user pressing Ctrl-C would.
  int signal = 0;
  std::string signalWhen;
};

inline Ran runProgram(const std::vector<std::string>& args, const RunOptions& options = {}) {
  using Clock = std::chrono::steady_clock;
  // Everything the child needs is made before the fork: after it, a child of
  // a threaded process may only call what is safe in a signal handler.
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (options.env.count(entry.substr(0, entry.find('='))) == 0) environment.push_back(entry);
  }
  for (const auto& [name, value] : options.env) {
    if (value) environment.push_back(name + "=" + *value);
  }
  std::vector<char*> envp, argv;
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argsCopy = args;
  for (auto& a : argsCopy) argv.push_back(a.data());
  argv.push_back(nullptr);

  Ran ran;
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return ran;
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return ran;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    // A session of its own: no controlling terminal (nothing waits for a
    // typed PIN), and the whole group can be killed on a time-out.
    ::setsid();
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  if (pid < 0) {
    ::close(out[0]);
    ::close(err[0]);
    return ran;
  }
  const auto start = Clock::now();
  bool signalled = options.signal == 0;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&ran.out, &ran.err};
  int open = 2;
  while (open > 0) {
    const auto elapsed = Clock::now() - start;
    if (!signalled && ran.out.find(options.signalWhen) != std::string::npos) {
      ::kill(pid, options.signal);
      signalled = true;
    }
    if (!ran.timedOut && elapsed >= options.timeout) {
      ran.timedOut = true;
      ::kill(-pid, SIGKILL);
    }
    if (elapsed >= options.timeout + std::chrono::seconds(5)) break;  // something else holds the pipes
    if (::poll(fds, 2, 20) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      char chunk[4096];
      const ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
      if (n > 0) {
        sinks[i]->append(chunk, static_cast<size_t>(n));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (pollfd& p : fds) {
    if (p.fd >= 0) ::close(p.fd);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return ran;
}

}  // namespace kovra::test

#endif
