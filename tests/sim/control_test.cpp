// The control lines against a plugged simulator, whose AT port shows what
// each line did.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/registry.h"
#include "platform/registry_memory.h"
#include "sim/control.h"
#include "sim/simulator.h"

namespace {

using kovra::sim::applyControl;
using kovra::sim::kControlHelp;
using kovra::sim::PortRole;
using namespace std::chrono_literals;

class ControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/kovra-control-test-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    runDir_ = dir;
    reg_ = std::make_shared<kovra::MemoryRegistry>();
    kovra::useRegistry(reg_);
    kovra::sim::SimulatorOptions options;
    options.runDir = runDir_;
    sim_ = std::make_unique<kovra::sim::Simulator>(reg_, options);
    ASSERT_TRUE(sim_->plug()) << sim_->error();
    fd_ = ::open(sim_->portPath(PortRole::kAt).c_str(), O_RDWR | O_NOCTTY);
    ASSERT_NE(fd_, -1);
    EXPECT_EQ(ask("ATE0\r", "OK\r\n"), "ATE0\r\r\nOK\r\n");
  }
  void TearDown() override {
    if (fd_ != -1) ::close(fd_);
    sim_.reset();
    kovra::useRegistry(nullptr);
    std::filesystem::remove_all(runDir_);
  }

  // What the AT port says until `end`, after `line` was written, if any.
  std::string ask(const std::string& line, const std::string& end, std::chrono::milliseconds limit = 2s) {
    if (!line.empty()) {
      EXPECT_EQ(::write(fd_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }
    std::string got;
    const auto until = std::chrono::steady_clock::now() + limit;
    while (got.find(end) == std::string::npos && std::chrono::steady_clock::now() < until) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      char buffer[1024];
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
    return got;
  }

  std::string runDir_;
  std::shared_ptr<kovra::MemoryRegistry> reg_;
  std::unique_ptr<kovra::sim::Simulator> sim_;
  int fd_ = -1;
};

TEST_F(ControlTest, LinesDoWhatTheySay) {
  struct Case {
    const char* line;
    const char* command;  // then written to the AT port, if any
    const char* heard;    // what the port says, in full
  };
  const Case cases[] = {
      {"sms +15550123 Hello there", "", "\r\n+CMTI: \"SM\",1\r\n"},
      {"call +15550123", "", "\r\nRING\r\n"},
      {"hangup", "", "\r\nSTOPRING\r\n"},
      {"ussd Your code is 42", "", "\r\n+CUSD: 0,\"Your code is 42\",15\r\n"},
      {"signal 7", "AT+CSQ\r", "\r\n+CSQ: 7,99\r\n\r\nOK\r\n"},
      {"  signal 9 3  ", "AT+CSQ\r", "\r\n+CSQ: 9,3\r\n\r\nOK\r\n"},
      {"register 5", "AT+CREG?\r", "\r\n+CREG: 0,5\r\n\r\nOK\r\n"},
      {"report +YUSIMR", "", "\r\n+YUSIMR: 1\r\n"},
      {"fault garbage", "AT\r", "~#%!&@\r\nOK\r\n"},
      {"fault none", "AT\r", "\r\nOK\r\n"},
  };
  for (const Case& c : cases) {
    std::string reply = "left over";
    EXPECT_TRUE(applyControl(*sim_, c.line, &reply)) << c.line;
    EXPECT_EQ(reply, "") << c.line;
    const std::string heard(c.heard);
    EXPECT_EQ(ask(c.command, heard.substr(heard.size() - 4)), heard) << c.line;
  }
  EXPECT_EQ(sim_->simState().messages.size(), 1u);
}

TEST_F(ControlTest, LinesNotUnderstoodChangeNothingAndGetTheHelp) {
  for (const char* line : {"sms", "call", "call +1555 now", "signal loud", "signal 120", "signal 5 99 1",
                           "register 9", "register", "report", "fault nonsense", "fault", "hangup now", "dance"}) {
    std::string reply;
    EXPECT_FALSE(applyControl(*sim_, line, &reply)) << line;
    EXPECT_EQ(reply, kControlHelp) << line;
  }
  EXPECT_EQ(ask("AT+CSQ\r", "OK\r\n"), "\r\n+CSQ: 20,99\r\n\r\nOK\r\n");
  EXPECT_EQ(ask("", "\r\n", 100ms), "");  // and nothing was reported
  EXPECT_TRUE(sim_->simState().messages.empty());
}

TEST_F(ControlTest, HelpBlankLinesAndTheCable) {
  std::string reply;
  EXPECT_TRUE(applyControl(*sim_, "help", &reply));
  EXPECT_EQ(reply, kControlHelp);
  for (const auto& f : kovra::sim::faultNames()) {
    EXPECT_NE(std::string(kControlHelp).find(std::string(" ") + f.name), std::string::npos) << f.name;
  }
  EXPECT_TRUE(applyControl(*sim_, "   ", &reply));
  EXPECT_EQ(reply, "");

  ::close(fd_);
  fd_ = -1;
  EXPECT_TRUE(applyControl(*sim_, "unplug", &reply));
  EXPECT_FALSE(sim_->plugged());
  EXPECT_TRUE(applyControl(*sim_, "plug", &reply));
  EXPECT_TRUE(sim_->plugged());
  EXPECT_EQ(reply, kovra::sim::portList(*sim_));
  EXPECT_NE(reply.find("AT port:         " + sim_->portPath(PortRole::kAt) + "\n"), std::string::npos) << reply;
}

}  // namespace
