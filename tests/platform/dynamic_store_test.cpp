#include "platform/dynamic_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dynamic_store_linux.h"
#include "platform/dynamic_store_memory.h"
#include "platform/preferences_json.h"

namespace {

using namespace kovra;
namespace fs = std::filesystem;

TEST(DynamicStoreKeys, BuiltAndTakenApart) {
  EXPECT_EQ(networkServiceEntityKey(kSCDynamicStoreDomainState, "modem", "IPv4"), "State:/Network/Service/modem/IPv4");

  struct Case {
    const char* key;
    const char* serviceId;  // null: not a service entity key
    const char* entity;
  };
  const Case cases[] = {
      {"State:/Network/Service/modem/IPv4", "modem", "IPv4"},
      {"State:/Network/Service/a.b-c_d/DNS", "a.b-c_d", "DNS"},
      {"Setup:/Network/Service/modem/IPv4", nullptr, nullptr},
      {"State:/Network/Global/IPv4", nullptr, nullptr},
      {"State:/Network/Service/modem", nullptr, nullptr},
      {"State:/Network/Service//IPv4", nullptr, nullptr},
      {"State:/Network/Service/modem/", nullptr, nullptr},
      {"State:/Network/Service/modem/IPv4/extra", nullptr, nullptr},
      {"", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    const auto parsed = parseServiceEntityKey(c.key);
    if (c.serviceId == nullptr) {
      EXPECT_FALSE(parsed) << c.key;
      continue;
    }
    ASSERT_TRUE(parsed) << c.key;
    EXPECT_EQ(parsed->serviceId, c.serviceId);
    EXPECT_EQ(parsed->entity, c.entity);
  }
}

TEST(DynamicStoreKeys, ServiceIdentifiersThatMayBecomeFileNames) {
  struct Case {
    std::string id;
    bool valid;
  };
  const Case cases[] = {
      {"modem", true},
      {"6F1A3C2E-90B4-4D2A-8E1F-0123456789AB", true},
      {"a.b_c-1", true},
      {"x.", true},
      {std::string(kMaxServiceIdLength, 'a'), true},
      {std::string(kMaxServiceIdLength + 1, 'a'), false},
      {"", false},
      {".hidden", false},
      {"..", false},
      {"../x", false},
      {"a/b", false},
      {"a b", false},
      {"a\nb", false},
      {std::string("a\0b", 3), false},
      {"\xc3\xa9t\xc3\xa9", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isValidServiceId(c.id), c.valid) << c.id;
  }
}

TEST(MemoryDynamicStore, ValuesConnectionsAndFailures) {
  MemoryDynamicStore store;
  const std::string key = networkServiceEntityKey(kSCDynamicStoreDomainState, "modem", "IPv4");
  auto connection = store.open("GetIPSession");
  ASSERT_NE(connection, nullptr);
  EXPECT_TRUE(connection->copyValue(key).is_null());
  store.setValue(key, Value{{"Addresses", {"10.0.0.2"}}});
  EXPECT_EQ(connection->copyValue(key), (Value{{"Addresses", {"10.0.0.2"}}})) << "an open connection reads live";
  store.setValue(key, Value());
  EXPECT_TRUE(connection->copyValue(key).is_null()) << "null removes the value";
  EXPECT_EQ(store.openConnections(), 1);
  connection.reset();
  EXPECT_EQ(store.openConnections(), 0);

  store.failNextOpen();
  EXPECT_EQ(store.open("second"), nullptr);
  EXPECT_NE(store.open("third"), nullptr);
  EXPECT_EQ(store.openedNames(), (std::vector<std::string>{"GetIPSession", "second", "third"}));
}

class LinuxDynamicStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/kovra-store-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    root_ = dir;
    dir_ = root_ / "services";
    fs::create_directory(dir_);
    ConfigManager::sharedConfigManager()->setSettings(
        Value{{kSystemConfigurationModule, {{kDynamicStorePathKey, dir_.string()}}}});
    setSystemLogSink([this](const std::string& line) { logs_.push_back(line); });
  }
  void TearDown() override {
    setSystemLogSink({});
    ConfigManager::sharedConfigManager()->setSettings(Value::object());
    useDynamicStore(nullptr);
    fs::remove_all(root_);
  }
  Value read(const std::string& serviceId, const std::string& entity) {
    auto connection = store_.open("test");
    return connection->copyValue(networkServiceEntityKey(kSCDynamicStoreDomainState, serviceId, entity));
  }
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    return names;
  }

  fs::path root_, dir_;
  std::vector<std::string> logs_;
  LinuxDynamicStore store_;
};

