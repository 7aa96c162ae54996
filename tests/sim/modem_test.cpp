// The interpreter alone: command lines in, the answer's bytes out.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sim/modem.h"
#include "sim/pdu.h"

namespace {

using kovra::sim::Modem;
using kovra::sim::ModemOptions;
using kovra::sim::Outputs;
using namespace std::chrono_literals;

// Concatenates the texts in order and drops each output's delay, so a delayed report reads as if
// it followed the answer at once. Tests about timing look at the Outputs themselves.
std::string joined(const Outputs& out) {
  std::string text;
  for (const auto& o : out) text += o.text;
  return text;
}

// A new modem echoes what it receives, so ATE0 goes first and its own echoed answer is thrown
// away; an expected answer then holds the reply alone.
Modem quiet() {
  Modem m;
  m.input("ATE0\r");
  return m;
}

// A line and the whole answer it must get, on one modem in turn.
struct Step {
  // Must carry its own ending: a carriage return for a command, Ctrl-Z (0x1A) or ESC for text
  // typed at a message prompt.
  std::string line;
  const char* answer;
};
// Takes the array by reference so that N is deduced. The steps share one modem and rely on the
// state the earlier ones left; a mismatch does not stop the run, so later steps may fail in its
// wake.
template <size_t N>
void expectSteps(Modem& m, const Step (&steps)[N]) {
  for (const Step& s : steps) EXPECT_EQ(joined(m.input(s.line)), s.answer) << s.line;
}

// Each case runs its lines on a fresh modem with echo off; only the last
// line's answer is checked.
struct LinesCase {
  const char* what;
  std::vector<const char*> lines;
  const char* answer;
};

void runCases(const std::vector<LinesCase>& cases, const ModemOptions& options = {}) {
  for (const LinesCase& c : cases) {
    Modem m(options);
    m.input("ATE0\r");
    std::string last;
    for (const char* line : c.lines) last = joined(m.input(line));
    EXPECT_EQ(last, c.answer) << c.what;
  }
}

// The error mode decides how the same failure reads: the unsupported KOI8 set yields a number in
// mode 1 and words in mode 2. A line without AT gets no answer at all, and the LF after a CR must
// not count as a second line.
TEST(ModemCommands, GeneralAndIdentity) {
  runCases({
      {"bare AT", {"AT\r"}, "\r\nOK\r\n"},
      {"lower case", {"at+cgmi\r"}, "\r\nKovra\r\n\r\nOK\r\n"},
      {"model", {"AT+CGMM\r"}, "\r\nKVR-3G Simulator\r\n\r\nOK\r\n"},
      {"revision", {"AT+GMR\r"}, "\r\n1.0.0\r\n\r\nOK\r\n"},
      {"IMEI", {"AT+CGSN\r"}, "\r\n354000000000001\r\n\r\nOK\r\n"},
      {"IMSI", {"AT+CIMI\r"}, "\r\n001010123456789\r\n\r\nOK\r\n"},
      {"unknown command", {"AT+XYZZY\r"}, "\r\nERROR\r\n"},
      {"unknown basic command", {"ATX9\r"}, "\r\nERROR\r\n"},
      {"noise is passed over", {"hello\r"}, ""},
      {"a terminal's LF after CR", {"AT\r\n"}, "\r\nOK\r\n"},
      {"error mode 1 gives codes", {"AT+CMEE=1\r", "AT+CSCS=\"KOI8\"\r"}, "\r\n+CME ERROR: 4\r\n"},
      {"error mode 2 gives texts", {"AT+CMEE=2\r", "AT+CSCS=\"KOI8\"\r"},
       "\r\n+CME ERROR: operation not supported\r\n"},
      {"error mode read", {"AT+CMEE=2\r", "AT+CMEE?\r"}, "\r\n+CMEE: 2\r\n\r\nOK\r\n"},
      {"function", {"AT+CFUN=4\r", "AT+CFUN?\r"}, "\r\n+CFUN: 4\r\n\r\nOK\r\n"},
      {"character set", {"AT+CSCS=\"UCS2\"\r", "AT+CSCS?\r"}, "\r\n+CSCS: \"UCS2\"\r\n\r\nOK\r\n"},
      {"own number", {"AT+CNUM\r"}, "\r\n+CNUM: \"Own number\",\"+15550100\",145\r\n\r\nOK\r\n"},
      {"context", {"AT+CGDCONT=1,\"IP\",\"web\"\r", "AT+CGDCONT?\r"},
       "\r\n+CGDCONT: 1,\"IP\",\"web\",\"0.0.0.0\",0,0\r\n\r\nOK\r\n"},
      {"packet data dial", {"ATD*99#\r"}, "\r\nCONNECT 7200000\r\n"},
  });
}

// A USSD menu keeps a session open, shown by the 1 in +CUSD: 1. Within it a later "1" picks
// Balance; once AT+CUSD=2 has closed it, the same "1" is a request of its own and gets +CUSD: 4.
TEST(ModemCommands, NetworkAndSignal) {
  runCases({
      {"signal", {"AT+CSQ\r"}, "\r\n+CSQ: 20,99\r\n\r\nOK\r\n"},
      {"registration", {"AT+CREG?\r"}, "\r\n+CREG: 0,1\r\n\r\nOK\r\n"},
      {"registration with cell", {"AT+CREG=2\r", "AT+CREG?\r"}, "\r\n+CREG: 2,1,\"1A2B\",\"01C3D4E5\"\r\n\r\nOK\r\n"},
      {"packet registration", {"AT+CGREG=1\r", "AT+CGREG?\r"}, "\r\n+CGREG: 1,1\r\n\r\nOK\r\n"},
      {"operator", {"AT+COPS?\r"}, "\r\n+COPS: 0,0,\"Kovra Tel\",2\r\n\r\nOK\r\n"},
      {"unknown operator", {"AT+COPS=1,2,\"99999\"\r"}, "\r\nERROR\r\n"},
      {"USSD menu", {"AT+CUSD=1,\"*100#\",15\r"},
       "\r\nOK\r\n\r\n+CUSD: 1,\"Balance menu: 1 Balance, 2 Data left\",15\r\n"},
      {"USSD menu choice", {"AT+CUSD=1,\"*100#\",15\r", "AT+CUSD=1,\"1\",15\r"},
       "\r\nOK\r\n\r\n+CUSD: 0,\"Your balance is 12.50 EUR\",15\r\n"},
      {"USSD menu ended, a choice is an unknown code",
       {"AT+CUSD=1,\"*100#\",15\r", "AT+CUSD=2\r", "AT+CUSD=1,\"1\",15\r"},
       "\r\nOK\r\n\r\n+CUSD: 4\r\n"},
      {"dialling", {"ATD+15550123;\r"}, "\r\nOK\r\n"},
      {"dialling oneself", {"ATD+15550100;\r"}, "\r\nBUSY\r\n"},
      {"answering with no call", {"ATA\r"}, "\r\nNO CARRIER\r\n"},
  });
}

TEST(ModemCommands, OperatorScanTakesItsTime) {
  ModemOptions options;
  options.operatorScanDelay = 40ms;
  Modem m(options);
  m.input("ATE0\r");
  const Outputs out = m.input("AT+COPS=?\r");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].delay, 40ms);
  EXPECT_EQ(out[0].text.substr(0, 11), "\r\n+COPS: (2");
  EXPECT_TRUE(out[0].text.ends_with("\r\nOK\r\n"));
}

