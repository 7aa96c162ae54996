// The simulator through real pseudo-terminals: found and talked to by the
// library itself, and its faults as a reader of the port sees them.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "kovra/logic_router.h"
#include "kovra/serial_manager.h"
#include "kovra/serial_port.h"
#include "kovra/usb_devices.h"
#include "platform/registry.h"
#include "platform/registry_memory.h"
#include "platform/run_loop.h"
#include "sim/simulator.h"

namespace {

using kovra::MemoryRegistry;
using kovra::RunLoop;
using kovra::Value;
using kovra::sim::Fault;
using kovra::sim::PortRole;
using kovra::sim::Simulator;
using kovra::sim::SimulatorOptions;
using namespace std::chrono_literals;

constexpr uint32_t kLocation = 0x14200000;

// Runs this thread's run loop between checks instead of sleeping, so that work queued on it, such
// as device notifications, can make the condition true. The condition is tested before the clock,
// hence at least once even with a zero limit.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 3s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    RunLoop::current().runFor(2ms);
  }
  return true;
}

// Gathers what the receive routine passes on. The lock lets Receive come from another thread, and
// texts() returns a copy so that a search does not read a string still growing. Pieces are joined
// without a gap, so an answer split over several calls is still found.
class Collector : public kovra::LogicRouter {
 public:
  void Receive(const char* text) override {
    std::lock_guard lock(mutex_);
    texts_ += text;
  }
  std::string texts() const {
    std::lock_guard lock(mutex_);
    return texts_;
  }

 private:
  mutable std::mutex mutex_;
  std::string texts_;
};

class SimulatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array, not a pointer
    // to a literal.
    char dir[] = "/tmp/kovra-sim-test-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    runDir_ = dir;
    reg_ = std::make_shared<MemoryRegistry>();
    // The library looks up devices in the registry set here, so this has to come before a test
    // creates its SerialManager.
    kovra::useRegistry(reg_);
    SimulatorOptions options;
    options.runDir = runDir_;
    options.number = 3;
    options.locationId = kLocation;
    options.modem.operatorScanDelay = 20ms;
    options.modem.loopbackDelay = 10ms;
    sim_ = std::make_unique<Simulator>(reg_, options);
    ASSERT_TRUE(sim_->plug()) << sim_->error();
  }
  void TearDown() override {
    // The simulator goes first, while the registry and the directory it works with still exist.
    sim_.reset();
    kovra::useRegistry(nullptr);
    std::filesystem::remove_all(runDir_);
  }

  // The AT port opened as a plain terminal program would.
  int openAt() const {
    // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal. The caller
    // closes the descriptor.
    const int fd = ::open(sim_->portPath(PortRole::kAt).c_str(), O_RDWR | O_NOCTTY);
    EXPECT_NE(fd, -1);
    return fd;
  }
  // Everything read until `end` arrives, the port fails, or the time is up.
  static std::string readUntil(int fd, const std::string& end, std::chrono::milliseconds limit = 2s) {
    std::string got;
    const auto until = std::chrono::steady_clock::now() + limit;
    while (got.find(end) == std::string::npos && std::chrono::steady_clock::now() < until) {
      pollfd p{fd, POLLIN, 0};
      // The short wait brings the loop back to its deadline, after a timeout and after a failed
      // poll alike.
      if (::poll(&p, 1, 20) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
    return got;
  }
  // ASSERT needs a function that returns nothing, and a failure here ends only say(), not the test
  // that called it.
  static void say(int fd, const std::string& text) {
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

  std::string runDir_;
  std::shared_ptr<MemoryRegistry> reg_;
  std::unique_ptr<Simulator> sim_;
};

TEST_F(SimulatorTest, LibraryFindsThePortsAndHearsArrivalAndRemoval) {
  const std::string at = runDir_ + "/dev/cu.KVRUSBATPort_3";
  EXPECT_EQ(sim_->portPath(PortRole::kAt), at);
  for (const char* name : {"cu.KVRUSBATPort_3", "cu.KVRUSBModem_3", "cu.KVRUSBDiagPort_3", "cu.KVRUSBVoUSB_3"}) {
    EXPECT_TRUE(std::filesystem::is_symlink(runDir_ + "/dev/" + name)) << name;
  }

  std::vector<std::string> heard;
  kovra::DeviceObserver observer;
  observer.DeviceAdd = [&](const Value& id) { heard.push_back("add " + id.dump()); };
  observer.DeviceRemove = [&](const Value& id) { heard.push_back("remove " + id.dump()); };
  kovra::SerialManager manager;
  manager.registerDeviceNotifications(&observer);
  ASSERT_NE(manager.atBSDPath(), nullptr);
  EXPECT_EQ(*manager.atBSDPath(), at);
  EXPECT_EQ(*manager.modemBSDPath(), runDir_ + "/dev/cu.KVRUSBModem_3");
  EXPECT_EQ(*manager.diagBSDPath(), runDir_ + "/dev/cu.KVRUSBDiagPort_3");
  EXPECT_EQ(*manager.voiceBSDPath(), runDir_ + "/dev/cu.KVRUSBVoUSB_3");
  // The device was plugged in during SetUp, before anyone listened, so registering has to report
  // it at once.
  EXPECT_EQ(heard, std::vector<std::string>{"add " + std::to_string(kLocation)});

  char found[256] = {};
  kovra::SerialPort port;
  port.GetPortNameForDevice(found, 2);
  EXPECT_EQ(std::string(found), at);

  sim_->unplug();
  EXPECT_TRUE(eventually([&] { return heard.size() == 2; }));
  EXPECT_EQ(heard.back(), "remove " + std::to_string(kLocation));
  // This overload of exists() reports errors through an error_code it can write to instead of
  // throwing; the unique_ptr provides one that lives to the end of the statement.
  EXPECT_FALSE(std::filesystem::exists(at, *std::make_unique<std::error_code>()));
  EXPECT_TRUE(reg_->childKeys("").empty());

  // Plugged again, the same ports come back and the host hears of them.
  ASSERT_TRUE(sim_->plug());
  EXPECT_TRUE(eventually([&] { return heard.size() == 3; }));
  EXPECT_EQ(heard.back(), "add " + std::to_string(kLocation));
}

TEST_F(SimulatorTest, LibraryTalksToTheModem) {
  kovra::DeviceObserver observer;
  kovra::SerialManager manager;
  // Registering makes the ports known, so it precedes openATPort(). The router is set before the
  // receive routine starts, so that text has somewhere to go from the beginning.
  manager.registerDeviceNotifications(&observer);
  ASSERT_TRUE(manager.openATPort());
  ASSERT_TRUE(manager.handshake());
  Collector router;
  manager.registerLogicRouter(&router);
  ASSERT_TRUE(manager.startReceiveRoutine());
  ASSERT_EQ(manager.SendAtCmd("AT+CSQ\r"), 0);
  EXPECT_TRUE(eventually([&] { return router.texts().find("OK") != std::string::npos; }));
  EXPECT_NE(router.texts().find("+CSQ: 20,99"), std::string::npos) << router.texts();

  // A report the control interface injects reaches the host too.
  sim_->injectMessage("+15550123", "hi");
  EXPECT_TRUE(eventually([&] { return router.texts().find("+CMTI: \"SM\",1") != std::string::npos; }))
      << router.texts();

  // The router is declared after the manager and so destroyed before it. The routine is therefore
  // stopped and waited for, and the pointer cleared, before the scope ends; a late Receive would
  // otherwise reach a dead object.
  manager.stopReceiveRoutine();
  EXPECT_TRUE(manager.waitForReceiveRoutine(2s));
  manager.registerLogicRouter(nullptr);
  manager.closeATPort();
}

TEST_F(SimulatorTest, LibraryGetsWholeAnswersThroughTrickledAndChunkedBytes) {
  kovra::DeviceObserver observer;
  kovra::SerialManager manager;
  manager.registerDeviceNotifications(&observer);
  ASSERT_TRUE(manager.openATPort());
  ASSERT_TRUE(manager.handshake());
  Collector router;
  manager.registerLogicRouter(&router);
  ASSERT_TRUE(manager.startReceiveRoutine());
  int answers = 0;
  // The router is not emptied between rounds, so the model name must be found once, then twice,
  // then three times. Waiting for it before the next command keeps an answer from running into a
  // changed fault.
  for (Fault fault : {Fault::kOneByte, Fault::kRandomChunks, Fault::kGarbage}) {
    sim_->setFault(fault);
    ASSERT_EQ(manager.SendAtCmd("AT+CGMM\r"), 0);
    ++answers;
    const auto count = [&] {
      constexpr std::string_view kModel = "KVR-3G Simulator";
      size_t n = 0;
      const std::string texts = router.texts();
      for (size_t at = texts.find(kModel); at != std::string::npos; at = texts.find(kModel, at + 1)) ++n;
      return n;
    };
    EXPECT_TRUE(eventually([&] { return count() == static_cast<size_t>(answers); })) << router.texts();
  }
  manager.stopReceiveRoutine();
  EXPECT_TRUE(manager.waitForReceiveRoutine(2s));
  manager.registerLogicRouter(nullptr);
  manager.closeATPort();
}

TEST_F(SimulatorTest, NetworkInterfaceWhenAsked) {
  // The simulator from SetUp has no Ethernet, so the one interface found later belongs to the
  // second, which shares the registry and directory but has its own port number.
  EXPECT_TRUE(reg_->networkInterfaces().empty());
  SimulatorOptions options;
  options.runDir = runDir_;
  options.number = 5;
  options.ethernet = true;
  Simulator withEthernet(reg_, options);
  ASSERT_TRUE(withEthernet.plug());
  const auto interfaces = reg_->networkInterfaces();
  ASSERT_EQ(interfaces.size(), 1u);
  EXPECT_EQ(interfaces[0].bsdName, "kvr0");
  EXPECT_EQ(interfaces[0].type, kovra::kInterfaceTypeEthernet);
}

TEST_F(SimulatorTest, EchoAndDelayedAnswersOverThePort) {
  const int fd = openAt();
  say(fd, "AT\r");
  EXPECT_EQ(readUntil(fd, "OK\r\n"), "AT\r\r\nOK\r\n");
  say(fd, "ATE0\r");
  readUntil(fd, "OK\r\n");
  // Taken before the write, so the 20 ms set in SetUp is a true lower bound. No upper one is
  // checked, as it would depend on the machine's load.
  const auto start = std::chrono::steady_clock::now();
  say(fd, "AT+COPS=?\r");
  const std::string scan = readUntil(fd, "OK\r\n");
  EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);
  EXPECT_NE(scan.find("+COPS: (2,\"Kovra Tel\""), std::string::npos) << scan;
  ::close(fd);
}

TEST_F(SimulatorTest, ModemPortConnectsForPacketData) {
  const int fd = ::open(sim_->portPath(PortRole::kModem).c_str(), O_RDWR | O_NOCTTY);
  ASSERT_NE(fd, -1);
  say(fd, "ATD*99#\r");
  EXPECT_EQ(readUntil(fd, "CONNECT 7200000\r\n"), "ATD*99#\r\r\nCONNECT 7200000\r\n");
  ::close(fd);
}

TEST_F(SimulatorTest, DiagnosticAndVoicePortsTakeEverythingAndAnswerNothing) {
  for (PortRole role : {PortRole::kDiag, PortRole::kVoice}) {
    // Non-blocking, because a write to a port that nobody drains would otherwise hang the test;
    // this way the loop reaches its five-second limit and the count falls short.
    const int fd = ::open(sim_->portPath(role).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_NE(fd, -1);
    // Far more than a pseudo-terminal holds unread.
    const std::string block(4096, 'x');
    size_t written = 0;
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (written < 128 * 1024 && std::chrono::steady_clock::now() < until) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const ssize_t n = ::write(fd, block.data(), block.size());
      if (n > 0) written += static_cast<size_t>(n);
    }
    EXPECT_GE(written, 128u * 1024) << static_cast<int>(role);
    say(fd, "AT\r");
    EXPECT_EQ(readUntil(fd, "\n", 100ms), "") << static_cast<int>(role);
    ::close(fd);
  }
}

TEST_F(SimulatorTest, FaultsAsAReaderSeesThem) {
  struct Case {
    const char* what;
    Fault fault;
    std::function<void(const std::string&)> check;
  };
  const std::string plain = "\r\n+CSQ: 20,99\r\n\r\nOK\r\n";
  const Case cases[] = {
      {"garbage before the answer", Fault::kGarbage,
       [&](const std::string& got) { EXPECT_EQ(got, "~#%!&@" + plain); }},
      {"bytes that are not UTF-8", Fault::kNonUtf8,
       [&](const std::string& got) {
         // E9 announces a longer character but C3 cannot continue it, and C3 is followed by 28, a
         // plain bracket, so neither sequence is valid. The bytes stand at the end of the first
         // line and leave the OK readable.
         EXPECT_EQ(got, "\r\n+CSQ: 20,99\xE9\xC3\x28\r\n\r\nOK\r\n");
       }},
      {"one byte at a time", Fault::kOneByte, [&](const std::string& got) { EXPECT_EQ(got, plain); }},
      {"random chunks", Fault::kRandomChunks, [&](const std::string& got) { EXPECT_EQ(got, plain); }},
  };
  const int fd = openAt();
  say(fd, "ATE0\r");
  readUntil(fd, "OK\r\n");
  for (const Case& c : cases) {
    sim_->setFault(c.fault);
    say(fd, "AT+CSQ\r");
    SCOPED_TRACE(c.what);
    c.check(readUntil(fd, "OK\r\n"));
  }
  sim_->setFault(Fault::kSilence);
  say(fd, "AT+CSQ\r");
  EXPECT_EQ(readUntil(fd, "OK\r\n", 100ms), "");
  ::close(fd);
}

TEST_F(SimulatorTest, ListingFaults) {
  sim_->injectMessage("+15550123", "first");
  sim_->injectMessage("+15550123", "second");
  const int fd = openAt();
  say(fd, "ATE0\r");
  // Reading up to this OK also clears away any reports of the two injected messages, so the +CMTI
  // found below comes from the fault.
  readUntil(fd, "\r\nOK\r\n");

  sim_->setFault(Fault::kReportInListing);
  say(fd, "AT+CMGL=4\r");
  const std::string listing = readUntil(fd, "\r\nOK\r\n");
  const size_t report = listing.find("+CMTI:");
  ASSERT_NE(report, std::string::npos) << listing;
  // The report must fall between the first and the second entry, inside a listing that has not
  // ended.
  EXPECT_LT(listing.find("+CMGL: 1,"), report);
  EXPECT_GT(listing.find("+CMGL: 2,"), report);

  sim_->setFault(Fault::kLargeListing);
  say(fd, "AT+CMGL=4\r");
  const std::string large = readUntil(fd, "\r\nOK\r\n");
  // Far more than one read of 4096 bytes can take, so the answer is put together from many pieces,
  // with the OK still closing it.
  EXPECT_GT(large.size(), 80u * 1024);
  EXPECT_TRUE(large.ends_with("\r\nOK\r\n"));

  // The split character arrives whole in the end.
  sim_->setFault(Fault::kSplitUtf8);
  sim_->injectUssd("Grüße");
  EXPECT_EQ(readUntil(fd, "15\r\n"), "\r\n+CUSD: 0,\"Grüße\",15\r\n");
  ::close(fd);
}

TEST_F(SimulatorTest, UnplugInTheMiddleOfAnAnswer) {
  const int fd = openAt();
  say(fd, "ATE0\r");
  readUntil(fd, "OK\r\n");
  sim_->setFault(Fault::kUnplugMidAnswer);
  say(fd, "AT+CGMM\r");
  const std::string got = readUntil(fd, "OK\r\n", 500ms);
  const std::string whole = "\r\nKVR-3G Simulator\r\n\r\nOK\r\n";
  // Half of the 26 characters are 13, so the text breaks off inside a word, after "Simu". The read
  // ends through the lost port or its time limit.
  EXPECT_EQ(got, whole.substr(0, whole.size() / 2));
  EXPECT_TRUE(eventually([&] { return !sim_->plugged(); }));
  EXPECT_TRUE(reg_->childKeys("").empty());
  ::close(fd);
  ASSERT_TRUE(sim_->plug());
  // The old descriptor belongs to a terminal that is gone, so the port is opened anew. The whole
  // answer that follows also shows that the fault does not strike again.
  const int again = openAt();
  say(again, "AT\r");
  EXPECT_EQ(readUntil(again, "OK\r\n"), "\r\nOK\r\n");  // the modem keeps its settings
  ::close(again);
}

TEST_F(SimulatorTest, SimStateLastsFromOneRunToTheNext) {
  SimulatorOptions options;
  options.runDir = runDir_;
  options.number = 4;
  // The test does not make the "state" directory, so the simulator has to create it.
  options.statePath = runDir_ + "/state/sim.json";
  {
    // The inner scope ends this simulator before the next one, with the same number, reads the
    // file.
    Simulator first(reg_, options);
    ASSERT_TRUE(first.plug());
    const int fd = ::open(first.portPath(PortRole::kAt).c_str(), O_RDWR | O_NOCTTY);
    ASSERT_NE(fd, -1);
    say(fd, "AT+CPBW=7,\"+15550123\",145,\"Alice\"\r");
    EXPECT_NE(readUntil(fd, "OK\r\n").find("OK"), std::string::npos);
    ::close(fd);
  }
  Simulator second(reg_, options);
  // The second simulator is not plugged in, so its state must be loaded on construction.
  EXPECT_EQ(second.simState().phonebook.at(7).text, "Alice");
  options.freshState = true;
  Simulator fresh(reg_, options);
  // freshState must win over a state file that holds Alice.
  EXPECT_TRUE(fresh.simState().phonebook.empty());
}

}  // namespace
