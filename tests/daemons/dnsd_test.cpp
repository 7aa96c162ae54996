// kovra-dnsd's listener on a bus of the test's own (a dbus-daemon child on a
// socket in a temporary folder, the session bus for the process), with the
// preferences, the dynamic store and the resolver fragments in that folder.
// Signals come from the library's notification center, from a connection
// of the test's own for arguments the center never sends, and from a child
// running as "nobody" for a sender of another user.
#include <gtest/gtest.h>

#include <grp.h>
#include <net/if.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sdbus-c++/sdbus-c++.h>

#include "daemons/running_listener.h"
#include "dbus/private_bus.h"
#include "kovra/dns_setting.h"
#include "kovra/hostfw.h"
#include "listener.h"
#include "netsettings/sc_preferences_tools.h"
#include "platform/notification_center.h"

namespace kovra::dnsd {
namespace {

using namespace std::chrono_literals;

using kovra::test::PrivateBus;

const char* const kPreferences = R"json({
  "CurrentSet": "/Sets/default",
  "Sets": {"default": {"Network": {
    "Global": {"IPv4": {"ServiceOrder": ["modem", "wired"]}},
    "Service": {"modem": {"__LINK__": "/NetworkServices/modem"}, "wired": {"__LINK__": "/NetworkServices/wired"}}}}},
  "NetworkServices": {
    "modem": {
      "UserDefinedName": "USB modem (dial-up)",
      "Interface": {"DeviceName": "ttyUSB2", "Type": "PPP", "SubType": "PPPSerial"},
      "DNS": {"ServerAddresses": ["192.0.2.1"]}
    },
    "wired": {"Interface": {"DeviceName": "lo", "Type": "Ethernet"}}
  },
  "Zeta": {"kept": [1, 2, 3]},
  "Alpha": "kept too"
})json";

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

ino_t inodeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class DnsdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kovra-dnsd-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // A sender running as another user reaches the bus socket through it.
    ::chmod(dir_.c_str(), 0755);
    prefs_ = dir_ + "/preferences.json";
    services_ = dir_ + "/services";
    resolv_ = dir_ + "/resolv";
    std::filesystem::create_directory(services_);
    std::ofstream(prefs_) << kPreferences;
    ::chmod(prefs_.c_str(), 0640);
    savedSettings_ = ConfigManager::sharedConfigManager()->settings();
    Value settings = savedSettings_.is_object() ? savedSettings_ : Value::object();
    settings[KOVRA_DBUS_SETTINGS_MODULE][KOVRA_DBUS_SETTINGS_BUS_KEY] = KOVRA_DBUS_SESSION_BUS;
    ConfigManager::sharedConfigManager()->setSettings(settings);
    bus_ = std::make_unique<PrivateBus>(dir_);
    ASSERT_TRUE(bus_->up()) << "dbus-daemon did not start";
    center_ = makeDBusNotificationCenter();
  }
  void TearDown() override {
    rawSender_.reset();
    center_.reset();
    bus_.reset();
    ConfigManager::sharedConfigManager()->setSettings(savedSettings_);
    std::filesystem::remove_all(dir_);
  }

  ListenerConfig config() const {
    ListenerConfig c;
    c.sessionBus = true;
    c.preferencesPath = prefs_;
    c.dynamicStoreDir = services_;
    c.resolver.fragmentDir = resolv_;
    c.resolver.tryResolved = false;
    return c;
  }
  bool post(const std::string& serviceId, const Value& dns) {
    return center_->post("DNSSetting", "Kovrapanel", Value{{"ServiceID", serviceId}, {"DNS", dns}});
  }
  // Arguments the notification center would never send, from a connection
  // that stays open.
  sdbus::IObject& rawSender() {
    if (!rawSender_) {
      rawConnection_ = sdbus::createSessionBusConnection();
      rawSender_ = sdbus::createObject(*rawConnection_, KOVRA_DNS_SETTING_PATH);
    }
    return *rawSender_;
  }
  void linkUp(const std::string& serviceId, const std::string& interface) {
    std::ofstream(services_ + "/" + serviceId + ".json") << Value{{"Interface", interface}}.dump();
  }
  // The preferences with one service's DNS entity replaced.
  static Value withDns(const std::string& serviceId, const Value& dns) {
    Value doc = Value::parse(kPreferences);
    doc["NetworkServices"][serviceId]["DNS"] = dns;
    return doc;
  }
  bool noFragments() const {
    return !std::filesystem::exists(resolv_) || std::filesystem::is_empty(resolv_);
  }

  std::string dir_, prefs_, services_, resolv_;
  Value savedSettings_;
  std::unique_ptr<PrivateBus> bus_;
  std::shared_ptr<NotificationCenter> center_;
  std::unique_ptr<sdbus::IConnection> rawConnection_;
  std::unique_ptr<sdbus::IObject> rawSender_;
};

