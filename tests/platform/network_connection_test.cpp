// The network connection on our PPP controller, against a scripted
// controller: the options a start sends, in order, each naming the service;
// the stop; statistics and extended status from the controller's status
// record and address; the password kept out of every log line. And the
// memory connections the dialer's tests stand on.
#include "platform/network_connection.h"

#include <gtest/gtest.h>
#include <time.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "dial/scripted_controller.h"
#include "kovra/ppp_client.h"
#include "platform/network_connection_memory.h"
#include "platform/preferences.h"
#include "platform/preferences_memory.h"
#include "platform/uptime.h"

namespace {

using kovra::Value;
using kovra::test::ControllerReply;
using kovra::test::ControllerRequest;
using kovra::test::ScriptedController;
using kovra::test::u32Bytes;
using kovra::test::Sent;
using kovra::test::kConnect;
using kovra::test::kDisconnect;
using kovra::test::option;

constexpr const char* kPassword = "pw-Zq81-secret";


std::string statusBytes(uint32_t phase, uint32_t connectTime, uint32_t in, uint32_t out) {
  const ppp_status status{phase, PPP_CAUSE_NONE, connectTime, in, out, 0, 0, 0, 0};
  return std::string(reinterpret_cast<const char*>(&status), sizeof status);
}

class ControllerConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kovra::ConfigManager::sharedConfigManager()->setSettings({{"PPP", controller_.settingsModule()}});
    prefs_->setDocument({{"NetworkServices",
                          {{"modem", {{"Interface", {{"DeviceName", "ttyUSB2"}}}}},
                           {"linked", {{"Interface", {{"DeviceName", "/dev/cu.KVRUSBModem_7"}}}}},
                           {"bare", {{"UserDefinedName", "no interface"}}}}}});
    kovra::usePreferences(prefs_);
    kovra::setSystemLogSink([this](const std::string& line) { logs_.push_back(line); });
  }
  void TearDown() override {
    kovra::setSystemLogSink({});
    kovra::usePreferences(nullptr);
    kovra::ConfigManager::sharedConfigManager()->setSettings(Value::object());
  }

  std::shared_ptr<kovra::NetworkConnection> connect(const char* serviceId) {
    return factory_->createNetworkConnection(serviceId);
  }
  // Every request, as sent; each must name the service.
  std::vector<Sent> sent(const char* serviceId) const {
    std::vector<Sent> out;
    for (const ControllerRequest& r : controller_.requests()) {
      EXPECT_EQ(r.serviceID, std::optional<std::string>(serviceId)) << "request " << r.code;
      if (r.code == PPP_SETOPTION) {
        out.push_back({r.code, r.option(), r.value()});
      } else {
        out.push_back({r.code, 0, r.data});
      }
    }
    return out;
  }
  void expectNoLineHolds(const std::string& secret) const {
    for (const auto& line : logs_) EXPECT_EQ(line.find(secret), std::string::npos) << line;
  }

  ScriptedController controller_;
  std::shared_ptr<kovra::MemoryPreferences> prefs_ = std::make_shared<kovra::MemoryPreferences>();
  std::shared_ptr<kovra::NetworkConnections> factory_ = kovra::makeControllerNetworkConnections();
  std::vector<std::string> logs_;
};

const Value kFullOptions = {
    {"Modem", {{"ConnectionScript", "/etc/ppp/peers/KVR USB MODEM"}}},
    {"PPP",
     {{"CommRemoteAddress", "*99#"},
      {"AuthName", "web"},
      {"AuthPassword", kPassword},
      {"AuthProtocol", "CHAP"},
      {"LCPMTU", 1400},
      {"AlertEnable", 65535},
      {"IPCPUsePeerDNS", 1}}}};

TEST_F(ControllerConnectionTest, StartSendsTheOptionsInOrderThenConnects) {
  EXPECT_TRUE(connect("modem")->start(kFullOptions, false));
  const std::vector<Sent> expected = {
      option(PPP_OPT_DEV_NAME, "/dev/ttyUSB2"),  option(PPP_OPT_REMOTEADDR, "*99#"),
      option(PPP_OPT_AUTH_NAME, "web"),          option(PPP_OPT_AUTH_PASSWD, kPassword),
      option(PPP_OPT_AUTH_PROTO, 2),             option(PPP_OPT_LCP_MTU, 1400),
      option(PPP_OPT_ALERTENABLE, 0xFFFFFFFFu),  option(PPP_OPT_CONN_SCRIPT, "KVR USB MODEM"),
      kConnect,
  };
  EXPECT_EQ(sent("modem"), expected);
  expectNoLineHolds(kPassword);
}

