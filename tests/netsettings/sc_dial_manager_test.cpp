// The dialer of the modem's network service on memory connections, a
// memory dynamic store and a clock of the test's: the call settings as user
// options, the identity of the service identifier, start and stop, the
// status record and its fallbacks, the connection's age, the DNS entity.
#include "netsettings/sc_dial_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/dynamic_store.h"
#include "platform/dynamic_store_memory.h"
#include "platform/network_connection_memory.h"
#include "platform/preferences.h"
#include "platform/uptime.h"

namespace {

using kovra::MemoryDynamicStore;
using kovra::MemoryNetworkConnection;
using kovra::MemoryNetworkConnections;
using kovra::SCDialManager;
using kovra::ServiceID;
using kovra::Value;

constexpr const char* kPassword = "pw-Zq81-secret";
constexpr const char* kScript = "/etc/ppp/peers/KVR USB MODEM";

ServiceID newID(const char* text) { return std::make_shared<const std::string>(text); }

Value fullSettings() {
  return {{"TelNumber", "*99#"},   {"UserName", "web"}, {"Password", kPassword},   {"pppFlag", 3},
          {"mtuSize", 1400},       {"disableAlertWindow", false}, {"dnsFlag", 1}, {"DialScript", kScript}};
}

class SCDialManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kovra::useNetworkConnections(connections_);
    kovra::useDynamicStore(store_);
    kovra::setSystemLogSink([this](const std::string& line) { logs_.push_back(line); });
    dialer_.setUpTimeSource([this] { return kovra::durationOfSeconds(now_); });
  }
  void TearDown() override {
    kovra::setSystemLogSink({});
    kovra::useNetworkConnections(nullptr);
    kovra::useDynamicStore(nullptr);
  }

  // The connection the dialer holds now, made by the test's factory.
  std::shared_ptr<MemoryNetworkConnection> lastMade() const {
    const auto made = connections_->made();
    return made.empty() ? nullptr : made.back();
  }
  void expectNoLineHolds(const std::string& secret) const {
    for (const auto& line : logs_) EXPECT_EQ(line.find(secret), std::string::npos) << line;
  }

  std::shared_ptr<MemoryNetworkConnections> connections_ = std::make_shared<MemoryNetworkConnections>();
  std::shared_ptr<MemoryDynamicStore> store_ = std::make_shared<MemoryDynamicStore>();
  std::vector<std::string> logs_;
  double now_ = 1000.0;  // up-time seconds
  SCDialManager dialer_;
};

TEST_F(SCDialManagerTest, StartAndStopWithoutAConnectionFailAndSayZero) {
  dialer_.setPPPConfigration(fullSettings());
  EXPECT_FALSE(dialer_.startPPPConnection());
  EXPECT_FALSE(dialer_.stopPPPConnection());
  EXPECT_EQ(logs_, (std::vector<std::string>{"Start the PPP connection: 0", "Stop the PPP connection: 0"}));
}

// Each case names the settings it changes from none; the PPP options are
// compared whole, so an option that should be left out and is not shows.
TEST_F(SCDialManagerTest, SettingsBecomePPPOptions) {
  struct Case {
    const char* what;
    Value settings;
    Value ppp;
  };
  const Case cases[] = {
      {"pppFlag 3 is CHAP", {{"pppFlag", 3}}, {{"AuthProtocol", "CHAP"}}},
      {"pppFlag 0 is PAP", {{"pppFlag", 0}}, {{"AuthProtocol", "PAP"}}},
      {"pppFlag 1 is PAP", {{"pppFlag", 1}}, {{"AuthProtocol", "PAP"}}},
      {"pppFlag 2 is PAP", {{"pppFlag", 2}}, {{"AuthProtocol", "PAP"}}},
      {"pppFlag 4 is PAP", {{"pppFlag", 4}}, {{"AuthProtocol", "PAP"}}},
      {"pppFlag 3.0 is CHAP by its integer value", {{"pppFlag", 3.0}}, {{"AuthProtocol", "CHAP"}}},
      {"no pppFlag, no protocol", {{"TelNumber", "*99#"}}, {{"CommRemoteAddress", "*99#"}}},
      {"alerts shown", {{"disableAlertWindow", false}}, {{"AlertEnable", 65535}}},
      {"alerts hidden", {{"disableAlertWindow", true}}, {{"AlertEnable", 0}}},
      {"mtu 0 left out", {{"mtuSize", 0}}, Value::object()},
      {"mtu kept as given", {{"mtuSize", 1400}}, {{"LCPMTU", 1400}}},
      {"dnsFlag passed unchanged", {{"dnsFlag", "yes"}}, {{"IPCPUsePeerDNS", "yes"}}},
      {"texts", {{"UserName", "web"}, {"Password", kPassword}}, {{"AuthName", "web"}, {"AuthPassword", kPassword}}},
      {"a null setting is an absent one", {{"UserName", nullptr}}, Value::object()},
  };
  for (const Case& c : cases) {
    SCDialManager dialer;
    dialer.setPPPConfigration(c.settings);
    EXPECT_EQ(dialer.createPPPOptions(), c.ppp) << c.what;
  }
}

