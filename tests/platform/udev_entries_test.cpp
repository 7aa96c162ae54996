/*
 * Checks how udev records become registry entries, first as pure translation and then as events
 * applied to a live registry. Recorded JSON is parsed into records, which are translated in bulk,
 * or one at a time against the keys already in the tree, and compared with the expected class,
 * parent and properties. The hot-plug tests start a registry from such records, feed it add,
 * change, move and remove events, and turn the run loop before looking at what the callbacks
 * heard. Parents have to be added before children, since a serial port whose USB interface is
 * absent gets no entry.
 */
#include "platform/udev_entries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/registry_udev.h"

namespace {

using kovra::EntrySpec;
using kovra::UdevRecord;
using kovra::Value;

// Reads one JSON file whose elements are each a udev record. A file that can't be opened fails the
// test but does not stop it: the early return gives an empty list and keeps the parser away from a
// dead stream.
std::vector<UdevRecord> fixture(const std::string& name) {
  std::ifstream in(std::string(KOVRA_TEST_DATA_DIR) + "/udev/" + name);
  EXPECT_TRUE(in) << name;
  std::vector<UdevRecord> records;
  if (!in) return records;
  for (const auto& json : Value::parse(in)) records.push_back(kovra::recordFromJson(json));
  return records;
}

// Joins the recordings file by file without sorting them by depth, so putting parents ahead of
// children is left to the translation.
std::vector<UdevRecord> machine() {
  std::vector<UdevRecord> all;
  for (const char* name : {"modem.json", "adapter.json", "machine.json"}) {
    auto part = fixture(name);
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

// Each path extends its parent's, and the last part spells bus and ports: 2-1.4 is bus 2, root
// port 1, then port 4 of the hub there.
const std::string kBus2 = "/sys/devices/pci0000:00/0000:00:1d.0/usb2";
const std::string kHub = kBus2 + "/2-1";
const std::string kModem = kHub + "/2-1.4";
const std::string kBus1 = "/sys/devices/pci0000:00/0000:00:14.0/usb1";
const std::string kAdapter = kBus1 + "/1-2";

// Interface number and tty number are the same for these ports: modemPort(2) is kModem +
// "/2-1.4:1.2/ttyUSB2/tty/ttyUSB2".
std::string modemPort(int n) {
  return kModem + "/2-1.4:1." + std::to_string(n) + "/ttyUSB" + std::to_string(n) + "/tty/ttyUSB" +
         std::to_string(n);
}

TEST(UdevEntries, TranslatesTheRecordedMachine) {
  struct Case {
    const char* what;
    std::string key, parent;
    const char* className;
    const char* properties;
  };
  // Numbers are written in decimal because JSON has no hex. The modem's locationID is bus 2 in the
  // top byte, then ports 1 and 4 as nibbles: 33554432 + 1048576 + 262144 = 34865152, or
  // 0x02140000. Its idVendor 114910 is 0x1c0de. An empty parent means the entry hangs at the root.
  const Case cases[] = {
      {"root hub: bus in the top byte, no ports", kBus2, "", "IOUSBDevice",
       R"({"idVendor":7531,"idProduct":2,"locationID":33554432,
           "USB Product Name":"EHCI Host Controller","USB Vendor Name":"Linux 6.1.0 ehci_hcd"})"},
      {"root hub's interface", kBus2 + "/2-0:1.0", kBus2, "IOUSBInterface", R"({"bInterfaceNumber":0})"},
      {"hub on root port 1", kHub, kBus2, "IOUSBDevice",
       R"({"idVendor":2571,"idProduct":3085,"locationID":34603008,"USB Product Name":"USB2.0 Hub"})"},
      {"hub's interface", kHub + "/2-1:1.0", kHub, "IOUSBInterface", R"({"bInterfaceNumber":0})"},
      {"modem behind the hub: hex ids as numbers, one nibble per port", kModem, kHub, "IOUSBDevice",
       R"({"idVendor":114910,"idProduct":1,"locationID":34865152,
           "USB Product Name":"3G Modem","USB Vendor Name":"Modem Maker"})"},
      {"modem port 0", kModem + "/2-1.4:1.0", kModem, "IOUSBInterface", R"({"bInterfaceNumber":0})"},
      {"modem port 1", kModem + "/2-1.4:1.1", kModem, "IOUSBInterface", R"({"bInterfaceNumber":1})"},
      {"modem port 2", kModem + "/2-1.4:1.2", kModem, "IOUSBInterface", R"({"bInterfaceNumber":2})"},
      {"modem port 3", kModem + "/2-1.4:1.3", kModem, "IOUSBInterface", R"({"bInterfaceNumber":3})"},
      {"modem network control", kModem + "/2-1.4:1.4", kModem, "IOUSBInterface", R"({"bInterfaceNumber":4})"},
      {"modem network data: an interface with nothing below", kModem + "/2-1.4:1.5", kModem, "IOUSBInterface",
       R"({"bInterfaceNumber":5})"},
      {"modem port: the rules' link, not the node or other links", modemPort(0), kModem + "/2-1.4:1.0",
       "IOSerialBSDClient", R"({"IOCalloutDevice":"/dev/cu.KVRUSBModem_0","YPortNameValue":"modem"})"},
      {"diagnostic port", modemPort(1), kModem + "/2-1.4:1.1", "IOSerialBSDClient",
       R"({"IOCalloutDevice":"/dev/cu.KVRUSBDiagPort_1","YPortNameValue":"diag"})"},
      {"AT port", modemPort(2), kModem + "/2-1.4:1.2", "IOSerialBSDClient",
       R"({"IOCalloutDevice":"/dev/cu.KVRUSBATPort_2","YPortNameValue":"at.0"})"},
      {"voice port", modemPort(3), kModem + "/2-1.4:1.3", "IOSerialBSDClient",
       R"({"IOCalloutDevice":"/dev/cu.KVRUSBVoUSB_3","YPortNameValue":"vousb"})"},
      {"modem's network interface under its USB interface", kModem + "/2-1.4:1.4/net/enx0a1b2c3d4e5f",
       kModem + "/2-1.4:1.4", "IOEthernetInterface",
       R"({"BSD Name":"enx0a1b2c3d4e5f","InterfaceType":"Ethernet","YPortNameValue":"ecm"})"},
      {"xHCI root hub", kBus1, "", "IOUSBDevice",
       R"({"idVendor":7531,"idProduct":2,"locationID":16777216,
           "USB Product Name":"xHCI Host Controller","USB Vendor Name":"Linux 6.1.0 xhci-hcd"})"},
      {"xHCI root hub's interface", kBus1 + "/1-0:1.0", kBus1, "IOUSBInterface", R"({"bInterfaceNumber":0})"},
      {"other vendor's adapter on root port 2", kAdapter, kBus1, "IOUSBDevice",
       R"({"idVendor":6699,"idProduct":15437,"locationID":18874368,
           "USB Product Name":"USB Serial Adapter","USB Vendor Name":"Serial Things"})"},
      {"adapter's interface", kAdapter + "/1-2:1.0", kAdapter, "IOUSBInterface", R"({"bInterfaceNumber":0})"},
      {"adapter's port: no link of the rules, so the node; no port name", kAdapter + "/1-2:1.0/ttyUSB4/tty/ttyUSB4",
       kAdapter + "/1-2:1.0", "IOSerialBSDClient", R"({"IOCalloutDevice":"/dev/ttyUSB4"})"},
      {"wired interface of the machine, at the root", "/sys/devices/pci0000:00/0000:00:1f.6/net/eno1", "",
       "IOEthernetInterface", R"({"BSD Name":"eno1","InterfaceType":"Ethernet"})"},
      {"wireless by udev's device type", "/sys/devices/pci0000:00/0000:00:14.3/net/wlp0s20f3", "",
       "IOEthernetInterface", R"({"BSD Name":"wlp0s20f3","InterfaceType":"IEEE80211"})"},
      {"wireless by the recorded marker", "/sys/devices/pci0000:00/0000:00:1c.0/0000:02:00.0/net/wlp2s0", "",
       "IOEthernetInterface", R"({"BSD Name":"wlp2s0","InterfaceType":"IEEE80211"})"},
  };

  const auto entries = kovra::entriesFromUdev(machine());
  std::map<std::string, size_t> position;
  // emplace keeps the first index of a repeated key, so a duplicate shows up as a map smaller than
  // the list.
  for (size_t i = 0; i < entries.size(); ++i) position.emplace(entries[i].key, i);
  EXPECT_EQ(position.size(), entries.size()) << "a key given twice";

  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto it = position.find(c.key);
    ASSERT_NE(it, position.end()) << c.key;
    const EntrySpec& entry = entries[it->second];
    EXPECT_EQ(entry.className, c.className);
    EXPECT_EQ(entry.parentKey, c.parent);
    // Whole objects are compared, so a property too many fails just like a missing one, while the
    // order of the keys does not matter.
    EXPECT_EQ(entry.properties, Value::parse(c.properties));
    if (!c.parent.empty()) {
      ASSERT_TRUE(position.count(c.parent));
      // A child listed ahead of its parent could not be attached by anyone adding the entries one
      // by one in this order.
      EXPECT_LT(position[c.parent], it->second) << "parent after child";
    }
  }
  // Left out, whatever their order: lo, ppp0, the console tty1, the
  // platform port ttyS0; nothing else may have slipped in.
  EXPECT_EQ(entries.size(), std::size(cases));
  // The size check alone would only give a number; this loop names the entry that should have been
  // filtered out.
  for (const auto& entry : entries) {
    for (const char* gone : {"/net/lo", "/net/ppp0", "/tty1", "/ttyS0"}) {
      EXPECT_FALSE(entry.key.ends_with(gone)) << entry.key;
    }
  }
}

