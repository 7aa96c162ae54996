// The client against the simulator over real pseudo-terminals: every
// operation's main path, the SIM's PIN, the modem's faults, data calls, and
// watching reports and the modem's removal and return.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/modem_client.h"
#include "kovra/hostfw.h"
#include "kovra/ppp_client.h"
#include "platform/preferences.h"
#include "platform/preferences_memory.h"
#include "platform/registry_memory.h"
#include "sim/simulator.h"

namespace {

using kovra::client::DataCall;
using kovra::client::DataCallSettings;
using kovra::client::Event;
using kovra::client::Failure;
using kovra::client::FailureKind;
using kovra::client::ModemClient;
using kovra::client::Target;
using kovra::sim::Fault;
using namespace std::chrono_literals;

// The message tests send to this number, so the simulator delivers the text back to its own store;
// status must report the same number.
constexpr const char* kOwnNumber = "+15550100";
constexpr const char* kPassword = "not-in-the-clear";

// The failure's kind, or none when the call succeeds.
template <class Call>
std::optional<FailureKind> failureOf(Call call, std::string* message = nullptr) {
  // Failure alone is caught. Another exception type leaves the helper and fails the test through
  // gtest, so a test never mistakes it for an expected kind.
  try {
    call();
  } catch (const Failure& f) {
    // Written on failure only: a string reused over several calls keeps the previous text when a
    // call succeeds.
    if (message != nullptr) *message = f.what();
    return f.kind();
  }
  return std::nullopt;
}

// Gives each test a run directory of its own and one client, which holds the simulator it talks
// to. A test first calls start, then may reach the simulator through sim().
class ModemClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so the template has to be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/kovra-client-test-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    runDir_ = dir;
  }
  void TearDown() override {
    // The client goes first, and its simulator with it, because the simulator's ports lie in the
    // directory removed next.
    client_.reset();
    std::filesystem::remove_all(runDir_);
  }

  // A simulator target with short delays, so that ordinary tests don't wait for a scan or a
  // returning message. Tests that run into timeouts or many faulty answers pass a smaller
  // timeScale.
  Target target(double timeScale = 1.0) const {
    Target t;
    t.kind = Target::Kind::kSim;
    t.sim.runDir = runDir_;
    t.sim.modem.operatorScanDelay = 50ms;
    t.sim.modem.loopbackDelay = 20ms;
    t.timeScale = timeScale;
    return t;
  }
  // Meant to be called once a test: on a second call the new client would be built while the old
  // one still holds the same run directory, since the assignment destroys the old one last. The
  // reference is good until TearDown.
  ModemClient& start(const Target& t) {
    client_ = std::make_unique<ModemClient>(t);
    return *client_;
  }
  ModemClient& start() { return start(target()); }
  // Needs a client begun on a simulator target; nothing here checks for a missing one.
  kovra::sim::Simulator& sim() { return *client_->simulator(); }

  // Watches on a thread of its own until `done` holds for the events so far.
  std::vector<Event> watchUntil(const std::function<void()>& during,
                                const std::function<bool(const std::vector<Event>&)>& done,
                                std::chrono::milliseconds limit = 5s) {
    // Guards events, which the watcher thread appends to while this thread hands them to done.
    std::mutex mutex;
    std::vector<Event> events;
    std::atomic<bool> stop{false};
    // The watch holds this thread until stop is set, so the test's own thread stays free to use
    // the same client and the simulator meanwhile.
    std::thread watcher([&] {
      client_->watch(
          [&](const Event& e) {
            std::lock_guard lock(mutex);
            events.push_back(e);
          },
          stop);
    });
    // Gives the watch time to get going before anything happens that it should hear. It is a plain
    // wait: nothing signals that the watch has begun.
    std::this_thread::sleep_for(150ms);
    // Runs without the lock, so events can come in while it works. It must not throw: leaving here
    // with the watcher unjoined would end the process. A failed ASSERT inside it returns from the
    // lambda only, and the watch is still ended properly.
    during();
    // The limit counts from the end of during, so with the default a call lasts at most about 5
    // seconds beyond during and the first wait.
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
      {
        std::lock_guard lock(mutex);
        // Running out of time is no failure here: the events so far are returned, and the caller's
        // checks on them decide. The lock is released before the sleep below, or the watcher could
        // hardly add anything.
        if (done(events) || std::chrono::steady_clock::now() > until) break;
      }
      std::this_thread::sleep_for(10ms);
    }
    stop = true;
    // After the join no other thread touches events, so they can be returned without the lock.
    watcher.join();
    return events;
  }

  static bool has(const std::vector<Event>& events, Event::Kind kind) {
    return std::any_of(events.begin(), events.end(), [&](const Event& e) { return e.kind == kind; });
  }

  std::string runDir_;
  std::unique_ptr<ModemClient> client_;
};

