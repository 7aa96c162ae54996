// kovractl as scripts and people run it: the built program against its
// built-in simulator, each run a process of its own on a SIM kept in a
// temporary state file, its output read as a table and as JSON.
#include <stdlib.h>
#include <unistd.h>
#include <sys/wait.h>
#include <signal.h>
#include <poll.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/run_program.h"

namespace {

using kovra::test::Ran;
using kovra::test::RunOptions;
using Json = nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kModel = "KVR-3G Simulator";
constexpr const char* kOwnNumber = "+15550100";
// These digits are also the start of kPuk, so a search of the output for the PIN finds a printed
// PUK too. Text the PIN test expects to see must not contain them.
constexpr const char* kPin = "1234";
constexpr const char* kPuk = "12345678";
constexpr const char* kWrongPin = "9731";
constexpr const char* kBalance = "Your balance is 12.50 EUR";
// Exit statuses: 1 when the modem refuses or a command fails on it, 2 for a command line that
// cannot be run, 3 when no modem answers at the port. With --json they pair with the kinds
// "modem", "usage" and "no-modem".
constexpr int kUsage = 2, kModem = 1, kNoModem = 3;

// Splits at newlines and drops them. The newline that ends the text adds no empty element, so
// "a\nb\n" gives two lines, while a blank line in the middle stays as an empty string.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Counts characters of UTF-8 text by skipping continuation bytes, those of the form 10xxxxxx. "é"
// is C3 A9: C3 counts and A9 does not, so it is one column, where size() would say two.
size_t columns(const std::string& text) {
  return static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// A run that hung, or that a sanitizer caught, fails whatever it printed.
Ran checked(Ran ran) {
  // These are EXPECTs, so a failed one is recorded and the run is still returned; the caller's own
  // checks then add their output to the report.
  EXPECT_FALSE(ran.timedOut) << "kovractl hung";
  EXPECT_EQ(ran.err.find("Sanitizer"), std::string::npos) << ran.err;
  // The undefined-behaviour sanitizer words its reports as "runtime error", without the name the
  // line above looks for.
  EXPECT_EQ(ran.err.find("runtime error"), std::string::npos) << ran.err;
  return ran;
}

// Starts of the program in this test go through here, so the checks for hangs and sanitizer
// reports need no repeating in the tests.
Ran run(const std::vector<std::string>& argv, const RunOptions& how) { return checked(kovra::test::runProgram(argv, how)); }

// The first element of a JSON array for which `match` holds, or null.
Json find(const Json& list, const std::function<bool(const Json&)>& match) {
  // Anything but an array, such as a null or an object, counts as an empty list and gives null.
  // Callers tell a hit from a miss with is_null().
  if (list.is_array()) {
    for (const auto& item : list) {
      if (match(item)) return item;
    }
  }
  return nullptr;
}

// Gives each test a temporary folder of its own, which holds the simulator's state file. Runs
// within one test share that SIM, and no test sees what another one stored.
class KovractlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the folder's final name over the X's, so this has to be a writable array and
    // not a pointer to a literal.
    char dir[] = "/tmp/kovractl-test-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    dir_ = dir;
    state_ = dir_ / "sim.json";
  }
  void TearDown() override {
    // The overload with an error code does not throw, so a failed clean-up cannot fail the test.
    // If SetUp stopped early, dir_ is empty and nothing is removed.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // The child's environment: its own state folder, and no codes but those a
  // test gives.
  RunOptions options(std::map<std::string, std::optional<std::string>> env = {}) const {
    RunOptions o;
    // An entry without a value takes the variable away, so codes set in the shell that started the
    // tests do not reach the child. LC_ALL and LC_CTYPE go too because they outrank LANG, which
    // would leave the character set to the caller's setup.
    o.env = {{"XDG_STATE_HOME", (dir_ / "state").string()},
             {"LANG", "C.UTF-8"},
             {"LC_ALL", std::nullopt},
             {"LC_CTYPE", std::nullopt},
             {"KOVRA_PIN", std::nullopt},
             {"KOVRA_PUK", std::nullopt},
             {"KOVRA_NEW_PIN", std::nullopt}};
    // Applied last, so a test's entry replaces the default: {"KOVRA_PIN", "1234"} takes the place
    // of the removal above.
    for (auto& [name, value] : env) o.env[name] = value;
    return o;
  }

  std::vector<std::string> simArgs(const std::vector<std::string>& simOptions = {}) const {
    // The state path is the same for every call within a test, which is what carries the SIM from
    // one process to the next. Further simulator options follow here, ahead of the command that
    // the callers append.
    std::vector<std::string> argv = {KOVRACTL_PATH, "--sim", "--sim-state", state_.string(), "--sim-scan-delay", "50"};
    argv.insert(argv.end(), simOptions.begin(), simOptions.end());
    return argv;
  }

  Ran ctl(const std::vector<std::string>& args, const RunOptions& how) const {
    std::vector<std::string> argv = simArgs();
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, how);
  }
  Ran ctl(const std::vector<std::string>& args) const { return ctl(args, options()); }