TEST(UdevEntries, LocationIdFromBusAndPorts) {
  struct Case {
    const char* what;
    int bus;
    const char* devpath;
    uint32_t id;
  };
  // The bus fills the top byte and each port one nibble below it, from the highest down. Bus 2
  // with "1.4.3" gives 0x02000000 + 0x00100000 + 0x00040000 + 0x00003000 = 0x02143000. Values too
  // large for their field are clamped instead of spilling into the neighbour: ports 16 and 27 both
  // become F. Parsing stops at the first bad part but keeps the ports read before it, so "1.x.3"
  // counts as "1".
  const Case cases[] = {
      {"root hub", 2, "0", 0x02000000},
      {"no path at all reads as the root hub", 4, "", 0x04000000},
      {"one port", 1, "2", 0x01200000},
      {"behind two hubs", 2, "1.4.3", 0x02143000},
      {"six ports fill the nibbles", 3, "1.2.3.4.5.6", 0x03123456},
      {"ports past the sixth are dropped", 3, "1.2.3.4.5.6.7", 0x03123456},
      {"port 15 is the largest nibble", 1, "15.1", 0x01F10000},
      {"ports above 15 saturate", 1, "16.27", 0x01FF0000},
      {"port 0 below the root hub is a port", 1, "0.1", 0x01010000},
      {"bus above 255 saturates", 300, "1", 0xFF100000},
      {"negative bus reads as 0", -1, "1", 0x00100000},
      {"text that is no number ends the path", 2, "1.x.3", 0x02100000},
      {"an empty part ends the path", 2, "1..3", 0x02100000},
      {"a huge port number saturates", 2, "99999999999", 0x02F00000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kovra::locationIdFromUsbPath(c.bus, c.devpath), c.id) << c.what;
  }
}