TEST_F(ModemClientTest, StatusTellsEveryField) {
  ModemClient& c = start();
  const auto s = c.status();
  EXPECT_FALSE(s.manufacturer.empty());
  EXPECT_EQ(s.model, "KVR-3G Simulator");
  EXPECT_FALSE(s.imei.empty());
  EXPECT_EQ(s.simState, "READY");
  EXPECT_FALSE(s.imsi.empty());
  EXPECT_EQ(s.ownNumber, kOwnNumber);
  EXPECT_EQ(s.rssi, 20);
  EXPECT_EQ(s.bars(), 4);
  // Follows from the signal value above: -113 + 2 * 20 = -73 dBm.
  EXPECT_EQ(s.dbm(), -73);
  EXPECT_EQ(s.registration, 1);
  EXPECT_EQ(s.registrationText(), "registered (home)");
  EXPECT_FALSE(s.operatorName.empty());
  // The path lies in this test's run directory, which shows that the client found the simulator's
  // port and not one of the machine's.
  EXPECT_EQ(c.device().atPort, runDir_ + "/dev/cu.KVRUSBATPort_0");
  ASSERT_EQ(c.devices().size(), 1u);
}

TEST_F(ModemClientTest, OperatorsScanWithProgress) {
  Target t = target();
  // Replaces the fixture's 50 ms, in which the progress callback might not run twice. At a turn
  // every 200 ms or so, 600 ms gives about three, and the check for two leaves room for a slow
  // machine.
  t.sim.modem.operatorScanDelay = 600ms;
  ModemClient& c = start(t);
  int turns = 0;
  const auto list = c.operators([&] { ++turns; });
  // The closing groups of modes and formats are no operators.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].longName, "Kovra Tel");
  EXPECT_EQ(list[0].numeric, "00101");
  // In the answer to an operator scan, 2 marks the network in use at present.
  EXPECT_EQ(list[0].status, 2);
  EXPECT_EQ(list[1].numeric, "00102");
  EXPECT_GE(turns, 2);  // every 200 ms or so while it scans
}

TEST_F(ModemClientTest, MessageToOwnNumberComesBackAndLongOnesAreJoined) {
  ModemClient& c = start();
  // One message holds 160 characters of the default alphabet, but only 153 when it is part of a
  // longer one, so 200 become 153 + 47: two parts.
  const std::string longText(200, 'x');
  struct Case {
    const char* what;
    std::string text;
    size_t parts;
  };
  // The third text needs 16-bit characters because of the smiley; its 7 characters take 14 of the
  // 140 bytes and still fit one part.
  const Case cases[] = {
      {"short", "hello there", 1},
      {"long, in two parts", longText, 2},
      {"outside the default alphabet", "Grüße ☺", 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Empties the store, so that the single message expected below is this case's. A joined
    // message lists one index for each part, and all of them have to be deleted.
    for (const auto& m : c.messages()) {
      for (int index : m.indexes) c.deleteMessage(index);
    }
    const auto refs = c.sendMessage(kOwnNumber, k.text);
    EXPECT_EQ(refs.size(), k.parts);
    std::vector<kovra::client::Message> found;
    // The message comes back some time after the send, so the store is asked up to 100 times with
    // 20 ms between. If it never gets there, the loop just ends and the checks below fail.
    for (int i = 0; i < 100; ++i) {
      found = c.messages();
      // A first part may be listed before the second has arrived; waiting for the part count and
      // for nothing missing keeps a half message from being compared.
      if (!found.empty() && found[0].indexes.size() == k.parts && found[0].partsMissing == 0) break;
      std::this_thread::sleep_for(20ms);
    }
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].text, k.text);
    EXPECT_EQ(found[0].address, kOwnNumber);
    EXPECT_TRUE(found[0].decoded);
    EXPECT_EQ(found[0].indexes.size(), k.parts);
    // Only the address is compared: one index names one stored part, which for the long text is
    // not the whole of it.
    const auto one = c.readMessage(found[0].indexes.front());
    EXPECT_EQ(one.address, kOwnNumber);
  }
}

TEST_F(ModemClientTest, BadIndexesAreUsageErrors) {
  ModemClient& c = start();
  // kUsage is the kind for arguments that can't be right, in contrast to kModem for a command that
  // failed at the modem. The indexes tried lie on both sides of the accepted range.
  EXPECT_EQ(failureOf([&] { c.readMessage(0); }), FailureKind::kUsage);
  EXPECT_EQ(failureOf([&] { c.readMessage(29); }), FailureKind::kUsage);
  EXPECT_EQ(failureOf([&] { c.deleteMessage(-1); }), FailureKind::kUsage);
  EXPECT_EQ(failureOf([&] { c.sendMessage("not a number", "x"); }), FailureKind::kUsage);
}

