/*
 * Exercises the settings store, the loading of settings from a file, the reading of truth values
 * and the two logs. The tests work on one process-wide ConfigManager, from which the platform code
 * and the log path are also taken. A test that changes the settings therefore puts an empty object
 * back at its end, or later tests would read its values.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "kovra/hostfw.h"

namespace {

using kovra::ConfigManager;
using kovra::Value;

ConfigManager* config() { return ConfigManager::sharedConfigManager(); }

TEST(Settings, ReadsModulesAndKeys) {
  config()->setSettings(Value{{"Main", {{"DeviceType", "Icera"}}}, {"SupportDevices", {"1_2", "3_4"}},
                              {"ConnectType", 1}});
  EXPECT_EQ(config()->getConfigurationByModuleAndKey("Main", "DeviceType"), "Icera");
  EXPECT_TRUE(config()->getConfigurationByModuleAndKey("Main", "Missing").is_null());
  EXPECT_TRUE(config()->getConfigurationByModuleAndKey("Nope", "DeviceType").is_null());
  // This module is a list and has no keys; asking for one gives null, just like a missing module.
  EXPECT_TRUE(config()->getConfigurationByModuleAndKey("SupportDevices", "x").is_null());
  EXPECT_EQ(config()->getConfigurationByModule("SupportDevices").size(), 2u);
  EXPECT_EQ(config()->getConfigurationByModule("ConnectType"), 1);
  EXPECT_TRUE(config()->getConfigurationByModule("Missing").is_null());
  config()->setSettings(Value::object());
}

// Numbers are true unless zero, and words such as "yes" count in either case. Null, the empty
// string and an empty list are false.
TEST(Settings, ReadsTruthValuesAsTheFrameworkDoes) {
  const struct {
    Value value;
    bool truth;
  } cases[] = {{true, true},   {false, false}, {1, true},      {0, false},    {2.5, true},
               {"YES", true},  {"yes", true},  {"True", true}, {"t", true},   {"7", true},
               {"0", false},   {"no", false},  {"", false},    {nullptr, false}, {Value::array(), false}};
  for (const auto& c : cases) EXPECT_EQ(kovra::boolValue(c.value), c.truth) << c.value.dump();
}

TEST(Settings, LoadingABadFileChangesNothing) {
  config()->setSettings(Value{{"Main", {{"DeviceType", "Other"}}}});
  EXPECT_FALSE(config()->loadSettingsFile("/nonexistent/kovra.json"));
  const std::string path = ::testing::TempDir() + "kovra-bad.json";
  std::ofstream(path) << "{ not json";
  EXPECT_FALSE(config()->loadSettingsFile(path));
  // This is valid JSON, but its top level is a list and not an object of modules, so it is refused
  // like the malformed text.
  std::ofstream(path) << "[1, 2]";
  EXPECT_FALSE(config()->loadSettingsFile(path));
  EXPECT_EQ(config()->getConfigurationByModuleAndKey("Main", "DeviceType"), "Other");
  std::ofstream(path) << R"({"Platform": {"Code": 1}})";
  EXPECT_TRUE(config()->loadSettingsFile(path));
  EXPECT_EQ(kovra::Platform::sharedPlatform()->platform(), 1);
  std::remove(path.c_str());
  config()->setSettings(Value::object());
  // The platform code follows the settings, and without a Platform module it is 0.
  EXPECT_EQ(kovra::Platform::sharedPlatform()->platform(), 0);
}

// The reader thread reads while the host replaces the settings.
TEST(Settings, ReadsWhileTheHostReplacesThem) {
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop.load()) {
      const Value v = config()->getConfigurationByModuleAndKey("Main", "DeviceType");
      // Null is allowed because the reader may run before the first replacement. A failed ASSERT
      // only returns from this lambda, so the thread ends and the join below still works.
      ASSERT_TRUE(v.is_null() || v == "A" || v == "B");
    }
  });
  for (int i = 0; i < 2000; ++i) config()->setSettings(Value{{"Main", {{"DeviceType", i % 2 ? "A" : "B"}}}});
  // The reader loops until it sees this flag, so it must be set before the join.
  stop = true;
  reader.join();
  config()->setSettings(Value::object());
}

TEST(Log, WritesOneLineWithItsLevelToTheConfiguredFile) {
  const std::string path = ::testing::TempDir() + "kovra-log.txt";
  // A file left by an earlier run would upset the check for exactly two lines.
  std::remove(path.c_str());
  DCLog(0, "unlogged");  // no setting: nothing is written anywhere
  config()->setSettings(Value{{"Log", {{"Path", path}}}});
  DCLog(0, "AT+CSQ");
  DCLog(1, "+CSQ: 20,99");
  config()->setSettings(Value::object());
  std::ifstream in(path);
  std::string a, b, c;
  std::getline(in, a);
  std::getline(in, b);
  EXPECT_EQ(a, "[0] AT+CSQ");
  EXPECT_EQ(b, "[1] +CSQ: 20,99");
  // No third line may follow, so the call made before the path was set must not turn up later
  // either.
  EXPECT_FALSE(std::getline(in, c));
  std::remove(path.c_str());
}

TEST(Log, SystemLogGoesToAnInstalledSink) {
  std::string seen;
  kovra::setSystemLogSink([&](const std::string& m) { seen = m; });
  kovra::systemLog("port opened");
  // The sink refers to the local string, so it is taken out before that string goes away.
  kovra::setSystemLogSink({});
  EXPECT_EQ(seen, "port opened");
}

}  // namespace
