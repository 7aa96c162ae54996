#include "platform/udev_entries.h"

#include <algorithm>
#include <charconv>

#include "platform/registry.h"

namespace kovra {

namespace {

constexpr std::string_view kSubsystemUsb = "usb";
constexpr std::string_view kSubsystemTty = "tty";
constexpr std::string_view kSubsystemNet = "net";
constexpr std::string_view kDevtypeUsbDevice = "usb_device";
constexpr std::string_view kDevtypeUsbInterface = "usb_interface";
constexpr std::string_view kDevtypeWireless = "wlan";
constexpr std::string_view kNetTypeEthernet = "1";  // ARPHRD_ETHER

constexpr int kLocationPorts = 6;  // nibbles below the bus byte
constexpr uint32_t kLocationPortMax = 0xF;

// Whole text as a number in the given base; none for anything else.
std::optional<uint32_t> parseNumber(std::string_view text, int base) {
  if (text.empty()) return std::nullopt;
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string_view lookup(const std::map<std::string, std::string>& map, const char* name) {
  const auto it = map.find(name);
  return it == map.end() ? std::string_view() : std::string_view(it->second);
}

std::string_view lastComponent(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The nearest ancestor of the syspath that is in the tree; "" for none.
std::string nearestAncestor(std::string_view syspath, const std::set<std::string>& treeKeys) {
  std::string path(syspath);
  for (size_t slash = path.rfind('/'); slash != std::string::npos && slash > 0; slash = path.rfind('/')) {
    path.resize(slash);
    if (treeKeys.count(path) != 0) return path;
  }
  return "";
}

// The kernel names USB interfaces "<bus>-<port path>:<configuration>.<interface>"
// ("2-1.4:1.2"; a root hub's is "2-0:1.0"), and nothing else that sits above
// a tty or a network interface contains both '-' and ':' that way.
bool isUsbInterfaceName(std::string_view name) {
  const size_t colon = name.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view device = name.substr(0, colon);
  const std::string_view config = name.substr(colon + 1);
  const size_t dash = device.find('-');
  const size_t dot = config.find('.');
  return dash != std::string_view::npos && dash > 0 && parseNumber(device.substr(0, dash), 10) &&
         dot != std::string_view::npos && parseNumber(config.substr(0, dot), 10) &&
         parseNumber(config.substr(dot + 1), 10);
}

// Bus and port path of a USB device, from its attributes, else from its
// name ("2-1.4" is bus 2, ports 1.4; "usb2" is bus 2's root hub).
std::optional<uint32_t> usbLocationId(const UdevRecord& record) {
  std::optional<uint32_t> bus = parseNumber(lookup(record.attributes, "busnum"), 10);
  std::string_view devpath = lookup(record.attributes, "devpath");
  const std::string_view name = record.sysname;
  if (!bus || devpath.empty()) {
    if (name.starts_with("usb")) {
      if (!bus) bus = parseNumber(name.substr(3), 10);
      if (devpath.empty()) devpath = "0";
    } else if (const size_t dash = name.find('-'); dash != std::string_view::npos) {
      if (!bus) bus = parseNumber(name.substr(0, dash), 10);
      if (devpath.empty()) devpath = name.substr(dash + 1);
    }
  }
  if (!bus || devpath.empty()) return std::nullopt;
  return locationIdFromUsbPath(static_cast<int>(std::min<uint32_t>(*bus, 0xFF)), devpath);
}

// Vendor and product as sysfs gives them (hex text), else from the kernel's
// PRODUCT property ("vendor/product/release" in hex).
std::optional<uint32_t> usbNumber(const UdevRecord& record, const char* attribute, int field) {
  if (auto value = parseNumber(lookup(record.attributes, attribute), 16)) return value;
  std::string_view product = lookup(record.properties, "PRODUCT");
  for (int i = 0; i < field; ++i) {
    const size_t slash = product.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    product.remove_prefix(slash + 1);
  }
  return parseNumber(product.substr(0, product.find('/')), 16);
}

void setText(Value& properties, const char* key, std::string_view text) {
  if (!text.empty()) properties[key] = std::string(text);
}

Value usbDeviceProperties(const UdevRecord& record) {
  Value p = Value::object();
  if (auto vendor = usbNumber(record, "idVendor", 0)) p[kKeyVendor] = *vendor;
  if (auto product = usbNumber(record, "idProduct", 1)) p[kKeyProduct] = *product;
  if (auto location = usbLocationId(record)) p[kKeyLocationId] = *location;
  setText(p, kKeyUsbProductName, lookup(record.attributes, "product"));
  setText(p, kKeyUsbVendorName, lookup(record.attributes, "manufacturer"));
  return p;
}

Value usbInterfaceProperties(const UdevRecord& record) {
  Value p = Value::object();
  // sysfs prints the number in hex; the name carries it in decimal.
  std::optional<uint32_t> number = parseNumber(lookup(record.attributes, "bInterfaceNumber"), 16);
  if (!number) {
    const std::string_view name = record.sysname;
    const size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) number = parseNumber(name.substr(dot + 1), 10);
  }
  if (number) p[kKeyInterfaceNumber] = *number;
  return p;
}

Value serialPortProperties(const UdevRecord& record) {
  Value p = Value::object();
  // Of several links the rules made, the first in order, so that the choice
  // does not depend on the order udev lists them in.
  std::string_view callout;
  for (const auto& link : record.devlinks) {
    if (link.starts_with(kCalloutLinkPrefix) && (callout.empty() || link < callout)) callout = link;
  }
  if (callout.empty()) callout = record.devnode;
  if (callout.empty()) callout = lookup(record.properties, "DEVNAME");
  setText(p, kKeyCalloutDevice, callout);
  setText(p, kKeyPortName, lookup(record.properties, kUdevPortNameProperty));
  return p;
}

bool isWireless(const UdevRecord& record) {
  return record.devtype == kDevtypeWireless || record.attributes.count(kWirelessMarker) != 0;
}

Value ethernetProperties(const UdevRecord& record) {
  Value p = Value::object();
  setText(p, kKeyBsdName, record.sysname);
  p[kKeyInterfaceType] = isWireless(record) ? kInterfaceTypeWireless : kInterfaceTypeEthernet;
  setText(p, kKeyPortName, lookup(record.properties, kUdevPortNameProperty));
  return p;
}

}  // namespace

uint32_t locationIdFromUsbPath(int busnum, std::string_view devpath) {
  const uint32_t bus = static_cast<uint32_t>(std::clamp(busnum, 0, 0xFF));
  uint32_t id = bus << 24;
  // A root hub's devpath is "0": no ports. Six nibbles hold the deepest
  // chain USB allows (the root port and five hubs); ports past the sixth
  // are dropped. A port numbered above 15 (large root hubs) reads as 15, so
  // such ports of one hub share an ID: the ID stays stable per socket but is
  // no longer unique there. A part that is not a number ends the path.
  if (devpath == "0") return id;
  int shift = 20;
  for (int port = 0; port < kLocationPorts && !devpath.empty(); ++port, shift -= 4) {
    const size_t dot = devpath.find('.');
    const std::string_view part = devpath.substr(0, dot);
    if (part.empty() || !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) break;
    const std::optional<uint32_t> number = parseNumber(part, 10);  // none: too large for 32 bits
    id |= std::min(number.value_or(kLocationPortMax), kLocationPortMax) << shift;
    devpath = dot == std::string_view::npos ? std::string_view() : devpath.substr(dot + 1);
  }
  return id;
}

std::optional<EntrySpec> entryFromUdev(const UdevRecord& record, const std::set<std::string>& treeKeys) {
  if (record.syspath.empty()) return std::nullopt;
  EntrySpec described;
  described.key = record.syspath;
  const std::string ancestor = nearestAncestor(record.syspath, treeKeys);
  const bool underUsbInterface = !ancestor.empty() && isUsbInterfaceName(lastComponent(ancestor));

  if (record.subsystem == kSubsystemUsb && record.devtype == kDevtypeUsbDevice) {
    described.className = kClassUsbDevice;
    described.parentKey = ancestor;  // the hub it is plugged into; none for a root hub
    described.properties = usbDeviceProperties(record);
  } else if (record.subsystem == kSubsystemUsb && record.devtype == kDevtypeUsbInterface) {
    described.className = kClassUsbInterface;
    described.parentKey = ancestor;
    described.properties = usbInterfaceProperties(record);
  } else if (record.subsystem == kSubsystemTty) {
    // Consoles, pseudo-terminals and the machine's own serial ports are no
    // modem's ports.
    if (!underUsbInterface) return std::nullopt;
    described.className = kClassSerialPort;
    described.parentKey = ancestor;
    described.properties = serialPortProperties(record);
  } else if (record.subsystem == kSubsystemNet) {
    // Loopback, PPP and other non-Ethernet links are no interfaces the
    // modem offers.
    if (lookup(record.attributes, "type") != kNetTypeEthernet) return std::nullopt;
    described.className = kClassEthernetInterface;
    described.parentKey = underUsbInterface ? ancestor : "";
    described.properties = ethernetProperties(record);
  } else {
    return std::nullopt;
  }
  return described;
}

std::vector<EntrySpec> entriesFromUdev(const std::vector<UdevRecord>& records) {
  // An ancestor's syspath has fewer parts than any of its descendants', so
  // taking the records by depth puts every parent in the tree first.
  std::vector<const UdevRecord*> byDepth;
  byDepth.reserve(records.size());
  for (const auto& record : records) byDepth.push_back(&record);
  std::stable_sort(byDepth.begin(), byDepth.end(), [](const UdevRecord* a, const UdevRecord* b) {
    return std::count(a->syspath.begin(), a->syspath.end(), '/') <
           std::count(b->syspath.begin(), b->syspath.end(), '/');
  });
  std::vector<EntrySpec> entries;
  std::set<std::string> keys;
  for (const UdevRecord* record : byDepth) {
    auto described = entryFromUdev(*record, keys);
    if (!described || !keys.insert(described->key).second) continue;
    entries.push_back(std::move(*described));
  }
  return entries;
}

namespace {

std::string textField(const Value& json, const char* name) {
  const auto it = json.find(name);
  return it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::map<std::string, std::string> textMap(const Value& json, const char* name) {
  std::map<std::string, std::string> map;
  const auto it = json.find(name);
  if (it == json.end() || !it->is_object()) return map;
  for (const auto& [key, value] : it->items()) {
    if (value.is_string()) map.emplace(key, value.get<std::string>());
  }
  return map;
}

}  // namespace

UdevRecord recordFromJson(const Value& json) {
  UdevRecord record;
  if (!json.is_object()) return record;
  record.syspath = textField(json, "syspath");
  record.subsystem = textField(json, "subsystem");
  record.devtype = textField(json, "devtype");
  record.sysname = textField(json, "sysname");
  record.devnode = textField(json, "devnode");
  if (const auto links = json.find("devlinks"); links != json.end() && links->is_array()) {
    for (const auto& link : *links) {
      if (link.is_string()) record.devlinks.push_back(link.get<std::string>());
    }
  }
  record.properties = textMap(json, "properties");
  record.attributes = textMap(json, "attributes");
  return record;
}

Value recordToJson(const UdevRecord& record) {
  return {{"syspath", record.syspath},     {"subsystem", record.subsystem},   {"devtype", record.devtype},
          {"sysname", record.sysname},     {"devnode", record.devnode},       {"devlinks", record.devlinks},
          {"properties", record.properties}, {"attributes", record.attributes}};
}

}  // namespace kovra
