/*
 * Checks PortManager's answers about attached USB devices, their modem ports and their network
 * interfaces, against a registry held in memory. Before each test the fixture installs a registry
 * that records queries, empty settings and a log sink. A test then adds devices, sets the current
 * device or the settings, and compares the answers and often the classes queried. Registry,
 * settings and sink are process-wide, so TearDown resets them, after checking that the count of
 * live handles is back where it began. The port and interface tables add one device per case and
 * remove it again, so cases do not see each other.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kovra/hostfw.h"
#include "kovra/port_manager.h"
#include "kovra/usb_devices.h"
#include "platform/registry_memory.h"
#include "platform/run_loop.h"

namespace {

using kovra::EthernetSpec;
using kovra::Handle;
using kovra::MemoryRegistry;
using kovra::PortManager;
using kovra::RegistryFault;
using kovra::UsbDeviceSpec;
using kovra::Value;

constexpr uint32_t kHere = 0x14100000;   // the current device's location
constexpr uint32_t kThere = 0x26200000;  // another modem's
// The cases on the vendor rule need this to differ from makerVendorId(). In decimal it is 4660,
// the vendor used in the SupportDevices entries.
constexpr uint32_t kOtherVendor = 0x1234;

// Counts the queries, and which classes they ask for, so that a test can
// show that a path did not look at the registry.
class CountingRegistry : public MemoryRegistry {
 public:
  // The class is noted before the query is passed on, so a query that failNext makes fail is
  // recorded too.
  kovra::KernReturn getMatchingServices(const kovra::Matching* matching, Handle* iterator) override {
    if (matching != nullptr) queried.push_back(matching->className);
    return MemoryRegistry::getMatchingServices(matching, iterator);
  }
  // Class names in the order they were asked for. firstOf queries through here as well, so tests
  // clear the list before the call they measure.
  std::vector<std::string> queried;
};

class PortManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reg_ = std::make_shared<CountingRegistry>();
    kovra::useRegistry(reg_);
    settings(Value::object());
    kovra::setSystemLogSink([this](const std::string& m) { log_.push_back(m); });
    // TearDown compares with this count, so handles the set-up itself may hold are not taken for a
    // leak.
    handlesAtStart_ = reg_->liveHandles();
  }
  void TearDown() override {
    // Work still pending on this thread's loop gets its turn before the handles are counted.
    kovra::RunLoop::current().runFor(std::chrono::milliseconds(0));
    EXPECT_EQ(reg_->liveHandles(), handlesAtStart_) << "a path kept a registry handle";
    // The sink captures this fixture and must be gone before the fixture is destroyed.
    kovra::setSystemLogSink({});
    settings(Value::object());
    kovra::useRegistry(nullptr);
  }

  static void settings(Value s) { kovra::ConfigManager::sharedConfigManager()->setSettings(std::move(s)); }

  // A modem with the usual four ports.
  std::string addModem(uint32_t vendor, std::optional<uint32_t> location) {
    UsbDeviceSpec d;
    d.vendor = vendor;
    d.product = 0x1001;
    d.locationId = location;
    d.serialPorts = {{"/dev/cu.at", "at.0", -1}, {"/dev/cu.diag", "diag", -1}, {"/dev/cu.modem", "modem", -1}};
    return reg_->addUsbDevice(d);
  }

  // The first service of a class, for the per-service reads; released by
  // the caller.
  Handle firstOf(const char* className) {
    Handle it = 0;
    const kovra::Matching m{className, Value::object()};
    // EXPECT and not ASSERT: a failing ASSERT returns without a value, which does not compile in a
    // function returning a Handle.
    EXPECT_EQ(reg_->getMatchingServices(&m, &it), kovra::kRegistrySuccess);
    const Handle s = reg_->iteratorNext(it);
    reg_->release(it);
    return s;
  }

  std::shared_ptr<CountingRegistry> reg_;
  std::vector<std::string> log_;
  size_t handlesAtStart_ = 0;
  PortManager pm_;
};

TEST_F(PortManagerTest, ReadsLocationVendorAndBsdNameOfAService) {
  UsbDeviceSpec d{kOtherVendor, 7, kHere, {{"/dev/cu.modem", "modem", -1}}, {{"en5", Value(), "Ethernet", -1}}};
  const std::string modem = reg_->addUsbDevice(d);

  const Handle serial = firstOf(kovra::kClassSerialPort);
  EXPECT_EQ(pm_.getLocationIDFromService(serial), kHere);  // from the USB device above it
  EXPECT_EQ(pm_.getDeviceVendorID(serial), static_cast<long>(kOtherVendor));
  // A service without an interface name gives no value, not an empty text.
  EXPECT_EQ(pm_.getBSDNameOfService(serial), std::nullopt);
  reg_->release(serial);

  const Handle interface = firstOf(kovra::kClassUsbInterface);  // the serial one comes first
  EXPECT_EQ(pm_.getBSDNameOfService(interface), std::nullopt);
  reg_->release(interface);
  const Handle ethernet = firstOf(kovra::kClassEthernetInterface);
  EXPECT_EQ(pm_.getBSDNameOfService(ethernet), "en5");
  reg_->release(ethernet);

  // An entry outside any USB device: no location, vendor 0.
  reg_->removeEntry(modem);
  reg_->addEntry("", kovra::kClassEthernetInterface, {{kovra::kKeyBsdName, "en0"}});
  // The modem had to be removed first; otherwise the first Ethernet interface found could be its
  // en5 instead of en0.
  const Handle builtin = firstOf(kovra::kClassEthernetInterface);
  // The two reads report "none" differently: the location is a null Value, while the vendor is the
  // plain number 0 and so looks the same as a device whose vendor really is 0.
  EXPECT_TRUE(pm_.getLocationIDFromService(builtin).is_null());
  EXPECT_EQ(pm_.getDeviceVendorID(builtin), 0);
  reg_->release(builtin);
}

TEST_F(PortManagerTest, CurrentDeviceIsANumberOrNone) {
  EXPECT_TRUE(pm_.currentDevice().is_null());
  pm_.setCurrentDevice(kHere);
  EXPECT_EQ(pm_.currentDevice(), kHere);
  pm_.setCurrentDevice("0x14100000");  // not a number: taken as none
  EXPECT_TRUE(pm_.currentDevice().is_null());
  // A number is set first so that the null after it has something to clear.
  pm_.setCurrentDevice(kThere);
  pm_.setCurrentDevice(nullptr);
  EXPECT_TRUE(pm_.currentDevice().is_null());
  EXPECT_EQ(PortManager::sharedPortManager(), PortManager::sharedPortManager());
}

TEST_F(PortManagerTest, AnyDeviceIsAttachedWhenNoneIsConfigured) {
  // A null Value stands for a module that is absent. Empty lists and a value that is no list at
  // all count as "nothing configured" in the same way.
  for (const Value& module : {Value(), Value::array(), Value::object(), Value(true)}) {
    settings(module.is_null() ? Value::object() : Value{{"SupportDevices", module}});
    // The fault is armed as a probe: any query made by isDeviceAttached would use it up, and the
    // direct query below would then succeed.
    reg_->failNext(RegistryFault::kMatchingServices);
    EXPECT_TRUE(pm_.isDeviceAttached()) << module.dump();
    EXPECT_TRUE(reg_->queried.empty()) << module.dump();
    // The fault is still pending: nothing asked the registry.
    Handle it = 0;
    const kovra::Matching m{kovra::kClassUsbDevice, Value::object()};
    EXPECT_NE(reg_->getMatchingServices(&m, &it), kovra::kRegistrySuccess);
    EXPECT_EQ(it, 0u);
    // The direct query has used up the fault and left its class in the list; clearing it gives the
    // next round a clean start.
    reg_->queried.clear();
  }
}

// An entry is vendor_product in decimal and costs one query if it has exactly two parts. "4660"
// has one part and is skipped without a query, while "_5" has two and asks for vendor 0, product
// 5. A list holding only skipped entries, such as "4660_22136_1", gives false: it is not treated
// like an empty list, which gives true.
TEST_F(PortManagerTest, IsDeviceAttachedWhenAConfiguredDeviceIsPresent) {
  struct Case {
    const char* what;
    Value entries;
    size_t queries;  // isVidPidAlive calls made
    bool attached;
  };
  // Present: 4660_22136, 0_5 (a vendor that reads as 0) and INT_MAX_5.
  const Case cases[] = {
      {"present", {"4660_22136"}, 1, true},
      {"absent", {"1_2"}, 1, false},
      {"first absent, second present", {"1_2", "4660_22136"}, 2, true},
      {"stops at the first present", {"4660_22136", "1_2"}, 1, true},
      {"an entry without _ is passed over", {"4660", "junk", "4660_22136"}, 1, true},
      {"three parts are passed over", {"4660_22136_1"}, 0, false},
      {"a non-number reads as 0", {"abc_5"}, 1, true},
      {"digits up to the first other character", {" 4660x_22136;"}, 1, true},
      {"empty parts read as 0", {"_5"}, 1, true},
      {"a huge number saturates", {"99999999999999999999_5"}, 1, true},
      {"non-text entries are passed over", {1, Value::array(), "4660_22136"}, 1, true},
      {"the values of a dictionary", {{"a", "4660_22136"}}, 1, true},
  };
  reg_->addUsbDevice({4660, 22136, kThere, {}, {}});
  reg_->addUsbDevice({0, 5, std::nullopt, {}, {}});
  reg_->addUsbDevice({0x7fffffff, 5, std::nullopt, {}, {}});
  // In " 4660x_22136;" the leading blank is skipped and reading stops at x and at the semicolon,
  // which leaves 4660 and 22136. The twenty nines saturate at 0x7fffffff, the vendor of the third
  // device.
  for (const auto& c : cases) {
    settings({{"SupportDevices", c.entries}});
    reg_->queried.clear();
    EXPECT_EQ(pm_.isDeviceAttached(), c.attached) << c.what;
    EXPECT_EQ(reg_->queried.size(), c.queries) << c.what;
  }
  // Neither an absent device nor a skipped entry is logged; only a failed query is, as the next
  // test shows.
  EXPECT_TRUE(log_.empty());
}

TEST_F(PortManagerTest, IsVidPidAliveReportsAFailedQuery) {
  reg_->addUsbDevice({4660, 22136, kHere, {}, {}});
  EXPECT_TRUE(pm_.isVidPidAlive(4660, 22136));
  EXPECT_FALSE(pm_.isVidPidAlive(4660, 22137));
  EXPECT_FALSE(pm_.isVidPidAlive(-1, 22136));
  EXPECT_TRUE(log_.empty());

  reg_->failNext(RegistryFault::kMatchingServices, kovra::kRegistryNoResources);
  EXPECT_FALSE(pm_.isVidPidAlive(4660, 22136));
  // ASSERT, because the next line reads the first element.
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_EQ(log_[0], kovra::formatText("IOServiceGetMatchingServices failed: %ld\n",
                                       static_cast<long>(kovra::kRegistryNoResources)));

  settings({{"SupportDevices", {"4660_22136"}}});
  reg_->failNext(RegistryFault::kMatchingServices);
  // The device is present, so the false comes from the failed query alone. The second log line
  // shows that the failure passed through isVidPidAlive.
  EXPECT_FALSE(pm_.isDeviceAttached());
  EXPECT_EQ(log_.size(), 2u);
}

// A serial port counts when its name begins with "modem" and its device's location equals the
// current device. A port without a location passes the second test whatever the current device is,
// even none; a port with one fails it when no device is current.
TEST_F(PortManagerTest, RasDeviceIsAModemPortOfTheCurrentDevice) {
  struct Case {
    const char* what;
    std::optional<uint32_t> portLocation;
    Value portName;
    Value current;
    bool ras;
  };
  const Case cases[] = {
      {"ports with a location, no current device", kHere, "modem", Value(), false},
      {"the current device", kHere, "modem", kHere, true},
      {"another device", kHere, "modem", kThere, false},
      {"ports without a location belong to any", std::nullopt, "modem", Value(), true},
      {"ports without a location, current set", std::nullopt, "modem", kHere, true},
      {"a longer name with the prefix", kHere, "modem.1", kHere, true},
      {"the prefix is case-sensitive", kHere, "Modem", kHere, false},
      {"no port name", kHere, Value(), kHere, false},
      {"a port name that is not text", kHere, 7, kHere, false},
  };
  for (const auto& c : cases) {
    UsbDeviceSpec d;
    d.vendor = kovra::makerVendorId();  // the vendor rule is for network interfaces only
    d.locationId = c.portLocation;
    // The port under test sits between two that never match, so the search has to go past the
    // first and the answer rests on the middle one.
    d.serialPorts = {{"/dev/cu.at", "at.0", -1}, {"/dev/cu.x", c.portName, -1}, {"/dev/cu.diag", "diag", -1}};
    const std::string key = reg_->addUsbDevice(d);
    pm_.setCurrentDevice(c.current);
    EXPECT_EQ(pm_.hasRASDevice(), c.ras) << c.what;
    reg_->removeEntry(key);
  }
}

TEST_F(PortManagerTest, RasDeviceAmongTwoModems) {
  addModem(kOtherVendor, kThere);  // has a modem port, but is not the current one
  UsbDeviceSpec here{kOtherVendor, 2, kHere, {{"/dev/cu.at", "at.0", -1}}, {}};
  reg_->addUsbDevice(here);
  pm_.setCurrentDevice(kHere);
  // Each modem meets half of the rule: one has the port name at the wrong location, the other the
  // location without the name. The two halves must not be combined across devices.
  EXPECT_FALSE(pm_.hasRASDevice());
  pm_.setCurrentDevice(kThere);
  EXPECT_TRUE(pm_.hasRASDevice());

  // The call just before gave true in the same state, so this false is due to the fault. Unlike
  // isVidPidAlive, the check logs nothing.
  reg_->failNext(RegistryFault::kMatchingServices);
  EXPECT_FALSE(pm_.hasRASDevice());
  EXPECT_TRUE(log_.empty());
}

// An interface of the current device counts if its name begins with "ecm", whatever the vendor, or
// if the vendor is the maker's, whatever the name. A location that differs from the current device
// rules out both.
TEST_F(PortManagerTest, NdisDeviceIsAnEcmInterfaceOrTheMakersOwn) {
  struct Case {
    const char* what;
    uint32_t vendor;
    std::optional<uint32_t> location;
    Value portName;
    bool ndis;
  };
  const uint32_t maker = kovra::makerVendorId();
  const Case cases[] = {
      {"ecm from another vendor: the name alone decides", kOtherVendor, kHere, "ecm.0", true},
      {"the maker's, without a port name", maker, kHere, Value(), true},
      {"the maker's, with another port name", maker, kHere, "rndis", true},
      {"another vendor, no port name", kOtherVendor, kHere, Value(), false},
      {"another vendor, another name", kOtherVendor, kHere, "rndis", false},
      {"the maker's, but of another device", maker, kThere, Value(), false},
      {"ecm, but of another device", kOtherVendor, kThere, "ecm", false},
      {"the prefix is case-sensitive", kOtherVendor, kHere, "ECM", false},
  };
  for (const auto& c : cases) {
    UsbDeviceSpec d;
    d.vendor = c.vendor;
    d.locationId = c.location;
    d.serialPorts = {{"/dev/cu.at", "ecm", -1}};  // a serial port's name counts only for RAS
    d.ethernet = {{"en3", c.portName, kovra::kInterfaceTypeEthernet, -1}};
    const std::string key = reg_->addUsbDevice(d);
    pm_.setCurrentDevice(kHere);
    EXPECT_EQ(pm_.hasNDISDevice(), c.ndis) << c.what;
    reg_->removeEntry(key);
  }
}

TEST_F(PortManagerTest, EarlyAnswersGiveBackTheServicesLeft) {
  // Several matching services after the first true one.
  for (uint32_t loc : {kHere, kHere + 1, kHere + 2}) {
    // No location is given, so the devices count although no current device is set. The interfaces
    // are named en0, en1 and en2 after the offset from kHere.
    UsbDeviceSpec d{kovra::makerVendorId(), 1, std::nullopt, {{"/dev/cu.modem", "modem", -1}},
                    {{"en" + std::to_string(loc - kHere), "ecm", kovra::kInterfaceTypeEthernet, -1}}};
    reg_->addUsbDevice(d);
  }
  // Each call can answer from the first match while further services are still unread in its
  // iterator; the iterator and the service in hand must be released on that early return too.
  EXPECT_TRUE(pm_.hasRASDevice());
  EXPECT_TRUE(pm_.hasNDISDevice());
  EXPECT_EQ(pm_.getBSDNameOfNDISDeviceNoDriver(), "en0");
  // Switches getBSDNameOfNDISDevice to the driver's way, so that both searches are left early
  // within this test.
  settings({{"SerialManager", true}});
  EXPECT_EQ(pm_.getBSDNameOfNDISDevice(), "en0");
  // TearDown proves the count is back.
}

// The SerialManager setting picks one of two searches: with a driver, Ethernet interfaces named
// "ecm"; without, USB interfaces with an "en" name below them. The recorded classes prove that one
// search never falls back to the other. No current device is set, yet the device at kHere is
// found, so its location plays no part.
TEST_F(PortManagerTest, BsdNameOfTheNdisDevice) {
  struct Case {
    const char* what;
    Value serialManager;  // null: module absent
    std::vector<EthernetSpec> ethernet;
    std::optional<std::string> name;
    std::vector<std::string> queried;
  };
  const std::string usb = kovra::kClassUsbInterface;
  const std::string eth = kovra::kClassEthernetInterface;
  const Case cases[] = {
      {"driver: the ecm interface", true, {{"en2", "rndis"}, {"en3", "ecm.1"}}, "en3", {eth}},
      {"driver: no ecm interface, and no other way", true, {{"en2", Value()}}, std::nullopt, {eth}},
      {"driver, as text", "YES", {{"en3", "ecm"}}, "en3", {eth}},
      {"no driver: an en interface below a USB interface", false, {{"en4", Value()}}, "en4", {usb}},
      {"no driver: other names are passed over", false, {{"bridge0", "ecm"}, {"en6", Value()}}, "en6", {usb}},
      {"no driver: no en interface", false, {{"ppp0", "ecm"}}, std::nullopt, {usb}},
      {"module absent: no driver", Value(), {{"en4", Value()}}, "en4", {usb}},
  };
  for (const auto& c : cases) {
    settings(c.serialManager.is_null() ? Value::object() : Value{{"SerialManager", c.serialManager}});
    // The serial port brings a USB interface of its own, without a BSD name, so the search without
    // a driver has to go on to the Ethernet one.
    UsbDeviceSpec d{kOtherVendor, 3, kHere, {{"/dev/cu.at", "at.0", -1}}, c.ethernet};
    const std::string key = reg_->addUsbDevice(d);
    reg_->queried.clear();
    EXPECT_EQ(pm_.getBSDNameOfNDISDevice(), c.name) << c.what;
    EXPECT_EQ(reg_->queried, c.queried) << c.what;
    reg_->removeEntry(key);
  }
}

TEST_F(PortManagerTest, BsdNameIsNoneWhenTheQueryFails) {
  reg_->addUsbDevice({kOtherVendor, 3, kHere, {}, {{"en3", "ecm"}}});
  for (const Value& driver : {Value(true), Value(false)}) {
    settings({{"SerialManager", driver}});
    reg_->failNext(RegistryFault::kMatchingServices);
    EXPECT_EQ(pm_.getBSDNameOfNDISDevice(), std::nullopt) << driver;
    // The fault serves one query only. The same call now finds en3, so a failure is not
    // remembered, and the none before it was not caused by the device.
    EXPECT_EQ(pm_.getBSDNameOfNDISDevice(), "en3") << driver;
  }
  reg_->failNext(RegistryFault::kMatchingServices);
  EXPECT_FALSE(pm_.hasNDISDevice());
  EXPECT_TRUE(log_.empty());
}

}  // namespace