TEST_F(DnsdTest, AppliesTheServersToThePreferencesAndTheLinksFragment) {
  struct Case {
    const char* what;
    const char* serviceId;
    const char* liveInterface;  // in the dynamic store, when the link is up
    const char* fragment;       // the fragment written, or null for none
  };
  const Case cases[] = {
      {"the live PPP link's interface", "modem", "ppp0", "ppp0.conf"},
      {"the configured interface, when one has that name", "wired", nullptr, "lo.conf"},
      {"a serial port is no interface: preferences only", "modem", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(resolv_);
    std::filesystem::remove(services_ + "/" + c.serviceId + ".json");
    std::ofstream(prefs_) << kPreferences;
    if (c.liveInterface) linkUp(c.serviceId, c.liveInterface);
    const ino_t before = inodeOf(prefs_);
    RunningListener listener(config());

    const Value dns = {{"ServerAddresses", {"192.0.2.53", "2001:db8::35", "192.0.2.1"}},
                       {"SearchDomains", {"example.net"}}};
    ASSERT_TRUE(post(c.serviceId, dns));
    const auto outcome = listener.next();
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->preferencesWritten) << outcome->reason;
    EXPECT_EQ(outcome->applied, c.fragment != nullptr) << outcome->reason;
    EXPECT_EQ(outcome->uid, ::getuid());

    // Every other entry and key stays, in its order; the file was replaced,
    // not rewritten in place, and keeps its mode; no temporary file is left.
    const std::string text = slurp(prefs_);
    EXPECT_EQ(Value::parse(text), withDns(c.serviceId, dns));
    EXPECT_LT(text.find("\"Zeta\""), text.find("\"Alpha\""));
    EXPECT_NE(inodeOf(prefs_), before);
    struct stat st {};
    ASSERT_EQ(::stat(prefs_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    }

    if (c.fragment) {
      EXPECT_EQ(slurp(resolv_ + "/" + c.fragment),
                std::string("# DNS servers of network service ") + c.serviceId + " on " +
                    std::string(c.fragment).substr(0, std::string(c.fragment).size() - 5) +
                    ", from kovra-dnsd\nnameserver 192.0.2.53\nnameserver 2001:db8::35\nnameserver 192.0.2.1\n");
    } else {
      EXPECT_TRUE(noFragments());
    }
  }
}

// The library's own override and restore of a dial-up call's DNS, through
// the bus and the listener: the restore reads afresh what the override had
// the listener write, and takes out exactly the servers it added.
TEST_F(DnsdTest, TheLibrarysOverrideAndRestoreGoThroughTheListener) {
  Value settings = ConfigManager::sharedConfigManager()->settings();
  settings["SystemConfiguration"]["PreferencesPath"] = prefs_;
  ConfigManager::sharedConfigManager()->setSettings(settings);
  useNotificationCenter(center_);
  RunningListener listener(config());
  SCPreferencesTools tools;
  const auto servers = [&] { return Value::parse(slurp(prefs_))["NetworkServices"]["modem"]["DNS"]["ServerAddresses"]; };

  tools.setNetworkServiceId("modem", {"192.0.2.53", "2001:db8::35"});
  auto outcome = listener.next();
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->preferencesWritten) << outcome->reason;
  EXPECT_EQ(servers(), Value::array({"192.0.2.1", "192.0.2.53", "2001:db8::35"}));

  tools.restoreDnsForNetworkService("modem");
  outcome = listener.next();
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->preferencesWritten) << outcome->reason;
  EXPECT_EQ(servers(), Value::array({"192.0.2.1"}));
  useNotificationCenter(nullptr);
}