UdevRecord record(const char* json) { return kovra::recordFromJson(Value::parse(json)); }

TEST(UdevEntries, OneRecordAgainstTheKeysInTheTree) {
  const std::string interface = kModem + "/2-1.4:1.2";
  struct Case {
    const char* what;
    const char* record;
    // Keys of the entries already in the tree; the parent is looked for among these, not in the
    // record itself.
    std::set<std::string> tree;
    const char* className;  // null: no entry
    std::string parent;
    const char* properties;
  };
  // These strings are named variables because the cases keep only their c_str() pointers, which
  // must stay valid until the loop below has finished.
  const std::string tty = R"({"syspath":")" + interface + R"(/ttyUSB2/tty/ttyUSB2","subsystem":"tty",
      "sysname":"ttyUSB2","devnode":"/dev/ttyUSB2"})";
  const std::string net = R"({"syspath":")" + interface + R"(/net/wwan0","subsystem":"net","sysname":"wwan0",
      "devtype":"wwan","attributes":{"type":"1"}})";
  // What happens without a parent depends on the kind: a serial port is dropped, while a network
  // interface or a USB device goes to the root. Where attributes are missing, the numbers come
  // from elsewhere: PRODUCT "1c0de/1/100" gives vendor 0x1c0de = 114910 and product 1, and the
  // name 2-1.4 gives location 0x02140000 = 34865152. The name 3-2:1.12 yields interface 12, read
  // as decimal. Bus 3 with port 2 is 0x03200000 = 52428800.
  const Case cases[] = {
      {"a port whose interface is in the tree", tty.c_str(), {kModem, interface}, "IOSerialBSDClient", interface,
       R"({"IOCalloutDevice":"/dev/ttyUSB2"})"},
      {"a port whose interface is missing: no USB parent, left out", tty.c_str(), {kModem}, nullptr, "", ""},
      {"a port with nothing above it", tty.c_str(), {}, nullptr, "", ""},
      {"a USB network interface, typed Ethernet", net.c_str(), {kModem, interface}, "IOEthernetInterface",
       interface, R"({"BSD Name":"wwan0","InterfaceType":"Ethernet"})"},
      {"a network interface with no USB interface above: the root", net.c_str(), {kModem}, "IOEthernetInterface",
       "", R"({"BSD Name":"wwan0","InterfaceType":"Ethernet"})"},
      {"a device event with no attributes (read after removal): numbers from PRODUCT and the name",
       R"({"syspath":"/sys/devices/pci0000:00/0000:00:1d.0/usb2/2-1/2-1.4","subsystem":"usb",
           "devtype":"usb_device","sysname":"2-1.4","properties":{"PRODUCT":"1c0de/1/100"}})",
       {kHub}, "IOUSBDevice", kHub, R"({"idVendor":114910,"idProduct":1,"locationID":34865152})"},
      {"a root hub by its name alone", R"({"syspath":"/sys/devices/x/usb3","subsystem":"usb",
           "devtype":"usb_device","sysname":"usb3"})",
       {}, "IOUSBDevice", "", R"({"locationID":50331648})"},
      {"an interface number from the name when sysfs gives none",
       R"({"syspath":"/sys/devices/x/usb3/3-2/3-2:1.12","subsystem":"usb","devtype":"usb_interface",
           "sysname":"3-2:1.12"})",
       {"/sys/devices/x/usb3/3-2"}, "IOUSBInterface", "/sys/devices/x/usb3/3-2", R"({"bInterfaceNumber":12})"},
      {"garbage ids are left out, not read as 0",
       R"({"syspath":"/sys/devices/x/usb3/3-2","subsystem":"usb","devtype":"usb_device","sysname":"3-2",
           "attributes":{"idVendor":"zz","idProduct":"","busnum":"3","devpath":"2"}})",
       {}, "IOUSBDevice", "", R"({"locationID":52428800})"},
      {"a USB port device (no device type) makes no entry",
       R"({"syspath":"/sys/devices/x/usb3/3-0:1.0/usb3-port1","subsystem":"usb","sysname":"usb3-port1"})",
       {}, nullptr, "", ""},
      {"a record without a syspath makes no entry", R"({"subsystem":"usb","devtype":"usb_device"})", {}, nullptr,
       "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto described = kovra::entryFromUdev(record(c.record), c.tree);
    // The tree is passed per case, so no case depends on an entry made by an earlier one.
    if (c.className == nullptr) {
      EXPECT_FALSE(described.has_value());
      continue;
    }
    // Stops the test here, since the lines below dereference the optional.
    ASSERT_TRUE(described.has_value());
    EXPECT_EQ(described->className, c.className);
    EXPECT_EQ(described->parentKey, c.parent);
    EXPECT_EQ(described->properties, Value::parse(c.properties));
  }
}

