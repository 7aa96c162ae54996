#include "platform/preferences.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/preferences_json.h"
#include "platform/preferences_memory.h"

namespace {

using namespace kovra;
namespace fs = std::filesystem;

Value link(const std::string& target) { return Value{{kPreferencesLinkKey, target}}; }

// A tree with links through intermediate components and at the end, a
// chain, loops, and objects that only look like links.
Value linkedTree() {
  Value doc = Value::parse(R"({
    "CurrentSet": {"__LINK__": "/Sets/default"},
    "Sets": {"default": {"Network": {"Service": {
      "modem": {"__LINK__": "/NetworkServices/modem"},
      "chained": {"__LINK__": "/Aliases/one"}
    }}}},
    "Aliases": {"one": {"__LINK__": "/Aliases/two"}, "two": {"__LINK__": "/NetworkServices/modem"}},
    "Loop": {"a": {"__LINK__": "/Loop/b"}, "b": {"__LINK__": "/Loop/a"}, "self": {"__LINK__": "/Loop/self"},
             "into": {"__LINK__": "/Loop/a/x"}},
    "Odd": {"number": {"__LINK__": 7}, "relative": {"__LINK__": "NetworkServices/modem"}},
    "NetworkServices": {"modem": {"Interface": {"DeviceName": "ttyUSB2"}, "DNS": {"ServerAddresses": ["192.0.2.1"]}}}
  })");
  // A chain one link longer than a lookup follows.
  for (int i = 0; i <= kMaxPreferencesLinks; ++i) {
    doc["Long"][std::to_string(i)] = link("/Long/" + std::to_string(i + 1));
  }
  doc["Long"][std::to_string(kMaxPreferencesLinks + 1)] = "end";
  // One exactly as long as a lookup follows.
  for (int i = 0; i < kMaxPreferencesLinks; ++i) {
    doc["Fits"][std::to_string(i)] = link("/Fits/" + std::to_string(i + 1));
  }
  doc["Fits"][std::to_string(kMaxPreferencesLinks)] = "end";
  return doc;
}

TEST(PreferencesHandle, PathsFollowLinks) {
  const PreferencesHandle prefs("test", linkedTree());
  const Value modem = linkedTree()["NetworkServices"]["modem"];
  struct Case {
    const char* what;
    const char* path;
    Value expected;
  };
  const Case cases[] = {
      {"a plain path", "/NetworkServices/modem/Interface/DeviceName", "ttyUSB2"},
      {"a link at the end is followed", "/Sets/default/Network/Service/modem", modem},
      {"a link on the way is followed", "/Sets/default/Network/Service/modem/Interface/DeviceName", "ttyUSB2"},
      {"a top-level link on the way", "/CurrentSet/Network/Service/modem/Interface/DeviceName", "ttyUSB2"},
      {"an array is not indexed", "/NetworkServices/modem/DNS/ServerAddresses/0", Value()},
      {"a chain of links", "/Sets/default/Network/Service/chained/Interface/DeviceName", "ttyUSB2"},
      {"a trailing slash", "/NetworkServices/modem/", modem},
      {"doubled slashes", "//NetworkServices//modem", modem},
      {"the root", "/", linkedTree()},
      {"a missing key", "/NetworkServices/wired", Value()},
      {"below a text", "/NetworkServices/modem/Interface/DeviceName/x", Value()},
      {"a relative path", "NetworkServices/modem", Value()},
      {"an empty path", "", Value()},
      {"a loop of two", "/Loop/a", Value()},
      {"a link to itself", "/Loop/self", Value()},
      {"a link into a loop", "/Loop/into", Value()},
      {"a chain longer than the bound", "/Long/0", Value()},
      {"a chain as long as the bound", "/Fits/0", "end"},
      {"a link that is not a text is a plain object", "/Odd/number/__LINK__", 7},
      {"a relative link target leads nowhere", "/Odd/relative", Value()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(prefs.getValue(c.path), c.expected) << c.what;
  }
}

TEST(PreferencesHandle, LinksAndTopLevelValues) {
  const PreferencesHandle prefs("test", linkedTree());
  struct Case {
    const char* what;
    const char* path;
    std::optional<std::string> target;
  };
  const Case cases[] = {
      {"the link itself", "/Sets/default/Network/Service/modem", "/NetworkServices/modem"},
      {"the first of a chain, not its end", "/Sets/default/Network/Service/chained", "/Aliases/one"},
      {"a link reached through a link", "/CurrentSet/Network/Service/modem", "/NetworkServices/modem"},
      {"a link inside a loop is still a link", "/Loop/a", "/Loop/b"},
      {"a plain dictionary", "/NetworkServices/modem", std::nullopt},
      {"a link whose target is not a text", "/Odd/number", std::nullopt},
      {"a missing path", "/Sets/default/Network/Service/wired", std::nullopt},
      {"a path through a loop", "/Loop/a/x", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(prefs.getLink(c.path), c.target) << c.what;
  }

  EXPECT_EQ(prefs.topLevelValue("CurrentSet"), link("/Sets/default")) << "the top level is read as stored";
  EXPECT_TRUE(prefs.topLevelValue("Nothing").is_null());
  EXPECT_TRUE(PreferencesHandle("test", Value::array()).topLevelValue("CurrentSet").is_null());
}

TEST(MemoryPreferences, HandlesAreSnapshotsAndCounted) {
  MemoryPreferences prefs(Value{{"CurrentSet", "/Sets/a"}});
  auto first = prefs.open("one");
  ASSERT_NE(first, nullptr);
  prefs.setDocument(Value{{"CurrentSet", "/Sets/b"}});
  auto second = prefs.open("two");
  EXPECT_EQ(first->topLevelValue("CurrentSet"), "/Sets/a") << "an open handle keeps the tree it opened on";
  EXPECT_EQ(second->topLevelValue("CurrentSet"), "/Sets/b");
  EXPECT_EQ(prefs.openHandles(), 2);
  first.reset();
  second.reset();
  EXPECT_EQ(prefs.openHandles(), 0);

  prefs.failNextOpen();
  EXPECT_EQ(prefs.open("three"), nullptr);
  EXPECT_NE(prefs.open("four"), nullptr) << "only the next open fails";
  EXPECT_EQ(prefs.openedNames(), (std::vector<std::string>{"one", "two", "three", "four"}));
}

class JsonPreferencesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/kovra-prefs-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    path_ = dir_ / "preferences.json";
    ConfigManager::sharedConfigManager()->setSettings(
        Value{{kSystemConfigurationModule, {{kPreferencesPathKey, path_.string()}}}});
    setSystemLogSink([this](const std::string& line) { logs_.push_back(line); });
  }
  void TearDown() override {
    setSystemLogSink({});
    ConfigManager::sharedConfigManager()->setSettings(Value::object());
    usePreferences(nullptr);
    fs::remove_all(dir_);
  }
  // As the DNS listener writes it: a new file renamed over the old one.
  void write(const std::string& text) {
    const fs::path temp = dir_ / ".preferences.json.new";
    std::ofstream(temp) << text;
    fs::rename(temp, path_);
  }

  fs::path dir_, path_;
  std::vector<std::string> logs_;
  JsonPreferences prefs_;
};

