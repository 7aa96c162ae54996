/*
 * Drives the in-memory registry as a host would: devices are added as trees with interfaces, ports
 * and network entries, found through matchings and iterators, and watched through notifications. A
 * change only queues a message; the callback runs when the thread whose RunLoop the port was added
 * to runs that loop, which the tests do with runFor or runUntil. A matching notification calls
 * back only after its iterator has been drained. Handles are counted references, so most tests end
 * by comparing liveHandles() with the count taken at the start.
 */
#include "platform/registry_memory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace kovra;
using namespace std::chrono_literals;

// What the callbacks saw, in order.
struct Seen {
  // The callbacks get only the refCon pointer, so the registry they must query travels in here.
  MemoryRegistry* reg = nullptr;
  std::vector<std::string> events;
  // One entry is added per callback, while events gets one per service, so the size of this list
  // tells how many calls were made.
  std::vector<std::thread::id> threads;
  // When false, onMatch notes the call but leaves the iterator as it is, and so does not arm it
  // again.
  bool drain = true;
};

void onMatch(void* refCon, Handle iterator) {
  auto* seen = static_cast<Seen*>(refCon);
  seen->threads.push_back(std::this_thread::get_id());
  if (!seen->drain) {
    seen->events.push_back("match");
    return;
  }
  // Reading until 0 collects the new services and also arms the iterator for the next arrival.
  // Each handle it yields belongs to the caller and has to be released.
  while (Handle s = seen->reg->iteratorNext(iterator)) {
    seen->events.push_back("new " + seen->reg->property(s, kKeyCalloutDevice).get<std::string>());
    seen->reg->release(s);
  }
}

// The text names the interface by its number, such as "gone 1", and uses "?" for an entry without
// one, such as the device itself. The property is also read for a terminated service, since the
// watch still holds its entry.
void onInterest(void* refCon, Handle service, uint32_t type, void*) {
  auto* seen = static_cast<Seen*>(refCon);
  seen->threads.push_back(std::this_thread::get_id());
  const Value cls = seen->reg->property(service, kKeyInterfaceNumber);
  seen->events.push_back((type == kMessageServiceIsTerminated ? "gone " : "changed ") +
                         (cls.is_null() ? std::string("?") : cls.dump()));
}

// Builds a device with three interfaces: two serial ports, numbered 0 and 1, and a network
// interface. The second port's path is a parameter so that tests with several modems can tell them
// apart.
UsbDeviceSpec modem(uint32_t location, const std::string& at = "/dev/cu.KVRUSBATPort_0") {
  return {0x1c0de, 0x0001, location, {{"/dev/cu.KVRUSBModem_0", "modem"}, {at, "at.0"}}, {{"enx0a", "ecm"}}};
}

class MemoryRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    seen.reg = &reg;
    // Leaks are measured against this count, so nothing depends on a new registry having no
    // handles.
    start = reg.liveHandles();
  }
  // Runs what is still queued on this thread's loop while reg and seen exist, so that no message
  // is left to reach into a destroyed fixture during a later test.
  void TearDown() override { RunLoop::current().runFor(0ms); }

  // Drains an iterator into the callout paths it yields.
  std::vector<std::string> drain(Handle iterator) {
    std::vector<std::string> paths;
    while (Handle s = reg.iteratorNext(iterator)) {
      const Value p = reg.property(s, kKeyCalloutDevice);
      // An entry without a callout path appears as "-", so it still counts in the comparison.
      paths.push_back(p.is_string() ? p.get<std::string>() : "-");
      reg.release(s);
    }
    return paths;
  }

  MemoryRegistry reg;
  Seen seen;
  size_t start = 0;
};

