// kovra-sim-pppd: a pppd for the controller's tests and the simulator's data call. It takes the options
// kovra-pppconfd passes, and only those (exit 2 for any other, as pppd does
// for a bad option), runs the connect line with the device on its standard
// input and output through sh as pppd does, so the real chat dials, and
// reports in pppd's words on the log descriptor. No PPP is spoken.
//
// Next to the device it leaves <device>.invocation: its arguments, its
// environment and the length of the password it was handed (never the
// password), for the tests to read.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

extern char** environ;

namespace {

const std::set<std::string> kFlags = {"crtscts", "modem", "lock", "nodetach", "noauth", "noipdefault",
                                      "defaultroute", "usepeerdns", "refuse-pap", "refuse-chap",
                                      "refuse-mschap", "refuse-mschap-v2", "refuse-eap"};
const std::set<std::string> kWithValue = {"user", "mtu", "mru", "connect", "logfd", "plugin", "passwordfd"};

int logFd = -1;

void say(const char* line) {
  if (logFd >= 0) dprintf(logFd, "%s\n", line);
}

bool isNumber(const char* text) {
  if (*text == '\0') return false;
  for (; *text != '\0'; ++text) {
    if (*text < '0' || *text > '9') return false;
  }
  return true;
}

int fail(const char* why, const char* what) {
  std::fprintf(stderr, "kovra-sim-pppd: %s %s\n", why, what);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argv[1][0] != '/') return fail("no device", argc > 1 ? argv[1] : "");
  const std::string device = argv[1];
  if (!isNumber(argv[2])) return fail("no speed after the device:", argv[2]);
  std::string connect;
  int passwordFd = -1;
  bool plugin = false;
  bool nodetach = false;
  for (int i = 3; i < argc; ++i) {
    const std::string option = argv[i];
    if (kFlags.count(option) != 0) {
      nodetach = nodetach || option == "nodetach";
      continue;
    }
    if (kWithValue.count(option) == 0) return fail("unrecognized option", argv[i]);
    if (i + 1 >= argc) return fail("option needs a value:", argv[i]);
    const char* value = argv[++i];
    if (option == "connect") {
      connect = value;
    } else if (option == "logfd" && isNumber(value)) {
      logFd = std::atoi(value);
    } else if (option == "plugin") {
      if (std::strcmp(value, "passwordfd.so") != 0) return fail("no such plugin", value);
      plugin = true;
    } else if (option == "passwordfd" && plugin && isNumber(value)) {
      passwordFd = std::atoi(value);
    } else if ((option == "mtu" || option == "mru") && !isNumber(value)) {
      return fail("not a number:", value);
    } else if (option == "logfd" || option == "passwordfd") {
      return fail("bad descriptor for", argv[i - 1]);
    }
  }
  if (!nodetach || connect.empty() || logFd < 0) return fail("needs", "nodetach, connect and logfd");
  if (fcntl(logFd, F_SETFD, FD_CLOEXEC) != 0) return fail("no log descriptor", "");

  std::string password;
  if (passwordFd >= 0) {
    char buffer[512];
    ssize_t n;
    while ((n = read(passwordFd, buffer, sizeof buffer)) > 0) password.append(buffer, static_cast<size_t>(n));
    close(passwordFd);
    if (password.empty()) {
      say("No password from the passwordfd plugin");
      return 1;
    }
  }
  if (FILE* record = std::fopen((device + ".invocation").c_str(), "w")) {
    for (int i = 0; i < argc; ++i) std::fprintf(record, "arg %s\n", argv[i]);
    for (char** e = environ; *e != nullptr; ++e) std::fprintf(record, "env %s\n", *e);
    std::fprintf(record, "password-bytes %zu\n", password.size());
    std::fclose(record);
  }

  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGCHLD);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  sigaddset(&signals, SIGINT);
  sigprocmask(SIG_BLOCK, &signals, nullptr);
  const int signalFd = signalfd(-1, &signals, SFD_CLOEXEC);

  const int line = open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (line < 0) {
    say("Failed to open the serial device");
    return 7;
  }
  termios tio{};
  if (tcgetattr(line, &tio) == 0) {
    cfmakeraw(&tio);
    cfsetspeed(&tio, B115200);
    tio.c_cflag |= CRTSCTS | CLOCAL | CREAD;
    tcsetattr(line, TCSANOW, &tio);
  }

  const pid_t script = fork();
  if (script == 0) {
    sigprocmask(SIG_UNBLOCK, &signals, nullptr);
    dup2(line, STDIN_FILENO);
    dup2(line, STDOUT_FILENO);
    execl("/bin/sh", "sh", "-c", connect.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  bool up = false;
  for (;;) {
    pollfd fds[2] = {{signalFd, POLLIN, 0}, {line, static_cast<short>(up ? POLLIN : 0), 0}};
    if (poll(fds, up ? 2 : 1, -1) < 0) continue;
    if (up && (fds[1].revents & POLLHUP)) {
      say("Modem hangup");
      say("Connection terminated.");
      return 16;
    }
    if (up && (fds[1].revents & POLLIN)) {
      char drain[256];
      [[maybe_unused]] const ssize_t n = read(line, drain, sizeof drain);
    }
    if (!(fds[0].revents & POLLIN)) continue;
    signalfd_siginfo info{};
    if (read(signalFd, &info, sizeof info) != sizeof info) continue;
    if (info.ssi_signo == SIGCHLD && !up) {
      int status = 0;
      if (waitpid(script, &status, WNOHANG) != script) continue;
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        say("Connect script failed");
        return 8;
      }
      say("Serial connection established.");
      say("Using interface ppp0");
      say(("Connect: ppp0 <--> " + device).c_str());
      say("local  IP address 10.64.64.64");
      say("remote IP address 10.64.64.65");
      up = true;
    } else if (info.ssi_signo != SIGCHLD) {
      if (!up) {
        kill(script, SIGTERM);
        waitpid(script, nullptr, 0);
      }
      say("Terminating on signal");
      say("Connection terminated.");
      return 5;
    }
  }
}