TEST(ModemCommands, EchoIsOnByDefaultAndFollowsAte) {
  Modem m;
  EXPECT_EQ(joined(m.input("AT\r")), "AT\r\r\nOK\r\n");
  // Bytes are echoed under the setting in force when they arrive, before the command runs. So the
  // line that turns echo off is still echoed, and the one that turns it on is not.
  EXPECT_EQ(joined(m.input("ATE0\r")), "ATE0\r\r\nOK\r\n");
  EXPECT_EQ(joined(m.input("AT\r")), "\r\nOK\r\n");
  EXPECT_EQ(joined(m.input("ATE1\r")), "\r\nOK\r\n");
  // A line that arrives in pieces is echoed as it comes and answered at its end.
  EXPECT_EQ(joined(m.input("AT+C")), "AT+C");
  EXPECT_EQ(joined(m.input("SQ\r")), "SQ\r\r\n+CSQ: 20,99\r\n\r\nOK\r\n");
}

TEST(ModemCommands, OverlongLineIsRefusedAndForgotten) {
  Modem m = quiet();
  // The letters do not form AT, and a short line of that sort would be passed over as noise, so
  // the ERROR comes from the length. The next line shows that no leftover letters end up before
  // its AT.
  EXPECT_EQ(joined(m.input(std::string(Modem::kMaxLine + 10, 'A') + "\r")), "\r\nERROR\r\n");
  EXPECT_EQ(joined(m.input("AT\r")), "\r\nOK\r\n");
}

// Follows both counters: three wrong PINs take the first from 3 to 0 and turn the question into
// SIM PUK, a wrong PUK takes the second from 10 to 9, and the right PUK sets a new PIN and
// restores both.
TEST(ModemSecurity, PinThenPukAfterThreeWrongPins) {
  Modem m = quiet();
  kovra::sim::SimState sim;
  sim.pinEnabled = true;
  m.setSim(sim);
  m.input("AT+CMEE=1\r");
  const Step steps[] = {
      {"AT+CPIN?\r", "\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n"},
      {"AT+CIMI\r", "\r\n+CME ERROR: 11\r\n"},
      {"AT+CMGL=4\r", "\r\n+CMS ERROR: 311\r\n"},
      {"AT+CPIN=\"0000\"\r", "\r\n+CME ERROR: 16\r\n"},
      {"AT+YPINPUK=?\r", "\r\n+YPINPUK: 2,10\r\n\r\nOK\r\n"},
      {"AT+CPIN=\"0000\"\r", "\r\n+CME ERROR: 16\r\n"},
      {"AT+CPIN=\"0000\"\r", "\r\n+CME ERROR: 16\r\n"},
      {"AT+CPIN?\r", "\r\n+CPIN: SIM PUK\r\n\r\nOK\r\n"},
      {"AT+CPIN=\"1234\"\r", "\r\n+CME ERROR: 16\r\n"},  // the right PIN no longer helps
      {"AT+CPIN=\"11111111\",\"4321\"\r", "\r\n+CME ERROR: 16\r\n"},
      {"AT+YPINPUK=?\r", "\r\n+YPINPUK: 0,9\r\n\r\nOK\r\n"},
      {"AT^CPIN=\"12345678\",\"4321\"\r", "\r\nOK\r\n"},  // the vendor form
      {"AT+CPIN?\r", "\r\n+CPIN: READY\r\n\r\nOK\r\n"},
      {"AT+YPINPUK=?\r", "\r\n+YPINPUK: 3,10\r\n\r\nOK\r\n"},
      {"AT+CPIN=\"4321\"\r", "\r\n+CME ERROR: 3\r\n"},  // nothing to enter once ready
  };
  expectSteps(m, steps);
  EXPECT_EQ(m.sim().pin, "4321");
}