TEST_F(ModemClientTest, PhonebookAddFindDelete) {
  ModemClient& c = start();
  const int a = c.addContact("Jürgen", "+15550111");
  const int b = c.addContact("Ann", "5550112");
  EXPECT_NE(a, b);
  const auto all = c.phonebook();
  // At least two, not exactly two: the check allows for entries the simulator's phonebook has from
  // the start.
  ASSERT_GE(all.size(), 2u);
  const auto found = c.findContacts("Jür");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "Jürgen");
  EXPECT_EQ(found[0].number, "+15550111");
  // 145 is the type of an international number, which the leading + makes it.
  EXPECT_EQ(found[0].type, 145);
  c.deleteContact(a);
  EXPECT_TRUE(c.findContacts("Jür").empty());
  // The second contact still holds its own place, so getting the first index back shows that the
  // deletion freed it.
  EXPECT_EQ(c.addContact("Again", "123"), a);  // the first free place
}

TEST_F(ModemClientTest, UssdAnswersAndMenus) {
  ModemClient& c = start();
  const auto balance = c.ussd("*100#");
  EXPECT_FALSE(balance.text.empty());
  EXPECT_TRUE(balance.decoded);
  const auto menu = c.ussd("*101#");
  // Status 1 means that the network waits for a reply, which is what sets a menu apart from a
  // finished answer.
  EXPECT_EQ(menu.status, 1);
  EXPECT_FALSE(menu.text.empty());
}

TEST_F(ModemClientTest, RawLinesShowTheResponseAndTheParse) {
  ModemClient& c = start();
  const auto csq = c.at("AT+CSQ");
  EXPECT_EQ(csq.outcome, "OK");
  EXPECT_EQ(csq.command, "+CSQ");
  EXPECT_EQ(csq.cmdId, 0x0701);
  EXPECT_NE(csq.response.find("+CSQ: 20,99"), std::string::npos) << csq.response;
  EXPECT_EQ(csq.fields, (std::vector<std::string>{"rssi=20", "ber=99"}));
  // A raw line the modem refuses does not throw, unlike the other operations: the refusal is
  // returned in outcome. A command without a known parse has the cmdId 0.
  const auto unknown = c.at("AT+NOSUCH");
  EXPECT_EQ(unknown.outcome, "ERROR");
  EXPECT_EQ(unknown.cmdId, 0);
  const auto refused = c.at("AT+CPIN=\"1234\"");  // the SIM wants no PIN
  // rfind with position 0 matches at the start only, so any explanation behind the error number is
  // left open.
  EXPECT_EQ(refused.outcome.rfind("+CME ERROR: 3", 0), 0u) << refused.outcome;
}

// ------------------------------------------------------------ PIN

TEST_F(ModemClientTest, LockedSimWrongPinAndPukUnblock) {
  ModemClient& c = start();
  // The lock is set on a running simulator, after the client has begun with an open SIM, so the
  // client has to learn of it from the modem's answers.
  auto state = sim().simState();
  state.pinEnabled = true;
  sim().setSimState(state);

  auto status = c.status();
  EXPECT_EQ(status.simState, "SIM PIN");
  // A locked SIM does not make status fail: what can't be read is named in unavailable and the
  // rest is still told.
  EXPECT_NE(std::find(status.unavailable.begin(), status.unavailable.end(), "imsi"), status.unavailable.end());
  auto pin = c.pinStatus();
  EXPECT_EQ(pin.advice, "enter the PIN: kovractl pin enter");
  EXPECT_EQ(pin.pinRetries, 3);

  // Too short to be a PIN, and refused without costing a try: the first wrong PIN below still
  // reports 2 left out of 3.
  EXPECT_EQ(failureOf([&] { c.enterPin("12"); }), FailureKind::kUsage);
  std::string message;
  // Each wrong PIN uses up one of the three tries; after the one that leaves 0, the SIM asks for
  // the PUK.
  for (int left : {2, 1, 0}) {
    EXPECT_EQ(failureOf([&] { c.enterPin("9999"); }, &message), FailureKind::kModem);
    EXPECT_NE(message.find("incorrect PIN (" + std::to_string(left)), std::string::npos) << message;
  }
  pin = c.pinStatus();
  EXPECT_EQ(pin.simState, "SIM PUK");
  EXPECT_EQ(pin.advice, "unblock with the PUK: kovractl pin unblock");
  // A PUK of four digits is refused as bad usage; the wrong one of eight digits on the next line
  // reaches the SIM and is counted.
  EXPECT_EQ(failureOf([&] { c.unblockPin("1234", "4321"); }), FailureKind::kUsage);
  EXPECT_EQ(failureOf([&] { c.unblockPin("87654321", "4321"); }, &message), FailureKind::kModem);
  EXPECT_NE(message.find("incorrect PUK (9"), std::string::npos) << message;
  // The right PUK also sets the new PIN, which is why the change below gives 4321 as the old one.
  c.unblockPin("12345678", "4321");
  EXPECT_EQ(c.pinStatus().simState, "READY");
  c.changePin("4321", "5678");
  // Read from the simulator itself, so it proves that the SIM took the change and not just that
  // the client reported success.
  EXPECT_EQ(sim().simState().pin, "5678");
  EXPECT_EQ(c.status().ownNumber, kOwnNumber);
}

