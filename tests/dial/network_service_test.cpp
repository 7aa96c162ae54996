// A data call dialed as a network service, through the whole chain on this
// machine: the modem port found by discovery, its service in the
// preferences, the network connection driving our controller, the stand-in
// pppd dialing the simulator; and the link's state published by the
// controller, read back through the dynamic store.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "kovra/hostfw.h"
#include "dial/modem_and_controller.h"
#include "kovra/serial_manager.h"
#include "netsettings/sc_preferences_tools.h"
#include "platform/preferences.h"
#include "platform/preferences_memory.h"

namespace {

using namespace std::chrono_literals;
using kovra::Value;

constexpr const char* kService = "modem-1";

class NetworkServiceCall : public kovra::test::ModemAndController {
 protected:
  void SetUp() override {
    ModemAndController::SetUp();
    if (HasFatalFailure()) return;
    // The modem port's dial-up service, as the preferences keep it.
    const std::string modemPort = sim_->portPath(kovra::sim::PortRole::kModem);
    Value prefs = {{"CurrentSet", "/Sets/default"}};
    prefs["Sets"]["default"]["Network"]["Global"]["IPv4"]["ServiceOrder"] = {kService};
    prefs["Sets"]["default"]["Network"]["Service"][kService] = {{"__LINK__", std::string("/NetworkServices/") + kService}};
    prefs["NetworkServices"][kService]["Interface"] = {{"DeviceName", modemPort}, {"Type", "PPP"}};
    kovra::usePreferences(std::make_shared<kovra::MemoryPreferences>(prefs));
  }
  void TearDown() override {
    kovra::usePreferences(nullptr);
    ModemAndController::TearDown();
  }

  // The status record once its status is `status`, or the last one after 10 s.
  static Value waitForStatus(kovra::SerialManager& manager, int status) {
    Value last;
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < until) {
      last = manager.getPppSCDialStatus();
      if (last["ConnectStatus"] == status) break;
      std::this_thread::sleep_for(20ms);
    }
    return last;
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

}  // namespace