// A systemd-resolved of the test's own on the private bus, owning resolved's
// name: it keeps what SetLinkDNS was given, or refuses it.
class FakeResolved {
 public:
  using Address = sdbus::Struct<int32_t, std::vector<uint8_t>>;
  FakeResolved(const std::string& address, bool refuse) {
    connection_ = sdbus::createSessionBusConnectionWithAddress(address);
    connection_->requestName("org.freedesktop.resolve1");
    object_ = sdbus::createObject(*connection_, "/org/freedesktop/resolve1");
    object_->registerMethod("SetLinkDNS")
        .onInterface("org.freedesktop.resolve1.Manager")
        .implementedAs([this, refuse](int32_t index, const std::vector<Address>& servers) {
          if (refuse) throw sdbus::Error("org.freedesktop.resolve1.LinkBusy", "link busy");
          std::lock_guard lock(mutex_);
          index_ = index;
          servers_ = servers;
        });
    object_->finishRegistration();
    connection_->enterEventLoopAsync();
  }
  ~FakeResolved() { connection_->leaveEventLoop(); }
  std::pair<int32_t, std::vector<Address>> given() {
    std::lock_guard lock(mutex_);
    return {index_, servers_};
  }

 private:
  std::unique_ptr<sdbus::IConnection> connection_;
  std::unique_ptr<sdbus::IObject> object_;
  std::mutex mutex_;
  int32_t index_ = -1;
  std::vector<Address> servers_;
};

TEST_F(DnsdTest, TheServersGoToSystemdResolvedWhenItRuns) {
  linkUp("modem", "lo");
  const Value dns = {{"ServerAddresses", {"192.0.2.53", "2001:db8::35"}}};
  ListenerConfig settings = config();
  settings.resolver.tryResolved = true;
  settings.resolver.resolvedBusAddress = bus_->address();

  {
    SCOPED_TRACE("resolved takes the servers for the link's interface");
    FakeResolved resolved(bus_->address(), false);
    RunningListener listener(settings);
    ASSERT_TRUE(post("modem", dns));
    const auto outcome = listener.next();
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->applied) << outcome->reason;
    EXPECT_EQ(outcome->resolver, "systemd-resolved");
    const auto [index, servers] = resolved.given();
    EXPECT_EQ(index, static_cast<int32_t>(if_nametoindex("lo")));
    ASSERT_EQ(servers.size(), 2u);
    EXPECT_EQ(servers[0].get<0>(), AF_INET);
    EXPECT_EQ(servers[0].get<1>(), (std::vector<uint8_t>{192, 0, 2, 53}));
    EXPECT_EQ(servers[1].get<0>(), AF_INET6);
    EXPECT_EQ(servers[1].get<1>(), (std::vector<uint8_t>{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x35}));
    EXPECT_TRUE(noFragments());
  }
  {
    SCOPED_TRACE("resolved refuses: the refusal is reported, no fragment stands in");
    FakeResolved resolved(bus_->address(), true);
    RunningListener listener(settings);
    ASSERT_TRUE(post("modem", dns));
    const auto outcome = listener.next();
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->applied);
    EXPECT_TRUE(outcome->preferencesWritten);
    EXPECT_NE(outcome->reason.find("link busy"), std::string::npos) << outcome->reason;
    EXPECT_TRUE(noFragments());
  }
  {
    SCOPED_TRACE("resolved does not run: the fragment serves");
    RunningListener listener(settings);
    ASSERT_TRUE(post("modem", dns));
    const auto outcome = listener.next();
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->applied) << outcome->reason;
    EXPECT_EQ(outcome->resolver, resolv_ + "/lo.conf");
    EXPECT_TRUE(std::filesystem::exists(resolv_ + "/lo.conf"));
  }
}