  // The one JSON document of a run that worked.
  Json ctlJson(std::vector<std::string> args, const RunOptions& how, int status = 0) const {
    // The flag goes in front of the command's own words, so it lands after the simulator options
    // and before, say, "sms list".
    args.insert(args.begin(), "--json");
    const Ran ran = ctl(args, how);
    // A run expected to fail is read here as well: its JSON goes to standard output just as a
    // result does, and the caller passes the status it expects.
    EXPECT_EQ(ran.status, status) << ran.err;
    return parse(ran.out);
  }
  Json ctlJson(std::vector<std::string> args, int status = 0) const {
    return ctlJson(std::move(args), options(), status);
  }

  static Json parse(const std::string& text) {
    // With exceptions turned off, bad input comes back as a discarded value and not as a throw.
    // Text after the first document is also an error, so a stray extra line fails the check.
    const Json value = Json::parse(text, nullptr, false);
    EXPECT_FALSE(value.is_discarded()) << "not one JSON document: " << text;
    return value;
  }

  // Waits for the message the network brings back.
  Json messageWithText(const std::string& text) const {
    // Sending and receiving are separate steps, so the message may not be on the SIM when the send
    // returns. Each round is a full kovractl run, repeated about every 100 ms for up to 5 seconds.
    // When the time is up the result is null, which the caller has to test for.
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < until) {
      const Json list = ctlJson({"sms", "list"});
      const Json found = find(list["messages"], [&](const Json& m) { return m["text"] == text; });
      if (!found.is_null()) return found;
      std::this_thread::sleep_for(100ms);
    }
    return nullptr;
  }

  std::filesystem::path dir_, state_;
};

