// A data call dialed as a network service, through the whole chain on this
// machine: the modem port found by discovery, its service in the
// preferences, the network connection driving our controller, the stand-in
// pppd dialing the simulator; the link's state published by the controller,
// read back through the dynamic store; and the call's DNS servers added and
// taken out again through a bus of the test's own and kovra-dnsd's listener.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "daemons/running_listener.h"
#include "dbus/private_bus.h"
#include "dial/modem_and_controller.h"
#include "kovra/dns_setting.h"
#include "kovra/hostfw.h"
#include "kovra/serial_manager.h"
#include "netsettings/sc_preferences_tools.h"
#include "platform/notification_center.h"
#include "platform/preferences.h"
#include "platform/preferences_memory.h"

namespace {

using namespace std::chrono_literals;
using kovra::Value;

constexpr const char* kService = "modem-1";

// The status record once its status is `status`, or the last one after 10 s.
Value waitForStatus(kovra::SerialManager& manager, int status) {
  Value last;
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < until) {
    last = manager.getPppSCDialStatus();
    if (last["ConnectStatus"] == status) break;
    std::this_thread::sleep_for(20ms);
  }
  return last;
}

// The modem port's dial-up service with the DNS servers the user set.
Value modemService(const std::string& modemPort) {
  Value prefs = {{"CurrentSet", "/Sets/default"}};
  prefs["Sets"]["default"]["Network"]["Global"]["IPv4"]["ServiceOrder"] = {kService};
  prefs["Sets"]["default"]["Network"]["Service"][kService] = {{"__LINK__", std::string("/NetworkServices/") + kService}};
  prefs["NetworkServices"][kService]["Interface"] = {{"DeviceName", modemPort}, {"Type", "PPP"}};
  prefs["NetworkServices"][kService]["DNS"]["ServerAddresses"] = {"192.0.2.1"};
  return prefs;
}

class NetworkServiceCall : public kovra::test::ModemAndController {
 protected:
  void SetUp() override {
    ModemAndController::SetUp();
    if (HasFatalFailure()) return;
    // The modem port's dial-up service, as the preferences keep it.
    kovra::usePreferences(
        std::make_shared<kovra::MemoryPreferences>(modemService(sim_->portPath(kovra::sim::PortRole::kModem))));
  }
  void TearDown() override {
    kovra::usePreferences(nullptr);
    ModemAndController::TearDown();
  }

};

TEST_F(NetworkServiceCall, DialsTheModemsServiceAndPublishesItsAddress) {
  kovra::DeviceObserver observer;
  kovra::SerialManager manager;
  manager.registerDeviceNotifications(&observer);
  ASSERT_NE(manager.modemBSDPath(), nullptr);

  manager.setPppConfigraion({{"TelNumber", "*99#"}, {"UserName", "web"}, {"Password", "not-logged"},
                             {"pppFlag", 0}, {"DialScript", "/etc/kovra/scripts/KVR USB MODEM"}});
  ASSERT_TRUE(manager.pppConnectonStart());

  const Value up = waitForStatus(manager, 8);
  ASSERT_EQ(up["ConnectStatus"], 8) << up.dump();
  EXPECT_EQ(up["IPAddresses"], "10.64.64.64");
  EXPECT_GE(up["ConnectTime"].get<double>(), 0.0);
  // What the controller published for the service, through the dynamic store.
  kovra::SCPreferencesTools* tools = kovra::SCPreferencesTools::sharedSCPreferencesTools();
  EXPECT_EQ(tools->getServiceIDOfBSDName(*manager.modemBSDPath()), std::optional<std::string>(kService));
  EXPECT_EQ(tools->getIpAddressOfServiceId(std::string(kService), 0), std::optional<std::string>("10.64.64.64"));

  ASSERT_TRUE(manager.pppConnectonStop());
  const Value down = waitForStatus(manager, 0);
  EXPECT_EQ(down["ConnectStatus"], 0) << down.dump();
  EXPECT_EQ(down["IPAddresses"], "00.00.00.00");
  EXPECT_EQ(tools->getIpAddressOfServiceId(std::string(kService), 0), std::nullopt);
}