TEST(ModemSecurity, PinChangeAndLock) {
  Modem m = quiet();
  EXPECT_EQ(joined(m.input("AT+CLCK=\"SC\",2\r")), "\r\n+CLCK: 0\r\n\r\nOK\r\n");
  EXPECT_EQ(joined(m.input("AT+CLCK=\"SC\",1,\"1234\"\r")), "\r\nOK\r\n");
  EXPECT_EQ(joined(m.input("AT+CPWD=\"SC\",\"1234\",\"9876\"\r")), "\r\nOK\r\n");
  // 1234 stopped being the PIN one line earlier, so this change is refused, and the refusal costs
  // one of the three tries. Error codes were not switched on here, hence the bare ERROR.
  EXPECT_EQ(joined(m.input("AT+CPWD=\"SC\",\"1234\",\"5555\"\r")), "\r\nERROR\r\n");
  EXPECT_TRUE(m.sim().pinEnabled);
  EXPECT_EQ(m.sim().pin, "9876");
  EXPECT_EQ(m.sim().pinRetries, 2);
}

TEST(ModemMessages, SendToOwnNumberComesBackAsANewMessage) {
  ModemOptions options;
  options.loopbackDelay = 7ms;
  Modem m(options);
  m.input("ATE0\r");
  // SMS-SUBMIT of "hellohello" to +15550100, no service centre given.
  const std::string pdu = "0011000891515510000000AA0AE8329BFD4697D9EC37";
  // The command counts octets without the service centre field, here the single 00: 44 hexadecimal
  // digits are 22 octets, less one gives 21.
  EXPECT_EQ(joined(m.input("AT+CMGS=" + std::to_string(pdu.size() / 2 - 1) + "\r")), "\r\n> ");
  EXPECT_TRUE(m.inPrompt());
  const Outputs sent = m.input(pdu + "\x1A");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].text, "\r\n+CMGS: 1\r\n\r\nOK\r\n");
  EXPECT_EQ(sent[1].delay, 7ms);
  EXPECT_EQ(sent[1].text, "\r\n+CMTI: \"SM\",1\r\n");
  const std::string answer = joined(m.input("AT+CMGR=1\r"));
  // Status 0 is unread. The 26 octets are the first octet, 6 of address, 2 for protocol and
  // coding, 7 of time stamp, the length octet and 9 of packed text. The last 0 compared already
  // belongs to the PDU.
  EXPECT_EQ(answer.substr(0, 17), "\r\n+CMGR: 0,,26\r\n0");
  EXPECT_NE(answer.find("0AE8329BFD4697D9EC37\r\n\r\nOK\r\n"), std::string::npos) << answer;
  // Read once, it is listed as read.
  EXPECT_EQ(joined(m.input("AT+CMGL=0\r")), "\r\nOK\r\n");
  EXPECT_NE(joined(m.input("AT+CMGL=1\r")).find("+CMGL: 1,1,,26\r\n"), std::string::npos);
}

TEST(ModemMessages, PromptEndsAndStore) {
  Modem m = quiet();
  m.input("AT+CMEE=1\r");
  const std::string pdu = "0011000B916407281553F80000AA0AE8329BFD4697D9EC37";
  // The PDU has 23 octets after its leading 00, so 23 fits and 99 does not. Neither the cancelled
  // nor the refused message may use up a place: the first one stored gets index 1, and +CPMS
  // counts 1 of 30. Deleting it makes that index invalid, which gives 321.
  const Step steps[] = {
      {"AT+CMGS=24\r", "\r\n> "},
      {"00\x1B", "\r\nOK\r\n"},  // ESC cancels
      {"AT+CMGS=99\r", "\r\n> "},
      {pdu + "\x1A", "\r\n+CMS ERROR: 304\r\n"},  // a length that does not fit the PDU
      {"AT+CMGW=23\r", "\r\n> "},
      {pdu + "\x1A", "\r\n+CMGW: 1\r\n\r\nOK\r\n"},
      {"AT+CPMS?\r", "\r\n+CPMS: \"SM\",1,30,\"SM\",1,30,\"SM\",1,30\r\n\r\nOK\r\n"},
      {"AT+CMGL=4\r", "\r\n+CMGL: 1,2,,23\r\n0011000B916407281553F80000AA0AE8329BFD4697D9EC37\r\n\r\nOK\r\n"},
      {"AT+CMGD=1\r", "\r\nOK\r\n"},
      {"AT+CMGR=1\r", "\r\n+CMS ERROR: 321\r\n"},
      {"AT+CMGF=1\r", "\r\n+CMS ERROR: 303\r\n"},
  };
  expectSteps(m, steps);
}