TEST_F(JsonPreferencesTest, UnreadableFilesGiveNoHandleAndOneLineEachOpen) {
  struct Case {
    const char* what;
    std::optional<std::string> contents;  // none: no file
  };
  const Case cases[] = {
      {"a missing file", std::nullopt},
      {"not JSON", "{\"CurrentSet\": "},
      {"a JSON array", "[1, 2]"},
      {"a JSON text", "\"/Sets/default\""},
      {"an empty file", ""},
  };
  for (const auto& c : cases) {
    fs::remove(path_);
    if (c.contents) write(*c.contents);
    logs_.clear();
    EXPECT_EQ(prefs_.open("SCPreferencesTools"), nullptr) << c.what;
    EXPECT_EQ(prefs_.open("SCPreferencesTools"), nullptr) << c.what;
    ASSERT_EQ(logs_.size(), 2u) << c.what << ": one line per open";
    EXPECT_NE(logs_[0].find(path_.string()), std::string::npos) << c.what << ": " << logs_[0];
  }
}

TEST_F(JsonPreferencesTest, ADirectoryIsRefused) {
  fs::create_directory(path_);
  EXPECT_EQ(prefs_.open("x"), nullptr);
  EXPECT_EQ(logs_.size(), 1u);
}

TEST_F(JsonPreferencesTest, AnOversizedFileIsRefused) {
  write("{\"pad\": \"" + std::string(kMaxJsonDocumentSize, 'x') + "\"}");
  EXPECT_EQ(prefs_.open("x"), nullptr);
  ASSERT_EQ(logs_.size(), 1u);
}

TEST_F(JsonPreferencesTest, EachOpenReadsTheFileAfresh) {
  write(R"({"NetworkServices": {"modem": {"DNS": {"ServerAddresses": ["192.0.2.1"]}}}})");
  auto before = prefs_.open("x");
  ASSERT_NE(before, nullptr);
  write(R"({"NetworkServices": {"modem": {"DNS": {"ServerAddresses": ["192.0.2.1", "192.0.2.53"]}}}})");
  auto after = prefs_.open("x");
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->getValue("/NetworkServices/modem/DNS/ServerAddresses"),
            Value::parse(R"(["192.0.2.1", "192.0.2.53"])"));
  EXPECT_EQ(before->getValue("/NetworkServices/modem/DNS/ServerAddresses"), Value::parse(R"(["192.0.2.1"])"))
      << "a handle already open keeps what it read";
  EXPECT_TRUE(logs_.empty());

  fs::remove(path_);
  EXPECT_EQ(prefs_.open("x"), nullptr) << "a file gone since the last open";
}

TEST_F(JsonPreferencesTest, LinkLoopInTheFileGivesNothing) {
  write(R"({"a": {"__LINK__": "/b"}, "b": {"__LINK__": "/a"}})");
  auto handle = prefs_.open("x");
  ASSERT_NE(handle, nullptr);
  EXPECT_TRUE(handle->getValue("/a").is_null());
  EXPECT_TRUE(handle->getValue("/a/x").is_null());
}

TEST_F(JsonPreferencesTest, PathComesFromTheSettingsAtEachOpen) {
  EXPECT_EQ(JsonPreferences::path(), path_.string());
  ConfigManager::sharedConfigManager()->setSettings(Value::object());
  EXPECT_EQ(JsonPreferences::path(), kDefaultPreferencesPath);

  const fs::path other = dir_ / "other.json";
  std::ofstream(other) << R"({"CurrentSet": "/Sets/other"})";
  ConfigManager::sharedConfigManager()->setSettings(
      Value{{kSystemConfigurationModule, {{kPreferencesPathKey, other.string()}}}});
  // The default in use is the file.
  usePreferences(nullptr);
  auto handle = preferences().open("x");
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->topLevelValue("CurrentSet"), "/Sets/other");
  EXPECT_EQ(handle->name(), "x");
}

}  // namespace