// The same call with its DNS servers: the preferences in a file that the
// listener rewrites, the notification center on a private bus.
class NetworkServiceCallWithDns : public kovra::test::ModemAndController {
 protected:
  void SetUp() override {
    ModemAndController::SetUp();
    if (HasFatalFailure()) return;
    prefsPath_ = dir_ + "/preferences.json";
    std::ofstream(prefsPath_) << modemService(sim_->portPath(kovra::sim::PortRole::kModem)).dump(2);
    // The link's counters as the kernel would show them.
    std::filesystem::create_directories(dir_ + "/net/ppp0/statistics");
    std::ofstream(dir_ + "/net/ppp0/statistics/rx_bytes") << "4096\n";
    std::ofstream(dir_ + "/net/ppp0/statistics/tx_bytes") << "512\n";

    Value settings = kovra::ConfigManager::sharedConfigManager()->settings();
    settings["SystemConfiguration"]["PreferencesPath"] = prefsPath_;
    settings[KOVRA_DBUS_SETTINGS_MODULE][KOVRA_DBUS_SETTINGS_BUS_KEY] = KOVRA_DBUS_SESSION_BUS;
    kovra::ConfigManager::sharedConfigManager()->setSettings(settings);
    bus_ = std::make_unique<kovra::test::PrivateBus>(dir_);
    ASSERT_TRUE(bus_->up());
    kovra::useNotificationCenter(kovra::makeDBusNotificationCenter());
  }
  void TearDown() override {
    kovra::useNotificationCenter(nullptr);
    bus_.reset();
    ModemAndController::TearDown();
  }

  kovra::dnsd::ListenerConfig listenerConfig() const {
    kovra::dnsd::ListenerConfig config;
    config.sessionBus = true;
    config.preferencesPath = prefsPath_;
    config.dynamicStoreDir = stateDir();
    config.resolver.fragmentDir = dir_ + "/resolv";
    config.resolver.tryResolved = false;
    return config;
  }
  Value configuredServers() const {
    std::ifstream in(prefsPath_);
    return Value::parse(in)["NetworkServices"][kService]["DNS"]["ServerAddresses"];
  }
  std::string fragment() const {
    std::ifstream in(dir_ + "/resolv/ppp0.conf");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string prefsPath_;
  std::unique_ptr<kovra::test::PrivateBus> bus_;
};

TEST_F(NetworkServiceCallWithDns, DialsOverridesAndRestoresTheDnsAndHangsUp) {
  kovra::dnsd::RunningListener listener(listenerConfig());
  kovra::DeviceObserver observer;
  kovra::SerialManager manager;
  manager.registerDeviceNotifications(&observer);
  ASSERT_NE(manager.modemBSDPath(), nullptr);

  // The host hands the same settings to the dialer and to the DNS change;
  // an IPv4v6 context is the one whose DNS servers the library sets.
  const Value settings = {{"TelNumber", "*99#"}, {"UserName", "web"}, {"Password", "not-logged"},
                          {"pppFlag", 0}, {"pdpType", 3}, {"DialScript", "/etc/kovra/scripts/KVR USB MODEM"}};
  manager.setPppConfigraion(settings);
  manager.PPPInit("/etc/kovra/scripts/KVR USB MODEM", settings);
  ASSERT_TRUE(manager.pppConnectonStart());
  const Value up = waitForStatus(manager, 8);
  ASSERT_EQ(up["ConnectStatus"], 8) << up.dump();
  EXPECT_EQ(up["IPAddresses"], "10.64.64.64");
  EXPECT_EQ(up["ReceiveBytes"], 4096);
  EXPECT_EQ(up["SendBytes"], 512);
  EXPECT_GE(up["ConnectTime"].get<double>(), 0.0);

  manager.setOrRestorePPPConnectDNS(0, {"198.51.100.53", "2001:db8::53"});
  auto outcome = listener.next();
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->applied) << outcome->reason;
  EXPECT_EQ(outcome->serviceId, kService);
  EXPECT_EQ(configuredServers(), Value::array({"192.0.2.1", "198.51.100.53", "2001:db8::53"}));
  // The link the controller runs is where the servers go.
  EXPECT_NE(fragment().find("198.51.100.53"), std::string::npos) << fragment();
  EXPECT_NE(fragment().find("2001:db8::53"), std::string::npos) << fragment();

  manager.setOrRestorePPPConnectDNS(1, {});
  outcome = listener.next();
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->applied) << outcome->reason;
  EXPECT_EQ(configuredServers(), Value::array({"192.0.2.1"}));
  EXPECT_EQ(fragment().find("198.51.100.53"), std::string::npos) << fragment();

  ASSERT_TRUE(manager.pppConnectonStop());
  EXPECT_EQ(waitForStatus(manager, 0)["ConnectStatus"], 0);
  // Nothing else reached the listener.
  EXPECT_FALSE(listener.next(200ms));
}

}  // namespace