// Vendor and product are stored on the device and not on the port, so the second case succeeds
// only because matching also looks at ancestors. All given properties must agree: the right vendor
// with product 2 finds nothing.
TEST_F(MemoryRegistryTest, MatchesByClassAndByPropertiesOfTheEntryOrItsAncestors) {
  reg.addUsbDevice(modem(0x02100000));
  reg.addUsbDevice({0x0403, 0x6001, 0x01200000, {{"/dev/ttyUSB0", nullptr}}, {}});
  const struct {
    const char* what;
    Matching matching;
    std::vector<std::string> paths;
  } cases[] = {
      {"every serial port", {kClassSerialPort},
       {"/dev/cu.KVRUSBModem_0", "/dev/cu.KVRUSBATPort_0", "/dev/ttyUSB0"}},
      {"serial ports of the device's numbers", {kClassSerialPort, {{kKeyVendor, 0x1c0de}, {kKeyProduct, 1}}},
       {"/dev/cu.KVRUSBModem_0", "/dev/cu.KVRUSBATPort_0"}},
      {"a property of the port itself", {kClassSerialPort, {{kKeyPortName, "at.0"}}}, {"/dev/cu.KVRUSBATPort_0"}},
      {"no such product", {kClassSerialPort, {{kKeyVendor, 0x1c0de}, {kKeyProduct, 2}}}, {}},
      {"a property nobody has", {kClassSerialPort, {{"nothing", 1}}}, {}},
      {"no such class", {"IOBluetoothDevice"}, {}},
  };
  for (const auto& c : cases) {
    Handle it = 0;
    ASSERT_EQ(reg.getMatchingServices(&c.matching, &it), kRegistrySuccess) << c.what;
    // The paths are compared in order, which is the order in which the entries were added.
    EXPECT_EQ(drain(it), c.paths) << c.what;
    reg.release(it);
  }
  Handle it = 0;
  EXPECT_EQ(reg.getMatchingServices(nullptr, &it), kRegistryBadArgument);
  // The refused call above must not have handed out an iterator, as nothing here releases one.
  EXPECT_EQ(reg.liveHandles(), start);
}

TEST_F(MemoryRegistryTest, SearchesTheEntryThenItsAncestorsOrItsDescendants) {
  const std::string device = reg.addUsbDevice(modem(0x02100000));
  Matching at{kClassSerialPort, {{kKeyPortName, "at.0"}}};
  Handle it = 0;
  ASSERT_EQ(reg.getMatchingServices(&at, &it), kRegistrySuccess);
  const Handle port = reg.iteratorNext(it);
  // The service holds its own reference and outlives the iterator it came from.
  reg.release(it);
  EXPECT_EQ(reg.searchProperty(port, kKeyLocationId, kSearchRecursively | kSearchParents), 0x02100000);
  // The number 1 comes from the interface, which lies between the port and the device.
  EXPECT_EQ(reg.searchProperty(port, kKeyInterfaceNumber, kSearchRecursively | kSearchParents), 1);
  // The location is on the device, above the port. Without flags only the port itself is searched,
  // and the recursive flag alone searches downwards, so neither finds it.
  EXPECT_TRUE(reg.searchProperty(port, kKeyLocationId, 0).is_null());
  EXPECT_TRUE(reg.property(port, kKeyLocationId).is_null());
  EXPECT_TRUE(reg.searchProperty(port, kKeyLocationId, kSearchRecursively).is_null());
  reg.release(port);

  Matching dev{kClassUsbDevice};
  ASSERT_EQ(reg.getMatchingServices(&dev, &it), kRegistrySuccess);
  const Handle usb = reg.iteratorNext(it);
  reg.release(it);
  // Depth first, in the order the children were added.
  EXPECT_EQ(reg.searchProperty(usb, kKeyCalloutDevice, kSearchRecursively), "/dev/cu.KVRUSBModem_0");
  EXPECT_EQ(reg.searchProperty(usb, kKeyBsdName, kSearchRecursively), "enx0a");
  // With the parents flag the search goes up from the device, but the name lies below it.
  EXPECT_TRUE(reg.searchProperty(usb, kKeyBsdName, kSearchRecursively | kSearchParents).is_null());
  reg.release(usb);
  EXPECT_EQ(reg.liveHandles(), start);
}

