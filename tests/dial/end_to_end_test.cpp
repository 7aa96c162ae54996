// A data call through the whole chain on this machine: the simulated modem
// found by discovery, the transport's dialing with a host's settings, our
// controller on a socket of its own, and the stand-in pppd, whose chat
// script really dials the simulator's modem port and gets CONNECT.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "dial/modem_and_controller.h"
#include "kovra/dialing.h"
#include "kovra/hostfw.h"
#include "kovra/ppp_client.h"
#include "kovra/serial_manager.h"

namespace {

using namespace std::chrono_literals;

class DataCallEndToEnd : public kovra::test::ModemAndController {
 protected:
  // The status record once its phase is `phase`, or the last one after 10 s.
  static ppp_status waitForPhase(kovra::SerialManager& manager, uint32_t phase) {
    ppp_status last{};
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < until) {
      ppp_status* status = nullptr;
      if (manager.getPppConnectStatus(&status) == 0 && status != nullptr) {
        last = *status;
        std::free(status);
        if (last.phase == phase) break;
      }
      std::this_thread::sleep_for(20ms);
    }
    return last;
  }

};

TEST_F(DataCallEndToEnd, DialsTheSimulatedModemAndHangsUp) {
  kovra::DeviceObserver observer;
  kovra::SerialManager manager;
  manager.registerDeviceNotifications(&observer);
  ASSERT_NE(manager.modemBSDPath(), nullptr);
  const char* script = my_connectscript(manager.modemBSDPath()->c_str());
  ASSERT_STREQ(script, "KVR USB MODEM");

  kovra::Value settings = {{"TelNumber", "*99#"}, {"UserName", "web"}, {"Password", "not-logged"},
                           {"pppFlag", 1},        {"mtuSize", 1400}};
  manager.PPPInit(std::string("/etc/kovra/scripts/") + script, settings);
  ASSERT_EQ(manager.createPppConnect(), 0);

  const ppp_status up = waitForPhase(manager, PPP_PHASE_RUNNING);
  ASSERT_EQ(up.phase, PPP_PHASE_RUNNING) << "cause " << up.lastCause;
  EXPECT_NE(up.connectTime, 0u);
  void* address = nullptr;
  uint32_t length = 0;
  ASSERT_EQ(manager.getPppOption(&address, &length), 0);
  ASSERT_NE(address, nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(address), length), "10.64.64.64");
  std::free(address);

  // The chat script really dialed the modem port: the stand-in pppd ran it
  // against the simulator, and left its invocation beside the device.
  const std::string invocation = *manager.modemBSDPath() + ".invocation";
  ASSERT_TRUE(std::filesystem::exists(invocation));

  ASSERT_EQ(manager.disPppConnect(), 0);
  const ppp_status down = waitForPhase(manager, PPP_PHASE_IDLE);
  EXPECT_EQ(down.phase, PPP_PHASE_IDLE);
  EXPECT_EQ(down.lastCause, static_cast<uint32_t>(PPP_CAUSE_HANGUP));
}

}  // namespace
