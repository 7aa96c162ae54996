/*
 * Checks the list of supported vendor and product pairs, the lists of port-name patterns, and the
 * reports of USB devices coming and going. The built-in pairs, followed by those from the
 * settings, form the table that registerForUSBNotifications watches, with one armed iterator per
 * pair. Arrivals and removals reach the Recorder through the run loop of the thread that
 * registered, so a test must run that loop before it looks for them; devices already present are
 * reported during the registration itself. Handle counts taken against a baseline show what each
 * path gives back and what it keeps.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kovra/usb_devices.h"
#include "platform/registry.h"
#include "platform/registry_memory.h"
#include "platform/run_loop.h"

namespace {

using kovra::DeviceTable;
using kovra::HandleKind;
using kovra::MemoryRegistry;
using kovra::RegistryFault;
using kovra::RunLoop;
using kovra::UsbDeviceSpec;
using kovra::Value;
using namespace std::chrono_literals;

// Settings key under which the extra pairs are configured, as texts of the form vendor;product in
// decimal.
constexpr const char* kAddedPairsModule = "Init_AddNewVidPid_ForIcera";
constexpr size_t kBuiltIn = KOVRA_SUPPORTED_DEVICE_COUNT;

// The settings are shared by the whole process, so the fixtures that change them put an empty
// object back in TearDown.
void useSettings(Value settings) { kovra::ConfigManager::sharedConfigManager()->setSettings(std::move(settings)); }

// ---- the built-in table ----

// The compiled table holds the data file's rows, in its order.
TEST(SupportedDevices, HoldTheDataFileRowsInOrder) {
  // The path is joined by the compiler, which works only while KOVRA_TEST_DATA_DIR is a string
  // literal.
  std::ifstream in(KOVRA_TEST_DATA_DIR "/../../data/devices/supported-devices.tsv");
  ASSERT_TRUE(in) << "data file not found";
  std::vector<std::pair<uint32_t, uint32_t>> rows;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string vendor, product;
    // Only the first two columns are read; whatever follows them in a row is ignored.
    fields >> vendor >> product;
    // Both columns are hexadecimal, with or without 0x. A column that holds no number makes stoul
    // throw, which fails the test.
    rows.emplace_back(std::stoul(vendor, nullptr, 16), std::stoul(product, nullptr, 16));
  }
  // Must stop the test on a mismatch, as the loop below indexes rows up to kBuiltIn.
  ASSERT_EQ(rows.size(), kBuiltIn);
  // 448 bytes are 56 pairs of two 32-bit numbers, with no terminating row.
  EXPECT_EQ(sizeof sMatchingNumbers, 448u);
  for (size_t i = 0; i < kBuiltIn; ++i) {
    EXPECT_EQ(sMatchingNumbers[i][0], rows[i].first) << "row " << i;
    EXPECT_EQ(sMatchingNumbers[i][1], rows[i].second) << "row " << i;
  }
  EXPECT_EQ(kovra::makerVendorId(), rows[0].first);
  // The table also holds pairs of other vendors, so being supported does not mean being the
  // maker's.
  EXPECT_NE(sMatchingNumbers[46][0], kovra::makerVendorId());
}

// ---- the effective table and the configured pairs ----

class EffectiveTable : public ::testing::Test {
 protected:
  void TearDown() override { useSettings(Value::object()); }
};

// Configured pairs are taken all together or not at all: "4660;22136" alone is added, but with
// "99" beside it neither entry is, in whichever order they stand.
TEST_F(EffectiveTable, AddsConfiguredPairsOnlyWhenAllAreGood) {
  struct Case {
    const char* what;
    Value module;  // null: the module is absent
    int inserted;  // what insertVidAndPidFromConfigFileToPidTable returns
    std::vector<std::pair<uint32_t, uint32_t>> added;
  };
  const Case cases[] = {
      {"absent", nullptr, 0, {}},
      {"empty", Value::array(), 0, {}},
      {"one good entry", {"4660;22136"}, 1, {{4660, 22136}}},
      {"two good entries, in order", {"1;2", "3;4"}, 1, {{1, 2}, {3, 4}}},
      {"one good, one malformed", {"4660;22136", "99"}, 0, {}},
      {"malformed first", {"99", "4660;22136"}, 0, {}},
      {"three parts", {"1;2;3"}, 0, {}},
      {"not a text", {"1;2", 7}, 0, {}},
      {"numbers past 32 bits keep their low bits", {"4294967297;-1"}, 1, {{1, 0xffffffffu}}},
      {"blanks and a sign are read, trailing text is not", {" +12;34abc"}, 1, {{12, 34}}},
  };
  // In the case past 32 bits, 4294967297 is 2^32 + 1 and keeps 1, and -1 becomes 0xffffffff. In
  // the last case " +12" reads as 12 and "34abc" as 34.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    useSettings(c.module.is_null() ? Value::object() : Value{{kAddedPairsModule, c.module}});

    const DeviceTable table;
    const auto pairs = table.pairs();
    ASSERT_EQ(pairs.size(), kBuiltIn + c.added.size());
    // The built-in rows stay in front and unchanged, so a configured pair can neither replace nor
    // reorder them.
    EXPECT_EQ(std::memcmp(pairs.data(), sMatchingNumbers, sizeof sMatchingNumbers), 0);
    for (size_t i = 0; i < c.added.size(); ++i) {
      EXPECT_EQ(pairs[kBuiltIn + i][0], c.added[i].first);
      EXPECT_EQ(pairs[kBuiltIn + i][1], c.added[i].second);
    }

    const size_t entries = c.module.is_array() ? c.module.size() : 0;
    // Room for the built-in rows plus one row per configured entry, well-formed or not, since the
    // number accepted is known only after the call.
    std::vector<uint32_t> storage((kBuiltIn + entries) * 2, 0);
    auto* raw = reinterpret_cast<uint32_t(*)[2]>(storage.data());
    // The result is a yes or no, not a count: two good entries also give 1.
    EXPECT_EQ(insertVidAndPidFromConfigFileToPidTable(raw), c.inserted);
  }
}

TEST_F(EffectiveTable, UsesTheBuiltInTableItselfWhenNothingIsConfigured) {
  const DeviceTable table;
  // Compares addresses: without configured pairs the table refers to the built-in array and makes
  // no copy.
  EXPECT_EQ(table.pairs().data(), sMatchingNumbers);
  // With nothing configured the answer is 0 even without a table to fill.
  EXPECT_EQ(insertVidAndPidFromConfigFileToPidTable(nullptr), 0);
}

// ---- port-name lists ----

TEST(PortNames, FindTheFirstPatternOfTheListThatOccurs) {
  struct Case {
    const char* what;
    const char* text;
    int list;
    int at;  // offset of the result in text, -1: null
  };
  // The list decides, not the position: in the text with two AT names, the one at offset 22 is
  // returned because its pattern stands earlier in list 1, though the other name starts at 0. The
  // patterns of list 4 lack the "/dev/cu." prefix, hence offset 8 there where list 2 gives the
  // start of the path.
  const Case cases[] = {
      {"diagnostic", "/dev/cu.KVRUSBDiagPort_1", 0, 0},
      {"AT, older name", "/dev/cu.MEROUSBATPort_2", 1, 0},
      {"modem, inside the text", "xx/dev/cu.KVRUSBModem_3", 2, 2},
      {"generic modem", "/dev/cu.usbmodem1421", 3, 0},
      {"modem script names", "/dev/cu.KVRUSBModem_3", 4, 8},
      {"VoUSB by the generic name", "/dev/cu.usbmodemfd12", 5, 0},
      {"list order, not text order", "/dev/cu.MEROUSBATPort_/dev/cu.KVRUSBATPort_", 1, 22},
      {"case matters", "/dev/cu.kvrusbatport_1", 1, -1},
      {"another list's pattern", "/dev/cu.KVRUSBATPort_1", 0, -1},
      {"no list past the last", "/dev/cu.KVRUSBATPort_1", 6, -1},
      {"no list before the first", "/dev/cu.KVRUSBATPort_1", -1, -1},
      {"no text", nullptr, 1, -1},
  };
  for (const auto& c : cases) {
    const char* found = my_strstr(c.text, c.list);
    if (c.at < 0) {
      EXPECT_EQ(found, nullptr) << c.what;
    } else {
      // EXPECT_EQ on two char pointers compares addresses, so this checks the position found and
      // not just equal text.
      EXPECT_EQ(found, c.text + c.at) << c.what;
    }
  }
  EXPECT_EQ(Map_Sort_List[4], Modem_Names);
  // A null entry closes the map after lists 0 to 5.
  EXPECT_EQ(Map_Sort_List[6], nullptr);
}

// ---- USB notifications ----

// Records what the control module hears, and on which thread.
struct Recorder : kovra::ControlModule {
  struct Heard {
    std::string what;
    Value locationID;
    std::thread::id thread;
  };
  void DeviceAdd(const Value& locationID) override { note("add", locationID); }
  void DeviceRemove(const Value& locationID) override { note("remove", locationID); }
  // Both callbacks end here. The lock is needed because two registrations can report from two run
  // loops at the same time.
  void note(const char* what, const Value& id) {
    std::lock_guard lock(mutex);
    heard.push_back({what, id, std::this_thread::get_id()});
  }
  size_t count(const std::string& what) {
    std::lock_guard lock(mutex);
    size_t n = 0;
    for (const auto& h : heard) n += h.what == what ? 1 : 0;
    return n;
  }
  std::mutex mutex;
  // Tests read this without the lock only when no other thread can still be reporting, for example
  // after a join; otherwise they go through count.
  std::vector<Heard> heard;
};

constexpr uint32_t kLocation = 0x14200000;

// Takes vendor and product from a row of the built-in table, so that the device matches a watched
// pair whatever numbers the table holds.
UsbDeviceSpec supported(uint32_t location = kLocation, size_t row = 4) {
  UsbDeviceSpec usb;
  usb.vendor = sMatchingNumbers[row][0];
  usb.product = sMatchingNumbers[row][1];
  usb.locationId = location;
  usb.serialPorts = {{"/dev/cu.KVRUSBATPort_1", Value(), -1}};
  return usb;
}

class UsbNotifications : public ::testing::Test {
 protected:
  void SetUp() override {
    kovra::useRegistry(reg_);
    // Messages can come from any thread that runs a registration, so the sink locks just as the
    // Recorder does.
    kovra::setSystemLogSink([this](const std::string& message) {
      std::lock_guard lock(logMutex_);
      log_.push_back(message);
    });
    baseline_ = reg_->liveHandles();
  }
  void TearDown() override {
    // Pending reports are delivered first, while the module, the sink and the registry they use
    // are still in place.
    drain();
    // module_ is destroyed with the fixture, so the global pointer must not outlive it.
    kovra::gControlModule = nullptr;
    kovra::setSystemLogSink({});
    useSettings(Value::object());
    kovra::useRegistry(nullptr);
  }

  static void drain() { RunLoop::current().runFor(0ms); }
  // Runs this thread's loop while another thread's loop may be what brings
  // the predicate about, and so cannot wake this one.
  static bool serveUntil(const std::function<bool()>& predicate) {
    // The limit turns a report that never comes into a failed expectation instead of a test that
    // hangs.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!predicate()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      RunLoop::current().runFor(1ms);
    }
    return true;
  }
  size_t logged(const std::string& message) {
    std::lock_guard lock(logMutex_);
    return static_cast<size_t>(std::count(log_.begin(), log_.end(), message));
  }
  // What stays held by design: one armed first-match iterator per pair.
  void expectOnlyArmedIterators(size_t pairs) {
    EXPECT_EQ(reg_->liveHandles(HandleKind::kIterator), pairs);
    // The total is checked as well as the iterators, so that a handle of any other kind left
    // behind also shows.
    EXPECT_EQ(reg_->liveHandles(), baseline_ + pairs);
  }

  std::shared_ptr<MemoryRegistry> reg_ = std::make_shared<MemoryRegistry>();
  Recorder module_;
  size_t baseline_ = 0;
  std::mutex logMutex_;
  std::vector<std::string> log_;
};

TEST_F(UsbNotifications, ReportPresentDevicesDuringTheCallAndTheirRemoval) {
  const std::string key = reg_->addUsbDevice(supported());
  UsbDeviceSpec other = supported(0x15000000);
  other.vendor = 0x9999;  // no supported pair
  reg_->addUsbDevice(other);

  EXPECT_EQ(kovra::registerForUSBNotifications(&module_), 1);
  // No run loop has been run yet, so the report must come from the registration call. The size of
  // one also shows that the unsupported device was passed over.
  ASSERT_EQ(module_.heard.size(), 1u) << "reported before the call returned";
  EXPECT_EQ(module_.heard[0].what, "add");
  EXPECT_EQ(module_.heard[0].locationID, Value(kLocation));
  // The numbers are logged in hexadecimal.
  EXPECT_EQ(logged("Looking for devices matching vendor ID=1c0de and product ID=1\n"), 1u);
  // The watch and the device interface live as long as the device.
  EXPECT_EQ(reg_->liveHandles(HandleKind::kNotification), 1u);
  EXPECT_EQ(reg_->liveHandles(HandleKind::kUsbDevice), 1u);
  EXPECT_EQ(reg_->liveHandles(HandleKind::kMasterPort), 0u);

  // A property change is not a removal.
  reg_->setProperty(key, "idProduct", sMatchingNumbers[4][1]);
  // Without running the loop the next check would pass even if the change were wrongly reported as
  // a removal.
  drain();
  EXPECT_EQ(module_.count("remove"), 0u);

  reg_->removeEntry(key);
  EXPECT_EQ(module_.count("remove"), 0u) << "delivered only while the run loop runs";
  drain();
  ASSERT_EQ(module_.heard.size(), 2u);
  EXPECT_EQ(module_.heard[1].what, "remove");
  // The removal carries the location reported on arrival, which lets the control module match the
  // two although the entry has left the registry.
  EXPECT_EQ(module_.heard[1].locationID, module_.heard[0].locationID);
  EXPECT_EQ(logged("Device removed."), 1u);
  expectOnlyArmedIterators(kBuiltIn);
}

TEST_F(UsbNotifications, ReportLaterArrivalsOnTheRegisteringThread) {
  ASSERT_EQ(kovra::registerForUSBNotifications(&module_), 1);
  EXPECT_TRUE(module_.heard.empty());
  // The last pair and a second device of the same pair arrive from another thread.
  std::thread([&] {
    // The last row shows that watches are armed to the end of the table. Two devices of one pair
    // show that a single iterator reports more than one arrival.
    reg_->addUsbDevice(supported(1, kBuiltIn - 1));
    reg_->addUsbDevice(supported(2, kBuiltIn - 1));
  }).join();
  // The devices are in the registry by now, but this thread's loop has not run, and the adding
  // thread reports nothing itself.
  EXPECT_EQ(module_.count("add"), 0u);
  drain();
  ASSERT_EQ(module_.count("add"), 2u);
  EXPECT_EQ(module_.heard[0].thread, std::this_thread::get_id());
  EXPECT_EQ(module_.heard[0].locationID, Value(1u));
  EXPECT_EQ(module_.heard[1].locationID, Value(2u));
  // Removal watches are held per device, not per pair.
  EXPECT_EQ(reg_->liveHandles(HandleKind::kNotification), 2u);
}

TEST_F(UsbNotifications, WatchConfiguredPairsAfterTheBuiltInOnes) {
  // The pair has to be in the settings before the registration, which is where the watches are set
  // up.
  useSettings({{kAddedPairsModule, {"4660;22136"}}});
  UsbDeviceSpec configured = supported(7);
  configured.vendor = 4660;
  configured.product = 22136;
  const std::string key = reg_->addUsbDevice(configured);
  ASSERT_EQ(kovra::registerForUSBNotifications(&module_), 1);
  EXPECT_EQ(module_.count("add"), 1u);
  reg_->removeEntry(key);
  drain();
  EXPECT_EQ(module_.count("remove"), 1u);
  expectOnlyArmedIterators(kBuiltIn + 1);
}

// A device whose USB interface or location cannot be read is neither
// reported nor watched, and nothing of it stays held.
TEST_F(UsbNotifications, SkipDevicesThatCannotBeRead) {
  struct Case {
    const char* what;
    std::optional<RegistryFault> fault;
    bool hasLocation;
  };
  const Case cases[] = {
      {"no device interface", RegistryFault::kUsbDeviceInterface, true},
      {"location read fails", RegistryFault::kUsbLocationId, true},
      {"no location at all", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A registry of its own: the watches of the case before stay armed.
    reg_ = std::make_shared<MemoryRegistry>();
    kovra::useRegistry(reg_);
    // The new registry has handed out no handles yet, so the count from SetUp no longer applies.
    baseline_ = 0;
    UsbDeviceSpec usb = supported();
    if (!c.hasLocation) usb.locationId.reset();
    const std::string key = reg_->addUsbDevice(usb);
    if (c.fault) reg_->failNext(*c.fault);
    // A device that cannot be read does not count as a failure of the registration, which still
    // arms all pairs.
    ASSERT_EQ(kovra::registerForUSBNotifications(&module_), 1);
    EXPECT_TRUE(module_.heard.empty());
    expectOnlyArmedIterators(kBuiltIn);
    reg_->removeEntry(key);
    drain();
    EXPECT_TRUE(module_.heard.empty());
    EXPECT_EQ(logged("Device removed."), 0u);
  }
}

TEST_F(UsbNotifications, ReportADeviceWhoseWatchIsRefusedButNotItsRemoval) {
  const std::string key = reg_->addUsbDevice(supported());
  reg_->failNext(RegistryFault::kInterestNotification);
  ASSERT_EQ(kovra::registerForUSBNotifications(&module_), 1);
  EXPECT_EQ(logged("IOServiceAddInterestNotification Failed"), 1u);
  // The arrival is reported even though no removal can follow, so the module must not count on
  // getting both.
  EXPECT_EQ(module_.count("add"), 1u);
  expectOnlyArmedIterators(kBuiltIn);  // its device interface was given back
  reg_->removeEntry(key);
  drain();
  EXPECT_EQ(module_.count("remove"), 0u);
}

TEST_F(UsbNotifications, FailWithoutAMasterPort) {
  reg_->addUsbDevice(supported());
  reg_->failNext(RegistryFault::kMasterPort, kovra::kRegistryNoResources);
  // This one error is printed to standard output and not to the system log, which stays empty.
  testing::internal::CaptureStdout();
  EXPECT_EQ(kovra::registerForUSBNotifications(&module_), -1);
  // Pushes buffered output into the capture before it is read.
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERR: Couldn't create a master IOKit Port(e00002be)\n");
  EXPECT_TRUE(module_.heard.empty());
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(reg_->liveHandles(), baseline_);
}

// Set-up failures the registry can have: the pairs not yet set up stay
// unwatched, and the master port is given back.
TEST_F(UsbNotifications, StopAtASetUpFailure) {
  struct Case {
    RegistryFault fault;
    std::string message;
  };
  const Case cases[] = {
      {RegistryFault::kNotificationPort, "IONotificationPortCreate failed"},
      {RegistryFault::kMatchingNotification, "IOServiceAddMatchingNotification returned 0xe00002bc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    reg_->failNext(c.fault);
    // The result tells the failures apart: 0 for a set-up that stopped, -1 for no master port, 1
    // for success.
    EXPECT_EQ(kovra::registerForUSBNotifications(&module_), 0);
    EXPECT_EQ(logged(c.message), 1u);
    EXPECT_EQ(reg_->liveHandles(), baseline_);
  }
  // Added only after both failures, this device would be reported if either attempt had left a
  // watch behind.
  const std::string key = reg_->addUsbDevice(supported());
  drain();
  EXPECT_TRUE(module_.heard.empty());
  reg_->removeEntry(key);
}

// A second registration from another thread sets up its own watches: each
// thread hears the removal of the devices its own notifications found.
TEST_F(UsbNotifications, EachRegistrationWatchesOnItsOwnThread) {
  std::atomic<RunLoop*> otherLoop{nullptr};
  std::thread::id otherThread;
  std::thread other([&] {
    otherThread = std::this_thread::get_id();
    kovra::registerForUSBNotifications(&module_);
    // Published only after the registration, so once this thread sees the pointer the other
    // watches are armed and otherThread has been written.
    otherLoop = &RunLoop::current();
    RunLoop::current().run();
  });
  while (otherLoop == nullptr) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(kovra::registerForUSBNotifications(&module_), 1);

  const std::string key = reg_->addUsbDevice(supported());
  // One device gives two arrivals, one for each registration.
  EXPECT_TRUE(serveUntil([&] { return module_.count("add") == 2; }));
  reg_->removeEntry(key);
  EXPECT_TRUE(serveUntil([&] { return module_.count("remove") == 2; }));
  otherLoop.load()->stop();
  // Once the thread has ended nobody else writes to the Recorder, so the loop below reads it
  // without the lock.
  other.join();

  std::vector<std::thread::id> removedOn;
  for (const auto& h : module_.heard) {
    if (h.what == "remove") removedOn.push_back(h.thread);
  }
  ASSERT_EQ(removedOn.size(), 2u);
  EXPECT_NE(removedOn[0], removedOn[1]);
  EXPECT_TRUE(removedOn[0] == otherThread || removedOn[1] == otherThread);
  // Both sets of iterators remain, also those of the thread that has ended; only what belonged to
  // the device was given back.
  expectOnlyArmedIterators(2 * kBuiltIn);
}

}  // namespace