TEST_F(SCDialManagerTest, UserOptionsHoldBothEntities) {
  EXPECT_TRUE(dialer_.createModemOptions().is_null());
  EXPECT_TRUE(dialer_.createPPPOptions().is_null());
  EXPECT_EQ(dialer_.createUserOptions(), Value::object());

  dialer_.setPPPConfigration(fullSettings());
  const Value expected = {{"Modem", {{"ConnectionScript", kScript}}},
                          {"PPP",
                           {{"CommRemoteAddress", "*99#"},
                            {"AuthName", "web"},
                            {"AuthPassword", kPassword},
                            {"AuthProtocol", "CHAP"},
                            {"LCPMTU", 1400},
                            {"AlertEnable", 65535},
                            {"IPCPUsePeerDNS", 1}}}};
  EXPECT_EQ(dialer_.createUserOptions(), expected);
}

TEST_F(SCDialManagerTest, SettingsAreReplacedOnlyByAnotherPresentObject) {
  dialer_.setPPPConfigration(fullSettings());
  // The stored settings handed back must not be wiped on the way in.
  dialer_.setPPPConfigration(dialer_.getPPPConfigration());
  EXPECT_EQ(dialer_.getPPPConfigration(), fullSettings());
  dialer_.setPPPConfigration(Value());
  EXPECT_EQ(dialer_.getPPPConfigration(), fullSettings());
  dialer_.setPPPConfigration({{"TelNumber", "*98#"}});
  EXPECT_EQ(dialer_.getPPPConfigration(), (Value{{"TelNumber", "*98#"}}));
}

TEST_F(SCDialManagerTest, AConnectionBelongsToAnIdentifierObjectNotToItsText) {
  const ServiceID first = newID("modem");
  dialer_.createPPPConnectionWithServiceID(first);
  dialer_.createPPPConnectionWithServiceID(first);
  dialer_.createPPPConnectionWithServiceID(nullptr);
  ASSERT_EQ(connections_->made().size(), 1u);
  EXPECT_EQ(dialer_.getPPPServiceID(), first);
  const auto firstConnection = lastMade();

  const ServiceID sameText = newID("modem");
  dialer_.createPPPConnectionWithServiceID(sameText);
  ASSERT_EQ(connections_->made().size(), 2u);
  EXPECT_EQ(firstConnection.use_count(), 1) << "the dialer let the earlier connection go";
  EXPECT_EQ(firstConnection->unschedules(), 1) << "after taking it off the run loop";
  EXPECT_EQ(lastMade()->serviceId(), "modem");
  EXPECT_EQ(dialer_.getPPPServiceID(), sameText);
}

TEST_F(SCDialManagerTest, StartHandsTheUserOptionsOverWithoutLingering) {
  dialer_.setPPPConfigration(fullSettings());
  dialer_.createPPPConnectionWithServiceID(newID("modem"));
  EXPECT_TRUE(dialer_.startPPPConnection());
  lastMade()->setStartResult(false);
  EXPECT_FALSE(dialer_.startPPPConnection());

  const auto starts = lastMade()->starts();
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[0].userOptions, dialer_.createUserOptions());
  EXPECT_FALSE(starts[0].linger);
  EXPECT_EQ(logs_, (std::vector<std::string>{"Start the PPP connection: 1", "Start the PPP connection: 0"}));
  expectNoLineHolds(kPassword);
}