// Each case: the options after the device, before the connect.
TEST_F(ControllerConnectionTest, UserOptionsBecomeControllerOptions) {
  struct Case {
    const char* what;
    const char* service;
    Value userOptions;
    std::vector<Sent> expected;
  };
  const Case cases[] = {
      {"PAP is 1", "modem", {{"PPP", {{"AuthProtocol", "PAP"}}}}, {option(PPP_OPT_AUTH_PROTO, 1)}},
      {"an unknown protocol leaves the controller's", "modem", {{"PPP", {{"AuthProtocol", "MSCHAP2"}}}}, {}},
      {"alerts off", "modem", {{"PPP", {{"AlertEnable", 0}}}}, {option(PPP_OPT_ALERTENABLE, 0u)}},
      {"a script name without a folder", "modem", {{"Modem", {{"ConnectionScript", "USB MODEM"}}}},
       {option(PPP_OPT_CONN_SCRIPT, "USB MODEM")}},
      {"empty entities send the device alone", "modem", {{"Modem", Value::object()}, {"PPP", Value::object()}}, {}},
      {"no options at all", "modem", Value::object(), {}},
      {"a text option that is not a text is left out", "modem", {{"PPP", {{"AuthName", 7}}}}, {}},
  };
  for (const Case& c : cases) {
    controller_.clearRequests();
    EXPECT_TRUE(connect(c.service)->start(c.userOptions, false)) << c.what;
    std::vector<Sent> expected = {option(PPP_OPT_DEV_NAME, "/dev/ttyUSB2")};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    expected.push_back(kConnect);
    EXPECT_EQ(sent(c.service), expected) << c.what;
  }
}

TEST_F(ControllerConnectionTest, ADeviceNameThatIsAPathIsKept) {
  EXPECT_TRUE(connect("linked")->start(Value::object(), false));
  EXPECT_EQ(sent("linked"), (std::vector<Sent>{option(PPP_OPT_DEV_NAME, "/dev/cu.KVRUSBModem_7"), kConnect}));
}

TEST_F(ControllerConnectionTest, StartsThatSendNothing) {
  struct Case {
    const char* what;
    const char* service;
    Value userOptions;
  };
  const Case cases[] = {
      {"no interface device", "bare", kFullOptions},
      {"a service not in the preferences", "gone", kFullOptions},
      {"an identifier that would leave the service", "../modem", kFullOptions},
      {"a password over 255 bytes", "modem", {{"PPP", {{"AuthPassword", std::string(256, 'p')}}}}},
  };
  for (const Case& c : cases) {
    logs_.clear();
    EXPECT_FALSE(connect(c.service)->start(c.userOptions, false)) << c.what;
    EXPECT_EQ(controller_.accepted(), 0u) << c.what;
    EXPECT_EQ(logs_.size(), 1u) << c.what;
    expectNoLineHolds(std::string(16, 'p'));
    expectNoLineHolds(kPassword);
  }
}

TEST_F(ControllerConnectionTest, ARefusedOptionEndsTheStart) {
  controller_.answer([](const ControllerRequest& r) {
    return ControllerReply{r.code == PPP_SETOPTION && r.option() == PPP_OPT_AUTH_PASSWD ? 22u : 0u, ""};
  });
  EXPECT_FALSE(connect("modem")->start(kFullOptions, false));
  const auto requests = sent("modem");
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back(), option(PPP_OPT_AUTH_PASSWD, kPassword));
  expectNoLineHolds(kPassword);
}

TEST_F(ControllerConnectionTest, NoControllerNoStart) {
  kovra::ConfigManager::sharedConfigManager()->setSettings(
      {{"PPP", {{"ControllerSocket", controller_.socketPath() + ".none"}}}});
  EXPECT_FALSE(connect("modem")->start(kFullOptions, false));
}

TEST_F(ControllerConnectionTest, EachStartHasAReferenceOfItsOwnAndTheStopUsesTheLast) {
  const auto connection = connect("modem");
  EXPECT_FALSE(connection->stop(true)) << "nothing to stop before a start";
  EXPECT_EQ(controller_.accepted(), 0u);

  ASSERT_TRUE(connection->start(Value::object(), false));
  ASSERT_TRUE(connection->start(Value::object(), false));
  EXPECT_EQ(controller_.accepted(), 2u);
  EXPECT_TRUE(controller_.closedByClient(0)) << "the first start's reference is closed";
  controller_.clearRequests();
  EXPECT_TRUE(connection->stop(true));
  const auto requests = controller_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].connection, 1u);
  EXPECT_EQ(sent("modem"), (std::vector<Sent>{kDisconnect}));
}