// ------------------------------------------------------------ faults

TEST_F(ModemClientTest, SilenceEndsInATimeoutQuickly) {
  ModemClient& c = start(target(0.02));
  // Set once the client is up, so that it is the listing that meets the silence.
  sim().setFault(Fault::kSilence);
  std::string message;
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(failureOf([&] { c.messages(); }, &message), FailureKind::kModem);
  // Measured in real time, which timeScale does not touch: the scaled timeouts have to end well
  // within it.
  EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
  EXPECT_NE(message.find("did not answer"), std::string::npos) << message;
}

// Damage that moves no byte of the answer gives the same results; bytes
// added to it are what the modem said and stay where they landed, but never
// fail or hang a command.
TEST_F(ModemClientTest, DamagedStreamsGiveTheSameResults) {
  ModemClient& c = start(target(0.1));
  c.sendMessage(kOwnNumber, "Grüße aus der Ferne");
  std::vector<kovra::client::Message> clean;
  // The result to compare with is taken before any fault is set. The loop waits for the sent
  // message to come back, as it does not arrive at once.
  for (int i = 0; i < 100 && clean.empty(); ++i, std::this_thread::sleep_for(20ms)) clean = c.messages();
  ASSERT_EQ(clean.size(), 1u);
  const auto cleanStatus = c.status();
  for (Fault fault : {Fault::kGarbage, Fault::kNonUtf8, Fault::kSplitUtf8, Fault::kOneByte, Fault::kRandomChunks}) {
    SCOPED_TRACE(static_cast<int>(fault));
    sim().setFault(fault);
    // These two put extra bytes into the stream; the other three change only how the same bytes
    // are cut up, so their results must match exactly.
    const bool added = fault == Fault::kGarbage || fault == Fault::kNonUtf8;
    const auto listed = c.messages();
    ASSERT_EQ(listed.size(), 1u);
    // The bytes land behind the entry's header: the engine reads them as its
    // PDU, and the message is shown raw.
    if (fault == Fault::kNonUtf8) {
      EXPECT_FALSE(listed[0].decoded);
    } else {
      EXPECT_EQ(listed[0].text, clean[0].text);
    }
    const std::string model = c.status().model;
    if (added) {
      // The extra bytes may end up inside the field, so the model need only contain the right
      // name.
      EXPECT_NE(model.find(cleanStatus.model), std::string::npos) << model;
    } else {
      EXPECT_EQ(model, cleanStatus.model);
    }
  }
}

TEST_F(ModemClientTest, ReportInAListingLeavesItWholeAndReachesWatch) {
  ModemClient& c = start();
  sim().injectMessage("+15550123", "first");
  sim().injectMessage("+15550123", "second");
  // Lets both messages reach the store before the fault is set, so that the listing under test
  // holds exactly these two.
  std::this_thread::sleep_for(100ms);
  sim().setFault(Fault::kReportInListing);
  const auto events = watchUntil(
      [&] {
        // Runs while the watch is active on the other thread: the listing must come back whole
        // here, and the report that cuts into it must come out there as an event.
        const auto listed = c.messages();
        ASSERT_EQ(listed.size(), 2u);
        EXPECT_EQ(listed[0].text, "first");
        EXPECT_EQ(listed[1].text, "second");
      },
      [&](const std::vector<Event>& e) { return has(e, Event::Kind::kMessage); });
  EXPECT_TRUE(has(events, Event::Kind::kMessage));
}

TEST_F(ModemClientTest, LargeListingStillGivesEveryMessage) {
  ModemClient& c = start(target(0.05));
  sim().injectMessage("+15550123", "kept");
  std::this_thread::sleep_for(100ms);
  sim().setFault(Fault::kLargeListing);
  const auto listed = c.messages();
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(listed[0].text, "kept");
  // With the fault gone, a plain status shows that the client is still in step with the modem
  // after the oversized answer.
  sim().setFault(Fault::kNone);
  EXPECT_EQ(c.status().model, "KVR-3G Simulator");
}

