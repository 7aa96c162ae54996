// SerialManager's dialing of the modem port's network service: the shared
// dialer it holds, the start on the modem port's service, and the forwards.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kovra/serial_manager.h"
#include "netsettings/sc_dial_manager.h"
#include "netsettings/sc_preferences_tools.h"
#include "platform/network_connection.h"
#include "platform/network_connection_memory.h"

namespace kovra {

struct SerialManagerTestPeer {
  static void setModemPath(SerialManager& m, const std::string& path) {
    m.bsdModemName_ = std::make_unique<std::string>(path);
  }
  static std::optional<std::string>& serviceID(SerialManager& m) { return m.serviceID_; }
  static SCDialManager* dialer(const SerialManager& m) { return m.pppDialManager_; }
};

}  // namespace kovra

namespace {

using kovra::SCDialManager;
using kovra::SerialManager;
using kovra::SerialManagerTestPeer;
using kovra::Value;

constexpr const char* kModemPath = "/dev/cu.KVRUSBModem_7";

class FakeNetworkSettings : public kovra::SCPreferencesTools {
 public:
  std::map<std::string, std::string> services;
  std::vector<std::string> lookups;

  std::optional<std::string> getServiceIDOfBSDName(const std::string& name) override {
    lookups.push_back(name);
    const auto it = services.find(name);
    if (it == services.end()) return std::nullopt;
    return it->second;
  }
};

class SerialManagerSCDialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kovra::useNetworkConnections(connections_);
    kovra::SCPreferencesTools::useSCPreferencesTools(&settings_);
    kovra::setSystemLogSink([this](const std::string& line) { logs_.push_back(line); });
  }
  void TearDown() override {
    kovra::setSystemLogSink({});
    kovra::SCPreferencesTools::useSCPreferencesTools(nullptr);
    kovra::useNetworkConnections(nullptr);
  }

  std::shared_ptr<kovra::MemoryNetworkConnections> connections_ = std::make_shared<kovra::MemoryNetworkConnections>();
  FakeNetworkSettings settings_;
  std::vector<std::string> logs_;
  SerialManager manager_;
};

TEST_F(SerialManagerSCDialTest, HoldsTheSharedDialer) {
  EXPECT_EQ(SerialManagerTestPeer::dialer(manager_), SCDialManager::sharedManager());
}

TEST_F(SerialManagerSCDialTest, WithoutAModemPortNothingStartsAndTheControllerIdentifierStays) {
  SerialManagerTestPeer::serviceID(manager_) = "svc-controller";
  EXPECT_FALSE(manager_.pppConnectonStart());
  EXPECT_EQ(logs_, (std::vector<std::string>{"BSDModem is NULL"}));
  EXPECT_EQ(SerialManagerTestPeer::serviceID(manager_), std::optional<std::string>("svc-controller"));
  EXPECT_TRUE(settings_.lookups.empty());
  EXPECT_TRUE(connections_->requested().empty());
}

TEST_F(SerialManagerSCDialTest, EachStartOnAFoundServiceMakesAFreshConnection) {
  SerialManagerTestPeer::setModemPath(manager_, kModemPath);
  SerialManagerTestPeer::serviceID(manager_) = "svc-controller";
  settings_.services[kModemPath] = "modem";
  manager_.setPppConfigraion({{"TelNumber", "*99#"}});

  EXPECT_TRUE(manager_.pppConnectonStart());
  EXPECT_EQ(SerialManagerTestPeer::serviceID(manager_), std::nullopt);
  EXPECT_TRUE(manager_.pppConnectonStart());
  EXPECT_EQ(settings_.lookups, (std::vector<std::string>{kModemPath, kModemPath}));
  EXPECT_EQ(connections_->requested(), (std::vector<std::string>{"modem", "modem"}));
  const auto made = connections_->made();
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0], nullptr) << "the first start's connection was let go";
  ASSERT_EQ(made[1]->starts().size(), 1u);
  EXPECT_EQ(made[1]->starts()[0].userOptions.at("PPP").at("CommRemoteAddress"), "*99#");

  // No service found: the connection of the last start is started again.
  settings_.services.clear();
  EXPECT_TRUE(manager_.pppConnectonStart());
  EXPECT_EQ(connections_->requested().size(), 2u);
  EXPECT_EQ(made[1]->starts().size(), 2u);
}

TEST_F(SerialManagerSCDialTest, ForwardsReachTheSharedDialer) {
  SCDialManager* dialer = SCDialManager::sharedManager();
  manager_.setPppConfigraion({{"UserName", "web"}});
  EXPECT_EQ(dialer->getPPPConfigration(), (Value{{"UserName", "web"}}));

  SerialManagerTestPeer::setModemPath(manager_, kModemPath);
  settings_.services[kModemPath] = "modem";
  ASSERT_TRUE(manager_.pppConnectonStart());
  const auto connection = connections_->made().back();
  connection->setStatistics({{"PPP", {{"BytesIn", 3}, {"BytesOut", 4}}}});

  const Value& status = manager_.getPppSCDialStatus();
  EXPECT_EQ(&status, &dialer->getPPPConnectionStatus());
  EXPECT_EQ(status.at("ReceiveBytes"), 3);
  EXPECT_TRUE(manager_.pppConnectonStop());
  EXPECT_EQ(connection->stops(), (std::vector<bool>{true}));
  connection->setStopResult(false);
  EXPECT_FALSE(manager_.pppConnectonStop());
}

}  // namespace
