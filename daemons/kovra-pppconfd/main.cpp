// kovra-pppconfd: the PPP controller Kovra dials through, running pppd for
// each connection. Runs in the foreground (systemd's Type=simple).
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>

#include <CLI/CLI.hpp>

#include "kovra/hostfw.h"
#include "dial/controller_socket.h"
#include "platform/dynamic_store_linux.h"
#include "server.h"

namespace {

std::atomic<kovra::pppconfd::Server*> running{nullptr};

void onStopSignal(int) {
  if (auto* server = running.load()) server->requestStop();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kovra::pppconfd;
  CLI::App app{"kovra-pppconfd: the PPP controller, running pppd for each data call"};
  std::string socketPath, user, group;
  std::string pppd = "/usr/sbin/pppd";
  std::string chatDir = "/usr/share/kovra/ppp";
  std::string stateDir;
  bool foreground = false;
  app.add_option("--socket", socketPath, "the controller socket (default: settings PPP/ControllerSocket, else " +
                                             std::string(kDefaultSocket) + ")");
  app.add_option("--user", user, "a user, by name or number, who may use the controller");
  app.add_option("--group", group, "a group whose members may use the controller");
  app.add_option("--pppd", pppd, "the pppd program")->capture_default_str();
  app.add_option("--chat-dir", chatDir, "the folder of the modem chat scripts")->capture_default_str();
  app.add_option("--state-dir", stateDir,
                 "where the live state of each service's link is published (default: settings "
                 "SystemConfiguration/DynamicStorePath, else /run/kovra/services)");
  app.add_flag("--foreground", foreground, "log to standard error as well as to syslog");
  CLI11_PARSE(app, argc, argv);

  ServerConfig config;
  config.controller.pppdPath = pppd;
  config.controller.chatDir = chatDir;
  config.controller.stateDir = stateDir;
  if (stateDir.empty()) config.controller.stateDir = kovra::LinuxDynamicStore::directory();
  config.socketPath = !socketPath.empty() ? socketPath : kovra::dial::controllerSocketPath();
  if (!user.empty()) {
    config.access.user = lookUpUser(user);
    if (!config.access.user) {
      std::fprintf(stderr, "kovra-pppconfd: no user %s\n", user.c_str());
      return 2;
    }
  }
  if (!group.empty()) {
    config.access.group = lookUpGroup(group);
    if (!config.access.group) {
      std::fprintf(stderr, "kovra-pppconfd: no group %s\n", group.c_str());
      return 2;
    }
  }
  config.log = [foreground](const std::string& message) {
    kovra::systemLog(message);
    if (foreground) std::fprintf(stderr, "kovra-pppconfd: %s\n", message.c_str());
  };

  // Replies to a client that went away must not end the daemon.
  ::signal(SIGPIPE, SIG_IGN);
  Server server(config);
  std::string error;
  if (!server.open(&error)) {
    config.log(error);
    if (!foreground) std::fprintf(stderr, "kovra-pppconfd: %s\n", error.c_str());
    return 1;
  }
  running.store(&server);
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
  server.run();
  running.store(nullptr);
  return 0;
}
