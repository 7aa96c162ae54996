// The controller's answers and the pppd command line it builds, with pppd
// never started: the start function records the command instead.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "controller.h"
#include "pppd_messages.h"

namespace kovra::pppconfd {
namespace {

std::string u32(uint32_t v) { return u32Bytes(v); }

// No link ever comes up in this fixture: a PPP_CONNECT that passes the controller's checks reaches
// the recording start function and answers ENOEXEC. Tests therefore read that result, or one entry
// in started, as proof that a command was built.
struct PppconfdController : ::testing::Test {
  PppconfdController() { reset(); }

  // Swaps in a new controller and empties both records, so options stored before the call are
  // gone. CommandLineFollowsTheOptions relies on this between its cases.
  void reset() {
    logLines.clear();
    started.clear();
    ControllerConfig config;
    config.chatDir = KOVRA_SOURCE_DIR "/data/ppp";
    config.log = [this](const std::string& line) { logLines.push_back(line); };
    // The link pointer stays unset, which fits the nonzero return: the controller has an error to
    // pass on and no link to keep.
    config.start = [this](const PppdCommand& command, std::unique_ptr<Link>*) {
      started.push_back(command);
      return ENOEXEC;  // recorded, never run
    };
    controller = std::make_unique<Controller>(config);
  }

  // Header and payload of the latest reply; each send() overwrites them, so check them before the
  // next request.
  ppp_msg_hdr last{};
  std::string lastData;

  // Hands the request straight to the controller, without a socket, and returns m_result. A null
  // service leaves request.service unset, which is different from naming one.
  uint32_t send(uint32_t code, const std::string& data = "", const char* service = "svc") {
    Request request;
    request.header.m_type = static_cast<uint16_t>(code);
    if (service != nullptr) request.service = service;
    request.data = data;
    const Controller::Answer answer = controller->handle(1, request);
    EXPECT_FALSE(answer.deferred);
    std::memcpy(&last, answer.reply.data(), sizeof last);
    // The reply is laid out as header, service name of m_link bytes, then m_len bytes of data. The
    // size check below fails if the two lengths do not account for the whole reply.
    const size_t skip = sizeof last + last.m_link;
    lastData = answer.reply.substr(skip);
    EXPECT_EQ(lastData.size(), last.m_len);
    return last.m_result;
  }
  // The payload is the 4-byte option code followed directly by the raw value, with no length of
  // its own: the value is whatever remains. An MTU thus makes 8 bytes.
  uint32_t set(uint32_t option, const std::string& value) { return send(PPP_SETOPTION, u32(option) + value); }
  uint32_t get(uint32_t option) { return send(PPP_GETOPTION, u32(option)); }

  // Stores the three options PPP_CONNECT insists on. The function must return void because ASSERT_
  // macros leave by a plain return; a failure here ends the helper, not the calling test.
  void setDialOptions() {
    ASSERT_EQ(set(PPP_OPT_DEV_NAME, "/dev/cu.KVRUSBModem_3"), 0u);
    ASSERT_EQ(set(PPP_OPT_REMOTEADDR, "*99#"), 0u);
    ASSERT_EQ(set(PPP_OPT_CONN_SCRIPT, "/Library/Modem Scripts/KVR USB MODEM"), 0u);
  }