// Each command once for people and once for scripts, in an order in which
// each finds what the ones before it left on the SIM.
TEST_F(KovractlTest, EveryCommandInBothForms) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> shown;  // in the human form
    // Has to return void for ASSERT to be usable in it. A failed ASSERT leaves this function only,
    // so the cases after it still run.
    std::function<void(const Json&)> check;
    // Holds for both forms. Rows that should succeed leave it out; the AT line the modem refuses
    // gives kModem.
    int status = 0;
  };
  const Case cases[] = {
      {"devices name the simulator's AT port", {"devices"}, {"cu.KVRUSBATPort_0", "modem port"},
       [](const Json& j) {
         ASSERT_EQ(j["devices"].size(), 1u);
         EXPECT_NE(j["devices"][0]["atPort"].get<std::string>().find("cu.KVRUSBATPort_0"), std::string::npos);
       }},
      {"status tells the model, the SIM, the signal and the data call", {"status"},
       {kModel, "dBm", "READY", kOwnNumber, "data call:     none"},
       [](const Json& j) {
         EXPECT_EQ(j["model"], kModel);
         EXPECT_EQ(j["dataCall"]["phase"], "idle");
         EXPECT_TRUE(j["dataCall"]["connectTime"].is_null());
         EXPECT_EQ(j["simState"], "READY");
         EXPECT_EQ(j["ownNumber"], kOwnNumber);
         const int rssi = j["rssi"];
         EXPECT_TRUE(rssi >= 0 && rssi <= 31) << rssi;
         // The usual reading of +CSQ: 0 is -113 dBm and each step adds 2, so 20 gives -73 and 31
         // gives -51. The range check above keeps out 99, which stands for an unknown signal.
         EXPECT_EQ(j["dbm"], -113 + 2 * rssi);
       }},
      {"pin status of a ready SIM", {"pin", "status"}, {"READY"},
       [](const Json& j) {
         EXPECT_EQ(j["simState"], "READY");
         EXPECT_EQ(j["advice"], "");
       }},
      {"operators: the current network first found", {"operators"}, {"Kovra Tel", "current", "Other Net"},
       [](const Json& j) {
         // Picked by its status and not by its place in the list, so the order of the scan does
         // not matter to the JSON check.
         const Json current = find(j["operators"], [](const Json& o) { return o["status"] == "current"; });
         ASSERT_FALSE(current.is_null()) << j.dump();
         EXPECT_EQ(current["longName"], "Kovra Tel");
         EXPECT_EQ(current["numeric"], "00101");
         // The scan's lists of modes and formats after the operators are none:
         // every operator has its network code (country and network, 5 or 6 digits).
         for (const auto& o : j["operators"]) {
           const std::string code = o["numeric"];
           EXPECT_TRUE((code.size() == 5 || code.size() == 6) &&
                       std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }))
               << o.dump();
         }
       }},
      {"ussd: a direct answer", {"ussd", "*101#"}, {kBalance},
       [](const Json& j) {
         EXPECT_EQ(j["text"], kBalance);
         // Status 0 means the exchange is finished, and 1, in the menu case below, that the
         // network waits for a reply.
         EXPECT_EQ(j["status"], 0);
       }},
      {"ussd: a menu asks for a reply", {"ussd", "*100#"}, {"Balance menu", "kovractl ussd CODE REPLY"},
       [](const Json& j) {
         EXPECT_EQ(j["status"], 1);
         EXPECT_EQ(j["replyWanted"], true);
         EXPECT_NE(j["text"].get<std::string>().find("1 Balance"), std::string::npos);
       }},
      {"ussd: the menu answered by the reply given", {"ussd", "*100#", "1"}, {"Balance menu", "> 1", kBalance},
       [](const Json& j) {
         EXPECT_EQ(j["status"], 0);
         EXPECT_EQ(j["text"], kBalance);
         // The code and the reply are one session: both sends are listed in order, while the
         // top-level text and status are those of the last answer.
         ASSERT_EQ(j["exchanges"].size(), 2u);
         EXPECT_EQ(j["exchanges"][0]["sent"], "*100#");
         EXPECT_EQ(j["exchanges"][1]["sent"], "1");
       }},
      {"at: the raw answer and the engine's reading", {"at", "AT+CSQ"}, {"+CSQ:", "outcome:", "OK"},
       [](const Json& j) {
         EXPECT_NE(j["response"].get<std::string>().find("+CSQ:"), std::string::npos);
         // The command is reported without its AT prefix, though it was given as AT+CSQ.
         EXPECT_EQ(j["command"], "+CSQ");
         EXPECT_EQ(j["outcome"], "OK");
         EXPECT_FALSE(j["fields"].empty());
       }},
      {"at: a line the modem refuses is shown, and fails", {"at", "AT+KVRNOSUCH"}, {"ERROR", "outcome:"},
       [](const Json& j) { EXPECT_EQ(j["outcome"], "ERROR"); }, kModem},
      {"phonebook add", {"phonebook", "add", "Ada Lovelace", "+15550123"}, {"added at index"},
       [](const Json& j) { EXPECT_GE(j["index"].get<int>(), 1); }},
      {"phonebook list", {"phonebook", "list"}, {"Ada Lovelace", "+15550123"},
       [](const Json& j) {
         const Json ada = find(j["contacts"], [](const Json& c) { return c["name"] == "Ada Lovelace"; });
         ASSERT_FALSE(ada.is_null()) << j.dump();
         EXPECT_EQ(ada["number"], "+15550123");
       }},
      {"phonebook find", {"phonebook", "find", "Ada"}, {"Ada Lovelace"},
       [](const Json& j) {
         // The loop below would pass on an empty list, so there must be a contact first. More than
         // one can come back, since the add case runs once in each form.
         ASSERT_FALSE(j["contacts"].empty());
         for (const auto& c : j["contacts"]) EXPECT_EQ(c["name"], "Ada Lovelace");
       }},
      {"sms send to the modem's own number", {"sms", "send", kOwnNumber, "Hello from the test"}, {"sent (reference"},
       [](const Json& j) { EXPECT_EQ(j["references"].size(), 1u); }},
      {"sms list shows it back", {"sms", "list"}, {"Hello from the test", "INDEX", "unread"},
       [](const Json& j) {
         const Json m = find(j["messages"], [](const Json& x) { return x["text"] == "Hello from the test"; });
         ASSERT_FALSE(m.is_null()) << j.dump();
         EXPECT_EQ(m["address"], kOwnNumber);
         EXPECT_EQ(m["decoded"], true);
       }},
  };
  for (const Case& c : cases) {
    // Adds the case's name to each failure below, including those raised inside the helpers and
    // the check function.
    SCOPED_TRACE(c.what);
    // The command runs twice on the same SIM, first for people and then for scripts. Anything that
    // stores does so twice: two contacts, two messages. Checks therefore look for an entry and do
    // not count them.
    const Ran human = ctl(c.args);
    EXPECT_EQ(human.status, c.status) << human.err;
    for (const auto& text : c.shown) EXPECT_NE(human.out.find(text), std::string::npos) << text << " in\n" << human.out;
    c.check(ctlJson(c.args, c.status));
  }
}

