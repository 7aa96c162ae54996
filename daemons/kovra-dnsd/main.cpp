// kovra-dnsd: applies the DNS servers Kovra asks for a dial-up service (the
// DNS-setting signal, kovra/dns_setting.h) to the preferences and the
// system resolver. Runs in the foreground (systemd's Type=dbus).
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "kovra/dns_setting.h"
#include "kovra/hostfw.h"
#include "listener.h"
#include "platform/dynamic_store_linux.h"

namespace {

// Null until the listener is open and again once run has returned, so the handler acts only in
// between.
std::atomic<kovra::dnsd::Listener*> running{nullptr};

void onStopSignal(int) {
  if (auto* listener = running.load()) listener->requestStop();
}

std::string setting(const char* module, const char* key) {
  const kovra::Value value = kovra::ConfigManager::sharedConfigManager()->getConfigurationByModuleAndKey(module, key);
  // A value that is not text reads as empty, which main takes as not set.
  return value.is_string() ? value.get<std::string>() : std::string();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kovra::dnsd;
  CLI::App app{"kovra-dnsd: applies the DNS servers of Kovra's dial-up services"};
  bool session = false;
  std::vector<std::string> users;
  std::string preferences, resolvDir;
  bool foreground = false;
  app.add_flag("--session", session, "listen on the session bus (default: settings DBus/Bus, else the system bus)");
  app.add_option("--user", users, "a user, by name or number, whose signals are applied (beside root's)");
  app.add_option("--preferences", preferences,
                 "the preferences file (default: settings SystemConfiguration/PreferencesPath, else " +
                     std::string(kDefaultPreferencesPath) + ")");
  app.add_option("--resolv-dir", resolvDir,
                 "write resolv.conf fragments there and never use systemd-resolved (default: systemd-resolved when "
                 "it runs, else fragments in " +
                     std::string(kDefaultResolvDir) + ")");
  app.add_flag("--foreground", foreground, "log to standard error as well as to syslog");
  CLI11_PARSE(app, argc, argv);

  ListenerConfig config;
  // Either source is enough for the session bus; with the flag given, the settings are not read
  // for it.
  config.sessionBus = session || setting(KOVRA_DBUS_SETTINGS_MODULE, KOVRA_DBUS_SETTINGS_BUS_KEY) ==
                                     KOVRA_DBUS_SESSION_BUS;
  for (const std::string& user : users) {
    const auto uid = lookUpUser(user);
    // An unknown user ends the start before the bus is touched, instead of serving without that
    // user.
    if (!uid) {
      std::fprintf(stderr, "kovra-dnsd: no user %s\n", user.c_str());
      return 2;
    }
    config.trustedUsers.push_back(*uid);
  }
  // The option wins over the settings, and the settings over the default already in config.
  if (preferences.empty()) preferences = setting("SystemConfiguration", "PreferencesPath");
  if (!preferences.empty()) config.preferencesPath = preferences;
  config.dynamicStoreDir = kovra::LinuxDynamicStore::directory();
  if (!resolvDir.empty()) {
    config.resolver.fragmentDir = resolvDir;
    config.resolver.tryResolved = false;
  }
  config.log = [foreground](const std::string& message) {
    kovra::systemLog(message);
    if (foreground) std::fprintf(stderr, "kovra-dnsd: %s\n", message.c_str());
  };

  // The listener takes a copy, so config.log still works below when open fails.
  Listener listener(config);
  std::string error;
  if (!listener.open(&error)) {
    config.log(error);
    // With --foreground the log line has already gone to standard error, so this would show it
    // twice.
    if (!foreground) std::fprintf(stderr, "kovra-dnsd: %s\n", error.c_str());
    return 1;
  }
  // Stored before the handlers are installed, so that they find a listener. A stop caught before
  // run starts is kept in stop_, and run then returns at once.
  running.store(&listener);
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
  const bool ok = listener.run();
  // The handlers stay installed, so the pointer is cleared before the listener is destroyed on
  // return.
  running.store(nullptr);
  // A requested stop exits with 0, a loop that failed with 1, like a failed open.
  return ok ? 0 : 1;
}