TEST_F(MemoryRegistryTest, FirstMatchYieldsWhatIsThereAndCallsBackOnlyOnceDrained) {
  // A port delivers nothing until it is on a run loop, so this comes before the first change.
  NotificationPort* port = reg.createNotificationPort();
  reg.addToRunLoop(port, RunLoop::current());
  reg.addUsbDevice(modem(0x01000000, "/dev/cu.KVRUSBATPort_1"));
  Handle it = 0;
  // The iterator starts out holding the service that is already present. It is left unread here,
  // so the notification is not armed yet.
  ASSERT_EQ(reg.addMatchingNotification(port, {kClassSerialPort, {{kKeyPortName, "at.0"}}}, onMatch, &seen, &it),
            kRegistrySuccess);
  // Not drained: an arrival queues but calls nobody.
  reg.addUsbDevice(modem(0x02000000, "/dev/cu.KVRUSBATPort_2"));
  RunLoop::current().runFor(0ms);
  EXPECT_TRUE(seen.events.empty());
  // One pass returns both the service present at registration and the one that arrived later, and
  // reading to the end arms the callback.
  EXPECT_EQ(drain(it), (std::vector<std::string>{"/dev/cu.KVRUSBATPort_1", "/dev/cu.KVRUSBATPort_2"}));
  // Drained: two arrivals before the loop runs make one call with both.
  reg.addUsbDevice(modem(0x03000000, "/dev/cu.KVRUSBATPort_3"));
  reg.addUsbDevice(modem(0x04000000, "/dev/cu.KVRUSBATPort_4"));
  EXPECT_TRUE(seen.events.empty());
  RunLoop::current().runFor(0ms);
  EXPECT_EQ(seen.events, (std::vector<std::string>{"new /dev/cu.KVRUSBATPort_3", "new /dev/cu.KVRUSBATPort_4"}));
  // Two events but only one recorded thread: both arrivals came in a single call.
  EXPECT_EQ(seen.threads.size(), 1u);
  // Releasing the iterator ends the notification.
  reg.release(it);
  reg.addUsbDevice(modem(0x05000000, "/dev/cu.KVRUSBATPort_5"));
  RunLoop::current().runFor(0ms);
  // The count is still 2, so the fifth modem reported nothing.
  EXPECT_EQ(seen.events.size(), 2u);
  EXPECT_EQ(reg.liveHandles(), start);
}

TEST_F(MemoryRegistryTest, MessagesWaitUntilThePortIsOnARunLoop) {
  NotificationPort* port = reg.createNotificationPort();
  Handle it = 0;
  ASSERT_EQ(reg.addMatchingNotification(port, {kClassSerialPort}, onMatch, &seen, &it), kRegistrySuccess);
  // There is nothing to read yet, but reading to the end is what arms the notification.
  EXPECT_TRUE(drain(it).empty());
  reg.addUsbDevice(modem(0x01000000));
  RunLoop::current().runFor(0ms);
  // Running the loop has no effect while the port is not attached to it; the message is kept and
  // not lost.
  EXPECT_TRUE(seen.events.empty());
  reg.addToRunLoop(port, RunLoop::current());
  RunLoop::current().runFor(0ms);
  // One modem has two serial ports, hence two events.
  EXPECT_EQ(seen.events.size(), 2u);
  reg.release(it);
  EXPECT_EQ(reg.liveHandles(), start);
}