TEST_F(ModemClientTest, UnplugMidAnswerFailsAtOnce) {
  ModemClient& c = start();
  sim().setFault(Fault::kUnplugMidAnswer);
  std::string message;
  const auto began = std::chrono::steady_clock::now();
  // kNoModem, not kModem: the caller can tell a modem that has gone from one that answered with an
  // error or not at all.
  EXPECT_EQ(failureOf([&] { c.status(); }, &message), FailureKind::kNoModem);
  // This test runs at the full time scale, so the bound checks that the removal itself ends the
  // command.
  EXPECT_LT(std::chrono::steady_clock::now() - began, 3s);
  EXPECT_EQ(message, "the modem went away");
}

// ------------------------------------------------------------ watch

TEST_F(ModemClientTest, WatchHearsMessagesCallsAndUssd) {
  ModemClient& c = start();
  const auto events = watchUntil(
      [&] {
        sim().injectMessage("+15550123", "watched");
        sim().injectCall("+15550199");
        sim().injectUssd("network says hi");
      },
      [&](const std::vector<Event>& e) {
        return has(e, Event::Kind::kMessage) && has(e, Event::Kind::kCallerId) && has(e, Event::Kind::kUssd);
      });
  bool message = false, caller = false, ussd = false;
  for (const Event& e : events) {
    // A message event may come without the message, so that is tested before its text is read. For
    // each of the three kinds the last event decides the flag.
    if (e.kind == Event::Kind::kMessage && e.message) message = e.message->text == "watched";
    if (e.kind == Event::Kind::kCallerId) caller = e.text == "+15550199";
    if (e.kind == Event::Kind::kUssd) ussd = e.text == "network says hi";
  }
  EXPECT_TRUE(message);
  EXPECT_TRUE(caller);
  EXPECT_TRUE(ussd);
  // Not among the kinds waited for: these two must have come by the time the other three are in.
  EXPECT_TRUE(has(events, Event::Kind::kCall));
  EXPECT_TRUE(has(events, Event::Kind::kSignal));
  (void)c;
}

TEST_F(ModemClientTest, WatchGoesOnThroughUnplugAndReplug) {
  ModemClient& c = start();
  const auto events = watchUntil(
      [&] {
        sim().unplug();
        // Leaves the modem away long enough for the client to notice; the pause after the return
        // lets it take up the port again before the message is injected.
        std::this_thread::sleep_for(200ms);
        ASSERT_TRUE(sim().plug());
        std::this_thread::sleep_for(500ms);
        sim().injectMessage("+15550123", "after");
      },
      [&](const std::vector<Event>& e) { return has(e, Event::Kind::kMessage); });
  // Signal and other events may come in between and are left out; the three kinds kept must each
  // appear once and in this order.
  std::vector<Event::Kind> kinds;
  for (const Event& e : events) {
    if (e.kind == Event::Kind::kUnplugged || e.kind == Event::Kind::kPlugged || e.kind == Event::Kind::kMessage) {
      kinds.push_back(e.kind);
    }
  }
  EXPECT_EQ(kinds, (std::vector<Event::Kind>{Event::Kind::kUnplugged, Event::Kind::kPlugged, Event::Kind::kMessage}));
  EXPECT_EQ(c.status().model, "KVR-3G Simulator");
}

// ------------------------------------------------------------ finding

// ------------------------------------------------------------ data calls