TEST(ModemMessages, IncomingMessageFollowsNewMessageIndications) {
  struct Indication {
    const char* what;
    // The second number chooses what becomes of a message: 1 stores it and names its place, 2
    // hands over the PDU itself without storing it, 0 stores it without an indication.
    const char* cnmi;
    const char* starts;
    size_t stored;
  };
  const Indication cases[] = {
      {"stored and indicated", "AT+CNMI=2,1\r", "\r\n+CMTI: \"SM\",1\r\n", 1},
      {"routed to the host", "AT+CNMI=2,2\r", "\r\n+CMT: ,", 0},
      {"stored silently", "AT+CNMI=0,0\r", "", 1},
  };
  for (const Indication& c : cases) {
    Modem m = quiet();
    m.input(c.cnmi);
    const std::string out = joined(m.incomingMessage("+15550123", "hi"));
    EXPECT_EQ(out.substr(0, std::string(c.starts).size()), c.starts) << c.what;
    EXPECT_EQ(m.sim().messages.size(), c.stored) << c.what;
  }
}

TEST(ModemPhonebook, WriteReadFindErase) {
  Modem m = quiet();
  m.input("AT+CMEE=1\r");
  // An empty index takes the first free place, so Alice lands at 1. The 20 characters of the
  // overlong name break the limit of 14 that +CPBR=? announces. An index written without further
  // fields erases its entry: reading it then gives 22, while 251 lies beyond the 250 places and
  // gives 21.
  const Step steps[] = {
      {"AT+CPBS=\"SM\"\r", "\r\nOK\r\n"},
      {"AT+CPBW=,\"+15550123\",145,\"Alice\"\r", "\r\nOK\r\n"},
      {"AT+CPBW=5,\"0123\",129,\"Bob\"\r", "\r\nOK\r\n"},
      {"AT+CPBW=,\"1\",129,\"A name much too long\"\r", "\r\n+CME ERROR: 24\r\n"},
      {"AT+CPBR=1,10\r", "\r\n+CPBR: 1,\"+15550123\",145,\"Alice\"\r\n\r\n+CPBR: 5,\"0123\",129,\"Bob\"\r\n\r\nOK\r\n"},
      {"AT+CPBF=\"bo\"\r", "\r\n+CPBF: 5,\"0123\",129,\"Bob\"\r\n\r\nOK\r\n"},
      {"AT+CPBS?\r", "\r\n+CPBS: \"SM\",2,250\r\n\r\nOK\r\n"},
      {"AT+CPBW=1\r", "\r\nOK\r\n"},
      {"AT+CPBR=1\r", "\r\n+CME ERROR: 22\r\n"},
      {"AT+CPBR=251\r", "\r\n+CME ERROR: 21\r\n"},
      {"AT+CPBR=?\r", "\r\n+CPBR: (1-250),40,14\r\n\r\nOK\r\n"},
  };
  expectSteps(m, steps);
}

TEST(ModemReports, UnsolicitedReportsFollowTheirSettings) {
  Modem m = quiet();
  EXPECT_EQ(joined(m.setRegistration(2)), "");  // reports off
  m.input("AT+CREG=2\r");
  m.input("AT+CGREG=1\r");
  // One change yields both reports, each in its own form: +CREG=2 adds the cell, +CGREG=1 does
  // not. Unlike the answer to AT+CREG?, a report leaves out the setting and starts with the
  // status.
  EXPECT_EQ(joined(m.setRegistration(1)), "\r\n+CREG: 1,\"1A2B\",\"01C3D4E5\"\r\n\r\n+CGREG: 1\r\n");
  EXPECT_EQ(joined(m.incomingCall("+15550123")), "\r\nRING\r\n");
  m.input("AT+CLIP=1\r");
  EXPECT_EQ(joined(m.incomingCall("+15550123")), "\r\nRING\r\n\r\n+CLIP: \"+15550123\",145,,,,0\r\n");
  // Time adds up over the calls: one second is too short for the next ring, two more complete it.
  EXPECT_EQ(joined(m.advance(1s)), "");
  EXPECT_EQ(joined(m.advance(2s)), "\r\nRING\r\n\r\n+CLIP: \"+15550123\",145,,,,0\r\n");  // rings on
  EXPECT_EQ(joined(m.input("ATA\r")), "\r\nOK\r\n");
  EXPECT_EQ(joined(m.advance(10s)), "");  // answered: no more rings
  EXPECT_EQ(joined(m.input("ATH\r")), "\r\nOK\r\n\r\nVOICE NO CARRIER\r\n");
  EXPECT_EQ(joined(m.vendorReport("+YUSIMR")), "\r\n+YUSIMR: 1\r\n");
  EXPECT_EQ(joined(m.vendorReport("+NOPE")), "");
  EXPECT_EQ(joined(m.networkUssd("Hi")), "\r\n+CUSD: 0,\"Hi\",15\r\n");
}

TEST(ModemReports, SignalDriftsOverTimeUntilSet) {
  Modem m = quiet();
  m.advance(5s);
  EXPECT_EQ(m.signal(), 21);
  // One call that covers two steps of the drift must make both; a single step would leave 22 or
  // 20.
  m.advance(10s);
  EXPECT_EQ(m.signal(), 21);  // +1 then -1
  m.setSignal(5);
  m.advance(60s);
  EXPECT_EQ(joined(m.input("AT+CSQ\r")), "\r\n+CSQ: 5,99\r\n\r\nOK\r\n");
}