TEST(UdevEntries, RecordsReadFromJsonAndBack) {
  for (const auto& r : machine()) {
    const UdevRecord back = kovra::recordFromJson(kovra::recordToJson(r));
    EXPECT_EQ(back.syspath, r.syspath);
    EXPECT_EQ(back.devlinks, r.devlinks);
    EXPECT_EQ(back.properties, r.properties);
    EXPECT_EQ(back.attributes, r.attributes);
  }
  // Mistyped fields read as empty rather than throwing.
  const UdevRecord odd =
      record(R"({"syspath":5,"devlinks":"x","properties":{"A":1,"B":"b"},"attributes":[1],"sysname":"n"})");
  EXPECT_EQ(odd.syspath, "");
  EXPECT_TRUE(odd.devlinks.empty());
  // Inside a proper object only the mistyped member is lost: the number under A is skipped and B
  // is kept. A container of the wrong type, like devlinks or attributes here, is dropped as a
  // whole.
  EXPECT_EQ(odd.properties, (std::map<std::string, std::string>{{"B", "b"}}));
  EXPECT_TRUE(odd.attributes.empty());
  EXPECT_EQ(odd.sysname, "n");
  // Even a top-level value that is not an object gives an empty record, and an empty syspath makes
  // no entry later on.
  EXPECT_EQ(kovra::recordFromJson(Value::array()).syspath, "");
}

