// The fixture of the data-call tests that run the whole chain here: the
// simulated modem published in the in-memory registry, and our controller
// served in this process on a socket of its own, with the stand-in pppd and
// the shipped chat scripts; the settings point the library at both.
#ifndef KOVRA_TESTS_DIAL_MODEM_AND_CONTROLLER_H
#define KOVRA_TESTS_DIAL_MODEM_AND_CONTROLLER_H

#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "kovra/hostfw.h"
#include "platform/registry.h"
#include "platform/registry_memory.h"
#include "server.h"
#include "sim/simulator.h"

namespace kovra::test {

class ModemAndController : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/kovra-call-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    registry_ = std::make_shared<MemoryRegistry>();
    useRegistry(registry_);
    sim::SimulatorOptions options;
    options.runDir = dir_;
    sim_ = std::make_unique<sim::Simulator>(registry_, options);
    ASSERT_TRUE(sim_->plug()) << sim_->error();

    const std::string socket = dir_ + "/pppconfd";
    Value settings = Value::object();
    settings["PPP"]["ControllerSocket"] = socket;
    settings["SystemConfiguration"]["DynamicStorePath"] = stateDir();
    ConfigManager::sharedConfigManager()->setSettings(settings);

    pppconfd::ServerConfig config;
    config.socketPath = socket;
    config.controller.pppdPath = KOVRA_TEST_PPPD;
    config.controller.chatDir = KOVRA_SOURCE_DIR "/data/ppp";
    config.controller.sysClassNet = dir_ + "/net";
    config.controller.stateDir = stateDir();
    config.log = [](const std::string&) {};
    server_ = std::make_unique<pppconfd::Server>(config);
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
    useRegistry(nullptr);
    ConfigManager::sharedConfigManager()->setSettings(Value::object());
    std::filesystem::remove_all(dir_);
  }

  // Where the controller publishes the links' state (the dynamic store).
  std::string stateDir() const { return dir_ + "/services"; }

  std::string dir_;
  std::shared_ptr<MemoryRegistry> registry_;
  std::unique_ptr<sim::Simulator> sim_;
  std::unique_ptr<pppconfd::Server> server_;
  std::thread serving_;
};

}  // namespace kovra::test

#endif