TEST_F(KovractlTest, MessagesReadCutAndDeleted) {
  const std::string text =
      "A message long enough that a table of eighty columns cannot hold it, so the list cuts it and read does not.";
  ASSERT_EQ(ctl({"sms", "send", kOwnNumber, text}).status, 0);
  const Json listed = messageWithText(text);
  ASSERT_FALSE(listed.is_null());
  // The index is taken from the listing, since the place a message is stored at is the SIM's
  // choice.
  const std::string index = std::to_string(listed["index"].get<int>());

  // Piped, the table keeps to 80 columns and marks the cut.
  const Ran list = ctl({"sms", "list"});
  bool cutShown = false;
  for (const auto& line : lines(list.out)) {
    EXPECT_LE(columns(line), 80u) << line;
    if (line.find("A message long enough") != std::string::npos) {
      // The ellipsis is three bytes in UTF-8, hence the comparison of the last three. The length
      // is tested first because size() - 3 on a shorter line would wrap around to a huge offset.
      cutShown = line.size() >= 3 && line.compare(line.size() - 3, 3, "…") == 0;
    }
  }
  EXPECT_TRUE(cutShown) << list.out;
  const Ran read = ctl({"sms", "read", index});
  EXPECT_EQ(read.status, 0) << read.err;
  EXPECT_NE(read.out.find(text), std::string::npos) << read.out;
  // The JSON form has no width to keep to and must carry the text whole.
  EXPECT_EQ(ctlJson({"sms", "read", index})["message"]["text"], text);

  EXPECT_EQ(ctlJson({"sms", "delete", index})["deleted"].get<int>(), std::stoi(index));
  // Looks for the text and not the index, because a later message could be given the freed place.
  const Json after = ctlJson({"sms", "list"});
  EXPECT_TRUE(find(after["messages"], [&](const Json& m) { return m["text"] == text; }).is_null()) << after.dump();
}

TEST_F(KovractlTest, StatePersistsFromRunToRun) {
  const Json added = ctlJson({"phonebook", "add", "Grace Hopper", "+15550177"});
  const int index = added["index"];
  // A new process, a new simulator: the SIM is the state file's.
  const Json listed = ctlJson({"phonebook", "list"});
  const Json grace = find(listed["contacts"], [](const Json& c) { return c["name"] == "Grace Hopper"; });
  ASSERT_FALSE(grace.is_null()) << listed.dump();
  // The index is part of what must survive: it was reported by the process that added the contact
  // and is used below by another to delete it.
  EXPECT_EQ(grace["index"], index);

  ASSERT_EQ(ctl({"phonebook", "delete", std::to_string(index)}).status, 0);
  const Json after = ctlJson({"phonebook", "list"});
  EXPECT_TRUE(find(after["contacts"], [](const Json& c) { return c["name"] == "Grace Hopper"; }).is_null());
}

