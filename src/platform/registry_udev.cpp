#include "platform/registry_udev.h"

#include <fcntl.h>
#include <libudev.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace kovra {

namespace {

constexpr const char* kMessageNoUdev = "kovra: udev is unavailable; no devices will be found\n";
constexpr const char* kMessageNoMonitor = "kovra: no udev monitor; devices plugged in later will not be seen\n";
constexpr const char* kMessageNoDaemon =
    "kovra: udev is not running; ports carry no names and devices plugged in later will not be seen\n";

constexpr const char* kSubsystems[] = {"usb", "tty", "net"};

// Events taken per refresh: a storm of events cannot hold a query for long;
// the rest stay queued and keep the monitor readable.
constexpr int kMaxEventsPerRefresh = 256;

std::string text(const char* value) { return value == nullptr ? std::string() : std::string(value); }

// The sysfs attributes the translation reads, by kind of device.
constexpr const char* kUsbDeviceAttributes[] = {"idVendor", "idProduct", "busnum",
                                                "devpath",  "product",   "manufacturer"};
constexpr const char* kUsbInterfaceAttributes[] = {"bInterfaceNumber"};
constexpr const char* kNetAttributes[] = {"type"};

template <size_t N>
void readAttributes(udev_device* device, const char* const (&names)[N], UdevRecord* record) {
  for (const char* name : names) {
    if (const char* value = udev_device_get_sysattr_value(device, name)) record->attributes[name] = value;
  }
}

// The only place that reads a udev device.
UdevRecord recordOf(udev_device* device) {
  UdevRecord record;
  record.syspath = text(udev_device_get_syspath(device));
  record.subsystem = text(udev_device_get_subsystem(device));
  record.devtype = text(udev_device_get_devtype(device));
  record.sysname = text(udev_device_get_sysname(device));
  record.devnode = text(udev_device_get_devnode(device));
  udev_list_entry* entry = nullptr;
  udev_list_entry_foreach(entry, udev_device_get_devlinks_list_entry(device)) {
    record.devlinks.push_back(text(udev_list_entry_get_name(entry)));
  }
  udev_list_entry_foreach(entry, udev_device_get_properties_list_entry(device)) {
    record.properties[text(udev_list_entry_get_name(entry))] = text(udev_list_entry_get_value(entry));
  }
  if (record.subsystem == "usb" && record.devtype == "usb_device") {
    readAttributes(device, kUsbDeviceAttributes, &record);
  } else if (record.subsystem == "usb" && record.devtype == "usb_interface") {
    readAttributes(device, kUsbInterfaceAttributes, &record);
  } else if (record.subsystem == "net") {
    readAttributes(device, kNetAttributes, &record);
    // Directories, not attributes: present only on wireless interfaces.
    if (!record.syspath.empty() && (access((record.syspath + "/wireless").c_str(), F_OK) == 0 ||
                                    access((record.syspath + "/phy80211").c_str(), F_OK) == 0)) {
      record.attributes[kWirelessMarker] = "1";
    }
  }
  return record;
}

}  // namespace

struct UdevRegistry::Udev {
  ~Udev() {
    if (monitor != nullptr) udev_monitor_unref(monitor);
    if (context != nullptr) udev_unref(context);
  }

  // Guards everything here; refresh() runs on any thread that queries.
  std::mutex mutex;
  udev* context = nullptr;
  udev_monitor* monitor = nullptr;
  int fd = -1;
  std::atomic<UdevRegistry*> owner{nullptr};  // null once the registry is gone

  // Applies what the monitor has queued; with no owner, drops it so that
  // the descriptor stops being readable. Called with the mutex held.
  void drain() {
    if (monitor == nullptr) return;
    for (int i = 0; i < kMaxEventsPerRefresh; ++i) {
      udev_device* device = udev_monitor_receive_device(monitor);
      if (device == nullptr) return;
      if (UdevRegistry* registry = owner.load()) {
        registry->applyEvent(text(udev_device_get_action(device)), recordOf(device));
      }
      udev_device_unref(device);
    }
  }
};