TEST_F(DnsdTest, AnEmptyServerListRemovesTheFragment) {
  linkUp("modem", "ppp3");
  RunningListener listener(config());
  ASSERT_TRUE(post("modem", {{"ServerAddresses", {"192.0.2.53"}}}));
  ASSERT_TRUE(listener.next());
  ASSERT_TRUE(std::filesystem::exists(resolv_ + "/ppp3.conf"));
  ASSERT_TRUE(post("modem", {{"ServerAddresses", Value::array()}}));
  const auto outcome = listener.next();
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->applied) << outcome->reason;
  EXPECT_FALSE(std::filesystem::exists(resolv_ + "/ppp3.conf"));
  EXPECT_EQ(Value::parse(slurp(prefs_)), withDns("modem", {{"ServerAddresses", Value::array()}}));
}

TEST_F(DnsdTest, AReaderNeverSeesHalfAFile) {
  RunningListener listener(config());
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!done.load()) {
      const Value doc = Value::parse(slurp(prefs_), nullptr, false);
      if (!doc.is_object() || !doc.contains("Alpha")) torn.fetch_add(1);
    }
  });
  // Large entities, so that a file written in place would be caught half done.
  const std::string padding(60000, 'x');
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(post("modem", {{"ServerAddresses", {"192.0.2." + std::to_string(i + 1)}}, {"Padding", padding}}));
    const auto outcome = listener.next();
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->preferencesWritten) << outcome->reason;
  }
  done.store(true);
  reader.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(Value::parse(slurp(prefs_))["NetworkServices"]["modem"]["DNS"]["ServerAddresses"],
            Value({"192.0.2.20"}));
}

