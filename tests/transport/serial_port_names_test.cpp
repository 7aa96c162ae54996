/*
 * Checks how the paths of a USB modem's serial ports are found and handed to the caller, with an
 * in-memory registry in place of the system's. A test plugs in made-up devices, lets the settings
 * choose a lookup where that matters, and compares the slots, the printed lines and the log. The
 * role lookup walks the table of supported vendor and product pairs and sorts ports by name, while
 * the Icera lookup goes by the order of the paths. Registry, settings and log sink are shared
 * beyond one test, so the fixture installs its own and resets them afterwards.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kovra/serial_port.h"
#include "kovra/usb_devices.h"
#include "platform/registry.h"
#include "platform/registry_memory.h"

namespace {

using kovra::MemoryRegistry;
using kovra::RegistryFault;
using kovra::SerialPortSpec;
using kovra::UsbDeviceSpec;
using kovra::Value;

constexpr size_t kSlotSize = 256;
constexpr int kNotFound = 5;
constexpr const char* kLookupFailed = "GetPortName Failed!ERROR CODE is 3";
// Written into a buffer before the lookup, so that a slot left alone can be told from one that was
// filled.
constexpr const char* kUntouched = "untouched";
constexpr size_t kLastPair = KOVRA_SUPPORTED_DEVICE_COUNT - 1;

// The ids come from the given table row, so the query for that pair finds the device; tests that
// need a foreign or configured device overwrite them afterwards.
UsbDeviceSpec device(size_t row, std::vector<std::string> callouts) {
  UsbDeviceSpec usb;
  usb.vendor = sMatchingNumbers[row][0];
  usb.product = sMatchingNumbers[row][1];
  usb.locationId = 0x14200000;
  for (auto& callout : callouts) usb.serialPorts.push_back(SerialPortSpec{std::move(callout), Value(), -1});
  return usb;
}

// The callouts stand in slot order: 0 modem, 1 diagnostic, 2 AT, 3 VoUSB. The suffix n shows which
// modem a path came from when several are plugged in.
UsbDeviceSpec modem(size_t row, const std::string& n) {
  return device(row, {"/dev/cu.KVRUSBModem_" + n, "/dev/cu.KVRUSBDiagPort_" + n, "/dev/cu.KVRUSBATPort_" + n,
                      "/dev/cu.KVRUSBVoUSB_" + n});
}

// Four separately allocated slots of exactly the given size, so that the
// address sanitizer sees a write past any of them.
struct Slots {
  // The size must leave room for the placeholder and its terminator, 10 bytes, or comparisons with
  // it fail; the narrowest slots used here have 16.
  explicit Slots(size_t size = kSlotSize) : length(static_cast<int>(size)) {
    for (auto& slot : storage) {
      slot = std::make_unique<char[]>(size);
      std::snprintf(slot.get(), size, "%s", kUntouched);
    }
    for (int i = 0; i < 4; ++i) pointers[i] = storage[i].get();
  }
  std::string operator[](int i) const { return pointers[i]; }
  std::unique_ptr<char[]> storage[4];
  char* pointers[4];
  int length;
};

class SerialPortNames : public ::testing::Test {
 protected:
  void SetUp() override {
    kovra::useRegistry(reg_);
    // The sink captures this, so TearDown has to remove it before the fixture is destroyed.
    kovra::setSystemLogSink([this](const std::string& message) { log_.push_back(message); });
  }
  void TearDown() override {
    EXPECT_EQ(reg_->liveHandles(), 0u) << "every lookup gives back what it took";
    kovra::setSystemLogSink({});
    // The settings sit in a shared manager, so a platform code left there would steer the lookups
    // of the next test.
    settings(Value::object());
    kovra::useRegistry(nullptr);
  }
  static void settings(Value value) { kovra::ConfigManager::sharedConfigManager()->setSettings(std::move(value)); }
  // Code 1 alone selects the lookup by path order; with the flag set as well, the role lookup runs
  // instead.
  static void icera(bool compatibleWithQualcom = false) {
    settings({{"Platform", {{"Code", 1}}}, {"Main", {{"CompatibleWithQualcom", compatibleWithQualcom}}}});
  }

  // The lookup's result, with what it printed.
  template <typename Lookup>
  int printed(Lookup lookup, std::string* out) {
    testing::internal::CaptureStdout();
    const int result = lookup();
    std::fflush(stdout);
    *out = testing::internal::GetCapturedStdout();
    return result;
  }
  // Drops what the lookup prints. A failure shows as the unchanged placeholder plus an entry in
  // log_, which keeps growing until a test clears it.
  std::string destinationFor(int type) {
    char destination[kSlotSize];
    std::snprintf(destination, sizeof destination, "%s", kUntouched);
    testing::internal::CaptureStdout();
    port_.GetPortNameForDevice(destination, type);
    testing::internal::GetCapturedStdout();
    return destination;
  }

  std::shared_ptr<MemoryRegistry> reg_ = std::make_shared<MemoryRegistry>();
  kovra::SerialPort port_;
  std::vector<std::string> log_;
};

TEST_F(SerialPortNames, SortThePortsOfASupportedModemByRole) {
  reg_->addUsbDevice(modem(3, "1"));
  Slots slots;
  std::string out;
  EXPECT_EQ(printed([&] { return port_.GetPortName(slots.pointers, slots.length); }, &out), 0);
  EXPECT_EQ(slots[0], "/dev/cu.KVRUSBModem_1");
  EXPECT_EQ(slots[1], "/dev/cu.KVRUSBDiagPort_1");
  EXPECT_EQ(slots[2], "/dev/cu.KVRUSBATPort_1");
  EXPECT_EQ(slots[3], "/dev/cu.KVRUSBVoUSB_1");
  EXPECT_EQ(out,
            "Modem found modem  port with BSD path: /dev/cu.KVRUSBModem_1 \n"
            "Modem found AT port with BSD path: /dev/cu.KVRUSBATPort_1 \n");
}

// The modems are added in the order last pair, row 0, row 4, but the table is walked from row 0
// up. Each later match overwrites the slot, so the paths ending in _9 stay; a walk in order of
// arrival would leave those of an earlier row.
TEST_F(SerialPortNames, LetTheLastPortFoundWinInTableOrder) {
  reg_->addUsbDevice(modem(kLastPair, "9"));  // added first, but its pair comes last
  reg_->addUsbDevice(modem(0, "1"));
  reg_->addUsbDevice(device(4, {"/dev/cu.MEROUSBATPort_4", "/dev/cu.usbmodemfd4"}));
  Slots slots;
  std::string out;
  EXPECT_EQ(printed([&] { return port_.GetPortName(slots.pointers, slots.length); }, &out), 0);
  EXPECT_EQ(slots[0], "/dev/cu.KVRUSBModem_9");
  EXPECT_EQ(slots[2], "/dev/cu.KVRUSBATPort_9");
  EXPECT_EQ(slots[3], "/dev/cu.KVRUSBVoUSB_9");
}

// Ports the lookup does not count: another vendor's, and a port without a
// callout path. With nothing found the lookup fails instead of handing out
// empty slots.
TEST_F(SerialPortNames, ReportNothingFoundWhenNoSupportedModemHasPorts) {
  UsbDeviceSpec other = modem(0, "7");
  other.vendor = 0x9999;
  reg_->addUsbDevice(other);
  reg_->addUsbDevice(device(2, {""}));
  Slots slots;
  std::string out;
  EXPECT_EQ(printed([&] { return port_.GetPortName(slots.pointers, slots.length); }, &out), kNotFound);
  EXPECT_EQ(slots[2], kUntouched);
  EXPECT_EQ(destinationFor(2), kUntouched);
  // Two lookups failed but there is one entry: GetPortName reports by its result alone, and only
  // GetPortNameForDevice logs.
  EXPECT_EQ(log_, std::vector<std::string>{kLookupFailed});
}

// A path longer than a slot is cut to the slot, never past it, and never in
// the middle of a UTF-8 sequence.
TEST_F(SerialPortNames, CutPathsLongerThanTheSlot) {
  // The prefix is 22 ASCII bytes, so each two-byte sequence starts at an even offset. A slot of
  // 256 has room for 255 bytes and the terminator, but byte 254 begins a sequence, so the cut
  // moves back to 254 bytes.
  std::string longPath = "/dev/cu.KVRUSBATPort_x";
  while (longPath.size() < 400) longPath += "\xc3\xa9";  // 2-byte sequences; 255 falls inside one
  reg_->addUsbDevice(device(1, {longPath}));

  Slots slots;
  std::string out;
  EXPECT_EQ(printed([&] { return port_.GetPortName(slots.pointers, slots.length); }, &out), 0);
  EXPECT_EQ(slots[2], longPath.substr(0, 254));

  // Here the cut falls in the ASCII part, so all 15 bytes are used. The path still lands in slot 2
  // although "ATPort" no longer fits: the role does not depend on the shortened text.
  Slots narrow(16);
  EXPECT_EQ(printed([&] { return port_.GetPortName(narrow.pointers, narrow.length); }, &out), 0);
  EXPECT_EQ(narrow[2], longPath.substr(0, 15));

  // GetPortNameForDevice is given no length and cuts as for a 256-byte slot, so its caller must
  // supply that much. The heap block has exactly this size, to let the address sanitizer catch a
  // write past it.
  auto destination = std::make_unique<char[]>(kSlotSize);
  testing::internal::CaptureStdout();
  port_.GetPortNameForDevice(destination.get(), 2);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(std::string(destination.get()), longPath.substr(0, 254));
}

TEST_F(SerialPortNames, GoOnPastAFailedQuery) {
  reg_->addUsbDevice(modem(1, "2"));
  // Row 0 loses its query, while the modem sits in row 1 and must still be found.
  reg_->failNext(RegistryFault::kMatchingServices);  // the first pair's query
  Slots slots;
  std::string out;
  EXPECT_EQ(printed([&] { return port_.GetPortName(slots.pointers, slots.length); }, &out), 0);
  // Searching backwards from position 0 matches only at the start, so the error has to be printed
  // before the lines about found ports.
  EXPECT_EQ(out.rfind(kovra::formatText("IOServiceGetMatchingServices returned %d\n", kovra::kRegistryError), 0), 0u)
      << out;
  EXPECT_EQ(slots[2], "/dev/cu.KVRUSBATPort_2");
}

TEST_F(SerialPortNames, FindTheSerialPortsOfOneDevice) {
  reg_->addUsbDevice(modem(5, "5"));
  uint32_t iterator = 0;
  EXPECT_EQ(port_.FindDeviceByVenderID_ProductID(&iterator, sMatchingNumbers[5][0], sMatchingNumbers[5][1]), 0);
  int ports = 0;
  // The caller owns each service the iterator yields as well as the iterator itself; a missed
  // release would fail the handle count in TearDown. A zero service ends the walk.
  while (const uint32_t service = kovra::registry().iteratorNext(iterator)) {
    ++ports;
    kovra::registry().release(service);
  }
  kovra::registry().release(iterator);
  EXPECT_EQ(ports, 4);

  std::string out;
  // With no place for the iterator the call must fail, and it prints both the error code and the
  // second message.
  EXPECT_NE(printed([&] { return port_.FindDeviceByVenderID_ProductID(nullptr, 1, 2); }, &out), 0);
  EXPECT_EQ(out, kovra::formatText("IOServiceGetMatchingServices returned %d\n", kovra::kRegistryBadArgument) +
                     "matchingServices is Null.");
}

TEST_F(SerialPortNames, ChooseTheLookupByPlatform) {
  reg_->addUsbDevice(modem(0, "1"));
  // Both kinds of modem are plugged in at once, so the path returned tells which lookup ran. The
  // role lookup passes over the usbmodem names, though their pair comes last.
  reg_->addUsbDevice(device(kLastPair, {"/dev/cu.usbmodem3", "/dev/cu.usbmodem1", "/dev/cu.usbmodem5"}));
  struct Case {
    const char* what;
    Value platform;
    int type;
    const char* destination;
    bool failed;
  };
  // An unknown platform code fails and is logged, whereas an unknown port type leaves the
  // destination alone without a log entry.
  const Case cases[] = {
      {"code 0, modem port", 0, 0, "/dev/cu.KVRUSBModem_1", false},
      {"code 0, AT port", 0, 2, "/dev/cu.KVRUSBATPort_1", false},
      {"code 2, diagnostic port", 2, 1, "/dev/cu.KVRUSBDiagPort_1", false},
      {"code 2, VoUSB port", 2, 3, "/dev/cu.KVRUSBVoUSB_1", false},
      {"no code reads as 0", nullptr, 2, "/dev/cu.KVRUSBATPort_1", false},
      {"code 1, Icera AT port", 1, 2, "/dev/cu.usbmodem3", false},
      {"code 3", 3, 2, kUntouched, true},
      {"code -1", -1, 2, kUntouched, true},
      {"no such port type", 0, 4, kUntouched, false},
      {"negative port type", 0, -1, kUntouched, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    log_.clear();
    settings(c.platform.is_null() ? Value::object() : Value{{"Platform", {{"Code", c.platform}}}});
    EXPECT_EQ(destinationFor(c.type), c.destination);
    EXPECT_EQ(log_, c.failed ? std::vector<std::string>{kLookupFailed} : std::vector<std::string>{});
  }
}

// Icera modems name all their ports alike; their order tells the role.
TEST_F(SerialPortNames, SortIceraPortsByPath) {
  struct Case {
    const char* what;
    std::vector<std::string> callouts;
    int result;
    const char* slots[4];
  };
  // The first three matching ports found are sorted: the lowest is the modem port, the middle one
  // AT, and the highest fills slots 1 and 3. Ports 5, 3, 4, 1 give 3, 4, 5, since 1 was found
  // fourth and is dropped before sorting. With two ports the higher is AT and slots 1 and 3 stay
  // as they were; fewer than two is a failure.
  const Case cases[] = {
      {"three ports",
       {"/dev/cu.usbmodem5", "/dev/cu.usbmodem1", "/dev/cu.usbmodem3"},
       0,
       {"/dev/cu.usbmodem1", "/dev/cu.usbmodem5", "/dev/cu.usbmodem3", "/dev/cu.usbmodem5"}},
      {"a fourth port is ignored",
       {"/dev/cu.usbmodem5", "/dev/cu.usbmodem3", "/dev/cu.usbmodem4", "/dev/cu.usbmodem1"},
       0,
       {"/dev/cu.usbmodem3", "/dev/cu.usbmodem5", "/dev/cu.usbmodem4", "/dev/cu.usbmodem5"}},
      {"two ports",
       {"/dev/cu.usbmodem3", "/dev/cu.usbmodem1"},
       0,
       {"/dev/cu.usbmodem1", kUntouched, "/dev/cu.usbmodem3", kUntouched}},
      {"other names do not count",
       {"/dev/cu.KVRUSBATPort_1", "/dev/cu.usbmodem1", "/dev/cu.Bluetooth"},
       kNotFound,
       {kUntouched, kUntouched, kUntouched, kUntouched}},
      {"one port", {"/dev/cu.usbmodem5"}, kNotFound, {kUntouched, kUntouched, kUntouched, kUntouched}},
  };
  icera();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string key = reg_->addUsbDevice(device(kLastPair, c.callouts));
    Slots slots;
    std::string out;
    EXPECT_EQ(printed([&] { return port_.GetPortNameForIcera(slots.pointers, slots.length); }, &out), c.result);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(slots[i], c.slots[i]) << "slot " << i;
    // Slots 0 and 2 are printed even when nothing was found, so the caller must hand in terminated
    // strings; the failing cases print the placeholder.
    EXPECT_EQ(out, std::string("Modem found modem  port with BSD path: ") + c.slots[0] +
                       " \nModem found AT port with BSD path: " + c.slots[2] + " \n");
    log_.clear();
    EXPECT_EQ(destinationFor(0), c.result == 0 ? c.slots[0] : kUntouched);
    EXPECT_EQ(log_, c.result == 0 ? std::vector<std::string>{} : std::vector<std::string>{kLookupFailed});
    // Without this the next case would also see the ports of this one.
    reg_->removeEntry(key);
  }
}

// Only the last pair of the table is examined: a configured Icera modem is
// found, one of an earlier built-in pair is not.
TEST_F(SerialPortNames, ExamineOnlyTheLastPairForIcera) {
  icera();
  reg_->addUsbDevice(device(0, {"/dev/cu.usbmodem7", "/dev/cu.usbmodem8"}));
  EXPECT_EQ(destinationFor(0), kUntouched);

  // The configured ids are decimal and take the last place in the table. The row 0 device stays
  // plugged in, so usbmodem7 or usbmodem8 would show up if earlier pairs were examined.
  settings({{"Platform", {{"Code", 1}}}, {"Init_AddNewVidPid_ForIcera", {"4660;22136"}}});
  UsbDeviceSpec configured = device(0, {"/dev/cu.usbmodem2", "/dev/cu.usbmodem1"});
  configured.vendor = 4660;
  configured.product = 22136;
  reg_->addUsbDevice(configured);
  EXPECT_EQ(destinationFor(2), "/dev/cu.usbmodem2");

  // Unlike the role lookup, which goes on to the next pair, this one has no other pair to try.
  reg_->failNext(RegistryFault::kMatchingServices);  // the walk stops at once, with nothing
  EXPECT_EQ(destinationFor(2), kUntouched);
}

TEST_F(SerialPortNames, UseTheRoleLookupForQualcommCompatibleIcera) {
  icera(/*compatibleWithQualcom=*/true);
  reg_->addUsbDevice(modem(0, "1"));
  // The lookup by path order would return usbmodem3 here, the higher of two ports, so the expected
  // path proves that the role lookup ran.
  reg_->addUsbDevice(device(kLastPair, {"/dev/cu.usbmodem3", "/dev/cu.usbmodem1"}));
  EXPECT_EQ(destinationFor(2), "/dev/cu.KVRUSBATPort_1");
}

}  // namespace