// Commands run in order, and their information texts are followed by a single final result. An
// error takes the place of the OK and drops the rest of the line, but what ran before it stays in
// force: +CFUN=4 holds although +CFUN=1 was not reached. A setting also counts for its own line,
// so +CMEE=1 already gives the next command's error its code.
TEST(ModemLines, SeveralCommandsEndWithOneResult) {
  runCases({
      {"extended commands in turn", {"AT+CMEE=1;+CREG=2\r", "AT+CMEE?;+CREG?\r"},
       "\r\n+CMEE: 1\r\n\r\n+CREG: 2,1,\"1A2B\",\"01C3D4E5\"\r\n\r\nOK\r\n"},
      {"basic chain", {"ATE0V1Q0\r"}, "\r\nOK\r\n"},
      {"basic then extended without a separator", {"ATZE0+CGMI\r"}, "\r\nKovra\r\n\r\nOK\r\n"},
      {"blanks between commands", {"AT E0 V1 ; +CSQ\r"}, "\r\n+CSQ: 20,99\r\n\r\nOK\r\n"},
      {"an error in the middle ends the line", {"AT+CSQ;+XYZZY;+CGMI\r"}, "\r\n+CSQ: 20,99\r\n\r\nERROR\r\n"},
      {"a coded error in the middle ends the line", {"AT+CMEE=1;+CSCS=\"KOI8\";+CGMI\r"},
       "\r\n+CME ERROR: 4\r\n"},
      {"nothing after the error ran", {"AT+CFUN=4;+XYZZY;+CFUN=1\r", "AT+CFUN?\r"}, "\r\n+CFUN: 4\r\n\r\nOK\r\n"},
      {"a bad basic command in a chain", {"ATE0X9V1\r"}, "\r\nERROR\r\n"},
      {"a quoted ; stays in its field", {"AT+CPBW=1,\"123\",129,\"a;b\";+CPBR=1\r"},
       "\r\n+CPBR: 1,\"123\",129,\"a;b\"\r\n\r\nOK\r\n"},
      {"a prompt ends the line", {"AT+CMGS=10;+CSQ\r"}, "\r\n> "},
      {"the dial string takes the rest, its ; too", {"ATE0D+15550123;\r"}, "\r\nOK\r\n"},
      {"S-register set", {"ATS0=0\r"}, "\r\nOK\r\n"},
      {"S-register read", {"ATS7?\r"}, "\r\n000\r\n\r\nOK\r\n"},
  });
  Modem m = quiet();
  m.input("ATE1Q0\r");
  EXPECT_TRUE(m.echo());  // each command of a chain has its effect
}

// The packed septets of a hexadecimal text, unpacked again: the reading a
// host does, written apart from the simulator's packing.
std::string unpacked(const std::string& hex) {
  std::string out;
  unsigned bits = 0;
  // How many bits wait in the variable above, the oldest lowest; at most 6 between octets.
  int count = 0;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    // Each octet goes above the bits left over. For E832, E8 yields 68 (h) and leaves a 1; 32
    // shifted up by one and joined with it is 65 (e).
    bits |= static_cast<unsigned>(std::stoi(hex.substr(i, 2), nullptr, 16)) << count;
    count += 8;
    // Seven octets hold eight septets, so every seventh octet completes two and a plain "if" would
    // fall behind. Fewer than seven bits at the end are padding and are dropped.
    while (count >= 7) {
      out.push_back(static_cast<char>(bits & 0x7F));
      bits >>= 7;
      count -= 7;
    }
  }
  return out;
}

// UCS2 hexadecimal of ASCII characters, read back.
std::string asciiOfUcs2(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 3 < hex.size(); i += 4) {
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 4), nullptr, 16)));
  }
  return out;
}

TEST(ModemCharsets, PhonebookTextsInUcs2) {
  Modem m = quiet();
  m.input("AT+CMEE=1\r");
  // The character set changes only how text travels: 005A006F00EB goes in under UCS2 and comes out
  // as Zoë once GSM is set. The emoji U+1F600 needs the pair D83D DE00, and the reverse order is
  // refused. Fourteen Ä take 28 bytes in UTF-8 and still fit the limit of 14.
  const Step steps[] = {
      {"AT+CSCS=?\r", "\r\n+CSCS: (\"IRA\",\"GSM\",\"UCS2\")\r\n\r\nOK\r\n"},
      {"AT+CSCS?\r", "\r\n+CSCS: \"GSM\"\r\n\r\nOK\r\n"},
      {"AT+CSCS=\"UCS2\"\r", "\r\nOK\r\n"},
      // "Zoë" and an emoji, which takes two units; numbers stay plain
      {"AT+CPBW=1,\"+15550123\",145,\"005A006F00EB\"\r", "\r\nOK\r\n"},
      {"AT+CPBW=2,\"0123\",129,\"D83DDE00\"\r", "\r\nOK\r\n"},
      {"AT+CPBR=1,2\r",
       "\r\n+CPBR: 1,\"+15550123\",145,\"005A006F00EB\"\r\n\r\n+CPBR: 2,\"0123\",129,\"D83DDE00\"\r\n\r\nOK\r\n"},
      {"AT+CPBF=\"005A\"\r", "\r\n+CPBF: 1,\"+15550123\",145,\"005A006F00EB\"\r\n\r\nOK\r\n"},
      {"AT+CPBW=3,\"1\",129,\"Bob\"\r", "\r\n+CME ERROR: 25\r\n"},       // not UCS2
      {"AT+CPBW=3,\"1\",129,\"DE00D83D\"\r", "\r\n+CME ERROR: 25\r\n"},  // surrogates out of order
      {"AT+CSCS=\"GSM\"\r", "\r\nOK\r\n"},
      {"AT+CPBR=1\r", "\r\n+CPBR: 1,\"+15550123\",145,\"Zoë\"\r\n\r\nOK\r\n"},
      {"AT+CPBW=4,\"1\",129,\"ÄÄÄÄÄÄÄÄÄÄÄÄÄÄ\"\r", "\r\nOK\r\n"},  // the limit counts characters
      {"AT+CPBW=4,\"1\",129,\"ÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄ\"\r", "\r\n+CME ERROR: 24\r\n"},
  };
  expectSteps(m, steps);
  EXPECT_EQ(m.sim().phonebook.at(1).text, "Zoë");
  EXPECT_EQ(m.sim().phonebook.at(2).text, "\xF0\x9F\x98\x80");
}

