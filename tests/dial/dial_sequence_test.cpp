// The readings the dial sequence makes of its settings: integers of any
// kind, the 256-byte text areas, and the home folder of a script path.
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "dial/dial_sequence.h"
#include "hostfw/home_folder.h"

namespace {

using kovra::Value;
using kovra::dial::integerSetting;
using kovra::dial::integerValue;

TEST(DialSettings, ReadIntegersAsTheFrameworkDoes) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  const struct {
    const char* what;
    Value value;
    int32_t expected;
  } cases[] = {
      {"integer", 1400, 1400},
      {"negative", -3, -3},
      {"unsigned beyond 32 bits", uint64_t{1} << 40, kMax},
      {"negative beyond 32 bits", -(int64_t{1} << 40), kMin},
      {"fraction cut toward zero", -7.9, -7},
      {"huge fraction", 1e300, kMax},
      {"true", true, 1},
      {"false", false, 0},
      {"numeric text", "1500", 1500},
      {"text with blanks, sign and a tail", "  -42kb", -42},
      {"text with a plus", "+8", 8},
      {"text beyond 32 bits", "99999999999999999999999", kMax},
      {"negative text beyond 32 bits", "-99999999999999999999999", kMin},
      {"other text", "large", 0},
      {"empty text", "", 0},
      {"null", Value(), 0},
      {"array", Value::array({5}), 0},
      {"object", Value{{"n", 5}}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(integerValue(c.value), c.expected) << c.what;

  EXPECT_EQ(integerSetting({{"mtuSize", 1400}}, "mtuSize"), 1400);
  EXPECT_EQ(integerSetting({{"mtuSize", 1400}}, "pdpType"), 0) << "missing key";
  EXPECT_EQ(integerSetting(Value(), "mtuSize"), 0) << "no settings stored";
  EXPECT_EQ(integerSetting(Value::array({1}), "mtuSize"), 0) << "settings that are not a dictionary";
}

TEST(DialSettings, TextAreasHoldAtMost255Bytes) {
  kovra::dial::TextArea area;
  ASSERT_TRUE(area.fill(std::string(255, 'a')));
  EXPECT_EQ(area.length(), 255u);
  EXPECT_EQ(area.data()[255], '\0');
  ASSERT_FALSE(area.fill(std::string(256, 'b')));
  EXPECT_EQ(area.length(), 0u);
  EXPECT_EQ(area.data()[0], '\0') << "a refused text leaves nothing of the one before";

  kovra::dial::DialTexts texts;
  EXPECT_EQ(texts.fill({{"TelNumber", "*99#"}, {"UserName", std::string(300, 'u')}, {"Password", "pw"}}),
            std::string("UserName"));
  EXPECT_EQ(texts.fill({{"TelNumber", "*99#"}, {"Password", "pw"}}), nullptr);
  EXPECT_EQ(std::string(texts.telNumber.data(), texts.telNumber.length()), "*99#");
  EXPECT_EQ(texts.userName.length(), 0u);
  EXPECT_EQ(std::string(texts.password.data(), texts.password.length()), "pw");
}

// HOME is set and cleared around each case; the password entry gives the
// home when it is unset, and names other users' homes.
TEST(DialSettings, ExpandALeadingTilde) {
  const passwd* me = getpwuid(getuid());
  ASSERT_NE(me, nullptr);
  const std::string myName = me->pw_name;
  const std::string myHome = me->pw_dir;
  const char* saved = std::getenv("HOME");
  const std::optional<std::string> oldHome = saved ? std::optional<std::string>(saved) : std::nullopt;

  const struct {
    const char* what;
    std::optional<std::string> home;  // none: unset
    std::string path;
    std::string expected;
  } cases[] = {
      {"home from HOME", "/home/dialer", "~/ppp/script", "/home/dialer/ppp/script"},
      {"the tilde alone", "/home/dialer", "~", "/home/dialer"},
      {"HOME with a trailing slash", "/home/dialer/", "~/ppp", "/home/dialer/ppp"},
      {"HOME of /", "/", "~/ppp", "/ppp"},
      {"HOME unset: the password entry", std::nullopt, "~/ppp", myHome + "/ppp"},
      {"HOME empty: the password entry", "", "~/ppp", myHome + "/ppp"},
      {"a named user", "/home/dialer", "~" + myName + "/ppp", myHome + "/ppp"},
      {"an unknown user stays", "/home/dialer", "~no-such-user-kv/ppp", "~no-such-user-kv/ppp"},
      {"no tilde", "/home/dialer", "/etc/ppp/~x", "/etc/ppp/~x"},
      {"empty", "/home/dialer", "", ""},
  };
  for (const auto& c : cases) {
    if (c.home) {
      setenv("HOME", c.home->c_str(), 1);
    } else {
      unsetenv("HOME");
    }
    std::string expected = c.expected;
    // A root home of "/" gives "/ppp" rather than "//ppp".
    if (expected.rfind("//", 0) == 0) expected.erase(0, 1);
    EXPECT_EQ(kovra::expandTilde(c.path), expected) << c.what;
  }
  if (oldHome) {
    setenv("HOME", oldHome->c_str(), 1);
  } else {
    unsetenv("HOME");
  }
}

}  // namespace

// The password's text is overwritten where it is stored, before the stored
// settings are replaced or dropped; nothing else is touched.
TEST(DialSettings, ThePasswordIsWipedWhereItIsStored) {
  kovra::Value stored = {{"Password", "secret"}, {"UserName", "web"}};
  kovra::dial::wipePassword(stored);
  EXPECT_EQ(stored["Password"].get<std::string>(), std::string(6, '\0'));
  EXPECT_EQ(stored["UserName"], "web");

  kovra::Value settings = {{"Password", "other"}};
  stored = {{"Password", "secret"}};
  kovra::dial::storeSettings(stored, settings);
  EXPECT_EQ(stored, settings);
  kovra::Value none = kovra::Value::array();
  kovra::dial::wipePassword(none);  // not a dictionary: nothing to do
  EXPECT_TRUE(none.is_array());
}