// ---- hot-plug: recorded events through the backend's event path ----

struct Heard {
  // Callbacks get nothing but the refCon pointer, so the registry they must query travels in here.
  // It is not owned, and has to be set before the first callback runs.
  kovra::Registry* registry = nullptr;
  std::vector<std::string> arrived;  // callout paths, in order
  std::vector<uint32_t> messages;    // interest messages of the watched port
};

// Serves both as the notification callback and as a direct call for the first drain. It reads the
// iterator until it yields 0, and releases each service so that the count of live handles can
// return to zero.
void onArrival(void* refCon, kovra::Handle iterator) {
  auto* heard = static_cast<Heard*>(refCon);
  while (kovra::Handle service = heard->registry->iteratorNext(iterator)) {
    heard->arrived.push_back(heard->registry->property(service, kovra::kKeyCalloutDevice).get<std::string>());
    heard->registry->release(service);
  }
}

void onInterest(void* refCon, kovra::Handle, uint32_t messageType, void*) {
  static_cast<Heard*>(refCon)->messages.push_back(messageType);
}

// Walks a fresh iterator to its end and gives back every handle it took, so that calling it in the
// middle of a test leaves the handle count as it was.
size_t countMatching(kovra::Registry& reg, const kovra::Matching& matching) {
  kovra::Handle iterator = 0;
  EXPECT_EQ(reg.getMatchingServices(&matching, &iterator), kovra::kRegistrySuccess);
  size_t n = 0;
  while (kovra::Handle service = reg.iteratorNext(iterator)) {
    ++n;
    reg.release(service);
  }
  reg.release(iterator);
  return n;
}

bool hasInterface(kovra::Registry& reg, const std::string& name) {
  const auto all = reg.networkInterfaces();
  return std::any_of(all.begin(), all.end(), [&](const auto& i) { return i.bsdName == name; });
}

// Depth is the number of slashes in the syspath: the modem has 7, its interfaces 8, its network
// interface 10 and its ttys 11. The sort is stable, so records of equal depth keep their recorded
// order; the expected order of the arrivals rests on that.
void byDepth(std::vector<UdevRecord>* records, bool childrenFirst) {
  std::stable_sort(records->begin(), records->end(), [&](const UdevRecord& a, const UdevRecord& b) {
    const auto da = std::count(a.syspath.begin(), a.syspath.end(), '/');
    const auto db = std::count(b.syspath.begin(), b.syspath.end(), '/');
    return childrenFirst ? da > db : da < db;
  });
}