TEST(ModemCharsets, UssdAnswersFollowTheCharacterSet) {
  const std::string balance = "Your balance is 12.50 EUR";
  struct Case {
    const char* charset;
    const char* request;
    std::string text;  // the reply's text as the host decodes it
    // The data coding scheme that ends the answer; 0 marks a case where no text comes back.
    int dcs;
  };
  const Case cases[] = {
      {"GSM", "*101#", balance, 15},
      {"IRA", "*101#", balance, 15},
      {"UCS2", "002A003100300031", "", 0},  // "*101" is no code: an unknown request
      {"UCS2", "002A0031003000310023", balance, 72},
      {"UCS2", "*101#", balance, 72},  // a plain request is taken too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.charset) + " " + c.request);
    Modem m = quiet();
    m.input(std::string("AT+CSCS=\"") + c.charset + "\"\r");
    const std::string answer = joined(m.input(std::string("AT+CUSD=1,\"") + c.request + "\",15\r"));
    if (c.dcs == 0) {
      EXPECT_EQ(answer, "\r\nOK\r\n\r\n+CUSD: 4\r\n");
      continue;
    }
    const std::string head = "\r\nOK\r\n\r\n+CUSD: 0,\"";
    const std::string tail = "\"," + std::to_string(c.dcs) + "\r\n";
    // Fatal because the cut below subtracts both lengths from the answer's, and a shorter answer
    // would make that unsigned value wrap.
    ASSERT_TRUE(answer.starts_with(head) && answer.ends_with(tail)) << answer;
    const std::string shown = answer.substr(head.size(), answer.size() - head.size() - tail.size());
    const std::string set = c.charset;
    // GSM shows the text as it is, IRA as packed septets in hexadecimal, UCS2 as four digits a
    // character, so each is decoded in its own way before comparing.
    EXPECT_EQ(set == "IRA" ? unpacked(shown) : set == "UCS2" ? asciiOfUcs2(shown) : shown, c.text);
  }
  Modem m = quiet();
  m.input("AT+CSCS=\"UCS2\"\r");
  EXPECT_EQ(joined(m.networkUssd("Hé")), "\r\n+CUSD: 0,\"004800E9\",72\r\n");
}

