/*
 * Tests how SerialManager finds a modem's ports and follows them as they come and go, with a
 * registry held in memory in place of the system's. Tests add and remove device entries; the
 * resulting messages wait until the registering thread's run loop runs, and then the manager sorts
 * the ports by name into its paths, watches the AT port and tells the observer. Ports already
 * present are handled inside registerDeviceNotifications itself. The fixture counts the registry's
 * handles before and after, so one that is not given back fails the test. The last test looks at a
 * newly made manager.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kovra/serial_manager.h"
#include "transport/receive_pipeline.h"
#include "platform/registry.h"
#include "platform/registry_memory.h"
#include "platform/run_loop.h"

namespace kovra {

// Read-only view of what discovery keeps.
struct SerialManagerTestPeer {
  // A missing list counts as empty here. nodesNil tells the two apart, as the manager drops the
  // list itself when its last watch ends.
  static size_t nodeCount(const SerialManager& m) { return m.notifyNodes_ ? m.notifyNodes_->size() : 0; }
  static bool nodesNil(const SerialManager& m) { return m.notifyNodes_ == nullptr; }
  // The manager keeps ownership, so the pointer is good only while that watch lasts. The list must
  // exist and i must lie within it.
  static SerialManager::NodeRecord* node(const SerialManager& m, size_t i) {
    return (*m.notifyNodes_)[i].get();
  }
  static int atDescriptor(const SerialManager& m) { return m.atFileDescriptor_; }
  static int voiceDescriptor(const SerialManager& m) { return m.voiceFileDescriptor_; }
  static std::string substitute(const SerialManager& m) {
    return std::string(m.receive_->substitute());
  }
  static bool areasZeroed(const SerialManager& m) {
    // Both areas are checked over 81920 bytes each, and an area that was not allocated counts as a
    // failure.
    for (const char* area : {m.receive_->receiveBuffer(), m.receive_->savedHead()}) {
      if (area == nullptr || !std::all_of(area, area + 81920, [](char c) { return c == 0; })) return false;
    }
    return true;
  }
};

}  // namespace kovra

namespace {

using kovra::DeviceObserver;
using kovra::MemoryRegistry;
using kovra::RegistryFault;
using kovra::RunLoop;
using kovra::SerialManager;
using kovra::UsbDeviceSpec;
using kovra::Value;
using Peer = kovra::SerialManagerTestPeer;

constexpr uint32_t kVendor = 0x1111;  // placeholders, no real device
constexpr uint32_t kProduct = 0x2222;

// Gives a missing path a text of its own, so that it can be compared and printed without reading
// through a null pointer.
std::string orNil(const std::string* path) { return path ? *path : "<nil>"; }

// One call of the observer, with the state at that moment. Since atPath is taken inside the call,
// it shows that the manager stored the path before it told the observer.
struct Heard {
  std::string what;  // "add" or "remove"
  Value locationID;
  std::string atPath;  // atBSDPath while the observer handled it
  std::thread::id thread;
};

// A modem with its four ports, each named as the vendor's driver names them.
UsbDeviceSpec modem(std::optional<uint32_t> location, const std::string& n) {
  UsbDeviceSpec usb;
  usb.vendor = kVendor;
  usb.product = kProduct;
  usb.locationId = location;
  // Each entry pairs a device path with the port name that decides its role. Just the first name
  // starts with "at.", so one modem causes one report although it has four ports.
  usb.serialPorts = {{"/dev/cu.KVRUSBATPort_" + n, "at.0"},
                     {"/dev/cu.KVRUSBDiagPort_" + n, "diag"},
                     {"/dev/cu.KVRUSBModem_" + n, "modem"},
                     {"/dev/cu.KVRUSBVoUSB_" + n, "vousb"}};
  return usb;
}

UsbDeviceSpec onePort(const std::string& callout, Value portName,
                      std::optional<uint32_t> location = 0x14100000) {
  UsbDeviceSpec usb;
  usb.vendor = kVendor;
  usb.product = kProduct;
  usb.locationId = location;
  usb.serialPorts = {{callout, std::move(portName)}};
  return usb;
}

class Discovery : public ::testing::Test {
 protected:
  void SetUp() override {
    reg_ = std::make_shared<MemoryRegistry>();
    kovra::useRegistry(reg_);
    kovra::setSystemLogSink([this](const std::string& message) { logs_.push_back(message); });
    // Taken before the manager exists, so whatever it or its watches hold counts on top of this
    // number.
    baseline_ = reg_->liveHandles();
    observer_.DeviceAdd = [this](const Value& id) { hear("add", id); };
    observer_.DeviceRemove = [this](const Value& id) { hear("remove", id); };
    manager_ = std::make_unique<SerialManager>();
  }

  void TearDown() override {
    // Delivers what is still queued while the manager lives. The second run, after it is gone,
    // shows that no late message reaches the destroyed manager.
    drain();
    manager_.reset();
    drain();
    // Whatever the scenario left plugged, the manager gives back all it held.
    EXPECT_EQ(reg_->liveHandles(), baseline_);
    kovra::setSystemLogSink({});
    kovra::useRegistry(nullptr);
  }

  void hear(const char* what, const Value& id) {
    // Reads the path through manager_, so a test has to store a new manager there before it
    // registers the observer.
    heard_.push_back({what, id, orNil(manager_->atBSDPath()), std::this_thread::get_id()});
  }
  // A time of zero handles what is already waiting and returns, so tests need no sleeps.
  static void drain() { RunLoop::current().runFor(std::chrono::milliseconds(0)); }
  // The serial port entry below the device's interface number i.
  std::string portKey(const std::string& device, size_t i) {
    // The device's children are its interfaces, and the first child of an interface is the serial
    // port. A missing interface makes at() throw instead of giving a wrong key.
    return reg_->childKeys(reg_->childKeys(device).at(i)).at(0);
  }
  // What discovery holds by design once no modem is plugged: the armed
  // iterator of the serial-port notification.
  size_t idle() const { return baseline_ + 1; }

  std::shared_ptr<MemoryRegistry> reg_;
  size_t baseline_ = 0;
  std::vector<std::string> logs_;
  std::vector<Heard> heard_;
  DeviceObserver observer_;
  // Declared after observer_, whose address it is given, so it is also destroyed before it.
  std::unique_ptr<SerialManager> manager_;
};

TEST_F(Discovery, PortsPresentAtRegistrationAreFoundDuringTheCall) {
  reg_->addUsbDevice(modem(0x14100000, "1"));
  manager_->registerDeviceNotifications(&observer_);

  // Before the run loop ever ran.
  EXPECT_EQ(orNil(manager_->atBSDPath()), "/dev/cu.KVRUSBATPort_1");
  EXPECT_EQ(orNil(manager_->diagBSDPath()), "/dev/cu.KVRUSBDiagPort_1");
  EXPECT_EQ(orNil(manager_->modemBSDPath()), "/dev/cu.KVRUSBModem_1");
  EXPECT_EQ(orNil(manager_->voiceBSDPath()), "/dev/cu.KVRUSBVoUSB_1");
  // Four ports were found but one report was made, the one for the AT port.
  ASSERT_EQ(heard_.size(), 1u);
  EXPECT_EQ(heard_[0].what, "add");
  EXPECT_EQ(heard_[0].locationID, Value(0x14100000));
  EXPECT_EQ(heard_[0].atPath, "/dev/cu.KVRUSBATPort_1");
  EXPECT_EQ(Peer::nodeCount(*manager_), 1u);
  // The path getters hand out the stored string itself.
  EXPECT_EQ(manager_->atBSDPath(), manager_->atBSDPath());
  // The iterator, and the watch's service reference and notification.
  EXPECT_EQ(reg_->liveHandles(), idle() + 2);
  EXPECT_EQ(reg_->liveHandles(kovra::HandleKind::kNotification), 1u);
  EXPECT_TRUE(logs_.empty());
}

// Removal ends the watch and is reported, but the four paths keep their last values. A path that
// is set therefore does not prove that the modem is still plugged in.
TEST_F(Discovery, UnplugReportsTheSameLocationIdAndKeepsThePaths) {
  manager_->registerDeviceNotifications(&observer_);
  EXPECT_EQ(manager_->atBSDPath(), nullptr);
  EXPECT_TRUE(Peer::nodesNil(*manager_));

  const std::string device = reg_->addUsbDevice(modem(0x14200000, "2"));
  EXPECT_TRUE(heard_.empty()) << "delivered before the run loop ran";
  drain();
  ASSERT_EQ(heard_.size(), 1u);
  EXPECT_EQ(heard_[0].atPath, "/dev/cu.KVRUSBATPort_2");

  reg_->removeEntry(device);
  drain();
  ASSERT_EQ(heard_.size(), 2u);
  EXPECT_EQ(heard_[1].what, "remove");
  // The removed device is named by the same location as when it was added, which lets an observer
  // match the two calls.
  EXPECT_EQ(heard_[1].locationID, heard_[0].locationID);
  EXPECT_EQ(orNil(manager_->atBSDPath()), "/dev/cu.KVRUSBATPort_2");
  EXPECT_EQ(orNil(manager_->diagBSDPath()), "/dev/cu.KVRUSBDiagPort_2");
  EXPECT_EQ(orNil(manager_->modemBSDPath()), "/dev/cu.KVRUSBModem_2");
  EXPECT_EQ(orNil(manager_->voiceBSDPath()), "/dev/cu.KVRUSBVoUSB_2");
  EXPECT_TRUE(Peer::nodesNil(*manager_));
  // The iterator alone is still held. It is what makes the next modem show up without a second
  // registration.
  EXPECT_EQ(reg_->liveHandles(), idle());

  // Plugged in again: found again, reported again.
  reg_->addUsbDevice(modem(0x14200000, "3"));
  drain();
  ASSERT_EQ(heard_.size(), 3u);
  EXPECT_EQ(heard_[2].atPath, "/dev/cu.KVRUSBATPort_3");
}

// There is one watch for each AT port but a single set of paths, so the modem found last decides
// them. Removing either one does not bring back an earlier path.
TEST_F(Discovery, TwoModemsAreWatchedApart) {
  const std::string first = reg_->addUsbDevice(modem(0x14100000, "1"));
  manager_->registerDeviceNotifications(&observer_);
  const std::string second = reg_->addUsbDevice(modem(0x26100000, "2"));
  drain();
  ASSERT_EQ(heard_.size(), 2u);
  EXPECT_EQ(Peer::nodeCount(*manager_), 2u);
  EXPECT_EQ(orNil(manager_->atBSDPath()), "/dev/cu.KVRUSBATPort_2");

  reg_->removeEntry(first);
  drain();
  ASSERT_EQ(heard_.size(), 3u);
  EXPECT_EQ(heard_[2].what, "remove");
  EXPECT_EQ(heard_[2].locationID, Value(0x14100000));
  EXPECT_EQ(Peer::nodeCount(*manager_), 1u);
  // One watch is left, so the list remains; it goes with the second removal below.
  EXPECT_FALSE(Peer::nodesNil(*manager_));

  reg_->removeEntry(second);
  drain();
  ASSERT_EQ(heard_.size(), 4u);
  EXPECT_EQ(heard_[3].locationID, Value(0x26100000));
  EXPECT_TRUE(Peer::nodesNil(*manager_));
  EXPECT_EQ(orNil(manager_->atBSDPath()), "/dev/cu.KVRUSBATPort_2");
  EXPECT_EQ(reg_->liveHandles(), idle());
}

// The AT role needs "at." with its dot, while "diag", "modem" and "vousb" are enough as plain
// beginnings: "at0" has no role, "diagnostic" has one. Capitals do not match, and a name that is
// not a string is passed over.
TEST_F(Discovery, PortNamesAreSortedByCaseSensitivePrefix) {
  enum Role { kNone, kAt, kDiag, kModem, kVoice };
  const struct {
    Value portName;
    Role role;
  } cases[] = {
      {"at.0", kAt},         {"at.", kAt},      {"at.anything", kAt}, {"AT.0", kNone},
      {"at", kNone},         {"at0", kNone},    {"xat.0", kNone},     {"diag", kDiag},
      {"diagnostic", kDiag}, {"DIAG", kNone},   {"modem", kModem},    {"modemX", kModem},
      {"Modem", kNone},      {"vousb", kVoice}, {"vousb2", kVoice},   {"VOUSB", kNone},
      {"ecm", kNone},        {"", kNone},       {7, kNone},           {Value::array({"at.0"}), kNone},
      {nullptr, kNone},  // no "YPortNameValue" at all: another vendor's port
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.portName.dump());
    heard_.clear();
    const std::string device = reg_->addUsbDevice(onePort("/dev/cu.port", c.portName));
    // A new manager for each row, as paths outlive an unplug and would show up in the next row.
    manager_ = std::make_unique<SerialManager>();
    manager_->registerDeviceNotifications(&observer_);
    EXPECT_EQ(orNil(manager_->atBSDPath()), c.role == kAt ? "/dev/cu.port" : "<nil>");
    EXPECT_EQ(orNil(manager_->diagBSDPath()), c.role == kDiag ? "/dev/cu.port" : "<nil>");
    EXPECT_EQ(orNil(manager_->modemBSDPath()), c.role == kModem ? "/dev/cu.port" : "<nil>");
    EXPECT_EQ(orNil(manager_->voiceBSDPath()), c.role == kVoice ? "/dev/cu.port" : "<nil>");
    // Without an AT port nothing is reported and no watch is set, even when another of the four
    // paths was filled in.
    EXPECT_EQ(heard_.size(), c.role == kAt ? 1u : 0u);
    EXPECT_EQ(Peer::nodeCount(*manager_), c.role == kAt ? 1u : 0u);
    reg_->removeEntry(device);
    drain();
    EXPECT_EQ(heard_.size(), c.role == kAt ? 2u : 0u);
    EXPECT_EQ(reg_->liveHandles(), idle());
    manager_.reset();
    EXPECT_EQ(reg_->liveHandles(), baseline_);
  }
}

// The port's own entry has no name and no location. The name is found one level up, on the
// interface, and the location two levels up, on the device.
TEST_F(Discovery, PortNameAboveThePortCounts) {
  // The name on the USB interface rather than on the serial port.
  const std::string device =
      reg_->addEntry("", kovra::kClassUsbDevice, {{kovra::kKeyLocationId, 0x15000000}});
  const std::string interface =
      reg_->addEntry(device, kovra::kClassUsbInterface, {{kovra::kKeyPortName, "at.1"}});
  reg_->addEntry(interface, kovra::kClassSerialPort, {{kovra::kKeyCalloutDevice, "/dev/cu.up"}});
  manager_->registerDeviceNotifications(&observer_);
  EXPECT_EQ(orNil(manager_->atBSDPath()), "/dev/cu.up");
  ASSERT_EQ(heard_.size(), 1u);
  EXPECT_EQ(heard_[0].locationID, Value(0x15000000));
}

// A device without a location is still reported, with a null value both when it comes and when it
// goes.
TEST_F(Discovery, NoLocationIdIsReportedAsNil) {
  const std::string device = reg_->addUsbDevice(modem(std::nullopt, "1"));
  manager_->registerDeviceNotifications(&observer_);
  reg_->removeEntry(device);
  drain();
  ASSERT_EQ(heard_.size(), 2u);
  EXPECT_TRUE(heard_[0].locationID.is_null());
  EXPECT_TRUE(heard_[1].locationID.is_null());
  EXPECT_EQ(heard_[1].what, "remove");
  EXPECT_EQ(reg_->liveHandles(), idle());
}

TEST_F(Discovery, PropertyChangeEndsTheWatchSilently) {
  const std::string device = reg_->addUsbDevice(modem(0x14100000, "1"));
  manager_->registerDeviceNotifications(&observer_);
  // Any change of a property on the watched port will do; the value itself plays no part in the
  // test.
  reg_->setProperty(portKey(device, 0), "IOTTYBaseName", "cu.changed");
  drain();
  EXPECT_EQ(heard_.size(), 1u);
  EXPECT_TRUE(Peer::nodesNil(*manager_));
  EXPECT_EQ(reg_->liveHandles(), idle());
  reg_->removeEntry(device);
  drain();
  EXPECT_EQ(heard_.size(), 1u) << "a removal after the watch ended was reported";

  // Both messages queued before the loop runs: the first ends the watch, and
  // the second must not reach the dropped record.
  const std::string again = reg_->addUsbDevice(modem(0x14100000, "2"));
  drain();
  reg_->setProperty(portKey(again, 0), "IOTTYBaseName", "cu.changed");
  reg_->removeEntry(again);
  drain();
  // The two are the reports of both modems being added. The removal queued behind the property
  // change is not among them.
  EXPECT_EQ(heard_.size(), 2u);
  EXPECT_TRUE(Peer::nodesNil(*manager_));
  EXPECT_EQ(reg_->liveHandles(), idle());
}

TEST_F(Discovery, OtherMessagesLeaveTheWatchInPlace) {
  const std::string device = reg_->addUsbDevice(modem(0x14100000, "1"));
  manager_->registerDeviceNotifications(&observer_);
  // Taken from the manager's list so that the test can call the notification function directly,
  // with the record and service a real message would bring.
  auto* node = Peer::node(*manager_, 0);
  constexpr uint32_t kServiceIsSuspended = 0xe0000020;
  kovra::updateNodeNotify(node, node->service, kServiceIsSuspended, nullptr);
  EXPECT_EQ(Peer::nodeCount(*manager_), 1u);
  EXPECT_EQ(heard_.size(), 1u);
  // The count alone does not prove that the watch still works; the report of this removal does.
  reg_->removeEntry(device);
  drain();
  ASSERT_EQ(heard_.size(), 2u);
  EXPECT_EQ(heard_[1].what, "remove");
}

// Finding the paths and watching the port do not depend on the observer. A missing function, or no
// observer at all, just leaves out the report.
TEST_F(Discovery, ObserversWithoutAnOperationAreNotToldOfIt) {
  const struct {
    const char* what;
    bool add, remove, nilObserver;
  } cases[] = {
      {"no DeviceAdd", false, true, false},
      {"no DeviceRemove", true, false, false},
      {"neither", false, false, false},
      {"nil observer", true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    heard_.clear();
    DeviceObserver partial;
    if (c.add) partial.DeviceAdd = observer_.DeviceAdd;
    if (c.remove) partial.DeviceRemove = observer_.DeviceRemove;
    manager_ = std::make_unique<SerialManager>();
    manager_->registerDeviceNotifications(c.nilObserver ? nullptr : &partial);
    const std::string device = reg_->addUsbDevice(modem(0x14100000, "1"));
    drain();
    EXPECT_EQ(orNil(manager_->atBSDPath()), "/dev/cu.KVRUSBATPort_1");
    EXPECT_EQ(Peer::nodeCount(*manager_), 1u);
    reg_->removeEntry(device);
    drain();
    std::vector<std::string> whats;
    for (const auto& h : heard_) whats.push_back(h.what);
    std::vector<std::string> expected;
    if (!c.nilObserver && c.add) expected.push_back("add");
    if (!c.nilObserver && c.remove) expected.push_back("remove");
    EXPECT_EQ(whats, expected);
    EXPECT_TRUE(Peer::nodesNil(*manager_));
    EXPECT_EQ(reg_->liveHandles(), idle());
    // partial ends with this round, so the manager that was given its address has to go first.
    manager_.reset();
  }
}

TEST_F(Discovery, RefusalsAreLoggedAndHandled) {
  // A refused port or registration leaves no paths and no handles behind. A refused watch is
  // milder: the paths are set and the modem is reported, but no record is kept, so its removal
  // goes unheard.
  const struct {
    const char* what;
    RegistryFault fault;
    kovra::KernReturn result;
    const char* message;
    bool setUp;  // discovery armed, ports found
  } cases[] = {
      {"no notification port", RegistryFault::kNotificationPort, kovra::kRegistryError,
       "IONotificationPortCreate failed", false},
      {"registration refused", RegistryFault::kMatchingNotification, kovra::kRegistryNoResources,
       "IOServiceAddMatchingNotification returned 0xe00002be", false},
      {"watch refused", RegistryFault::kInterestNotification, kovra::kRegistryBadArgument,
       "add_init_watcher IOServiceAddInterestNotification() failed, kr =  0xe00002c2", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    heard_.clear();
    logs_.clear();
    const std::string device = reg_->addUsbDevice(modem(0x14100000, "1"));
    manager_ = std::make_unique<SerialManager>();
    // Armed after the manager is made and before it registers, so the refusal hits the
    // registration under test. Just the next such call fails, and the second modem below is
    // handled normally.
    reg_->failNext(c.fault, c.result);
    manager_->registerDeviceNotifications(&observer_);
    EXPECT_EQ(logs_, std::vector<std::string>{c.message});
    EXPECT_EQ(orNil(manager_->atBSDPath()), c.setUp ? "/dev/cu.KVRUSBATPort_1" : "<nil>");
    EXPECT_EQ(orNil(manager_->modemBSDPath()), c.setUp ? "/dev/cu.KVRUSBModem_1" : "<nil>");
    EXPECT_EQ(heard_.size(), c.setUp ? 1u : 0u);
    EXPECT_TRUE(Peer::nodesNil(*manager_));
    // With the watch refused, the armed iterator is the one handle left; the failed attempt has
    // given back its service reference.
    EXPECT_EQ(reg_->liveHandles(), c.setUp ? idle() : baseline_);

    reg_->removeEntry(device);
    // Shows whether discovery still works after the refusal. Where it does, the list holds two
    // "add" and no "remove", as the first modem was never watched.
    const std::string next = reg_->addUsbDevice(modem(0x14200000, "2"));
    drain();
    // The watch-refused manager still hears of the new modem, never of the
    // removal; the others hear nothing.
    std::vector<std::string> whats;
    for (const auto& h : heard_) whats.push_back(h.what);
    const std::vector<std::string> expected =
        c.setUp ? std::vector<std::string>{"add", "add"} : std::vector<std::string>{};
    EXPECT_EQ(whats, expected);
    manager_.reset();
    drain();
    EXPECT_EQ(reg_->liveHandles(), baseline_);
    // Taken out once the manager is gone, so no one hears of it, and the next round does not find
    // it at registration.
    reg_->removeEntry(next);
  }
}

TEST_F(Discovery, ModemPathTakesTheHomeFolder) {
  const char* saved = std::getenv("HOME");
  // Copied into a string, because the setenv calls below can make the pointer from getenv invalid.
  const std::optional<std::string> savedHome = saved ? std::optional<std::string>(saved) : std::nullopt;
  const passwd* me = getpwuid(getuid());
  // The home folder from the user database, expected in place of the tilde when HOME is not set.
  const std::string databaseHome = me && me->pw_dir ? me->pw_dir : "";
  const passwd* root = getpwnam("root");
  const std::string rootHome = root && root->pw_dir ? root->pw_dir : "";

  // Just a tilde at the very start is expanded, so "/dev/~x" stays as it is. A slash at the end of
  // HOME is not doubled, "~root" takes that user's folder, and an unknown user leaves the path
  // unchanged.
  const struct {
    const char* home;  // null: HOME unset
    const char* callout;
    std::string modemPath;
  } cases[] = {
      {"/home/tester", "~/cu.modem", "/home/tester/cu.modem"},
      {"/home/tester/", "~/cu.modem", "/home/tester/cu.modem"},
      {"/home/tester", "~", "/home/tester"},
      {"/home/tester", "/dev/cu.KVRUSBModem_1", "/dev/cu.KVRUSBModem_1"},
      {"/home/tester", "/dev/~x", "/dev/~x"},
      {"/home/tester", "~kovra-no-such-user/cu.modem", "~kovra-no-such-user/cu.modem"},
      {"/home/tester", "~root/cu.modem", rootHome.empty() ? "~root/cu.modem" : rootHome + "/cu.modem"},
      {nullptr, "~/cu.modem", databaseHome.empty() ? "~/cu.modem" : databaseHome + "/cu.modem"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.callout);
    if (c.home) {
      setenv("HOME", c.home, 1);
    } else {
      unsetenv("HOME");
    }
    UsbDeviceSpec usb = onePort(c.callout, "modem");
    usb.serialPorts.push_back({"~/cu.at", "at.0"});  // only the modem path is expanded
    const std::string device = reg_->addUsbDevice(usb);
    manager_ = std::make_unique<SerialManager>();
    manager_->registerDeviceNotifications(&observer_);
    EXPECT_EQ(orNil(manager_->modemBSDPath()), c.modemPath);
    EXPECT_EQ(orNil(manager_->atBSDPath()), "~/cu.at");
    manager_.reset();
    reg_->removeEntry(device);
  }
  // The environment belongs to the whole process, so later tests would see a changed HOME. The
  // loop above uses EXPECT checks, which go on after a mismatch, so this part is still reached.
  if (savedHome) {
    setenv("HOME", savedHome->c_str(), 1);
  } else {
    unsetenv("HOME");
  }
}

TEST_F(Discovery, LongCalloutPathsAreKeptWhole) {
  // 305 characters for the AT path and 306 for the diagnostic one. They differ in the last
  // character alone, so cutting either short would show.
  const std::string longPath = "/dev/" + std::string(300, 'p');
  UsbDeviceSpec usb = onePort(longPath, "at.0");
  usb.serialPorts.push_back({longPath + "d", "diag"});
  reg_->addUsbDevice(usb);
  manager_->registerDeviceNotifications(&observer_);
  EXPECT_EQ(orNil(manager_->atBSDPath()), longPath);
  EXPECT_EQ(orNil(manager_->diagBSDPath()), longPath + "d");
  ASSERT_EQ(heard_.size(), 1u);
  EXPECT_EQ(heard_[0].atPath, longPath);
}

TEST_F(Discovery, AnAtPortWithoutCalloutDeviceLeavesNoPath) {
  reg_->addUsbDevice(onePort("/dev/cu.first", "at.0"));
  manager_->registerDeviceNotifications(&observer_);
  reg_->addUsbDevice(onePort("", "at.0"));  // "IOCalloutDevice" left out
  drain();
  // The second AT port has no path to give, and the first one's path is cleared instead of kept.
  // The port is still reported, so an observer must be ready for a null path.
  EXPECT_EQ(manager_->atBSDPath(), nullptr);
  EXPECT_EQ(heard_.size(), 2u);
}

TEST_F(Discovery, CallbacksRunOnTheRegisteringThreadWhileItsLoopRuns) {
  const auto registering = std::this_thread::get_id();
  manager_->registerDeviceNotifications(&observer_);

  std::string device;
  std::thread plugger([&] { device = reg_->addUsbDevice(modem(0x14100000, "1")); });
  // Waiting for the thread to end makes sure the device is in the registry before the checks, so
  // an empty heard_ means that the message waits for the loop.
  plugger.join();
  EXPECT_TRUE(heard_.empty());
  EXPECT_EQ(manager_->atBSDPath(), nullptr);
  // Ends as soon as the report arrives; the 5 seconds are a limit for the failing case. The
  // observer runs on this thread, which is why heard_ needs no lock.
  ASSERT_TRUE(RunLoop::current().runUntil([&] { return !heard_.empty(); }, std::chrono::seconds(5)));
  EXPECT_EQ(heard_[0].thread, registering);
  EXPECT_EQ(heard_[0].atPath, "/dev/cu.KVRUSBATPort_1");

  std::thread unplugger([&] { reg_->removeEntry(device); });
  unplugger.join();
  EXPECT_EQ(heard_.size(), 1u);
  ASSERT_TRUE(RunLoop::current().runUntil([&] { return heard_.size() == 2; }, std::chrono::seconds(5)));
  EXPECT_EQ(heard_[1].what, "remove");
  EXPECT_EQ(heard_[1].thread, registering);
  EXPECT_EQ(reg_->liveHandles(), idle());
}

TEST(SerialManagerInit, StartsClosedWithZeroedAreasAndTheConfiguredSubstitute) {
  // This object is shared by the whole process, so the settings made in the loop are replaced with
  // an empty set at the end.
  auto* config = kovra::ConfigManager::sharedConfigManager();
  // The setting works as a yes or no: when it is absent, false or "no" the substitute answer
  // stays, and with true or "YES" it is switched off.
  const struct {
    Value setting;  // "Init"/"InitWithNoYUSIMR"; null: absent
    std::string substitute;
  } cases[] = {
      {nullptr, "\r\n+YUSIMR: 2\r\n"},
      {false, "\r\n+YUSIMR: 2\r\n"},
      {"no", "\r\n+YUSIMR: 2\r\n"},
      {true, ""},
      {"YES", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting.dump());
    config->setSettings(c.setting.is_null() ? Value::object()
                                            : Value{{"Init", {{"InitWithNoYUSIMR", c.setting}}}});
    // Made after setSettings, because the substitute is chosen while the manager is constructed.
    SerialManager manager;
    EXPECT_EQ(kovra::SerialManagerTestPeer::substitute(manager), c.substitute);
    EXPECT_EQ(kovra::SerialManagerTestPeer::atDescriptor(manager), -1);
    EXPECT_EQ(kovra::SerialManagerTestPeer::voiceDescriptor(manager), -1);
    EXPECT_TRUE(kovra::SerialManagerTestPeer::areasZeroed(manager));
    EXPECT_EQ(manager.atBSDPath(), nullptr);
  }
  config->setSettings(Value::object());
  // Two calls must give the same pointer, so the whole process works with one shared manager.
  EXPECT_EQ(SerialManager::sharedSerialManager(), SerialManager::sharedSerialManager());
}

}  // namespace
