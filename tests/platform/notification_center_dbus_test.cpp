// The D-Bus notification center, on a bus of the test's own: a dbus-daemon
// child on a socket in a temporary folder, the session bus for the process.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sdbus-c++/sdbus-c++.h>

#include "dbus/private_bus.h"
#include "kovra/dns_setting.h"
#include "kovra/hostfw.h"
#include "platform/notification_center.h"

namespace kovra {
namespace {

using namespace std::chrono_literals;

using kovra::test::PrivateBus;

// One signal as a listener received it.
struct Received {
  std::string path, interface, member, sender;
  std::string object, serviceId, dns;
};

// A listener on its own connection and thread.
class SignalListener {
 public:
  SignalListener() {
    connection_ = sdbus::createSessionBusConnection();
    connection_->addMatch(
        "type='signal',interface='" KOVRA_DNS_SETTING_INTERFACE "'",
        [this](sdbus::Message& message) {
          Received got{message.getPath(), message.getInterfaceName(), message.getMemberName(), message.getSender(),
                       {}, {}, {}};
          message >> got.object >> got.serviceId >> got.dns;
          std::lock_guard lock(mutex_);
          received_.push_back(got);
          arrived_.notify_all();
        },
        sdbus::floating_slot);
    connection_->enterEventLoopAsync();
  }
  ~SignalListener() { connection_->leaveEventLoop(); }

  // The signals received once count of them have come, or after a while.
  std::vector<Received> waitFor(size_t count, std::chrono::milliseconds patience = 5s) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, patience, [&] { return received_.size() >= count; });
    return received_;
  }
  // The user of a bus name, as a listener asks for it.
  uint32_t userOf(const std::string& name) {
    auto bus = sdbus::createProxy(*connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus");
    uint32_t uid = 0;
    bus->callMethod("GetConnectionUnixUser")
        .onInterface("org.freedesktop.DBus")
        .withArguments(name)
        .storeResultsTo(uid);
    return uid;
  }

 private:
  std::unique_ptr<sdbus::IConnection> connection_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Received> received_;
};

class DBusNotificationCenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kovra-nc-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    savedSettings_ = ConfigManager::sharedConfigManager()->settings();
    Value settings = savedSettings_.is_object() ? savedSettings_ : Value::object();
    settings[KOVRA_DBUS_SETTINGS_MODULE][KOVRA_DBUS_SETTINGS_BUS_KEY] = KOVRA_DBUS_SESSION_BUS;
    ConfigManager::sharedConfigManager()->setSettings(settings);
    setSystemLogSink([this](const std::string& line) {
      std::lock_guard lock(logMutex_);
      logs_.push_back(line);
    });
    bus_ = std::make_unique<PrivateBus>(dir_);
    center_ = makeDBusNotificationCenter();
  }
  void TearDown() override {
    center_.reset();
    bus_.reset();
    setSystemLogSink({});
    ConfigManager::sharedConfigManager()->setSettings(savedSettings_);
    std::filesystem::remove_all(dir_);
  }
  std::vector<std::string> logs() {
    std::lock_guard lock(logMutex_);
    return logs_;
  }
  static Value dnsSetting(const std::string& serviceId, Value dns) {
    return Value{{KOVRA_DNS_SETTING_SERVICE_ID_KEY, serviceId}, {KOVRA_DNS_SETTING_DNS_KEY, std::move(dns)}};
  }

  std::string dir_;
  Value savedSettings_;
  std::unique_ptr<PrivateBus> bus_;
  std::shared_ptr<NotificationCenter> center_;
  std::mutex logMutex_;
  std::vector<std::string> logs_;
};

TEST_F(DBusNotificationCenterTest, PostReachesAListenerWithTheExactArguments) {
  SignalListener listener;
  const Value dns = {{"ServerAddresses", {"192.0.2.1", "2001:db8::53"}}, {"SearchDomains", {"example.net"}},
                     {"Note", "caf\u00e9 \"quoted\""}};
  ASSERT_TRUE(center_->post("DNSSetting", "Kovrapanel", dnsSetting("modem-1.a_b", dns)));
  const auto got = listener.waitFor(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].path, "/org/kovra/Notifications");
  EXPECT_EQ(got[0].interface, "org.kovra.Notifications");
  EXPECT_EQ(got[0].member, "DNSSetting");
  EXPECT_EQ(got[0].object, "Kovrapanel");
  EXPECT_EQ(got[0].serviceId, "modem-1.a_b");
  EXPECT_EQ(Value::parse(got[0].dns), dns);
  // A listener asks the bus who sent the signal after it has it: the sender
  // must still be there.
  EXPECT_EQ(listener.userOf(got[0].sender), ::getuid());
}