TEST_F(MemoryRegistryTest, RemovalTellsTheWatchersChildrenFirstAndAPropertyChangeIsAMessage) {
  NotificationPort* port = reg.createNotificationPort();
  reg.addToRunLoop(port, RunLoop::current());
  const std::string device = reg.addUsbDevice(modem(0x01000000));
  const auto interfaces = reg.childKeys(device);
  ASSERT_EQ(interfaces.size(), 3u);
  // Watch the device and its first two interfaces.
  std::vector<Handle> watches;
  Handle it = 0;
  // Interfaces are watched first and the device last. The limit of two leaves the third interface
  // without a watch, so no event for it is expected below.
  for (const char* cls : {kClassUsbInterface, kClassUsbDevice}) {
    Matching m{cls};
    ASSERT_EQ(reg.getMatchingServices(&m, &it), kRegistrySuccess);
    int n = 0;
    while (Handle s = reg.iteratorNext(it)) {
      if (n++ < 2) {
        Handle w = 0;
        ASSERT_EQ(reg.addInterestNotification(port, s, onInterest, &seen, &w), kRegistrySuccess);
        watches.push_back(w);
      }
      // Releasing the service does not end the watch.
      reg.release(s);  // the watch keeps what it needs
    }
    reg.release(it);
  }
  EXPECT_TRUE(reg.setProperty(interfaces[0], "extra", 1));
  RunLoop::current().runFor(0ms);
  // Only the watch on the changed entry hears of it, not the one on its parent or its sibling.
  EXPECT_EQ(seen.events, (std::vector<std::string>{"changed 0"}));
  EXPECT_TRUE(reg.removeEntry(device));
  EXPECT_FALSE(reg.hasEntry(device));
  EXPECT_FALSE(reg.hasEntry(interfaces[0]));
  RunLoop::current().runFor(0ms);
  // Both interfaces report before the device, whose event ends in "?" because it has no interface
  // number.
  EXPECT_EQ(seen.events, (std::vector<std::string>{"changed 0", "gone 0", "gone 1", "gone ?"}));
  // The entry is already gone, so a second removal reports false.
  EXPECT_FALSE(reg.removeEntry(device));
  for (Handle w : watches) reg.release(w);
  EXPECT_EQ(reg.liveHandles(), start);
}

TEST_F(MemoryRegistryTest, AWatchReleasedBeforeItsMessageRunsHearsNothing) {
  NotificationPort* port = reg.createNotificationPort();
  reg.addToRunLoop(port, RunLoop::current());
  // Vendor 1, product 2, location 3, with no serial ports and no network interfaces.
  const std::string device = reg.addUsbDevice({1, 2, 3, {}, {}});
  Matching m{kClassUsbDevice};
  Handle it = 0;
  ASSERT_EQ(reg.getMatchingServices(&m, &it), kRegistrySuccess);
  const Handle usb = reg.iteratorNext(it);
  reg.release(it);
  Handle watch = 0;
  ASSERT_EQ(reg.addInterestNotification(port, usb, onInterest, &seen, &watch), kRegistrySuccess);
  reg.removeEntry(device);  // the message is posted...
  reg.release(watch);       // ...and the watch ends before the loop runs
  RunLoop::current().runFor(0ms);
  EXPECT_TRUE(seen.events.empty());
  // The caller's reference still reads the removed device.
  EXPECT_EQ(reg.property(usb, kKeyVendor), 1);
  reg.release(usb);
  // That was the last reference to the removed device, so the handle no longer leads to anything
  // and reads as null.
  EXPECT_TRUE(reg.property(usb, kKeyVendor).is_null());
  EXPECT_EQ(reg.liveHandles(), start);
}

TEST_F(MemoryRegistryTest, CountsHandlesAndRefusesAReleaseWithoutAReference) {
  Handle master = 0;
  ASSERT_EQ(reg.masterPort(&master), kRegistrySuccess);
  reg.addUsbDevice({1, 2, 0x05000000, {}, {}});
  Matching m{kClassUsbDevice};
  Handle it = 0;
  ASSERT_EQ(reg.getMatchingServices(&m, &it), kRegistrySuccess);
  const Handle usb = reg.iteratorNext(it);
  Handle device = 0;
  ASSERT_EQ(reg.usbDeviceInterface(usb, &device), kRegistrySuccess);
  uint32_t location = 0;
  EXPECT_EQ(reg.usbDeviceLocationId(device, &location), kRegistrySuccess);
  EXPECT_EQ(location, 0x05000000u);
  // The same handle now stands for two references, and the entry count below goes up to 2 with it.
  EXPECT_EQ(reg.retain(usb), kRegistrySuccess);
  EXPECT_EQ(reg.liveHandles(HandleKind::kEntry), 2u);
  EXPECT_EQ(reg.liveHandles(HandleKind::kIterator), 1u);
  EXPECT_EQ(reg.liveHandles(HandleKind::kMasterPort), 1u);
  EXPECT_EQ(reg.liveHandles(HandleKind::kUsbDevice), 1u);
  // Two entry references, one iterator, one master port and one device interface make 5.
  EXPECT_EQ(reg.liveHandles(), start + 5);
  // usb is listed twice, once for each reference it holds.
  for (Handle h : {usb, usb, it, device, master}) EXPECT_EQ(reg.release(h), kRegistrySuccess);
  // The count is used up, so another release is refused and leaves the other handles alone.
  EXPECT_EQ(reg.release(usb), kRegistryBadArgument);
  EXPECT_EQ(reg.release(0), kRegistryBadArgument);
  EXPECT_EQ(reg.liveHandles(), start);
}