TEST_F(DnsdTest, RefusesBadArgumentsAndChangesNothing) {
  linkUp("modem", "ppp0");
  struct Case {
    const char* what;
    const char* object;
    std::string serviceId;
    std::string dns;
  };
  const std::string seventeen = [] {
    Value list = Value::array();
    for (int i = 0; i < 17; ++i) list.push_back("192.0.2." + std::to_string(i + 1));
    return Value{{"ServerAddresses", list}}.dump();
  }();
  const Case cases[] = {
      {"a command after an address", "Kovrapanel", "modem", R"({"ServerAddresses": ["8.8.8.8; rm -rf /"]})"},
      {"two double colons", "Kovrapanel", "modem", R"({"ServerAddresses": ["::1::"]})"},
      {"an empty address", "Kovrapanel", "modem", R"({"ServerAddresses": [""]})"},
      {"a number for an address", "Kovrapanel", "modem", R"({"ServerAddresses": [134744072]})"},
      {"a NUL inside an address", "Kovrapanel", "modem", R"({"ServerAddresses": ["8.8.8.8\u0000x"]})"},
      {"a good address, then a bad one", "Kovrapanel", "modem", R"({"ServerAddresses": ["192.0.2.9", "1.2.3"]})"},
      {"an address with a scope", "Kovrapanel", "modem", R"({"ServerAddresses": ["fe80::1%eth0"]})"},
      {"a host name", "Kovrapanel", "modem", R"({"ServerAddresses": ["dns.example.net"]})"},
      {"seventeen servers", "Kovrapanel", "modem", seventeen},
      {"a text for the list", "Kovrapanel", "modem", R"({"ServerAddresses": "8.8.8.8"})"},
      {"no server list", "Kovrapanel", "modem", R"({"SearchDomains": ["example.net"]})"},
      {"a list for the entity", "Kovrapanel", "modem", R"(["8.8.8.8"])"},
      {"no JSON", "Kovrapanel", "modem", "ServerAddresses=8.8.8.8"},
      {"a number for the entity", "Kovrapanel", "modem", "53"},
      {"an entity too long", "Kovrapanel", "modem",
       R"({"ServerAddresses": ["192.0.2.9"], "Pad": ")" + std::string(70000, 'x') + "\"}"},
      {"another object", "Otherpanel", "modem", R"({"ServerAddresses": ["192.0.2.9"]})"},
      {"a path for the service", "Kovrapanel", "../modem", R"({"ServerAddresses": ["192.0.2.9"]})"},
      {"a hidden service name", "Kovrapanel", ".modem", R"({"ServerAddresses": ["192.0.2.9"]})"},
      {"an empty service name", "Kovrapanel", "", R"({"ServerAddresses": ["192.0.2.9"]})"},
      {"a blank in the service name", "Kovrapanel", "mo dem", R"({"ServerAddresses": ["192.0.2.9"]})"},
      {"a service not in the preferences", "Kovrapanel", "nosuch", R"({"ServerAddresses": ["192.0.2.9"]})"},
  };
  const ino_t inode = inodeOf(prefs_);
  RunningListener listener(config());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rawSender().emitSignal(KOVRA_DNS_SETTING_MEMBER)
        .onInterface(KOVRA_DNS_SETTING_INTERFACE)
        .withArguments(std::string(c.object), c.serviceId, c.dns);
    const auto outcome = listener.next();
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->preferencesWritten);
    EXPECT_FALSE(outcome->applied);
    EXPECT_FALSE(outcome->reason.empty());
  }
  EXPECT_EQ(slurp(prefs_), kPreferences);
  EXPECT_EQ(inodeOf(prefs_), inode);
  EXPECT_TRUE(noFragments());
  // Each refusal is in the log with its sender.
  const auto logs = listener.logs();
  ASSERT_EQ(logs.size(), std::size(cases));
  for (const std::string& line : logs) {
    EXPECT_EQ(line.rfind("DNS setting refused: ", 0), 0u) << line;
    EXPECT_NE(line.find("uid " + std::to_string(::getuid())), std::string::npos) << line;
  }
}

TEST_F(DnsdTest, RefusesSignalsOfAnotherShape) {
  RunningListener listener(config());
  const std::string dns = R"({"ServerAddresses": ["192.0.2.9"]})";
  rawSender().emitSignal(KOVRA_DNS_SETTING_MEMBER)
      .onInterface(KOVRA_DNS_SETTING_INTERFACE)
      .withArguments(std::string("Kovrapanel"), std::string("modem"), int32_t{53});
  rawSender().emitSignal(KOVRA_DNS_SETTING_MEMBER)
      .onInterface(KOVRA_DNS_SETTING_INTERFACE)
      .withArguments(std::string("Kovrapanel"), std::string("modem"), dns, std::string("more"));
  rawSender().emitSignal(KOVRA_DNS_SETTING_MEMBER)
      .onInterface(KOVRA_DNS_SETTING_INTERFACE)
      .withArguments(std::string("Kovrapanel"), std::string("modem"));
  for (int i = 0; i < 3; ++i) {
    const auto outcome = listener.next();
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->preferencesWritten) << i;
    EXPECT_EQ(outcome->reason, "the arguments are not three texts") << i;
  }
  EXPECT_EQ(slurp(prefs_), kPreferences);
  // The same arguments in the right shape are applied.
  rawSender().emitSignal(KOVRA_DNS_SETTING_MEMBER)
      .onInterface(KOVRA_DNS_SETTING_INTERFACE)
      .withArguments(std::string("Kovrapanel"), std::string("modem"), dns);
  const auto outcome = listener.next();
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->preferencesWritten) << outcome->reason;
}

