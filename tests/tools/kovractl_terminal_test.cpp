// kovractl as a person uses it: typed at a shell in a terminal (tmux, on a
// server of its own), the screen read back as the person sees it.
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tools/run_program.h"

namespace {

using kovra::test::Ran;
using kovra::test::RunOptions;
using namespace std::chrono_literals;

constexpr const char* kPrompt = "kvr$";

std::string findTmux() {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  for (size_t start = 0; start <= dirs.size();) {
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = dirs.substr(start, end - start) + "/tmux";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

class KovractlTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmux_ = findTmux();
    ASSERT_FALSE(tmux_.empty()) << "tmux is missing: run scripts/install-deps";
    char dir[] = "/tmp/kovractl-tty-test-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    dir_ = dir;
    static std::atomic<int> servers{0};
    socket_ = "kovractl-test-" + std::to_string(::getpid()) + "-" + std::to_string(servers++);
    // A plain shell with a prompt of its own, in a 100 x 30 terminal.
    const std::string shell = "env PS1='" + std::string(kPrompt) + " ' LANG=C.UTF-8 XDG_STATE_HOME=" + (dir_ / "state").string() + " sh";
    const Ran started = tmux({"new-session", "-d", "-x", "100", "-y", "30", "-s", "main", shell});
    ASSERT_EQ(started.status, 0) << started.err;
    ASSERT_TRUE(showsWithin(kPrompt)) << screen();
  }

  void TearDown() override {
    if (!tmux_.empty()) {
      const std::string shown = screen();
      EXPECT_EQ(shown.find("Sanitizer"), std::string::npos) << shown;
      tmux({"kill-server"});
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  Ran tmux(std::vector<std::string> args) const {
    args.insert(args.begin(), {tmux_, "-L", socket_, "-f", "/dev/null"});
    RunOptions how;
    how.env = {{"TMUX", std::nullopt}};
    how.timeout = 10s;
    return kovra::test::runProgram(args, how);
  }

  // Types the line and presses Enter.
  void type(const std::string& line) const {
    tmux({"send-keys", "-t", "main", "-l", line});
    tmux({"send-keys", "-t", "main", "Enter"});
  }
  void press(const char* key) const { tmux({"send-keys", "-t", "main", key}); }

  std::string screen() const { return tmux({"capture-pane", "-p", "-t", "main"}).out; }

  // Whether the screen shows `text` (after `after`, when given) within the limit.
  bool showsWithin(const std::string& text, const std::string& after = "", std::chrono::milliseconds limit = 15s) const {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      const std::string shown = screen();
      const size_t from = shown.find(after);
      if (from != std::string::npos && shown.find(text, from + after.size()) != std::string::npos) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  std::string kovractl(const std::string& args) const {
    return std::string(KOVRACTL_PATH) + " --sim --sim-state " + (dir_ / "sim.json").string() + " " + args;
  }

  std::string tmux_, socket_;
  std::filesystem::path dir_;
};

TEST_F(KovractlTerminalTest, StatusOnTheScreen) {
  type(kovractl("status"));
  ASSERT_TRUE(showsWithin("network:")) << screen();
  const std::string shown = screen();
  EXPECT_NE(shown.find("KVR-3G Simulator"), std::string::npos) << shown;
  EXPECT_NE(shown.find("signal:"), std::string::npos) << shown;
  EXPECT_NE(shown.find(" dBm"), std::string::npos) << shown;
  type("echo exit-$?");
  EXPECT_TRUE(showsWithin("exit-0")) << screen();
}

TEST_F(KovractlTerminalTest, WatchUntilCtrlC) {
  type(kovractl("--sim-event " + quoted("500ms sms +15550123 Hello tmux") + " --sim-event " +
                quoted("1s call +15550123") + " watch"));
  ASSERT_TRUE(showsWithin("message from +15550123: Hello tmux")) << screen();
  ASSERT_TRUE(showsWithin("call from +15550123")) << screen();
  press("C-c");
  // The shell has the terminal back: its prompt again, what is typed now is
  // a command again, and watch ended as a finished run does.
  ASSERT_TRUE(showsWithin(kPrompt, "call from +15550123")) << screen();
  type("echo exit-$?");
  EXPECT_TRUE(showsWithin("exit-0")) << screen();
}

TEST_F(KovractlTerminalTest, PinTypedWithoutEcho) {
  type(kovractl("--sim-fresh --sim-quirk pin-first pin enter"));
  ASSERT_TRUE(showsWithin("PIN:")) << screen();
  tmux({"send-keys", "-t", "main", "-l", "1234"});
  press("Enter");
  ASSERT_TRUE(showsWithin("PIN accepted")) << screen();
  const std::string shown = screen();
  EXPECT_EQ(shown.find("1234", shown.find("PIN:")), std::string::npos) << shown;
}

TEST_F(KovractlTerminalTest, CtrlCAtThePinPromptGivesTheEchoBack) {
  type(kovractl("--sim-fresh --sim-quirk pin-first pin enter"));
  ASSERT_TRUE(showsWithin("PIN:")) << screen();
  press("C-c");
  ASSERT_TRUE(showsWithin(kPrompt, "PIN:")) << screen();
  type("echo visible-$?");
  // The typed line is echoed again, and the run ended as interrupted.
  EXPECT_TRUE(showsWithin("echo visible-$?")) << screen();
  EXPECT_TRUE(showsWithin("visible-130")) << screen();
}

}  // namespace