// failNext makes the next call of one kind fail with the given code, or with kRegistryError if
// none is given. The last check counts handles, which shows that none of the failed calls left one
// behind.
TEST_F(MemoryRegistryTest, ProvokedFailuresFailOnceAndHandOutNothing) {
  NotificationPort* port = reg.createNotificationPort();
  // The device has no location, which the lookup further down needs.
  const std::string device = reg.addUsbDevice({1, 2, std::nullopt, {}, {}});
  Matching m{kClassUsbDevice};
  // Starting from a value other than 0 shows that the failing call clears the output.
  Handle h = 7;
  reg.failNext(RegistryFault::kMasterPort, kRegistryNoResources);
  EXPECT_EQ(reg.masterPort(&h), kRegistryNoResources);
  EXPECT_EQ(h, 0u);
  reg.failNext(RegistryFault::kNotificationPort);
  EXPECT_EQ(reg.createNotificationPort(), nullptr);
  EXPECT_NE(reg.createNotificationPort(), nullptr);
  reg.failNext(RegistryFault::kMatchingNotification, 0x123);
  EXPECT_EQ(reg.addMatchingNotification(port, m, onMatch, &seen, &h), 0x123);
  // The third argument is the number of failures: two calls fail and the third succeeds.
  reg.failNext(RegistryFault::kMatchingServices, kRegistryError, 2);
  EXPECT_EQ(reg.getMatchingServices(&m, &h), kRegistryError);
  EXPECT_EQ(reg.getMatchingServices(&m, &h), kRegistryError);
  ASSERT_EQ(reg.getMatchingServices(&m, &h), kRegistrySuccess);
  const Handle usb = reg.iteratorNext(h);
  reg.release(h);
  reg.failNext(RegistryFault::kInterestNotification);
  EXPECT_EQ(reg.addInterestNotification(port, usb, onInterest, &seen, &h), kRegistryError);
  reg.failNext(RegistryFault::kUsbDeviceInterface);
  EXPECT_EQ(reg.usbDeviceInterface(usb, &h), kRegistryError);
  ASSERT_EQ(reg.usbDeviceInterface(usb, &h), kRegistrySuccess);
  uint32_t location = 0;
  // A missing location has its own code, distinct from the provoked kRegistryError that follows.
  EXPECT_EQ(reg.usbDeviceLocationId(h, &location), kRegistryNotFound);  // the device has none
  reg.failNext(RegistryFault::kUsbLocationId);
  EXPECT_EQ(reg.usbDeviceLocationId(h, &location), kRegistryError);
  reg.release(h);
  reg.release(usb);
  EXPECT_EQ(reg.liveHandles(), start);
}

TEST_F(MemoryRegistryTest, ListsTheNetworkInterfacesWithTheirTypes) {
  reg.addUsbDevice(modem(0x01000000));
  // An empty parent key puts the entry at the top level, outside any device.
  reg.addEntry("", kClassEthernetInterface, {{kKeyBsdName, "wlan0"}, {kKeyInterfaceType, kInterfaceTypeWireless}});
  reg.addEntry("", kClassEthernetInterface, {{kKeyInterfaceType, kInterfaceTypeWireless}});  // no name
  const auto interfaces = reg.networkInterfaces();
  // Three entries of the class exist, and the one without a name is left out.
  ASSERT_EQ(interfaces.size(), 2u);
  EXPECT_EQ(interfaces[0].bsdName, "enx0a");
  EXPECT_EQ(interfaces[0].type, kInterfaceTypeEthernet);
  EXPECT_EQ(interfaces[1].bsdName, "wlan0");
  EXPECT_EQ(interfaces[1].type, kInterfaceTypeWireless);
}