// A sender of another user: a child that becomes "nobody", connects, sends
// the signal when told, and stays connected until the parent lets it go.
class OtherUserSender {
 public:
  OtherUserSender(uid_t uid, gid_t gid) {
    if (::pipe(go_) != 0 || ::pipe(sent_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(go_[1]);
      ::close(sent_[0]);
      if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(3);
      char c = 0;
      if (::read(go_[0], &c, 1) != 1) ::_exit(4);
      try {
        auto connection = sdbus::createSessionBusConnection();
        auto sender = sdbus::createObject(*connection, KOVRA_DNS_SETTING_PATH);
        sender->emitSignal(KOVRA_DNS_SETTING_MEMBER)
            .onInterface(KOVRA_DNS_SETTING_INTERFACE)
            .withArguments(std::string("Kovrapanel"), std::string("modem"),
                           std::string(R"({"ServerAddresses": ["198.51.100.7"]})"));
        std::string id;
        sdbus::createProxy(*connection, "org.freedesktop.DBus", "/org/freedesktop/DBus")
            ->callMethod("GetId")
            .onInterface("org.freedesktop.DBus")
            .storeResultsTo(id);
        [[maybe_unused]] const ssize_t n = ::write(sent_[1], "s", 1);
        while (::read(go_[0], &c, 1) > 0) {
        }
        ::_exit(0);
      } catch (...) {
        ::_exit(5);
      }
    }
    ::close(go_[0]);
    ::close(sent_[1]);
  }
  // True once the signal is out.
  bool send() {
    if (::write(go_[1], "g", 1) != 1) return false;
    pollfd fd{sent_[0], POLLIN, 0};
    char c = 0;
    return ::poll(&fd, 1, 5000) == 1 && ::read(sent_[0], &c, 1) == 1;
  }
  ~OtherUserSender() {
    ::close(go_[1]);
    ::close(sent_[0]);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }

 private:
  int go_[2] = {-1, -1}, sent_[2] = {-1, -1};
  pid_t pid_ = -1;
};

TEST_F(DnsdTest, OnlyTrustedUsersChangeAnything) {
  if (::geteuid() != 0) GTEST_SKIP() << "a sender of another user needs root to become that user";
  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  linkUp("modem", "ppp0");
  struct Case {
    const char* what;
    std::vector<uid_t> trusted;
    bool applied;
  };
  const Case cases[] = {
      {"a user not named is refused", {}, false},
      {"the user named with --user is trusted", {uid}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(prefs_) << kPreferences;
    // Forked before the listener's thread starts: the child then runs alone.
    OtherUserSender sender(uid, gid);
    ListenerConfig settings = config();
    settings.trustedUsers = c.trusted;
    RunningListener listener(settings);
    ASSERT_TRUE(sender.send());
    const auto outcome = listener.next();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->uid, uid);
    EXPECT_EQ(outcome->applied, c.applied) << outcome->reason;
    if (c.applied) {
      EXPECT_EQ(Value::parse(slurp(prefs_)), withDns("modem", {{"ServerAddresses", {"198.51.100.7"}}}));
      EXPECT_TRUE(std::filesystem::exists(resolv_ + "/ppp0.conf"));
    } else {
      EXPECT_EQ(outcome->reason, "the sender is not trusted");
      EXPECT_EQ(slurp(prefs_), kPreferences);
      EXPECT_TRUE(noFragments());
      const auto logs = listener.logs();
      ASSERT_EQ(logs.size(), 1u);
      EXPECT_NE(logs[0].find("uid " + std::to_string(uid)), std::string::npos) << logs[0];
      EXPECT_NE(logs[0].find("sender :"), std::string::npos) << logs[0];
    }
  }
}

TEST_F(DnsdTest, ASecondListenerDoesNotStart) {
  RunningListener first(config());
  Listener second(config());
  std::string error;
  EXPECT_FALSE(second.open(&error));
  EXPECT_NE(error.find(KOVRA_DNS_LISTENER_NAME), std::string::npos) << error;
}

}  // namespace
}  // namespace kovra::dnsd
