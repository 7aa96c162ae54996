/*
 * Checks how the state of the simulated SIM is kept as JSON: parsing and formatting, loading and
 * saving with a path, and the choice of the default path. The format tests start from fixture
 * files, and the bad inputs are mostly made by changing one place in the good one. The file tests
 * work in a temporary folder, and the path test changes environment variables of the whole
 * process.
 */
#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "sim/sim_state.h"

namespace {

using kovra::sim::SimState;
namespace fs = std::filesystem;

std::string fixture(const char* name) { return std::string(KOVRA_TEST_DATA_DIR) + "/sim/" + name; }

// A file that cannot be opened gives an empty string, so a wrong fixture path shows up as a parse
// failure in the caller.
std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class StateFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/kovra-sim-state-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string dir_;
};

TEST(SimStateFormat, ReadsTheFixtureAndRoundTrips) {
  std::string why;
  const auto state = kovra::sim::parseSimState(slurp(fixture("state-good.json")), &why);
  ASSERT_TRUE(state) << why;
  EXPECT_EQ(state->pin, "4321");
  EXPECT_TRUE(state->pinEnabled);
  EXPECT_EQ(state->pinRetries, 2);
  ASSERT_EQ(state->messages.count(3), 1u);
  EXPECT_EQ(state->messages.at(3).stat, 0);
  EXPECT_EQ(state->phonebook.at(1).text, "Alice");
  // Comparing whole states catches a field that formatting drops or parsing misreads, which the
  // single checks above would miss. The null argument shows that a caller need not ask for the
  // reason.
  EXPECT_EQ(kovra::sim::parseSimState(kovra::sim::formatSimState(*state), nullptr), state);
}

TEST(SimStateFormat, RefusesWhatItDidNotWrite) {
  const std::string good = slurp(fixture("state-good.json"));
  // The searched text must stand in the good fixture exactly as written, spaces included;
  // otherwise find gives npos and replace throws. In the phonebook case an extra closing brace is
  // appended to balance the one put in, so the refusal is about the type and not about broken
  // JSON.
  auto replaced = [&good](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {
      {"truncated", slurp(fixture("state-truncated.json"))},
      {"not an object", "[1,2]"},
      {"other version", replaced("\"version\": 1", "\"version\": 7")},
      {"PIN of letters", replaced("\"4321\"", "\"abcd\"")},
      {"retries beyond the counter", replaced("\"pinRetries\": 2", "\"pinRetries\": 9")},
      {"message index out of the SIM", replaced("\"index\": 3", "\"index\": 31")},
      {"PDU that is not hexadecimal", replaced("\"pdu\": \"0791", "\"pdu\": \"ZZ91")},
      {"name too long for the SIM", replaced("\"Alice\"", "\"Alice with a long name\"")},
      {"phonebook not a list", replaced("\"phonebook\": [", "\"phonebook\": {\"a\":[") + "}"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_FALSE(kovra::sim::parseSimState(c.text, &why)) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
  }
}

TEST_F(StateFile, CorruptFileIsReportedAndReplaced) {
  const std::string path = dir_ + "/sim.json";
  fs::copy_file(fixture("state-truncated.json"), path);
  std::ostringstream warnings;
  const SimState state = kovra::sim::loadSimState(path, false, warnings);
  EXPECT_EQ(state, SimState());
  EXPECT_NE(warnings.str().find(path), std::string::npos) << warnings.str();
  // Loading has already written a readable state over the corrupt file, so the next start would
  // not warn again.
  EXPECT_TRUE(kovra::sim::parseSimState(slurp(path), nullptr));
}

TEST_F(StateFile, MissingFreshAndSaved) {
  const std::string path = dir_ + "/deeper/sim.json";
  std::ostringstream warnings;
  // A missing file, even in a missing folder, is an ordinary first start: it gives the default
  // state, and the check on the warnings below expects silence.
  EXPECT_EQ(kovra::sim::loadSimState(path, false, warnings), SimState());
  SimState state;
  state.phonebook[4] = {"0123", 129, "Bob"};
  ASSERT_TRUE(kovra::sim::saveSimState(path, state));
  EXPECT_EQ(kovra::sim::loadSimState(path, false, warnings), state);
  // The flag makes loading pass over the state that was saved just above and start with an empty
  // SIM.
  EXPECT_EQ(kovra::sim::loadSimState(path, true, warnings), SimState());
  EXPECT_EQ(warnings.str(), "");
  // sim.json is a regular file by now, so no folder can be made in its place and saving has to
  // return false. This relies on the successful save above.
  EXPECT_FALSE(kovra::sim::saveSimState(dir_ + "/deeper/sim.json/below", state));
}

TEST(SimStatePath, FollowsTheStateFolderConvention) {
  const char* oldXdg = std::getenv("XDG_STATE_HOME");
  // The values are copied because setenv and unsetenv may invalidate the pointers that getenv
  // returned.
  const std::string savedXdg = oldXdg ? oldXdg : "";
  const char* oldHome = std::getenv("HOME");
  const std::string savedHome = oldHome ? oldHome : "";
  setenv("HOME", "/home/user", 1);
  setenv("XDG_STATE_HOME", "/state", 1);
  EXPECT_EQ(kovra::sim::defaultStatePath(), "/state/kovra/sim.json");
  setenv("XDG_STATE_HOME", "relative", 1);  // not absolute: to be ignored
  EXPECT_EQ(kovra::sim::defaultStatePath(), "/home/user/.local/state/kovra/sim.json");
  unsetenv("XDG_STATE_HOME");
  EXPECT_EQ(kovra::sim::defaultStatePath(), "/home/user/.local/state/kovra/sim.json");
  if (oldXdg) setenv("XDG_STATE_HOME", savedXdg.c_str(), 1);
  if (oldHome) setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
