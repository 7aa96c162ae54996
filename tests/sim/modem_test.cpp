// The interpreter alone: command lines in, the answer's bytes out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/modem.h"

namespace {

using kovra::sim::Modem;
using kovra::sim::ModemOptions;
using kovra::sim::Outputs;
using namespace std::chrono_literals;

// Drops the delays and keeps the text, for tests that care about what is said and not when.
std::string joined(const Outputs& out) {
  std::string text;
  for (const auto& o : out) text += o.text;
  return text;
}

// The answer to ATE0, with its own echo, is discarded here, so later answers start clean.
Modem quiet() {
  Modem m;
  m.input("ATE0\r");
  return m;
}

// Each case runs its lines on a fresh modem with echo off; only the last
// line's answer is checked.
struct Case {
  const char* what;
  std::vector<const char*> lines;
  const char* answer;
};

void runCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    Modem m = quiet();
    std::string last;
    // Earlier lines only set up state. If one of them fails, that shows only through the last
    // answer.
    for (const char* line : c.lines) last = joined(m.input(line));
    EXPECT_EQ(last, c.answer) << c.what;
  }
}

TEST(ModemCommands, GeneralAndIdentity) {
  // The two KOI8 cases fail for the same reason and differ in the error mode set before: mode 1
  // gives the number, mode 2 the text. Input that doesn't start with AT gets no answer at all, not
  // even ERROR.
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

TEST(ModemCommands, NetworkAndSignal) {
  // The USSD cases depend on state. OK comes first and the network's reply after it, where a
  // leading 1 means that a choice is expected. Sending "1" is then a menu choice; once AT+CUSD=2
  // has ended the session, the same line is an unknown code and gets 4. Registration mode 2 adds
  // area and cell to the status.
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
  // The modem doesn't sleep. It returns the delay with the text and leaves the waiting to the
  // caller, so the test can compare the value exactly.
  EXPECT_EQ(out[0].delay, 40ms);
  // "\r\n+COPS: (2" is 11 characters: the start of the first operator in the list.
  EXPECT_EQ(out[0].text.substr(0, 11), "\r\n+COPS: (2");
  EXPECT_TRUE(out[0].text.ends_with("\r\nOK\r\n"));
}

TEST(ModemCommands, EchoIsOnByDefaultAndFollowsAte) {
  Modem m;
  EXPECT_EQ(joined(m.input("AT\r")), "AT\r\r\nOK\r\n");
  // Still echoed, because echo is on while the line comes in. For the same reason ATE1 below is
  // not echoed: its effect starts with the next line.
  EXPECT_EQ(joined(m.input("ATE0\r")), "ATE0\r\r\nOK\r\n");
  EXPECT_EQ(joined(m.input("AT\r")), "\r\nOK\r\n");
  EXPECT_EQ(joined(m.input("ATE1\r")), "\r\nOK\r\n");
  // A line that arrives in pieces is echoed as it comes and answered at its end.
  EXPECT_EQ(joined(m.input("AT+C")), "AT+C");
  EXPECT_EQ(joined(m.input("SQ\r")), "SQ\r\r\n+CSQ: 20,99\r\n\r\nOK\r\n");
}

TEST(ModemCommands, OverlongLineIsRefusedAndForgotten) {
  Modem m = quiet();
  // The whole line, ten characters beyond the limit, earns a single ERROR at its end. The next
  // command shows that nothing of it stayed in the buffer.
  EXPECT_EQ(joined(m.input(std::string(Modem::kMaxLine + 10, 'A') + "\r")), "\r\nERROR\r\n");
  EXPECT_EQ(joined(m.input("AT\r")), "\r\nOK\r\n");
}

TEST(ModemSecurity, PinThenPukAfterThreeWrongPins) {
  Modem m = quiet();
  kovra::sim::SimState sim;
  sim.pinEnabled = true;
  m.setSim(sim);
  m.input("AT+CMEE=1\r");
  struct Step {
    const char* line;
    const char* answer;
  };
  // One modem runs all steps, so their order counts. Three wrong PINs use up the tries 3, 2, 1,
  // and the SIM then asks for the PUK. A wrong PUK takes its counter from 10 to 9; the right one
  // sets the new PIN and restores both counters to 3 and 10. A locked SIM gives message commands a
  // CMS error and the others a CME error.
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
  for (const Step& s : steps) EXPECT_EQ(joined(m.input(s.line)), s.answer) << s.line;
  EXPECT_EQ(m.sim().pin, "4321");
}

TEST(ModemSecurity, PinChangeAndLock) {
  Modem m = quiet();
  // The lock starts switched off; the next line turns it on with the PIN.
  EXPECT_EQ(joined(m.input("AT+CLCK=\"SC\",2\r")), "\r\n+CLCK: 0\r\n\r\nOK\r\n");
  EXPECT_EQ(joined(m.input("AT+CLCK=\"SC\",1,\"1234\"\r")), "\r\nOK\r\n");
  EXPECT_EQ(joined(m.input("AT+CPWD=\"SC\",\"1234\",\"9876\"\r")), "\r\nOK\r\n");
  // The old PIN is no longer valid after the change. The attempt costs one try, 3 to 2, and leaves
  // the stored PIN as it was. No error mode is set here, so the answer is a plain ERROR.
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
  // The PDU has 44 hex digits, so 22 octets. The leading 00, an empty service centre, is not
  // counted, which gives AT+CMGS=21.
  EXPECT_EQ(joined(m.input("AT+CMGS=" + std::to_string(pdu.size() / 2 - 1) + "\r")), "\r\n> ");
  EXPECT_TRUE(m.inPrompt());
  const Outputs sent = m.input(pdu + "\x1A");
  // Two outputs, because they have different times: the answer comes at once, the new message
  // indication after the loopback delay.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].text, "\r\n+CMGS: 1\r\n\r\nOK\r\n");
  EXPECT_EQ(sent[1].delay, 7ms);
  EXPECT_EQ(sent[1].text, "\r\n+CMTI: \"SM\",1\r\n");
  const std::string answer = joined(m.input("AT+CMGR=1\r"));
  // The submit comes back as a deliver, so the length changes: 1 octet of flags, 6 for the sender,
  // 2 for protocol and coding, 7 for the time stamp, 1 for the text length and 9 of packed text
  // make 26. The first 0 means received and unread.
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
  struct Step {
    std::string line;
    const char* answer;
  };
  // The steps build on each other. ESC answers OK and stores nothing, so the length 24 given there
  // is never compared. The PDU is 24 octets, 23 without the service centre octet: 99 is refused
  // with 304 and 23 is stored at index 1. Status 2 in the list marks a stored message not yet
  // sent. Once deleted, reading index 1 gives 321. Text mode is refused with 303.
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
  for (const Step& s : steps) EXPECT_EQ(joined(m.input(s.line)), s.answer) << s.line;
}

TEST(ModemMessages, IncomingMessageFollowsNewMessageIndications) {
  struct Indication {
    const char* what;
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
    // A fresh modem for each case, so the stored count is that of this one message.
    Modem m = quiet();
    m.input(c.cnmi);
    const std::string out = joined(m.incomingMessage("+15550123", "hi"));
    // Only the start is compared, as a routed message goes on with its PDU.
    EXPECT_EQ(out.substr(0, std::string(c.starts).size()), c.starts) << c.what;
    EXPECT_EQ(m.sim().messages.size(), c.stored) << c.what;
  }
}

TEST(ModemPhonebook, WriteReadFindErase) {
  Modem m = quiet();
  m.input("AT+CMEE=1\r");
  struct Step {
    const char* line;
    const char* answer;
  };
  // An empty index takes the first free place, so Alice gets 1, while Bob asks for 5. The long
  // name has 20 characters against a limit of 14 and is refused with 24. Reading 1 to 10 skips the
  // empty places, and the search ignores case. A write with only an index erases. After that,
  // reading 1 alone gives 22 for an empty place, and 251 gives 21 for lying outside 1 to 250.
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
  for (const Step& s : steps) EXPECT_EQ(joined(m.input(s.line)), s.answer) << s.line;
}

TEST(ModemReports, UnsolicitedReportsFollowTheirSettings) {
  Modem m = quiet();
  EXPECT_EQ(joined(m.setRegistration(2)), "");  // reports off
  m.input("AT+CREG=2\r");
  m.input("AT+CGREG=1\r");
  // One change is reported twice, each in its own mode: +CREG in mode 2 with area and cell, +CGREG
  // in mode 1 with the status alone.
  EXPECT_EQ(joined(m.setRegistration(1)), "\r\n+CREG: 1,\"1A2B\",\"01C3D4E5\"\r\n\r\n+CGREG: 1\r\n");
  EXPECT_EQ(joined(m.incomingCall("+15550123")), "\r\nRING\r\n");
  m.input("AT+CLIP=1\r");
  EXPECT_EQ(joined(m.incomingCall("+15550123")), "\r\nRING\r\n\r\n+CLIP: \"+15550123\",145,,,,0\r\n");
  // Time moves only through advance. One second after the ring is too early for the next; two more
  // bring it, with the caller's number again because AT+CLIP is on.
  EXPECT_EQ(joined(m.advance(1s)), "");
  EXPECT_EQ(joined(m.advance(2s)), "\r\nRING\r\n\r\n+CLIP: \"+15550123\",145,,,,0\r\n");  // rings on
  EXPECT_EQ(joined(m.input("ATA\r")), "\r\nOK\r\n");
  EXPECT_EQ(joined(m.advance(10s)), "");  // answered: no more rings
  EXPECT_EQ(joined(m.input("ATH\r")), "\r\nOK\r\n");
  EXPECT_EQ(joined(m.vendorReport("+YUSIMR")), "\r\n+YUSIMR: 1\r\n");
  // An unknown report name gives no output, not an error.
  EXPECT_EQ(joined(m.vendorReport("+NOPE")), "");
  EXPECT_EQ(joined(m.networkUssd("Hi")), "\r\n+CUSD: 0,\"Hi\",15\r\n");
}

TEST(ModemReports, SignalDriftsOverTimeUntilSet) {
  Modem m = quiet();
  m.advance(5s);
  // The signal starts at 20 and moves by one after five seconds. The next ten seconds hold two
  // steps, 21 to 22 and back to 21.
  EXPECT_EQ(m.signal(), 21);
  m.advance(10s);
  EXPECT_EQ(m.signal(), 21);  // +1 then -1
  m.setSignal(5);
  // A value set by hand ends the drift: a minute would hold many steps, yet it stays at 5.
  m.advance(60s);
  EXPECT_EQ(joined(m.input("AT+CSQ\r")), "\r\n+CSQ: 5,99\r\n\r\nOK\r\n");
}

}  // namespace