// pppd was handed the password through its pipe, never in its arguments or
// its environment (the stand-in pppd leaves what it was given beside the port).
void expectPasswordOnlyThroughItsPipe(ModemClient& c) {
  // A missing file reads as an empty text. The search for the password would pass on that, but the
  // check for the byte count fails, so the absence can't go unnoticed.
  std::ifstream in(c.device().modemPort + ".invocation");
  const std::string invocation((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(invocation.find("password-bytes " + std::to_string(std::strlen(kPassword))), std::string::npos)
      << invocation;
  EXPECT_EQ(invocation.find(kPassword), std::string::npos);
}

// With a call up: dialing again is refused, the hang-up leaves the call
// idle, and a second hang-up is refused. The call as it is then shown.
DataCall hangUpOnce(ModemClient& c, const DataCallSettings& settings) {
  std::string why;
  // Needs a call that is up when the function is entered; the refused dial must leave it for the
  // hang-up below.
  EXPECT_EQ(failureOf([&] { c.connectData(settings); }, &why), FailureKind::kModem);
  EXPECT_NE(why.find("up already"), std::string::npos) << why;

  c.disconnectData();
  const auto down = c.dataCall();
  // EXPECT and value_or are used because gtest's ASSERT macros need a function returning void. If
  // there is no call, the empty DataCall fails the phase check instead of being read through an
  // empty optional.
  EXPECT_TRUE(down.has_value());
  EXPECT_EQ(down.value_or(DataCall{}).phase, "idle");
  EXPECT_EQ(failureOf([&] { c.disconnectData(); }, &why), FailureKind::kModem);
  EXPECT_EQ(why, "no data call is up");
  return down.value_or(DataCall{});
}

// The APN on the AT port, the dial through the simulator's own controller
// and the stand-in pppd, whose chat dials the modem port, and the hang-up.
TEST_F(ModemClientTest, DataCallSetsTheApnComesUpAndHangsUp) {
  ModemClient& c = start();
  const auto before = c.dataCall();
  ASSERT_TRUE(before.has_value()) << "the simulator's controller does not answer";
  EXPECT_EQ(before->phase, "idle");

  DataCallSettings settings;
  settings.apn = "kovra.test";
  settings.user = "web";
  settings.password = kPassword;
  const DataCall up = c.connectData(settings);
  EXPECT_EQ(up.phase, "running");
  EXPECT_EQ(up.localAddress, "10.64.64.64");
  EXPECT_NE(up.connectTime, 0u);
  // Asked while the call is up: the AT port goes on answering while the modem port carries the
  // data.
  EXPECT_NE(c.at("AT+CGDCONT?").response.find("+CGDCONT: 1,\"IP\",\"kovra.test\""), std::string::npos);

  expectPasswordOnlyThroughItsPipe(c);

  const auto shown = c.dataCall();
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(shown->phase, "running");
  EXPECT_EQ(shown->localAddress, "10.64.64.64");
  // The same connect time shows that this is still the call dialed above and not a new one.
  EXPECT_EQ(shown->connectTime, up.connectTime);
  EXPECT_EQ(hangUpOnce(c, settings).lastCause, "hang-up");
}

// The same call dialed as the network service the simulator's preferences
// keep for its modem port: the status the service tells, the password never
// in pppd's arguments, the hang-up; then preferences without the service.
TEST_F(ModemClientTest, DataCallAsTheModemPortsNetworkService) {
  ModemClient& c = start();
  DataCallSettings settings;
  settings.user = "web";
  settings.password = kPassword;
  settings.asService = true;
  const DataCall up = c.connectData(settings);
  EXPECT_EQ(up.way, "service");
  EXPECT_EQ(up.phase, "running");
  EXPECT_EQ(up.localAddress, "10.64.64.64");
  EXPECT_GE(up.upSeconds, 0.0);
  EXPECT_NE(up.connectTime, 0u);
  expectPasswordOnlyThroughItsPipe(c);

  const auto shown = c.dataCall();
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(shown->way, "service");
  EXPECT_EQ(shown->phase, "running");
  EXPECT_EQ(shown->localAddress, "10.64.64.64");
  hangUpOnce(c, settings);

  // The client puts the system's preferences back when it goes.
  kovra::usePreferences(std::make_shared<kovra::MemoryPreferences>());
  std::string why;
  // The same settings worked a moment ago, so the refusal comes from the emptied preferences
  // alone.
  EXPECT_EQ(failureOf([&] { c.connectData(settings); }, &why), FailureKind::kModem);
  EXPECT_EQ(why, "the modem port has no network service in the preferences");
  EXPECT_EQ(c.dataCall()->phase, "idle");
}

// Calls that another client of the controller dialed or ended, as an
// earlier or a later kovractl run does: the client sees them and ends them.
TEST_F(ModemClientTest, DataCallsOfOtherClientsOfTheController) {
  ModemClient& c = start();
  // Asks up to 100 times, 50 ms apart, so for about 5 seconds. It returns the last state seen even
  // if the phase was never reached, so callers check the phase themselves.
  const auto waitForPhase = [&](const char* phase) {
    std::optional<DataCall> call;
    for (int i = 0; i < 100; ++i, std::this_thread::sleep_for(50ms)) {
      call = c.dataCall();
      if (call && call->phase == phase) break;
    }
    return call;
  };
  uint32_t ref = 0;
  ASSERT_EQ(PPPInit(&ref), 0);  // the settings name the client's controller
  // The service the simulator's preferences keep for its modem port, which
  // every kovractl run's dial names.
  const char* const service = "kovra-sim-modem";
  const std::string port = c.device().modemPort;
  const std::string number = "*99#", script = "KVR USB MODEM";
  // The options go over as bytes with a length; size() leaves out the closing NUL.
  ASSERT_EQ(PPPSetOption(ref, service, PPP_OPT_DEV_NAME, port.data(), static_cast<uint32_t>(port.size())), 0);
  ASSERT_EQ(PPPSetOption(ref, service, PPP_OPT_REMOTEADDR, number.data(), static_cast<uint32_t>(number.size())), 0);
  ASSERT_EQ(PPPSetOption(ref, service, PPP_OPT_CONN_SCRIPT, script.data(), static_cast<uint32_t>(script.size())), 0);
  ASSERT_EQ(PPPConnect(ref, service), 0);
  const auto theirs = waitForPhase("running");
  ASSERT_TRUE(theirs.has_value());
  EXPECT_EQ(theirs->phase, "running");
  EXPECT_EQ(theirs->localAddress, "10.64.64.64");
  // The client ends a call it did not dial itself, and the cause is the same as for one of its
  // own.
  c.disconnectData();
  EXPECT_EQ(c.dataCall()->lastCause, "hang-up");

  ASSERT_EQ(c.connectData({}).phase, "running");
  // Now the other way round: the client's call is ended from outside, and the client must see it
  // turn idle without having hung up.
  EXPECT_EQ(PPPDisconnect(ref, service), 0);
  PPPDispose(ref);
  EXPECT_EQ(waitForPhase("idle")->phase, "idle");
  // Its transport's call is gone; the client dials again.
  EXPECT_EQ(c.connectData({}).localAddress, "10.64.64.64");
  c.disconnectData();
}

TEST_F(ModemClientTest, DataCallsThatCannotBe) {
  // Starts from default settings and changes one thing, so a case can fail only for the field it
  // names.
  const auto with = [](const std::function<void(DataCallSettings&)>& change) {
    DataCallSettings s;
    change(s);
    return s;
  };
  struct Case {
    const char* what;
    DataCallSettings settings;
    FailureKind kind;
    const char* message;
  };
  const Case cases[] = {
      {"an APN with a quote", with([](DataCallSettings& s) { s.apn = "inter\"net"; }), FailureKind::kUsage, "APN"},
      {"an APN with a line end", with([](DataCallSettings& s) { s.apn = "internet\r"; }), FailureKind::kUsage, "APN"},
      {"an APN too long for the command", with([](DataCallSettings& s) { s.apn.assign(101, 'a'); }),
       FailureKind::kUsage, "APN"},
      {"a number with letters", with([](DataCallSettings& s) { s.number = "*99#abc"; }), FailureKind::kUsage,
       "number"},
      {"a password over 255 bytes", with([](DataCallSettings& s) { s.password.assign(256, 'p'); }),
       FailureKind::kUsage, "password"},
      // The simulator's modem port answers ERROR to a number that is not a
      // packet-data one: the chat script gets no CONNECT.
      {"a number the modem refuses", with([](DataCallSettings& s) { s.number = "*98#"; }), FailureKind::kModem,
       "the data call failed: connect failed"},
  };
  ModemClient& c = start();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::string why;
    EXPECT_EQ(failureOf([&] { c.connectData(k.settings); }, &why), k.kind);
    EXPECT_NE(why.find(k.message), std::string::npos) << why;
    // Matters for the long password: the error may name the field but must not repeat its value.
    EXPECT_EQ(why.find(std::string(256, 'p')), std::string::npos);
    const auto call = c.dataCall();
    ASSERT_TRUE(call.has_value());
    EXPECT_EQ(call->phase, "idle");
  }
  // Left by the last case, the only one that gets as far as dialing; the earlier ones are refused
  // for their arguments. A dialing case added behind it could change this cause.
  EXPECT_EQ(c.dataCall()->lastCause, "connect failed");

  // The settings point elsewhere, where nothing listens.
  kovra::Value moved = kovra::ConfigManager::sharedConfigManager()->settings();
  moved["PPP"]["ControllerSocket"] = runDir_ + "/nobody";
  // The client is already running and is not begun anew: its next call must go by the changed
  // path.
  kovra::ConfigManager::sharedConfigManager()->setSettings(moved);
  std::string why;
  EXPECT_EQ(failureOf([&] { c.connectData({}); }, &why), FailureKind::kNoModem);
  EXPECT_EQ(why.rfind("no PPP controller at " + runDir_ + "/nobody: ", 0), 0u) << why;
  // Asking for the call without a controller gives an empty result, whereas dialing and hanging up
  // throw.
  EXPECT_FALSE(c.dataCall().has_value());
  EXPECT_EQ(failureOf([&] { c.disconnectData(); }), FailureKind::kNoModem);
}

// A modem whose only port is the AT port, where no controller runs: no
// data call, and status still has its answer.
TEST_F(ModemClientTest, DataCallWithoutAModemPortOrAController) {
  kovra::sim::SimulatorOptions options;
  options.runDir = runDir_;
  // A simulator outside the client, which is given just the path of the AT port, as with a modem
  // named by hand. The fixture's client_ stays empty, so its sim() can't be used here.
  kovra::sim::Simulator sim(std::make_shared<kovra::MemoryRegistry>(), options);
  ASSERT_TRUE(sim.plug()) << sim.error();
  // The settings are shared by the whole process, so they are kept here and put back at the end
  // for the tests that follow.
  const kovra::Value saved = kovra::ConfigManager::sharedConfigManager()->settings();
  kovra::Value moved = saved;
  moved["PPP"]["ControllerSocket"] = runDir_ + "/nobody";
  kovra::ConfigManager::sharedConfigManager()->setSettings(moved);
  {
    Target t;
    t.kind = Target::Kind::kPort;
    t.port = sim.portPath(kovra::sim::PortRole::kAt);
    ModemClient c(t);
    EXPECT_FALSE(c.dataCall().has_value());
    std::string why;
    // Both the modem port and the controller are absent; kModem with this message shows that the
    // port is what gets reported.
    EXPECT_EQ(failureOf([&] { c.connectData({}); }, &why), FailureKind::kModem);
    EXPECT_EQ(why, "this modem has no modem port for a data call");
  }
  kovra::ConfigManager::sharedConfigManager()->setSettings(saved);
}

TEST_F(ModemClientTest, NoModemAnywhere) {
  struct Case {
    const char* what;
    Target target;
    const char* message;
  };
  Target port;
  port.kind = Target::Kind::kPort;
  port.port = runDir_ + "/no-such-port";
  Target none;
  none.kind = Target::Kind::kDiscover;
  // Keeps the search short, as it has to run out before the failure comes.
  none.findTimeout = 100ms;
  const Case cases[] = {
      {"a port that is not there", port, "no modem at "},
      {"nothing plugged in", none, "--sim"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::string message;
    // The constructor itself throws, so a client without a modem never comes to exist.
    EXPECT_EQ(failureOf([&] { ModemClient c(k.target); }, &message), FailureKind::kNoModem);
    EXPECT_NE(message.find(k.message), std::string::npos) << message;
  }
}

}  // namespace

// ------------------------------------------------------------ real modems' ways

// Each quirk of a real modem, and the client still does its work: status,
// and a message sent to the modem's own number found again.
TEST(ModemClientQuirks, TheClientWorksWithEachWayOfRealModems) {
  // The list of names ends with a null pointer. Each quirk has a simulator and a directory of its
  // own, so nothing one leaves behind reaches the next.
  for (const char* const* name = kovra::sim::quirkNames(); *name != nullptr; ++name) {
    SCOPED_TRACE(*name);
    char dir[] = "/tmp/kovra-client-quirk-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    Target t;
    t.kind = Target::Kind::kSim;
    t.sim.runDir = dir;
    t.sim.modem.operatorScanDelay = 50ms;
    t.sim.modem.loopbackDelay = 20ms;
    ASSERT_TRUE(kovra::sim::setQuirk(t.sim.modem, *name));
    {
      ModemClient c(t);
      // This quirk begins with a locked SIM, so the PIN has to be entered before the common checks
      // below can find it READY.
      if (t.sim.modem.quirks.pinFirst) {
        const auto locked = c.status();
        EXPECT_EQ(locked.simState, "SIM PIN");
        EXPECT_FALSE(locked.unavailable.empty());
        const auto pin = c.pinStatus();
        EXPECT_NE(pin.advice.find("pin enter"), std::string::npos) << pin.advice;
        c.enterPin("1234");
      }
      const auto status = c.status();
      EXPECT_EQ(status.model, "KVR-3G Simulator");
      EXPECT_EQ(status.simState, "READY");
      // The quirk's name in the text ties the message found below to this turn.
      c.sendMessage(kOwnNumber, std::string("quirk ") + *name);
      std::vector<kovra::client::Message> found;
      for (int i = 0; i < 100 && found.empty(); ++i, std::this_thread::sleep_for(20ms)) found = c.messages();
      // A failed ASSERT leaves the whole test, so the quirks after this one are then not tried.
      ASSERT_EQ(found.size(), 1u);
      EXPECT_EQ(found[0].text, std::string("quirk ") + *name);
    }
    // Done after the inner block has destroyed the client, and so the simulator that uses the
    // directory.
    std::filesystem::remove_all(dir);
  }
}
