// A dbus-daemon of the test's own, open to every user (a sender running as
// another user must reach it), made the session bus of the process until it
// goes (the address the process had is put back). It can be stopped and
// started again, as a bus that restarts.
#ifndef KOVRA_TESTS_DBUS_PRIVATE_BUS_H
#define KOVRA_TESTS_DBUS_PRIVATE_BUS_H

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

namespace kovra::test {

class PrivateBus {
 public:
  explicit PrivateBus(const std::string& dir) : dir_(dir) {
    if (const char* address = ::getenv(kAddressVariable)) savedAddress_ = address;
    start();
  }
  ~PrivateBus() {
    stop();
    if (savedAddress_) {
      ::setenv(kAddressVariable, savedAddress_->c_str(), 1);
    } else {
      ::unsetenv(kAddressVariable);
    }
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  void start() {
    const std::string socket = dir_ + "/bus" + std::to_string(++generation_);
    const std::string config = dir_ + "/bus.conf";
    std::ofstream(config) << "<busconfig><type>session</type><listen>unix:path=" << socket
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/>"
                             "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/><allow own=\"*\"/>"
                             "</policy></busconfig>\n";
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(out[0]);
      const std::string printAddress = "--print-address=" + std::to_string(out[1]);
      const std::string configFile = "--config-file=" + config;
      ::execlp("dbus-daemon", "dbus-daemon", configFile.c_str(), "--nofork", printAddress.c_str(), nullptr);
      ::_exit(127);
    }
    ::close(out[1]);
    std::string address;
    pollfd fd{out[0], POLLIN, 0};
    char c = 0;
    while (::poll(&fd, 1, 5000) == 1 && ::read(out[0], &c, 1) == 1 && c != '\n') address += c;
    ::close(out[0]);
    ASSERT_FALSE(address.empty()) << "dbus-daemon gave no address";
    address_ = address;
    ::setenv(kAddressVariable, address_.c_str(), 1);
  }
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  bool up() const { return !address_.empty(); }
  const std::string& address() const { return address_; }

 private:
  static constexpr const char* kAddressVariable = "DBUS_SESSION_BUS_ADDRESS";

  std::string dir_;
  std::optional<std::string> savedAddress_;
  std::string address_;
  pid_t pid_ = -1;
  int generation_ = 0;
};

}  // namespace kovra::test

#endif