// addEntry returns the key of the new entry, and an empty string if it refuses.
TEST_F(MemoryRegistryTest, RefusesATakenKeyAndAnUnknownParent) {
  EXPECT_EQ(reg.addEntry("", kClassUsbDevice, Value::object(), "usb-a"), "usb-a");
  EXPECT_EQ(reg.addEntry("", kClassUsbDevice, Value::object(), "usb-a"), "");
  EXPECT_EQ(reg.addEntry("nobody", kClassUsbInterface, Value::object()), "");
  EXPECT_FALSE(reg.setProperty("nobody", "x", 1));
}

// The simulator plugs and unplugs from its own thread; every message reaches
// the thread that asked for it, and only while that thread runs its loop.
TEST(MemoryRegistryThreads, MessagesReachTheRegisteringThreadOnly) {
  MemoryRegistry reg;
  Seen seen;
  seen.reg = &reg;
  const size_t start = reg.liveHandles();
  NotificationPort* port = reg.createNotificationPort();
  reg.addToRunLoop(port, RunLoop::current());
  // The ports are watched before any exist; the loop after this check drains the iterator so that
  // the first arrival can call back.
  Handle it = 0;
  ASSERT_EQ(reg.addMatchingNotification(port, {kClassSerialPort}, onMatch, &seen, &it), kRegistrySuccess);
  while (Handle s = reg.iteratorNext(it)) reg.release(s);

  constexpr int kDevices = 20;
  std::atomic<bool> done{false};
  std::thread simulator([&] {
    for (int i = 0; i < kDevices; ++i) {
      const std::string key = reg.addUsbDevice(modem(static_cast<uint32_t>(i) << 24));
      // Every second device is gone again before the watching thread runs its loop.
      if (i % 2 == 1) reg.removeEntry(key);
    }
    done = true;
  });
  simulator.join();
  // The registering thread has been waiting in join, so a callback by now could only have run on
  // the simulator's thread.
  EXPECT_TRUE(seen.events.empty());  // nobody ran the loop yet
  // 20 devices with two serial ports each make 40 events. The ten that were removed are included,
  // since the iterator still yields their ports and their paths can still be read. The 10 seconds
  // are only an upper limit.
  ASSERT_TRUE(RunLoop::current().runUntil([&] { return seen.events.size() == 2 * kDevices; }, 10s));
  for (auto id : seen.threads) EXPECT_EQ(id, std::this_thread::get_id());
  reg.release(it);
  EXPECT_EQ(reg.liveHandles(), start);
  // There is no fixture to do it here, so the messages still queued are run while reg and seen
  // exist.
  RunLoop::current().runFor(0ms);
}

// Several threads query and change the registry at once (run under TSan).
TEST(MemoryRegistryThreads, QueriesAndChangesFromManyThreads) {
  MemoryRegistry reg;
  const size_t start = reg.liveHandles();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&reg, t] {
      for (int i = 0; i < 50; ++i) {
        // i stays below 50, so t * 100 + i differs for every device of every thread: thread 1 uses
        // 100 to 149.
        const std::string key = reg.addUsbDevice(modem(static_cast<uint32_t>(t * 100 + i)));
        Matching m{kClassSerialPort, {{kKeyVendor, 0x1c0de}}};
        Handle it = 0;
        if (reg.getMatchingServices(&m, &it) != kRegistrySuccess) continue;
        // The matching also finds ports of the other threads' devices, which may be removed while
        // this loop holds them.
        while (Handle s = reg.iteratorNext(it)) {
          // The result is dropped; the call is here so that climbing to the ancestors runs
          // alongside additions and removals.
          reg.searchProperty(s, kKeyLocationId, kSearchRecursively | kSearchParents);
          reg.release(s);
        }
        reg.release(it);
        reg.removeEntry(key);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(reg.liveHandles(), start);
  // Each device took its network interface with it when it was removed, so the list is empty.
  EXPECT_TRUE(reg.networkInterfaces().empty());
}

}  // namespace