TEST_F(DBusNotificationCenterTest, NothingIsSentWithoutTheDnsSettingsForm) {
  SignalListener listener;
  struct Case {
    const char* what;
    const char* name;
    Value userInfo;
  };
  const Case cases[] = {
      {"another notification", "OtherNote", dnsSetting("modem", {{"ServerAddresses", {"192.0.2.1"}}})},
      {"no service identifier", "DNSSetting", Value{{"DNS", {{"ServerAddresses", {"192.0.2.1"}}}}}},
      {"a service identifier that is no text", "DNSSetting", Value{{"ServiceID", 7}, {"DNS", Value::object()}}},
      {"no DNS dictionary", "DNSSetting", Value{{"ServiceID", "modem"}}},
      {"a DNS list, not a dictionary", "DNSSetting", Value{{"ServiceID", "modem"}, {"DNS", {"192.0.2.1"}}}},
      {"user information that is no dictionary", "DNSSetting", Value("modem")},
      {"a text that is not UTF-8", "DNSSetting", dnsSetting("modem", {{"ServerAddresses", {"\xff\xfe"}}})},
  };
  for (const Case& c : cases) {
    const size_t before = logs().size();
    EXPECT_FALSE(center_->post(c.name, "Kovrapanel", c.userInfo)) << c.what;
    EXPECT_EQ(logs().size(), before + 1) << c.what;
  }
  // A good post after them all arrives first: none of them was sent.
  ASSERT_TRUE(center_->post("DNSSetting", "Kovrapanel", dnsSetting("last", {{"ServerAddresses", Value::array()}})));
  const auto got = listener.waitFor(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].serviceId, "last");
  EXPECT_EQ(listener.waitFor(2, 200ms).size(), 1u);
}

TEST_F(DBusNotificationCenterTest, NoBusMeansFalseAndOneLogLine) {
  const Value setting = dnsSetting("modem", {{"ServerAddresses", {"192.0.2.1"}}});
  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir_ + "/nothing-here").c_str(), 1);
  bool posted = true;
  EXPECT_NO_THROW(posted = center_->post("DNSSetting", "Kovrapanel", setting));
  EXPECT_FALSE(posted);
  EXPECT_EQ(logs().size(), 1u);

  // The kept connection's bus goes away: the post fails, and a new bus is
  // used at the next post.
  ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_->address().c_str(), 1);
  ASSERT_TRUE(center_->post("DNSSetting", "Kovrapanel", setting));
  bus_->stop();
  EXPECT_NO_THROW(posted = center_->post("DNSSetting", "Kovrapanel", setting));
  EXPECT_FALSE(posted);
  EXPECT_EQ(logs().size(), 2u);
  bus_->start();
  SignalListener listener;
  EXPECT_TRUE(center_->post("DNSSetting", "Kovrapanel", setting));
  EXPECT_EQ(listener.waitFor(1).size(), 1u);
}

TEST_F(DBusNotificationCenterTest, PostsFromManyThreadsAllArriveWhole) {
  SignalListener listener;
  constexpr int kThreads = 4, kPosts = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < kPosts; ++i) {
        const std::string id = "svc" + std::to_string(t) + "-" + std::to_string(i);
        EXPECT_TRUE(center_->post("DNSSetting", "Kovrapanel", dnsSetting(id, {{"ServerAddresses", {"192.0.2.1"}}})));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  const auto got = listener.waitFor(kThreads * kPosts);
  ASSERT_EQ(got.size(), static_cast<size_t>(kThreads * kPosts));
  // Each thread's posts arrive in its order.
  std::vector<int> next(kThreads, 0);
  for (const Received& r : got) {
    const int t = r.serviceId[3] - '0';
    EXPECT_EQ(r.serviceId, "svc" + std::to_string(t) + "-" + std::to_string(next[t]++));
    EXPECT_EQ(Value::parse(r.dns), (Value{{"ServerAddresses", {"192.0.2.1"}}}));
  }
}

}  // namespace
}  // namespace kovra