TEST(UdevEntries, HotPlugOfTheModemThroughRecordedEvents) {
  auto& loop = kovra::RunLoop::current();
  // Declared outside the inner block so that it outlives the registry, which holds its address as
  // refCon.
  Heard heard;
  {
    // Built from records, the registry starts with a known machine, and the test supplies the
    // later events itself through applyEvent.
    auto reg = std::make_shared<kovra::UdevRegistry>(fixture("machine.json"));
    heard.registry = reg.get();
    EXPECT_TRUE(hasInterface(*reg, "eno1"));
    EXPECT_FALSE(hasInterface(*reg, "lo"));

    kovra::NotificationPort* port = reg->createNotificationPort();
    ASSERT_NE(port, nullptr);
    reg->addToRunLoop(port, loop);
    kovra::Handle arrivals = 0;
    ASSERT_EQ(reg->addMatchingNotification(port, {kovra::kClassSerialPort}, onArrival, &heard, &arrivals),
              kovra::kRegistrySuccess);
    onArrival(&heard, arrivals);  // no modem port yet: arms the notification
    EXPECT_TRUE(heard.arrived.empty());

    // Plug in: the kernel announces the device, then its interfaces, then their ports.
    auto modem = fixture("modem.json");
    byDepth(&modem, false);
    for (const auto& r : modem) reg->applyEvent("add", r);
    for (const auto& r : modem) reg->applyEvent("add", r);  // seen again by the enumeration: no double
    // The port was put on this loop, so its callbacks are given a turn here before the results are
    // read. A zero time-out is enough because the events were applied on this same thread.
    loop.runFor(std::chrono::milliseconds(0));
    EXPECT_EQ(heard.arrived, (std::vector<std::string>{"/dev/cu.KVRUSBModem_0", "/dev/cu.KVRUSBDiagPort_1",
                                                       "/dev/cu.KVRUSBATPort_2", "/dev/cu.KVRUSBVoUSB_3"}));
    // A port's own properties are just its path and perhaps a name, so matching on idVendor and
    // idProduct has to find the numbers on the USB device above it. All four modem ports qualify,
    // and the adapter is not in this registry.
    kovra::Matching byNumbers{kovra::kClassSerialPort, {{"idVendor", 0x1c0de}, {"idProduct", 1}}};
    EXPECT_EQ(countMatching(*reg, byNumbers), 4u);
    EXPECT_TRUE(hasInterface(*reg, "enx0a1b2c3d4e5f"));

    // Watch the AT port.
    kovra::Handle at = 0;
    kovra::Matching atPort{kovra::kClassSerialPort, {{"YPortNameValue", "at.0"}}};
    kovra::Handle iterator = 0;
    ASSERT_EQ(reg->getMatchingServices(&atPort, &iterator), kovra::kRegistrySuccess);
    // The service handle is separate from the iterator, which can go at once; this one is held
    // until the end to watch the port through change and removal.
    at = reg->iteratorNext(iterator);
    reg->release(iterator);
    ASSERT_NE(at, 0u);
    kovra::Handle watch = 0;
    ASSERT_EQ(reg->addInterestNotification(port, at, onInterest, &heard, &watch), kovra::kRegistrySuccess);

    // A change event that changes nothing says nothing; one that drops the
    // port name says so once, and the property is gone.
    UdevRecord atRecord = *std::find_if(modem.begin(), modem.end(),
                                        [](const UdevRecord& r) { return r.syspath == modemPort(2); });
    // The record is the same one that was added, so the translated properties come out equal and
    // no message is due.
    reg->applyEvent("change", atRecord);
    loop.runFor(std::chrono::milliseconds(0));
    EXPECT_TRUE(heard.messages.empty());
    // This udev property is the source of the port name. The device links are left alone, so the
    // callout path must survive the change.
    atRecord.properties.erase("KOVRA_PORT_NAME");
    reg->applyEvent("change", atRecord);
    loop.runFor(std::chrono::milliseconds(0));
    EXPECT_EQ(heard.messages, (std::vector<uint32_t>{kovra::kMessageServicePropertyChange}));
    EXPECT_TRUE(reg->property(at, kovra::kKeyPortName).is_null());
    EXPECT_EQ(reg->property(at, kovra::kKeyCalloutDevice), "/dev/cu.KVRUSBATPort_2");

    // The network interface is renamed: the old name goes, the new one comes
    // under the same USB interface.
    UdevRecord renamed = *std::find_if(modem.begin(), modem.end(),
                                       [](const UdevRecord& r) { return r.subsystem == "net"; });
    // DEVPATH_OLD is a path without the sysfs mount point, so the 4 characters of "/sys" are cut
    // off. It has to be taken before syspath is overwritten on the next line, or the old entry
    // could not be found.
    renamed.properties["DEVPATH_OLD"] = renamed.syspath.substr(4);
    renamed.syspath = kModem + "/2-1.4:1.4/net/wwan0";
    renamed.sysname = "wwan0";
    reg->applyEvent("move", renamed);
    EXPECT_FALSE(hasInterface(*reg, "enx0a1b2c3d4e5f"));
    EXPECT_TRUE(hasInterface(*reg, "wwan0"));
    EXPECT_TRUE(reg->hasEntry(renamed.syspath));
    // Exactly one child proves both halves of the move: the new name is attached here and the old
    // one no longer is.
    EXPECT_EQ(reg->childKeys(kModem + "/2-1.4:1.4"), std::vector<std::string>{renamed.syspath});

    // Unplug the modem (the hub stays): children first, as the kernel sends
    // them; the renamed interface goes by its new path.
    std::vector<UdevRecord> unplugged;
    // Matching on the path prefix takes the modem itself and whatever lies below it.
    std::copy_if(modem.begin(), modem.end(), std::back_inserter(unplugged),
                 [](const UdevRecord& r) { return r.syspath.starts_with(kModem); });
    byDepth(&unplugged, true);
    for (auto& r : unplugged) {
      // The recording still has the interface's old path, which left the tree with the move. Since
      // r is a reference, the list itself is changed, and plugging in again below uses the new
      // name too.
      if (r.subsystem == "net") r = renamed;
      reg->applyEvent("remove", r);
    }
    loop.runFor(std::chrono::milliseconds(0));
    // The list was not cleared, so the earlier property change is still first. Removing the port
    // adds a single termination message, and the removals of its parents afterwards add none.
    EXPECT_EQ(heard.messages,
              (std::vector<uint32_t>{kovra::kMessageServicePropertyChange, kovra::kMessageServiceIsTerminated}));
    EXPECT_EQ(countMatching(*reg, {kovra::kClassUsbDevice}), 2u);  // the root hub and the hub
    EXPECT_EQ(countMatching(*reg, {kovra::kClassSerialPort}), 0u);
    EXPECT_FALSE(hasInterface(*reg, "wwan0"));
    EXPECT_TRUE(hasInterface(*reg, "eno1"));

    // Plugged in again: the ports arrive anew.
    heard.arrived.clear();
    // The list is still deepest first from the unplugging; added in that order, the ports would
    // come before their interfaces and be left out.
    byDepth(&unplugged, false);
    for (const auto& r : unplugged) reg->applyEvent("add", r);
    loop.runFor(std::chrono::milliseconds(0));
    // The first batch of arrivals was drained by the callback, which armed the notification again;
    // otherwise this second batch would go unheard.
    EXPECT_EQ(heard.arrived.size(), 4u);

    // The watch, the watched port and the arrivals iterator are the handles this test kept for
    // itself, so they are given back before the count is checked.
    reg->release(watch);
    reg->release(at);
    reg->release(arrivals);
    EXPECT_EQ(reg->liveHandles(), 0u);
    reg->destroyNotificationPort(port);
  }
  loop.runFor(std::chrono::milliseconds(0));
}

