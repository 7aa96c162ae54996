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
#include "kovra/serial_manager.h"
#include "netsettings/sc_preferences_tools.h"
#include "platform/preferences.h"
#include "platform/preferences_memory.h"
#include "platform/registry.h"
#include "platform/registry_memory.h"
#include "server.h"
#include "sim/simulator.h"

namespace {

using namespace std::chrono_literals;
using kovra::Value;

constexpr const char* kService = "modem-1";

class NetworkServiceCall : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/kovra-service-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    registry_ = std::make_shared<kovra::MemoryRegistry>();
    kovra::useRegistry(registry_);
    kovra::sim::SimulatorOptions options;
    options.runDir = dir_;
    sim_ = std::make_unique<kovra::sim::Simulator>(registry_, options);
    ASSERT_TRUE(sim_->plug()) << sim_->error();

    const std::string socket = dir_ + "/pppconfd";
    const std::string state = dir_ + "/services";
    Value settings = Value::object();
    settings["PPP"]["ControllerSocket"] = socket;
    settings["SystemConfiguration"]["DynamicStorePath"] = state;
    kovra::ConfigManager::sharedConfigManager()->setSettings(settings);

    // The modem port's dial-up service, as the preferences keep it.
    const std::string modemPort = sim_->portPath(kovra::sim::PortRole::kModem);
    Value prefs = {{"CurrentSet", "/Sets/default"}};
    prefs["Sets"]["default"]["Network"]["Global"]["IPv4"]["ServiceOrder"] = {kService};
    prefs["Sets"]["default"]["Network"]["Service"][kService] = {{"__LINK__", std::string("/NetworkServices/") + kService}};
    prefs["NetworkServices"][kService]["Interface"] = {{"DeviceName", modemPort}, {"Type", "PPP"}};
    kovra::usePreferences(std::make_shared<kovra::MemoryPreferences>(prefs));

    kovra::pppconfd::ServerConfig config;
    config.socketPath = socket;
    config.controller.pppdPath = KOVRA_TEST_PPPD;
    config.controller.chatDir = KOVRA_SOURCE_DIR "/data/ppp";
    config.controller.sysClassNet = dir_ + "/net";
    config.controller.stateDir = state;
    config.log = [](const std::string&) {};
    server_ = std::make_unique<kovra::pppconfd::Server>(config);
    std::string error;
    ASSERT_TRUE(server_->open(&error)) << error;
    serving_ = std::thread([this] { server_->run(); });
  }
  void TearDown() override {
    if (server_) {
      server_->requestStop();
      serving_.join();
    }
    sim_.reset();
    kovra::usePreferences(nullptr);
    kovra::useRegistry(nullptr);
    kovra::ConfigManager::sharedConfigManager()->setSettings(Value::object());
    std::filesystem::remove_all(dir_);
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

  std::string dir_;
  std::shared_ptr<kovra::MemoryRegistry> registry_;
  std::unique_ptr<kovra::sim::Simulator> sim_;
  std::unique_ptr<kovra::pppconfd::Server> server_;
  std::thread serving_;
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
