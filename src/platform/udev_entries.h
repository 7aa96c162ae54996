// From udev's device records to registry entries: which devices become
// entries, of which class, with which properties, under which parent. Pure
// functions with no libudev in them, so that recorded machines test them.
#ifndef KOVRA_PLATFORM_UDEV_ENTRIES_H
#define KOVRA_PLATFORM_UDEV_ENTRIES_H

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kovra/hostfw.h"

namespace kovra {

// One udev device as the backend reads it. Attributes are the few sysfs
// attributes the translation needs ("idVendor", "idProduct", "busnum",
// "devpath", "product", "manufacturer", "bInterfaceNumber", "type"), and
// "wireless" when the network interface has a wireless extension or a phy80211
// link.
struct UdevRecord {
  std::string syspath, subsystem, devtype, sysname, devnode;
  std::vector<std::string> devlinks;
  std::map<std::string, std::string> properties, attributes;
};

// A registry entry to add. The key is the syspath; the parent key is the
// syspath of the nearest translated ancestor, "" for the root.
struct EntrySpec {
  std::string key, parentKey, className;
  Value properties = Value::object();
};

// Keys of the USB devices' product and maker texts.
constexpr const char* kKeyUsbProductName = "USB Product Name";
constexpr const char* kKeyUsbVendorName = "USB Vendor Name";
// The udev property that names a port's kind ("modem", "diag", "at.0",
// "vousb", "ecm"), set by the rules in data/udev/.
constexpr const char* kUdevPortNameProperty = "KOVRA_PORT_NAME";
// Serial links that the rules make; preferred to the device node, so that
// paths look the same as the legacy name lookup expects.
constexpr std::string_view kCalloutLinkPrefix = "/dev/cu.";
// The attribute the backend records for a wireless network interface.
constexpr const char* kWirelessMarker = "wireless";

// All records at once (an enumeration): parents before children, whatever
// order the records came in. Records that make no entry are left out.
std::vector<EntrySpec> entriesFromUdev(const std::vector<UdevRecord>& records);

// One record (a hot-plug event), given the keys already in the tree, among
// which its parent is looked for. None when the record makes no entry.
std::optional<EntrySpec> entryFromUdev(const UdevRecord& record, const std::set<std::string>& treeKeys);

// The location ID of a USB device: the bus number in the top byte, then one
// nibble per port from the root hub down, so that it is the same for a given
// socket every time.
uint32_t locationIdFromUsbPath(int busnum, std::string_view devpath);

// Fixtures and dumps: a record as a JSON object with the fields above;
// missing or mistyped fields read as empty.
UdevRecord recordFromJson(const Value& json);
Value recordToJson(const UdevRecord& record);

}  // namespace kovra

#endif