TEST_F(SCDialManagerTest, WithoutADialScriptTheModemEntityIsEmptyAndTheCallStillStarts) {
  Value settings = fullSettings();
  settings.erase("DialScript");
  dialer_.setPPPConfigration(settings);
  dialer_.createPPPConnectionWithServiceID(newID("modem"));
  EXPECT_TRUE(dialer_.startPPPConnection());
  const auto starts = lastMade()->starts();
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].userOptions.at("Modem"), Value::object());
}

TEST_F(SCDialManagerTest, StopIsForced) {
  dialer_.createPPPConnectionWithServiceID(newID("modem"));
  EXPECT_TRUE(dialer_.stopPPPConnection());
  lastMade()->setStopResult(false);
  EXPECT_FALSE(dialer_.stopPPPConnection());
  EXPECT_EQ(lastMade()->stops(), (std::vector<bool>{true, true}));
  EXPECT_EQ(logs_, (std::vector<std::string>{"Stop the PPP connection: 1", "Stop the PPP connection: 0"}));
}

TEST_F(SCDialManagerTest, StatusWithoutAConnectionHoldsOnlyTheFallbacks) {
  const Value expected = {{"IPAddresses", "00.00.00.00"}, {"ConnectTime", 0}, {"ConnectStatus", 0}};
  EXPECT_EQ(dialer_.getPPPConnectionStatus(), expected);
}

TEST_F(SCDialManagerTest, StatusOfARunningLink) {
  dialer_.createPPPConnectionWithServiceID(newID("modem"));
  lastMade()->setStatistics({{"PPP", {{"BytesIn", 5120}, {"BytesOut", 2048}}}});
  lastMade()->setExtendedStatus({{"IPv4", {{"Addresses", {"10.64.1.7", "10.64.1.8"}}}},
                                 {"PPP", {{"ConnectTime", now_ - 90}, {"Status", 8}}}});
  const Value& status = dialer_.getPPPConnectionStatus();
  EXPECT_EQ(status.at("ReceiveBytes"), 5120);
  EXPECT_EQ(status.at("SendBytes"), 2048);
  EXPECT_EQ(status.at("IPAddresses"), "10.64.1.7");
  ASSERT_TRUE(status.at("ConnectTime").is_number_float());
  EXPECT_NEAR(status.at("ConnectTime").get<double>(), 90.0, 1e-3);
  EXPECT_EQ(status.at("ConnectStatus"), 8);
  EXPECT_EQ(status.size(), 5u);
}

// What the platform does not tell shows as the fallback of its key alone.
TEST_F(SCDialManagerTest, MissingPlatformDataFallsBack) {
  struct Case {
    const char* what;
    Value statistics;
    Value extended;
    Value expected;
  };
  const Value fallbacks = {{"ReceiveBytes", 0}, {"SendBytes", 0}, {"IPAddresses", "00.00.00.00"},
                           {"ConnectTime", 0},  {"ConnectStatus", 0}};
  auto with = [&](Value changes) {
    Value v = fallbacks;
    v.update(changes);
    return v;
  };
  const Case cases[] = {
      {"nothing at all", Value(), Value(), fallbacks},
      {"no PPP entity in the statistics", {{"IPv4", Value::object()}}, Value(), fallbacks},
      {"bytes in only", {{"PPP", {{"BytesIn", 7}}}}, Value(), with({{"ReceiveBytes", 7}})},
      {"an empty address list", Value(), {{"IPv4", {{"Addresses", Value::array()}}}}, fallbacks},
      {"an address list that is not a list", Value(), {{"IPv4", {{"Addresses", "10.0.0.1"}}}}, fallbacks},
      {"status without a connect time", Value(), {{"PPP", {{"Status", 1}}}}, with({{"ConnectStatus", 1}})},
      {"a connect time later than now", Value(), {{"PPP", {{"ConnectTime", 1000.5}}}}, fallbacks},
  };
  for (const Case& c : cases) {
    SCDialManager dialer;
    dialer.setUpTimeSource([this] { return kovra::durationOfSeconds(now_); });
    dialer.createPPPConnectionWithServiceID(newID("modem"));
    lastMade()->setStatistics(c.statistics);
    lastMade()->setExtendedStatus(c.extended);
    const Value& status = dialer.getPPPConnectionStatus();
    EXPECT_EQ(status, c.expected) << c.what;
    EXPECT_TRUE(status.at("ConnectTime").is_number_integer()) << c.what;
  }
}