// A text from the SIM cannot drive the terminal: its control characters are
// shown, not obeyed.
TEST_F(KovractlTest, ControlCharactersFromTheSimAreShownNotObeyed) {
  // The literal is split after \x07 because a hex escape takes in every hex digit that follows,
  // and the E of Eve is one. The name holds an escape sequence that clears the screen, a bell, and
  // U+009B (C2 9B), the single-character form of ESC [.
  ASSERT_EQ(ctl({"phonebook", "add", "\x1b[2J\x07" "Eve\xC2\x9B", "+15550166"}).status, 0);
  const Ran listed = ctl({"phonebook", "list"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(listed.out.find('\x07'), std::string::npos);
  // ESC and BEL each turn into a question mark and U+009B into U+00BF (C2 BF). The harmless "[2J"
  // stays, so the reader can see that something was there.
  EXPECT_NE(listed.out.find("?[2J?Eve\xC2\xBF"), std::string::npos) << listed.out;
}

// A SIM that wants its PIN at every start: codes from the environment, wrong
// ones counted, the PUK, and no code ever shown.
TEST_F(KovractlTest, PinOnALockedSim) {
  // Runs kovractl on a SIM that asks for its PIN at each start, and searches both output streams
  // for all the codes this test uses, whatever the run was meant to do. A code added to the test
  // belongs in this list too.
  auto locked = [&](std::vector<std::string> args, const RunOptions& how) {
    std::vector<std::string> argv = simArgs({"--sim-quirk", "pin-first"});
    argv.insert(argv.end(), args.begin(), args.end());
    const Ran ran = run(argv, how);
    for (const char* secret : {kPin, kPuk, kWrongPin, "8642", "2468"}) {
      EXPECT_EQ(ran.out.find(secret), std::string::npos) << "a code in the output: " << ran.out;
      EXPECT_EQ(ran.err.find(secret), std::string::npos) << "a code in the errors: " << ran.err;
    }
    return ran;
  };
  // Reads the state without giving a code. Asking costs no attempt, so it can stand between the
  // steps that count them.
  auto pinJson = [&] {
    const Ran ran = locked({"--json", "pin", "status"}, options());
    EXPECT_EQ(ran.status, 0) << ran.err;
    return parse(ran.out);
  };

  const Json first = pinJson();
  EXPECT_EQ(first["simState"], "SIM PIN");
  // The full count of a fresh SIM. It is kept in the state file, so the wrong attempts below add
  // up although each is a process of its own.
  EXPECT_EQ(first["pinRetries"], 3);
  EXPECT_NE(first["advice"].get<std::string>().find("kovractl pin enter"), std::string::npos);
  const Ran status = locked({"--json", "status"}, options());
  // A locked SIM is a state to report and not a failure, so status still ends with 0.
  EXPECT_EQ(status.status, 0) << status.err;
  EXPECT_EQ(parse(status.out)["simState"], "SIM PIN");

  // Without a code in the environment and without a terminal there is no
  // way to ask: a usage error that names the variable.
  const Ran noCode = locked({"pin", "enter"}, options());
  EXPECT_EQ(noCode.status, kUsage);
  // The message has to name the variable, as that is the only way left for a script to supply the
  // code.
  EXPECT_NE(noCode.err.find("KOVRA_PIN"), std::string::npos) << noCode.err;

  const Ran wrong = locked({"pin", "enter"}, options({{"KOVRA_PIN", kWrongPin}}));
  EXPECT_EQ(wrong.status, kModem);
  // rfind with position 0 tests for a prefix: the error line must begin with the program's name.
  EXPECT_EQ(wrong.err.rfind("kovractl: ", 0), 0u) << wrong.err;
  const Ran wrongJson = locked({"--json", "pin", "enter"}, options({{"KOVRA_PIN", kWrongPin}}));
  EXPECT_EQ(wrongJson.status, kModem);
  EXPECT_EQ(parse(wrongJson.out)["kind"], "modem");
  // Two wrong attempts, one in each form, bring the count from 3 down to 1. A third before the
  // right PIN would block the SIM and break the steps that follow.
  EXPECT_EQ(pinJson()["pinRetries"], 1);

  const Ran right = locked({"pin", "enter"}, options({{"KOVRA_PIN", kPin}}));
  EXPECT_EQ(right.status, 0) << right.err;
  EXPECT_NE(right.out.find("PIN accepted"), std::string::npos);
  // A correct PIN restores the full count.
  EXPECT_EQ(pinJson()["pinRetries"], 3);

  // KOVRA_PIN is the code in force and KOVRA_NEW_PIN the one to replace it.
  const Ran changed = locked({"--json", "pin", "change"}, options({{"KOVRA_PIN", kPin}, {"KOVRA_NEW_PIN", "8642"}}));
  EXPECT_EQ(changed.status, 0) << changed.err;
  EXPECT_EQ(parse(changed.out)["ok"], true);
  // Proves that the new PIN was stored, and leaves the count full, so that it takes exactly three
  // wrong attempts to block the SIM next.
  EXPECT_EQ(locked({"pin", "enter"}, options({{"KOVRA_PIN", "8642"}})).status, 0);

  // Three wrong ones block the PIN; the PUK sets a new one.
  for (int i = 0; i < 3; ++i) locked({"pin", "enter"}, options({{"KOVRA_PIN", kWrongPin}}));
  // Once blocked, the SIM asks for the PUK and no longer for the PIN.
  EXPECT_EQ(pinJson()["simState"], "SIM PUK");
  const Ran unblocked = locked({"pin", "unblock"}, options({{"KOVRA_PUK", kPuk}, {"KOVRA_NEW_PIN", "2468"}}));
  EXPECT_EQ(unblocked.status, 0) << unblocked.err;
  // The PIN set along with the PUK opens the SIM in a later process, so the block is gone and the
  // code was kept.
  EXPECT_EQ(locked({"pin", "enter"}, options({{"KOVRA_PIN", "2468"}})).status, 0);
}

// kovra-sim in a process of its own, and kovractl pointed at its AT port as
// at any serial modem: the port is found, opened and set up as a detected one.
TEST_F(KovractlTest, APortNamedByTheUserIsUsedAsAModem) {
  // Carries the simulator's standard output to the test. The parent closes its own copy of the
  // write end after the fork; otherwise a simulator that died early would never show up as end of
  // file.
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const std::string runDir = (dir_ / "run").string();
  const pid_t sim = ::fork();
  ASSERT_NE(sim, -1);
  if (sim == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    ::execl(KOVRA_SIM_PATH, KOVRA_SIM_PATH, "--no-state", "--run-dir", runDir.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  // The first line it prints names the AT port.
  std::string printed;
  // Bounds the wait for the first line, so a simulator that prints nothing cannot hang the test.
  const auto until = std::chrono::steady_clock::now() + 5s;
  while (printed.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
    pollfd p{out[0], POLLIN, 0};
    // Nothing arrived within 50 ms, or the wait was interrupted: go round again, where the loop
    // looks at the deadline.
    if (::poll(&p, 1, 50) <= 0) continue;
    char chunk[256];
    const ssize_t n = ::read(out[0], chunk, sizeof chunk);
    // Zero means that the simulator closed its output, and less than zero that the read failed. No
    // more will come in either case.
    if (n <= 0) break;
    printed.append(chunk, static_cast<size_t>(n));
  }
  const std::string first = printed.substr(0, printed.find('\n'));
  // The path runs from the first slash to the end of the line, whatever words come before it.
  const std::string port = first.substr(first.find('/'));

  // Goes past simArgs on purpose: --sim and --port exclude each other, and this run has to treat
  // the port as a real one.
  const Ran status = run({KOVRACTL_PATH, "--json", "--port", port, "status"}, options());
  ::kill(sim, SIGTERM);
  int ended = 0;
  ::waitpid(sim, &ended, 0);
  ::close(out[0]);
  // Checked only now, after the simulator has been stopped and waited for. A fatal check placed
  // before that would leave the test early with the child still running.
  ASSERT_EQ(status.status, 0) << printed << status.err;
  EXPECT_EQ(parse(status.out)["model"], kModel);
  // The simulator must handle SIGTERM and leave with status 0. Being killed by the signal would
  // make WIFEXITED false.
  EXPECT_TRUE(WIFEXITED(ended) && WEXITSTATUS(ended) == 0);
}

// Every way a run can be refused, for people (a line on standard error) and
// for scripts (one JSON object naming the kind).
TEST_F(KovractlTest, RefusedRuns) {
  struct Case {
    const char* what;
    // These go to the program as they stand, without the fixture's simulator options, so that a
    // row can leave out --sim or name a port.
    std::vector<std::string> args;  // after the program's name
    int status;
    const char* kind;
  };
  const std::string state = state_.string();
  const Case cases[] = {
      {"unknown command", {"--sim", "frobnicate"}, kUsage, "usage"},
      {"no command", {"--sim"}, kUsage, "usage"},
      {"a group without its command", {"--sim", "pin"}, kUsage, "usage"},
      {"missing argument", {"--sim", "sms", "read"}, kUsage, "usage"},
      {"index not a number", {"--sim", "sms", "read", "abc"}, kUsage, "usage"},
      {"index below 1", {"--sim", "phonebook", "delete", "0"}, kUsage, "usage"},
      {"unknown quirk", {"--sim", "--sim-quirk", "no-such-quirk", "status"}, kUsage, "usage"},
      {"event the simulator does not know", {"--sim", "--sim-event", "1s dance", "status"}, kUsage, "usage"},
      {"event without a delay", {"--sim", "--sim-event", "sms +15550123 Hi", "status"}, kUsage, "usage"},
      {"event missing its argument", {"--sim", "--sim-event", "1s call", "status"}, kUsage, "usage"},
      {"event with a word for a number", {"--sim", "--sim-event", "1s signal loud", "status"}, kUsage, "usage"},
      {"simulator option without --sim", {"--sim-state", state, "status"}, kUsage, "usage"},
      {"--port and --sim together", {"--sim", "--port", "/dev/null", "status"}, kUsage, "usage"},
      {"no modem at the port", {"--port", "/nonexistent/tty", "status"}, kNoModem, "no-modem"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> argv = {KOVRACTL_PATH};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const Ran human = run(argv, options());
    EXPECT_EQ(human.status, c.status) << human.out << human.err;
    // Standard output stays empty on a refusal, so a script that pipes it on never takes an error
    // for a result.
    EXPECT_EQ(human.out, "");
    EXPECT_FALSE(human.err.empty());

    // Right after the program's name, ahead of the options and the command under test.
    argv.insert(argv.begin() + 1, "--json");
    const Ran json = run(argv, options());
    EXPECT_EQ(json.status, c.status) << json.err;
    const Json error = parse(json.out);
    EXPECT_EQ(error["kind"], c.kind);
    EXPECT_FALSE(error["error"].get<std::string>().empty());
  }
  // Asking for help is not a refusal: it ends with 0 and goes to standard output.
  const Ran help = run({KOVRACTL_PATH, "sms", "--help"}, options());
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("send"), std::string::npos) << help.out;
}

// A data call on the simulator, whose controller is the run's own: up with
// the password from the environment, which nothing shows, and hung up after
// --for; then the runs a data call refuses.
TEST_F(KovractlTest, DataCallsInBothForms) {
  constexpr const char* kSecret = "pa55-never-shown";
  // The second variable is explicitly removed, so the case of the missing password does not depend
  // on the caller's environment.
  const RunOptions how = options({{"KOVRA_TEST_PASSWORD", kSecret}, {"KOVRA_TEST_UNSET", std::nullopt}});
  // The password is handed over by the name of its variable, never as an argument. --for 0.5 ends
  // the call after half a second, so the run finishes by itself.
  std::vector<std::string> dial = {"connect", "--apn",          "internet",           "--user",
                                   "web",     "--password-env", "KOVRA_TEST_PASSWORD", "--for", "0.5"};
  const Ran human = ctl(dial, how);
  EXPECT_EQ(human.status, 0) << human.err;
  for (const char* text : {"data call:", "running", "local address:  10.64.64.64", "since:", "data call ended"}) {
    EXPECT_NE(human.out.find(text), std::string::npos) << text << " in\n" << human.out;
  }
  dial.insert(dial.begin(), "--json");
  const Ran scripted = ctl(dial, how);
  EXPECT_EQ(scripted.status, 0) << scripted.err;
  // The JSON describes the call as it was while up, hence "running" here, even though the run
  // hangs up before it ends.
  const Json call = parse(scripted.out)["dataCall"];
  EXPECT_EQ(call["phase"], "running");
  EXPECT_EQ(call["localAddress"], "10.64.64.64");
  EXPECT_TRUE(call["connectTime"].is_string()) << call.dump();
  for (const Ran* ran : {&human, &scripted}) {
    EXPECT_EQ(ran->out.find(kSecret), std::string::npos);
    EXPECT_EQ(ran->err.find(kSecret), std::string::npos);
  }
  // Without --for the run still ends by itself with 0, and tells the user that the call does not
  // outlive it.
  const Ran once = ctl({"connect"}, how);
  EXPECT_EQ(once.status, 0) << once.err;
  EXPECT_NE(once.out.find("ends with this run"), std::string::npos) << once.out;

  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    const char* kind;
    // Must appear both in the error line for people and in the JSON "error" text. It is a part of
    // the message, so the wording around it can change.
    const char* message;
  };
  const Case cases[] = {
      {"the password's variable is not set", {"connect", "--password-env", "KOVRA_TEST_UNSET"}, kUsage, "usage",
       "KOVRA_TEST_UNSET"},
      {"an APN with a quote", {"connect", "--apn", "inter\"net"}, kUsage, "usage", "APN"},
      {"a number the modem refuses", {"connect", "--number", "*98#"}, kModem, "modem", "connect failed"},
      // Each --sim run has a controller of its own: no call of an earlier run is left.
      {"no call to end", {"disconnect"}, kModem, "modem", "no data call is up"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Ran refused = ctl(c.args, how);
    EXPECT_EQ(refused.status, c.status) << refused.err;
    EXPECT_NE(refused.err.find(c.message), std::string::npos) << refused.err;
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "--json");
    const Ran json = ctl(args, how);
    EXPECT_EQ(json.status, c.status);
    const Json error = parse(json.out);
    EXPECT_EQ(error["kind"], c.kind);
    EXPECT_NE(error["error"].get<std::string>().find(c.message), std::string::npos) << json.out;
  }
}

// The call dialed as the network service the simulator's preferences keep
// for its modem port, in both forms.
TEST_F(KovractlTest, DataCallAsTheNetworkService) {
  const std::vector<std::string> dial = {"connect", "--service", "--for", "1"};
  const Ran human = ctl(dial);
  EXPECT_EQ(human.status, 0) << human.err;
  for (const char* text : {"data call:", "running", "network service", "local address:  10.64.64.64",
                           "data call ended"}) {
    EXPECT_NE(human.out.find(text), std::string::npos) << text << " in\n" << human.out;
  }
  std::vector<std::string> json = dial;
  json.insert(json.begin(), "--json");
  const Ran scripted = ctl(json);
  EXPECT_EQ(scripted.status, 0) << scripted.err;
  const Json call = parse(scripted.out)["dataCall"];
  EXPECT_EQ(call["phase"], "running");
  EXPECT_EQ(call["localAddress"], "10.64.64.64");
  EXPECT_TRUE(call["connectTime"].is_string()) << call.dump();
}

// Events scheduled on the simulator reach watch in order, across an unplug.
TEST_F(KovractlTest, WatchShowsScheduledEvents) {
  // The delays fix the order the test relies on. The last message comes 1.2 s after the plug,
  // which gives watch time to find the modem again, and the 4.5 s runs below outlast it by 1.5 s.
  const std::vector<std::string> events = {
      "--sim-event", "300ms sms +15550123 Hello watch",
      "--sim-event", "700ms call +15550123",
      "--sim-event", "1200ms unplug",
      "--sim-event", "1800ms plug",
      "--sim-event", "3s sms +15550124 After the plug",
  };
  struct Expected {
    const char* event;
    std::function<bool(const Json&)> matches;
    const char* shown;
  };
  const Expected expected[] = {
      {"message",
       [](const Json& e) { return e["message"]["address"] == "+15550123" && e["message"]["text"] == "Hello watch"; },
       "message from +15550123: Hello watch"},
      {"caller-id", [](const Json& e) { return e["text"] == "+15550123"; }, "call from +15550123"},
      {"unplugged", [](const Json&) { return true; }, "modem unplugged"},
      {"plugged", [](const Json&) { return true; }, "modem plugged in"},
      {"message", [](const Json& e) { return e["message"]["text"] == "After the plug"; },
       "message from +15550124: After the plug"},
  };

  std::vector<std::string> args = events;
  args.insert(args.end(), {"--json", "watch", "--for", "4.5"});
  const Ran json = ctl(args);
  ASSERT_EQ(json.status, 0) << json.err;
  // Index of the next event awaited. It moves on only at a match, so the expected events must come
  // in this order, while other events may stand between them.
  size_t next = 0;
  for (const auto& line : lines(json.out)) {
    // One JSON document to a line, so a script can read events as they come without waiting for
    // the end.
    const Json e = parse(line);
    EXPECT_TRUE(e.contains("time") && e.contains("event")) << line;
    // The bound is tested first: once all five are found, expected[next] would lie past the end of
    // the array.
    if (next < std::size(expected) && e["event"] == expected[next].event && expected[next].matches(e)) ++next;
  }
  EXPECT_EQ(next, std::size(expected)) << "missing: " << expected[std::min(next, std::size(expected) - 1)].event
                                       << " in\n" << json.out;

  args = events;
  args.insert(args.end(), {"watch", "--for", "4.5"});
  const Ran human = ctl(args);
  ASSERT_EQ(human.status, 0) << human.err;
  // Each search starts at the previous hit, which makes the order part of the check. Other lines
  // in between do no harm.
  size_t at = 0;
  for (const Expected& e : expected) {
    const size_t found = human.out.find(e.shown, at);
    ASSERT_NE(found, std::string::npos) << e.shown << " in\n" << human.out;
    at = found;
  }
  // Each line starts with the time it came at.
  for (const auto& line : lines(human.out)) {
    // The form is "12:34:56  modem unplugged": colons at 2 and 5, two spaces at 8 and 9, the text
    // from 10. The length comes first, so that a short line fails without being indexed past its
    // end.
    EXPECT_TRUE(line.size() > 10 && line[2] == ':' && line[5] == ':' && line.compare(8, 2, "  ") == 0) << line;
  }
}

TEST_F(KovractlTest, WatchEndsCleanlyOnASignal) {
  RunOptions how = options();
  how.signal = SIGTERM;
  // Ties the signal to the text of the scheduled message, so it is not sent on a guessed delay.
  how.signalWhen = "Before the end";
  const auto start = std::chrono::steady_clock::now();
  // No --for is given, so watch has no end of its own and the signal has to bring it about.
  const Ran ran = ctl({"--sim-event", "200ms sms +15550123 Before the end", "watch"}, how);
  // Ending on SIGTERM counts as a finished run, with status 0 and not that of a killed process.
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  // The message must have reached standard output even though a signal ended the run.
  EXPECT_NE(ran.out.find("Before the end"), std::string::npos) << ran.out;
}

}  // namespace