TEST_F(ControllerConnectionTest, StatisticsAndStatusOfARunningLink) {
  const auto connectedAt = static_cast<uint32_t>(::time(nullptr)) - 90;
  controller_.answer([connectedAt](const ControllerRequest& r) {
    if (r.code == PPP_STATUS) return ControllerReply{0, statusBytes(PPP_PHASE_RUNNING, connectedAt, 5120, 2048)};
    if (r.code == PPP_GETOPTION && r.option() == PPP_OPT_IPCP_LOCALADDR) {
      return ControllerReply{0, u32Bytes(PPP_OPT_IPCP_LOCALADDR) + "10.64.1.7"};
    }
    return ControllerReply{};
  });
  const auto connection = connect("modem");
  EXPECT_TRUE(connection->copyStatistics().is_null()) << "no status before a start";
  EXPECT_TRUE(connection->copyExtendedStatus().is_null());
  ASSERT_TRUE(connection->start(Value::object(), false));

  EXPECT_EQ(connection->copyStatistics(), (Value{{"PPP", {{"BytesIn", 5120}, {"BytesOut", 2048}}}}));
  const Value extended = connection->copyExtendedStatus();
  EXPECT_EQ(extended.at("IPv4"), (Value{{"Addresses", {"10.64.1.7"}}}));
  EXPECT_EQ(extended.at("PPP").at("Status"), kovra::kPPPStatusConnected);
  // In up-time seconds: the link's age, as the dialer counts it.
  EXPECT_NEAR(kovra::upTimeSeconds() - extended.at("PPP").at("ConnectTime").get<double>(), 90.0, 2.0);
  sent("modem");  // every request names the service
}

TEST_F(ControllerConnectionTest, PhasesBecomeStatusNumbers) {
  struct Case {
    uint32_t phase;
    int status;
  };
  const Case cases[] = {
      {PPP_PHASE_IDLE, 0}, {PPP_PHASE_CONNECTING, 1}, {PPP_PHASE_RUNNING, 8}, {PPP_PHASE_DISCONNECTING, 9}, {77, 0},
  };
  const auto connection = connect("modem");
  ASSERT_TRUE(connection->start(Value::object(), false));
  for (const Case& c : cases) {
    controller_.answer([&c](const ControllerRequest& r) {
      if (r.code == PPP_STATUS) return ControllerReply{0, statusBytes(c.phase, 0, 0, 0)};
      return ControllerReply{};  // no address
    });
    const Value extended = connection->copyExtendedStatus();
    EXPECT_EQ(extended, (Value{{"PPP", {{"Status", c.status}}}})) << "phase " << c.phase;
  }
}

TEST_F(ControllerConnectionTest, AFailedStatusRequestTellsNothing) {
  const auto connection = connect("modem");
  ASSERT_TRUE(connection->start(Value::object(), false));
  controller_.answer([](const ControllerRequest& r) {
    return ControllerReply{r.code == PPP_STATUS ? 1u : 0u, ""};
  });
  EXPECT_TRUE(connection->copyStatistics().is_null());
  EXPECT_TRUE(connection->copyExtendedStatus().is_null());
}

TEST(MemoryNetworkConnections, RecordWhatWasAskedAndSeeWhatWasLetGo) {
  auto connections = std::make_shared<kovra::MemoryNetworkConnections>();
  kovra::useNetworkConnections(connections);
  connections->failNextCreate();
  EXPECT_EQ(kovra::networkConnections().createNetworkConnection("a"), nullptr);
  auto held = kovra::networkConnections().createNetworkConnection("b");
  kovra::networkConnections().createNetworkConnection("c");  // dropped at once
  EXPECT_EQ(connections->requested(), (std::vector<std::string>{"a", "b", "c"}));
  const auto made = connections->made();
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0].get(), held.get());
  EXPECT_EQ(made[1], nullptr);
  kovra::useNetworkConnections(nullptr);
}

TEST(NetworkConnectionPassword, WipedInPlace) {
  Value options = {{"PPP", {{"AuthPassword", kPassword}}}};
  kovra::wipeUserOptionsPassword(options);
  EXPECT_EQ(options.at("PPP").at("AuthPassword").get<std::string>(), std::string(std::strlen(kPassword), '\0'));
  Value none = {{"PPP", {{"AuthName", "web"}}}};
  kovra::wipeUserOptionsPassword(none);
  EXPECT_EQ(none, (Value{{"PPP", {{"AuthName", "web"}}}}));
}

}  // namespace