TEST(ModemMessages, StatusReportsFollowTheirIndicationSetting) {
  // 2026-03-04 05:06:07 UTC
  const auto when = std::chrono::sys_days{std::chrono::year{2026} / 3 / 4} + 5h + 6min + 7s;
  ModemOptions options;
  options.loopbackDelay = 7ms;
  options.clock = [when] { return when; };
  // SMS-SUBMIT of "hellohello" to +46708251358, a status report asked for.
  const std::string submit = "0031000B916407281553F80000AA0AE8329BFD4697D9EC37";
  // Service centre +15550199; SMS-STATUS-REPORT, reference 1, the recipient,
  // taken and delivered in the same second, received.
  const std::string report = "05915155109906010B916407281553F8623040506070006230405060700000";
  struct Case {
    const char* what;
    // The fourth number rules status reports: 1 routes them, 2 stores them, 0 drops them.
    const char* cnmi;
    std::string later;
    bool stored;
  };
  const Case cases[] = {
      {"routed to the host", "AT+CNMI=2,1,0,1\r", "\r\n+CDS: 25\r\n" + report + "\r\n", false},
      {"stored and indicated", "AT+CNMI=2,1,0,2\r", "\r\n+CDSI: \"SM\",1\r\n", true},
      {"not wanted", "AT+CNMI=2,1,0,0\r", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Modem m(options);
    m.input("ATE0\r");
    m.input(c.cnmi);
    m.input("AT+CMGS=23\r");
    const Outputs sent = m.input(submit + "\x1A");
    // Two outputs are expected even where no report is wanted; the second then has the delay but
    // an empty text.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].text, "\r\n+CMGS: 1\r\n\r\nOK\r\n");
    EXPECT_EQ(sent[1].delay, 7ms);
    EXPECT_EQ(sent[1].text, c.later);
    EXPECT_EQ(m.sim().messages.size(), c.stored ? 1u : 0u);
    if (c.stored) {
      EXPECT_EQ(m.sim().messages.at(1).pdu, report);
    }
  }
  // Without the request there is no report.
  Modem m(options);
  m.input("ATE0\r");
  m.input("AT+CNMI=2,1,0,1\r");
  m.input("AT+CMGS=23\r");
  EXPECT_EQ(joined(m.input("0011000B916407281553F80000AA0AE8329BFD4697D9EC37\x1A")), "\r\n+CMGS: 1\r\n\r\nOK\r\n");
}

TEST(ModemMessages, DeliveredMessagesCarryTheClocksTime) {
  const auto when = std::chrono::sys_days{std::chrono::year{2031} / 12 / 25} + 23h + 59min + 58s;
  ModemOptions options;
  options.clock = [when] { return when; };
  Modem m(options);
  m.input("ATE0\r");
  m.input("AT+CNMI=2,2\r");
  const std::string routed = joined(m.incomingMessage("+15550123", "hi"));
  // After the service centre, the first octet and the sender (+15550123): PID, DCS, then the stamp.
  const std::string sender = "0891" "51551032";
  // 08 counts the digits and 91 marks an international number; 15550123 with each pair swapped is
  // 51551032. Searching for it saves working out how long the service centre field is.
  const size_t at = routed.find(sender);
  ASSERT_NE(at, std::string::npos) << routed;
  // Four digits of protocol and coding, then fourteen of stamp: 31-12-25 23:59:58 with swapped
  // pairs, and 00 for UTC.
  EXPECT_EQ(routed.substr(at + sender.size(), 4 + 14), "0000" "13215232958500");
}

TEST(ModemNetwork, ModeAndOperator) {
  // +COPS=3 sets only the format of the name, 0 long, 1 short, 2 numeric, so the mode read back is
  // still 0.
  runCases({
      {"network mode: UMTS, both domains", {"AT^SYSINFO\r"}, "\r\n^SYSINFO: 2,3,0,5,1\r\n\r\nOK\r\n"},
      {"operator with its access technology", {"AT+COPS?\r"}, "\r\n+COPS: 0,0,\"Kovra Tel\",2\r\n\r\nOK\r\n"},
      {"operator by its code", {"AT+COPS=3,2\r", "AT+COPS?\r"}, "\r\n+COPS: 0,2,\"00101\",2\r\n\r\nOK\r\n"},
      {"operator by its short name", {"AT+COPS=3,1;+COPS?\r"}, "\r\n+COPS: 0,1,\"KOVRA\",2\r\n\r\nOK\r\n"},
  });
  Modem m = quiet();
  // Registration 5 means roaming and turns the third field to 1. With no registration the first
  // four fields fall to 0, and +COPS? keeps only its mode.
  m.setRegistration(5);
  EXPECT_EQ(joined(m.input("AT^SYSINFO\r")), "\r\n^SYSINFO: 2,3,1,5,1\r\n\r\nOK\r\n");  // roaming
  m.setRegistration(0);
  EXPECT_EQ(joined(m.input("AT^SYSINFO\r")), "\r\n^SYSINFO: 0,0,0,0,1\r\n\r\nOK\r\n");
  EXPECT_EQ(joined(m.input("AT+COPS?\r")), "\r\n+COPS: 0\r\n\r\nOK\r\n");
}

TEST(ModemCalls, TheEndOfACallIsReported) {
  struct Case {
    const char* what;
    std::function<Outputs(Modem&)> before, end;
    const char* answer;
  };
  auto ringing = [](Modem& m) { return m.incomingCall("+15550123"); };
  auto answered = [](Modem& m) {
    m.incomingCall("+15550123");
    return m.input("ATA\r");
  };
  auto dialled = [](Modem& m) { return m.input("ATD+15550123;\r"); };
  auto none = [](Modem&) { return Outputs{}; };
  auto callerHangsUp = [](Modem& m) { return m.endCall(); };
  auto ath = [](Modem& m) { return m.input("ATH\r"); };
  auto chup = [](Modem& m) { return m.input("AT+CHUP\r"); };
  // An unanswered incoming call ends with STOPRING, an answered or dialled one with VOICE NO
  // CARRIER. When the host ends the call, OK comes before the report; with no call, ATH still gets
  // its OK, while endCall() gives nothing.
  const Case cases[] = {
      {"caller gives up while it rings", ringing, callerHangsUp, "\r\nSTOPRING\r\n"},
      {"caller hangs up an answered call", answered, callerHangsUp, "\r\nVOICE NO CARRIER\r\n"},
      {"caller hangs up a dialled call", dialled, callerHangsUp, "\r\nVOICE NO CARRIER\r\n"},
      {"no call to end", none, callerHangsUp, ""},
      {"host refuses a ringing call", ringing, ath, "\r\nOK\r\n\r\nSTOPRING\r\n"},
      {"host hangs up", answered, ath, "\r\nOK\r\n\r\nVOICE NO CARRIER\r\n"},
      {"host hangs up with +CHUP", dialled, chup, "\r\nOK\r\n\r\nVOICE NO CARRIER\r\n"},
      {"host hangs up no call", none, ath, "\r\nOK\r\n"},
  };
  for (const Case& c : cases) {
    Modem m = quiet();
    c.before(m);
    EXPECT_EQ(joined(c.end(m)), c.answer) << c.what;
    EXPECT_EQ(joined(m.advance(10s)), "") << c.what << ": no ring after the end";
    EXPECT_EQ(joined(m.endCall()), "") << c.what << ": ended once";
  }
}

TEST(ModemQuirks, EachQuirkAsRealModemsShowIt) {
  struct Case {
    const char* quirk;
    std::vector<const char*> lines;
    const char* answer;
  };
  // Each runs on a fresh modem with that quirk, after ATE0; only the last answer counts.
  const Case cases[] = {
      {"no-echo", {"ATE1\r", "AT\r"}, "\r\nOK\r\n"},
      {"bare-at-error", {"AT\r"}, "\r\nERROR\r\n"},
      {"bare-at-error", {"AT+CSQ\r"}, "\r\n+CSQ: 20,99\r\n\r\nOK\r\n"},
      {"bare-at-error", {"ATE0V1\r"}, "\r\nOK\r\n"},
      {"refuse-optional", {"AT+CMEE=1\r"}, "\r\nERROR\r\n"},
      {"refuse-optional", {"AT+CNMI=2,1,0,0,0\r"}, "\r\nERROR\r\n"},
      {"refuse-optional", {"AT+CREG=2\r"}, "\r\nERROR\r\n"},
      {"refuse-optional", {"AT+CGREG=2\r"}, "\r\nERROR\r\n"},
      {"refuse-optional", {"AT+CREG=1\r", "AT+CREG?\r"}, "\r\n+CREG: 1,1\r\n\r\nOK\r\n"},
      {"refuse-optional", {"AT+CMEE?\r"}, "\r\n+CMEE: 0\r\n\r\nOK\r\n"},
      {"pdu-listing", {"AT+CMGF=1\r"}, "\r\nOK\r\n"},
      {"pdu-listing", {"AT+CMGF=1\r", "AT+CMGF?\r"}, "\r\n+CMGF: 1\r\n\r\nOK\r\n"},
      {"pdu-listing", {"AT+CMGF=1\r", "AT+CMGW=23\r",
                       "0011000B916407281553F80000AA0AE8329BFD4697D9EC37\x1A", "AT+CMGL=4\r"},
       "\r\n+CMGL: 1,2,,23\r\n0011000B916407281553F80000AA0AE8329BFD4697D9EC37\r\n\r\nOK\r\n"},
      {"pin-first", {"AT+CPIN?\r"}, "\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n"},
      {"pin-first", {"AT+CIMI\r"}, "\r\nERROR\r\n"},
      {"pin-first", {"AT+CPIN=\"1234\"\r", "AT+CPIN?\r"}, "\r\n+CPIN: READY\r\n\r\nOK\r\n"},
  };
  for (const Case& c : cases) {
    ModemOptions options;
    ASSERT_TRUE(kovra::sim::setQuirk(options, c.quirk)) << c.quirk;
    SCOPED_TRACE(c.quirk);
    runCases({{c.lines.back(), c.lines, c.answer}}, options);
  }
  // Echo never comes back, and the quirk-free modem refuses text mode.
  ModemOptions noEcho;
  kovra::sim::setQuirk(noEcho, "no-echo");
  Modem m(noEcho);
  // No ATE0 was sent to this modem, so the missing echo comes from the quirk alone.
  EXPECT_EQ(joined(m.input("AT\r")), "\r\nOK\r\n");
  EXPECT_FALSE(m.echo());
  runCases({{"text mode without the quirk", {"AT+CMGF=1\r"}, "\r\nERROR\r\n"}});
}

TEST(ModemQuirks, PinFirstLocksWhateverTheStateSaysAndLeavesItAsItWas) {
  ModemOptions options;
  kovra::sim::setQuirk(options, "pin-first");
  Modem m(options);
  m.input("ATE0\r");
  kovra::sim::SimState state;
  // The SIM itself asks for no PIN, so the lock seen below comes from the quirk.
  state.pinEnabled = false;
  m.setSim(state);
  EXPECT_EQ(joined(m.input("AT+CLCK=\"SC\",2\r")), "\r\nERROR\r\n");  // the SIM's commands wait for the PIN
  EXPECT_EQ(joined(m.input("AT+CPIN?\r")), "\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n");
  EXPECT_EQ(joined(m.input("AT+CPIN=\"1234\"\r")), "\r\nOK\r\n");
  // The quirk's lock is kept apart from SimState: entering the PIN opens it without changing
  // pinEnabled, the PIN or the counters.
  EXPECT_EQ(m.sim(), state);  // the state file is not rewritten by the quirk
}

TEST(ModemQuirks, NamesAreOneTable) {
  std::vector<kovra::sim::Quirks> seen;
  for (const char* const* name = kovra::sim::quirkNames(); *name != nullptr; ++name) {
    ModemOptions options;
    ASSERT_TRUE(kovra::sim::setQuirk(options, *name)) << *name;
    // Catches a name that is listed but sets nothing; the comparison with the earlier ones catches
    // two names that set the same field.
    EXPECT_NE(options.quirks, kovra::sim::Quirks{}) << *name;
    for (const auto& other : seen) EXPECT_NE(options.quirks, other) << *name << " sets another's field";
    seen.push_back(options.quirks);
  }
  ModemOptions options;
  EXPECT_FALSE(kovra::sim::setQuirk(options, "no-such-quirk"));
  EXPECT_EQ(options.quirks, kovra::sim::Quirks{});
}

}  // namespace