TEST(UdevEntries, RemovingADeviceFirstTakesItsPortsAlong) {
  // A device's removal that comes before its ports' (a missed event): the
  // whole subtree goes, and the ports' late removals are harmless.
  auto reg = std::make_shared<kovra::UdevRegistry>(machine());
  // Makes sure the port is there to begin with, so that its absence after the removal means
  // something.
  ASSERT_TRUE(reg->hasEntry(modemPort(0)));
  UdevRecord device;
  // A removal needs no more than the syspath; the other fields stay empty.
  device.syspath = kModem;
  reg->applyEvent("remove", device);
  EXPECT_FALSE(reg->hasEntry(modemPort(0)));
  EXPECT_FALSE(reg->hasEntry(kModem + "/2-1.4:1.4/net/enx0a1b2c3d4e5f"));
  // The subtree ends at the modem: the hub is its parent and must not go with it.
  EXPECT_TRUE(reg->hasEntry(kHub));
  UdevRecord port;
  port.syspath = modemPort(0);
  reg->applyEvent("remove", port);
  // A port added again without its interface is left out, not put at the root.
  for (const auto& r : fixture("modem.json")) {
    // Only the ttys are sent, not the interfaces they belong to, so all four of the modem's ports
    // find no parent.
    if (r.subsystem == "tty") reg->applyEvent("add", r);
  }
  EXPECT_EQ(countMatching(*reg, {kovra::kClassSerialPort}), 1u);  // the adapter's
}

}  // namespace