TEST_F(SCDialManagerTest, TheStatusRecordIsOneObjectEmptiedAtEveryRequest) {
  dialer_.createPPPConnectionWithServiceID(newID("modem"));
  lastMade()->setStatistics({{"PPP", {{"BytesIn", 1}, {"BytesOut", 2}}}});
  const Value* first = &dialer_.getPPPConnectionStatus();
  EXPECT_TRUE(first->contains("ReceiveBytes"));

  // The next identifier gets no connection: the counters must not linger.
  connections_->failNextCreate();
  dialer_.createPPPConnectionWithServiceID(newID("other"));
  const Value* second = &dialer_.getPPPConnectionStatus();
  EXPECT_EQ(second, first);
  EXPECT_FALSE(second->contains("ReceiveBytes"));
  EXPECT_FALSE(second->contains("SendBytes"));
  EXPECT_FALSE(dialer_.startPPPConnection());
}

TEST_F(SCDialManagerTest, ConnectTimeIsTheAgeInUpTimeSeconds) {
  struct Case {
    const char* what;
    double now;  // given to the dialer in the platform's form
    Value connectTime;
    Value expected;  // null: nil
  };
  const Case cases[] = {
      {"nil for nil", 1000, Value(), Value()},
      {"90 s ago, up-time in microseconds", 1000, 910, 90.0},
      {"90 s ago, up-time in milliseconds", 5000, 4910.0, 90.0},
      {"now is 0", 1000, 1000, 0},
      {"later than now is 0", 1000, 1200, 0},
      {"a text is read by its number", 1000, "910", 90.0},
  };
  ASSERT_LT(kovra::durationOfSeconds(1000), 0) << "microseconds at 1000 s";
  ASSERT_GT(kovra::durationOfSeconds(5000), 0) << "milliseconds at 5000 s";
  for (const Case& c : cases) {
    dialer_.setUpTimeSource([&c] { return kovra::durationOfSeconds(c.now); });
    const Value got = dialer_.processConnectTime(c.connectTime);
    if (c.expected.is_null()) {
      EXPECT_TRUE(got.is_null()) << c.what;
    } else if (c.expected.is_number_float()) {
      ASSERT_TRUE(got.is_number_float()) << c.what;
      EXPECT_NEAR(got.get<double>(), c.expected.get<double>(), 1e-3) << c.what;
    } else {
      EXPECT_TRUE(got.is_number_integer()) << c.what;
      EXPECT_EQ(got, c.expected) << c.what;
    }
  }
}

TEST_F(SCDialManagerTest, DnsEntityOfTheServiceFromTheStateDomain) {
  const Value dns = {{"ServerAddresses", {"192.0.2.53"}}};
  store_->setValue("State:/Network/Service/modem/DNS", dns);

  EXPECT_TRUE(dialer_.getPPPDNSInfoByServeiceID(nullptr).is_null());
  EXPECT_TRUE(store_->openedNames().empty()) << "no store opened for a missing identifier";
  EXPECT_EQ(dialer_.getPPPDNSInfoByServeiceID(newID("modem")), dns);
  EXPECT_TRUE(dialer_.getPPPDNSInfoByServeiceID(newID("wired")).is_null());
  EXPECT_EQ(store_->openedNames(), (std::vector<std::string>{"SCDialManager", "SCDialManager"}));
  EXPECT_EQ(store_->openConnections(), 0) << "each connection closed after its read";
  EXPECT_TRUE(logs_.empty());

  store_->failNextOpen();
  EXPECT_TRUE(dialer_.getPPPDNSInfoByServeiceID(newID("modem")).is_null());
  ASSERT_EQ(logs_.size(), 1u);
  EXPECT_EQ(logs_[0].rfind("[SCDialManager]SCDynamicStoreCreate: Error(", 0), 0u) << logs_[0];
}

TEST_F(SCDialManagerTest, OneSharedDialer) {
  SCDialManager* shared = SCDialManager::sharedManager();
  EXPECT_EQ(SCDialManager::sharedManager(), shared);
  EXPECT_EQ(kovra::gSCDialManager.load(), shared);
}

}  // namespace