TEST_F(LinuxDynamicStoreTest, WrittenStateIsReadByEntity) {
  const Value state = Value::parse(R"({"IPv4": {"Addresses": ["10.64.1.2"]},
                                       "IPv6": {"Addresses": ["2001:db8::2"]},
                                       "DNS": {"ServerAddresses": ["192.0.2.53"]}})");
  ASSERT_TRUE(writeServiceState(dir_.string(), "modem", state));
  EXPECT_EQ(files(), std::vector<std::string>{"modem.json"}) << "no temporary file is left";
  struct stat info {};
  ASSERT_EQ(::stat((dir_ / "modem.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u) << "every user's library reads it";

  EXPECT_EQ(read("modem", "IPv4"), state["IPv4"]);
  EXPECT_EQ(read("modem", "IPv6"), state["IPv6"]);
  EXPECT_EQ(read("modem", "DNS"), state["DNS"]);
  EXPECT_TRUE(read("modem", "PPP").is_null()) << "an entity the file lacks";
  EXPECT_TRUE(read("wired", "IPv4").is_null()) << "a service without a file";
  EXPECT_TRUE(logs_.empty()) << "a service that is not up is no fault";

  ASSERT_TRUE(writeServiceState(dir_.string(), "modem", Value{{"IPv4", {{"Addresses", {"10.64.1.3"}}}}}));
  EXPECT_EQ(read("modem", "IPv4"), (Value{{"Addresses", {"10.64.1.3"}}})) << "a rewrite replaces the state";
  EXPECT_TRUE(read("modem", "IPv6").is_null());
}

TEST_F(LinuxDynamicStoreTest, IdentifiersAreCheckedBeforeTheyBecomeFileNames) {
  // A file a bad identifier would reach, just outside the folder.
  std::ofstream(root_ / "x.json") << R"({"IPv4": {"Addresses": ["10.0.0.1"]}})";
  EXPECT_TRUE(read("../x", "IPv4").is_null());
  EXPECT_FALSE(writeServiceState(dir_.string(), "../x", Value::object()));
  EXPECT_EQ(std::ifstream(root_ / "x.json").peek(), '{') << "the file outside is untouched";
  for (const char* bad : {"", ".modem", "a/b", "../../etc/x"}) {
    EXPECT_FALSE(writeServiceState(dir_.string(), bad, Value::object())) << bad;
  }
  EXPECT_TRUE(files().empty());
}

TEST_F(LinuxDynamicStoreTest, RefusedWrites) {
  EXPECT_FALSE(writeServiceState(dir_.string(), "modem", Value::array())) << "a state that is not an object";
  EXPECT_FALSE(writeServiceState((dir_ / "missing").string(), "modem", Value::object())) << "no such folder";
  EXPECT_TRUE(files().empty());
}

TEST_F(LinuxDynamicStoreTest, AMalformedFileIsLoggedAndGivesNothing) {
  std::ofstream(dir_ / "modem.json") << "{\"IPv4\": ";
  EXPECT_TRUE(read("modem", "IPv4").is_null());
  ASSERT_EQ(logs_.size(), 1u);
  EXPECT_NE(logs_[0].find("modem.json"), std::string::npos) << logs_[0];
}

TEST_F(LinuxDynamicStoreTest, TheFolderComesFromTheSettingsAtTheOpen) {
  ASSERT_TRUE(writeServiceState(dir_.string(), "modem", Value{{"IPv4", {{"Addresses", {"10.0.0.9"}}}}}));
  auto before = store_.open("x");
  ConfigManager::sharedConfigManager()->setSettings(Value::object());
  EXPECT_EQ(LinuxDynamicStore::directory(), kDefaultDynamicStorePath);
  EXPECT_EQ(before->copyValue("State:/Network/Service/modem/IPv4"), (Value{{"Addresses", {"10.0.0.9"}}}))
      << "an open connection keeps its folder";

  ConfigManager::sharedConfigManager()->setSettings(
      Value{{kSystemConfigurationModule, {{kDynamicStorePathKey, dir_.string()}}}});
  useDynamicStore(nullptr);
  auto connection = dynamicStore().open("x");
  ASSERT_NE(connection, nullptr);
  EXPECT_EQ(connection->copyValue("State:/Network/Service/modem/IPv4"), (Value{{"Addresses", {"10.0.0.9"}}}))
      << "the files are the default store";
}

}  // namespace