UdevRegistry::UdevRegistry() : udev_(std::make_shared<Udev>()) {
  udev_->owner = this;
  udev_->context = udev_new();
  if (udev_->context == nullptr) {
    std::fputs(kMessageNoUdev, stderr);
    return;
  }

  // The monitor first, so that nothing that happens while enumerating is
  // missed; what arrives twice reads as a change.
  udev_monitor* monitor = udev_monitor_new_from_netlink(udev_->context, "udev");
  if (monitor != nullptr) {
    bool ok = true;
    for (const char* subsystem : kSubsystems) {
      ok = ok && udev_monitor_filter_add_match_subsystem_devtype(monitor, subsystem, nullptr) >= 0;
    }
    ok = ok && udev_monitor_enable_receiving(monitor) >= 0;
    const int fd = ok ? udev_monitor_get_fd(monitor) : -1;
    const int flags = fd >= 0 ? fcntl(fd, F_GETFL) : -1;
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
      udev_monitor_unref(monitor);
    } else {
      udev_->monitor = monitor;
      udev_->fd = fd;
    }
  }

  std::vector<UdevRecord> records;
  if (udev_enumerate* enumerate = udev_enumerate_new(udev_->context)) {
    for (const char* subsystem : kSubsystems) udev_enumerate_add_match_subsystem(enumerate, subsystem);
    udev_enumerate_scan_devices(enumerate);
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate)) {
      udev_device* device = udev_device_new_from_syspath(udev_->context, udev_list_entry_get_name(entry));
      if (device == nullptr) continue;  // gone since the scan
      records.push_back(recordOf(device));
      udev_device_unref(device);
    }
    udev_enumerate_unref(enumerate);
  }
  {
    std::lock_guard lock(treeMutex_);
    for (const auto& described : entriesFromUdev(records)) addKnown(described);
  }

  if (udev_->monitor == nullptr) {
    std::fputs(kMessageNoMonitor, stderr);
  } else if (udev_queue* queue = udev_queue_new(udev_->context)) {
    // Without the daemon the monitor hears nothing and no rule has run.
    if (udev_queue_get_udev_is_active(queue) == 0) std::fputs(kMessageNoDaemon, stderr);
    udev_queue_unref(queue);
  }
}

UdevRegistry::UdevRegistry(const std::vector<UdevRecord>& records) {
  std::lock_guard lock(treeMutex_);
  for (const auto& described : entriesFromUdev(records)) addKnown(described);
}

UdevRegistry::~UdevRegistry() {
  if (udev_) {
    std::lock_guard lock(udev_->mutex);
    udev_->owner = nullptr;
  }
  // The inputs hold the monitor until their loops drop them, on their own
  // threads; until then they only drain it.
  std::lock_guard lock(watchMutex_);
  for (auto& [weakLoop, id] : watches_) {
    auto loop = weakLoop.lock();
    if (!loop) continue;
    if (loop->isCurrent()) {
      loop->removeInput(id);
    } else {
      loop->post([weakLoop = weakLoop, id = id] {
        if (auto l = weakLoop.lock()) l->removeInput(id);
      });
    }
  }
}

void UdevRegistry::addKnown(const EntrySpec& described) {
  if (addEntry(described.parentKey, described.className, described.properties, described.key).empty()) return;
  known_[described.key] = described.properties;
  keys_.insert(described.key);
}

void UdevRegistry::removeKnown(const std::string& key) {
  if (keys_.count(key) == 0) return;
  removeEntry(key);  // with its descendants, whose keys lie below its own
  known_.erase(key);
  keys_.erase(key);
  // Every key that starts with "key/" sorts from "key/" up to "key0" ('0'
  // follows '/'); a sibling such as "key.1" sorts before that range.
  const auto first = keys_.lower_bound(key + "/");
  const auto last = keys_.lower_bound(key + "0");
  for (auto it = first; it != last; ++it) known_.erase(*it);
  keys_.erase(first, last);
}

void UdevRegistry::applyEvent(std::string_view action, const UdevRecord& record) {
  std::lock_guard lock(treeMutex_);
  if (action == "remove") {
    removeKnown(record.syspath);
    return;
  }
  if (action == "move") {
    // A renamed device (a network interface): its old path goes, the new one comes.
    const auto old = record.properties.find("DEVPATH_OLD");
    if (old != record.properties.end()) removeKnown("/sys" + old->second);
  }
  const auto described = entryFromUdev(record, keys_);
  const auto known = known_.find(record.syspath);
  if (!described) {
    if (known != known_.end()) removeKnown(record.syspath);
    return;
  }
  if (known != known_.end() && !hasEntry(described->key)) {
    // Removed from the tree behind this backend's back: start afresh.
    removeKnown(described->key);
    addKnown(*described);
    return;
  }
  if (known == known_.end()) {
    addKnown(*described);
    return;
  }
  // A change: one property-change message per property that differs.
  Value& old = known->second;
  for (const auto& [name, value] : described->properties.items()) {
    const auto it = old.find(name);
    if (it == old.end() || *it != value) setProperty(described->key, name, value);
  }
  for (const auto& [name, value] : old.items()) {
    if (!described->properties.contains(name)) setProperty(described->key, name, nullptr);
  }
  old = described->properties;
}

void UdevRegistry::refresh() {
  if (!udev_) return;
  std::lock_guard lock(udev_->mutex);
  udev_->drain();
}

void UdevRegistry::watchOn(RunLoop& loop) {
  if (!udev_ || udev_->fd < 0) return;
  std::lock_guard lock(watchMutex_);
  for (const auto& [weakLoop, id] : watches_) {
    if (weakLoop.lock().get() == &loop) return;  // one input per loop is enough
  }
  const int id = loop.addInput(udev_->fd, [udev = udev_](int) {
    std::lock_guard inputLock(udev->mutex);
    udev->drain();
  });
  watches_.emplace_back(loop.weak_from_this(), id);
}

std::shared_ptr<Registry> makeUdevRegistry() { return std::make_shared<UdevRegistry>(); }

}  // namespace kovra