  // The controller's callbacks write into these two vectors, so they are declared before it and
  // destroyed after it.
  std::vector<std::string> logLines;
  std::vector<PppdCommand> started;
  std::unique_ptr<Controller> controller;
};

// All cases share one controller, so the empty user name replaces the stored "web". It has to come
// back as a stored empty value with result 0, not as ENOENT.
TEST_F(PppconfdController, OptionsComeBackAsStored) {
  struct Case {
    const char* what;
    uint32_t option;
    std::string value;
  };
  const Case cases[] = {
      {"device", PPP_OPT_DEV_NAME, "/dev/cu.KVRUSBModem_3"},
      {"number", PPP_OPT_REMOTEADDR, "*99#"},
      {"user name", PPP_OPT_AUTH_NAME, "web"},
      {"an empty name (a missing setting)", PPP_OPT_AUTH_NAME, ""},
      {"MTU", PPP_OPT_LCP_MTU, u32(1400)},
      {"alerts", PPP_OPT_ALERTENABLE, u32(0xFFFFFFFF)},
      {"an option this controller does not know", 42, std::string("\x01\x00\xff", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(set(c.option, c.value), 0u);
    ASSERT_EQ(get(c.option), 0u);
    // The answer repeats the option code before the value. For option 42 that is 4 + 3 = 7 bytes,
    // with the NUL in the middle intact, so unknown values are kept as raw bytes.
    EXPECT_EQ(lastData, u32(c.option) + c.value);
  }
  // Each service has its own set.
  EXPECT_EQ(send(PPP_GETOPTION, u32(PPP_OPT_DEV_NAME), "other"), static_cast<uint32_t>(ENOENT));
  EXPECT_EQ(send(PPP_GETOPTION, u32(PPP_OPT_DEV_NAME), nullptr), static_cast<uint32_t>(ENOENT));
}

TEST_F(PppconfdController, AnswersWithoutALink) {
  // The local address belongs to a running link, so without one it reads like an option that was
  // never set.
  EXPECT_EQ(get(PPP_OPT_IPCP_LOCALADDR), static_cast<uint32_t>(ENOENT));
  EXPECT_EQ(get(7), static_cast<uint32_t>(ENOENT));
  ASSERT_EQ(set(PPP_OPT_AUTH_PASSWD, "secret"), 0u);
  // A password can be stored but not read back. EPERM, rather than ENOENT, tells the client that
  // reading is refused.
  EXPECT_EQ(get(PPP_OPT_AUTH_PASSWD), static_cast<uint32_t>(EPERM));
  EXPECT_TRUE(lastData.empty());
  EXPECT_EQ(send(PPP_ENABLE_EVENT), 0u);
  EXPECT_EQ(send(PPP_DISABLE_EVENT), 0u);
  EXPECT_EQ(send(PPP_DISCONNECT), static_cast<uint32_t>(ENOTCONN));
  ASSERT_EQ(send(PPP_STATUS), 0u);
  ASSERT_EQ(lastData.size(), sizeof(ppp_status));
  ppp_status status{};
  std::memcpy(&status, lastData.data(), sizeof status);
  EXPECT_EQ(status.phase, static_cast<uint32_t>(PPP_PHASE_IDLE));
  EXPECT_EQ(status.connectTime, 0u);
  EXPECT_EQ(send(PPP_GETOPTION, "abc"), static_cast<uint32_t>(EINVAL)) << "an option code is 4 bytes";
  EXPECT_EQ(send(PPP_SETOPTION, "abc"), static_cast<uint32_t>(EINVAL));
}

TEST_F(PppconfdController, RefusesValuesPppdMustNotSee) {
  struct Case {
    const char* what;
    uint32_t option;
    std::string value;
  };
  // The device comes first on pppd's command line, so "nodetach" there would count as an option.
  // The number ends up inside single quotes in a shell command, where a quote would end the
  // quoting. The device with a NUL needs its length spelled out: 12 characters of path, the NUL
  // and "x" make 14.
  const Case cases[] = {
      {"a script of the client's choice", PPP_OPT_CONN_SCRIPT, "/tmp/evil.sh"},
      {"a modem name in other case", PPP_OPT_CONN_SCRIPT, "kvr usb modem"},
      {"a modem name with more after it", PPP_OPT_CONN_SCRIPT, "KVR USB MODEM.sh"},
      {"a number with a shell character", PPP_OPT_REMOTEADDR, "*99#;reboot"},
      {"a number with a quote", PPP_OPT_REMOTEADDR, "*99'#"},
      {"a number with a blank", PPP_OPT_REMOTEADDR, "*99 #"},
      {"a device that reads as a pppd option", PPP_OPT_DEV_NAME, "nodetach"},
      {"a device with a NUL", PPP_OPT_DEV_NAME, std::string("/dev/ttyUSB0\0x", 14)},
      {"a password of 256 bytes", PPP_OPT_AUTH_PASSWD, std::string(256, 'p')},
      {"authentication protocol 3", PPP_OPT_AUTH_PROTO, u32(3)},
      {"authentication protocol of 2 bytes", PPP_OPT_AUTH_PROTO, "\x01\x00"},
      {"an MTU of 3 bytes", PPP_OPT_LCP_MTU, "\x78\x05\x00"},
      {"an MTU beyond 65535", PPP_OPT_LCP_MTU, u32(70000)},
      {"the link's own address", PPP_OPT_IPCP_LOCALADDR, "10.0.0.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(set(c.option, c.value), static_cast<uint32_t>(EINVAL));
    // Any nonzero result will do, since refusals differ by option: reading a password gives EPERM,
    // an unset option ENOENT.
    EXPECT_NE(get(c.option), 0u) << "nothing stored";
  }
}

TEST_F(PppconfdController, ConnectNeedsDeviceNumberAndScript) {
  EXPECT_EQ(send(PPP_CONNECT), static_cast<uint32_t>(EINVAL));
  ASSERT_EQ(set(PPP_OPT_DEV_NAME, "/dev/cu.KVRUSBModem_3"), 0u);
  ASSERT_EQ(set(PPP_OPT_CONN_SCRIPT, "KVR USB MODEM"), 0u);
  ASSERT_EQ(set(PPP_OPT_REMOTEADDR, ""), 0u);  // a missing setting arrives empty
  // The empty number was accepted when set, yet counts as missing here, so the check for it
  // belongs to PPP_CONNECT.
  EXPECT_EQ(send(PPP_CONNECT), static_cast<uint32_t>(EINVAL));
  EXPECT_TRUE(started.empty());
  ASSERT_EQ(set(PPP_OPT_REMOTEADDR, "*99#"), 0u);
  EXPECT_EQ(send(PPP_CONNECT), static_cast<uint32_t>(ENOEXEC)) << "the start's error is the answer";
  // One start in total: neither of the refused attempts got as far as the start function.
  EXPECT_EQ(started.size(), 1u);
}

// Compares the whole argument vector, so order counts as much as content. A new option in the
// builder must be placed in base, middle or connect here too.
TEST_F(PppconfdController, CommandLineFollowsTheOptions) {
  const std::string script = KOVRA_SOURCE_DIR "/data/ppp/kvr-usb-modem.chat";
  const std::vector<std::string> base = {"/dev/cu.KVRUSBModem_3", "115200", "crtscts", "modem", "lock",
                                         "nodetach", "noauth", "noipdefault", "defaultroute", "usepeerdns"};
  // The dial command is a single argument that pppd hands to a shell, hence the quotes around
  // script path and number.
  const std::vector<std::string> connect = {"connect", "chat -v -f '" + script + "' -T '*99#'"};
  struct Case {
    const char* what;
    std::vector<std::pair<uint32_t, std::string>> options;
    std::vector<std::string> middle;  // between the fixed options and connect
  };
  // Protocol 0 adds no refusals, 1 refuses everything listed but PAP, 2 everything listed but
  // CHAP. A nonzero MTU sets mtu and mru alike; 0 adds neither.
  const Case cases[] = {
      {"defaults", {}, {}},
      {"any authentication, a name", {{PPP_OPT_AUTH_PROTO, u32(0)}, {PPP_OPT_AUTH_NAME, "web"}}, {"user", "web"}},
      {"PAP only",
       {{PPP_OPT_AUTH_PROTO, u32(1)}},
       {"refuse-chap", "refuse-mschap", "refuse-mschap-v2", "refuse-eap"}},
      {"CHAP only",
       {{PPP_OPT_AUTH_PROTO, u32(2)}},
       {"refuse-pap", "refuse-mschap", "refuse-mschap-v2", "refuse-eap"}},
      {"MTU 1400", {{PPP_OPT_LCP_MTU, u32(1400)}}, {"mtu", "1400", "mru", "1400"}},
      {"MTU 0: pppd's own", {{PPP_OPT_LCP_MTU, u32(0)}}, {}},
      {"alerts change nothing", {{PPP_OPT_ALERTENABLE, u32(0)}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without a new controller, the options of earlier cases would leak into this command line and
    // started would hold more than one entry.
    reset();
    setDialOptions();
    for (const auto& [option, value] : c.options) ASSERT_EQ(set(option, value), 0u);
    send(PPP_CONNECT);
    ASSERT_EQ(started.size(), 1u);
    // For "PAP only" this gives 10 fixed arguments, 4 refusals and the 2 of connect, 16 in all.
    std::vector<std::string> expected = base;
    expected.insert(expected.end(), c.middle.begin(), c.middle.end());
    expected.insert(expected.end(), connect.begin(), connect.end());
    EXPECT_EQ(started[0].args, expected);
    EXPECT_TRUE(started[0].password.empty());
  }
}

// A command line can be read by other processes on the machine, so the password has a field of its
// own in PppdCommand and must not appear inside any argument or log line.
TEST_F(PppconfdController, PasswordGoesApartFromTheCommandLine) {
  setDialOptions();
  ASSERT_EQ(set(PPP_OPT_AUTH_NAME, "web"), 0u);
  ASSERT_EQ(set(PPP_OPT_AUTH_PASSWD, "s3cr3t-pw"), 0u);
  send(PPP_CONNECT);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].password, "s3cr3t-pw");
  for (const std::string& arg : started[0].args) EXPECT_EQ(arg.find("s3cr3t-pw"), std::string::npos) << arg;
  for (const std::string& line : logLines) EXPECT_EQ(line.find("s3cr3t-pw"), std::string::npos) << line;
}

TEST(PppconfdScripts, EveryModemNameHasItsChatScript) {
  for (const ChatScript& script : kChatScripts) {
    SCOPED_TRACE(script.modemScript);
    // Compares addresses: the lookup returns the table's own entry, for the bare name and for the
    // full path alike.
    EXPECT_EQ(chatScriptFor(script.modemScript), &script);
    EXPECT_EQ(chatScriptFor(std::string("/Library/Modem Scripts/") + script.modemScript), &script);
    EXPECT_EQ(::access((std::string(KOVRA_SOURCE_DIR "/data/ppp/") + script.file).c_str(), R_OK), 0);
  }
  // A single quote cannot be escaped within single quotes, so the quoting is closed, an escaped
  // quote added and the quoting opened again.
  EXPECT_EQ(shellQuote("it's"), "'it'\\''s'");
}

TEST(PppconfdMessages, ReadsPppdsLines) {
  struct Case {
    const char* line;
    PppdEvent::Kind kind;
    const char* value;
  };
  // The two blanks after "local" are part of the text matched. A trailing blank is dropped from
  // the value, a missing address gives no event, and an interface name with path characters is
  // rejected.
  const Case cases[] = {
      {"Using interface ppp0", PppdEvent::kInterface, "ppp0"},
      {"Using interface ppp12 ", PppdEvent::kInterface, "ppp12"},
      {"local  IP address 10.64.64.64", PppdEvent::kLocalAddress, "10.64.64.64"},
      {"remote IP address 10.64.64.65", PppdEvent::kNone, ""},
      {"local  IP address ", PppdEvent::kNone, ""},
      {"Connect script failed", PppdEvent::kConnectFailed, ""},
      {"Connection terminated.", PppdEvent::kTerminated, ""},
      {"Using interface ../../etc", PppdEvent::kNone, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const PppdEvent event = parsePppdLine(c.line);
    EXPECT_EQ(event.kind, c.kind);
    EXPECT_EQ(event.value, c.value);
  }
}

TEST(PppconfdMessages, ExitStatusGivesTheCause) {
  struct Case {
    const char* what;
    // A raw status as waitpid gives it: the exit code sits in the second byte, so 8 << 8 is
    // exit(8), while a bare SIGKILL means ended by that signal.
    int waitStatus;
    bool hangupAsked, scriptFailed;
    uint32_t cause;
  };
  // A hang-up that was asked for decides the cause in both its cases, whether pppd exits with 5 or
  // is killed. The script flag supplies the cause for status 1, which has none of its own.
  const Case cases[] = {
      {"ended by the peer", 0 << 8, false, false, PPP_CAUSE_PEER_ENDED},
      {"connect script failed", 8 << 8, false, false, PPP_CAUSE_CONNECT_FAILED},
      {"modem hang-up", 16 << 8, false, false, PPP_CAUSE_PEER_ENDED},
      {"we failed to authenticate", 19 << 8, false, false, PPP_CAUSE_AUTH_FAILED},
      {"options refused", 2 << 8, false, false, PPP_CAUSE_PPPD_FAILED},
      {"not run at all", 127 << 8, false, false, PPP_CAUSE_PPPD_FAILED},
      {"our SIGTERM", 5 << 8, true, false, PPP_CAUSE_HANGUP},
      {"killed after our SIGTERM", SIGKILL, true, false, PPP_CAUSE_HANGUP},
      {"killed by someone else", SIGKILL, false, false, PPP_CAUSE_PPPD_FAILED},
      {"an unlisted status after the script failed", 1 << 8, false, true, PPP_CAUSE_CONNECT_FAILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(causeOfExit(c.waitStatus, c.hangupAsked, c.scriptFailed), c.cause);
  }
}

}  // namespace
}  // namespace kovra::pppconfd
