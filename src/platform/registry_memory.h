// The registry kept in memory: tests and the simulator add and remove
// devices, from any thread, and every watcher hears of it on its own run
// loop. The udev registry keeps its tree here too, fed from udev.
#ifndef KOVRA_PLATFORM_REGISTRY_MEMORY_H
#define KOVRA_PLATFORM_REGISTRY_MEMORY_H

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/registry.h"

namespace kovra {

// A USB device as the simulator and the tests describe it: the device entry,
// one interface entry per port, and below each interface its serial port or
// network interface.
struct SerialPortSpec {
  std::string calloutDevice;  // "IOCalloutDevice"; empty: the property is left out
  Value portName;             // "YPortNameValue"; null: left out
  int interfaceNumber = -1;   // -1: numbered by position
};
struct EthernetSpec {
  std::string bsdName;
  Value portName;  // "YPortNameValue"; null: left out
  std::string type = kInterfaceTypeEthernet;
  int interfaceNumber = -1;
};
struct UsbDeviceSpec {
  uint32_t vendor = 0;
  uint32_t product = 0;
  std::optional<uint32_t> locationId;  // none: no "locationID" anywhere
  std::vector<SerialPortSpec> serialPorts;
  std::vector<EthernetSpec> ethernet;
};

// Calls that a test can make fail, to reach every failure message.
enum class RegistryFault {
  kMasterPort,
  kNotificationPort,
  kMatchingNotification,
  kInterestNotification,
  kMatchingServices,
  kUsbDeviceInterface,
  kUsbLocationId,
};

class MemoryRegistry : public Registry {
 public:
  MemoryRegistry();
  ~MemoryRegistry() override;

  // Backend side, any thread. Keys name entries; "" is the root. Adding
  // gives the entry's key (a new one when none is given), or "" when the key
  // is taken or the parent is unknown.
  std::string addEntry(const std::string& parentKey, const std::string& className, Value properties,
                       std::string key = "");
  // Terminates the entry and its descendants, children first; false when
  // there is no such entry.
  bool removeEntry(const std::string& key);
  // Sets (or, with null, removes) one property: a property-change message.
  bool setProperty(const std::string& key, const std::string& name, Value value);
  bool hasEntry(const std::string& key) const;
  std::vector<std::string> childKeys(const std::string& key) const;

  std::string addUsbDevice(const UsbDeviceSpec& device, const std::string& parentKey = "");

  // The next `times` calls of that kind fail with `result`.
  void failNext(RegistryFault fault, KernReturn result = kRegistryError, int times = 1);

  // Registry.
  KernReturn masterPort(Handle* port) override;
  NotificationPort* createNotificationPort() override;
  void destroyNotificationPort(NotificationPort* port) override;
  void addToRunLoop(NotificationPort* port, RunLoop& loop) override;
  KernReturn addMatchingNotification(NotificationPort* port, const Matching& matching,
                                     MatchingCallback callback, void* refCon, Handle* iterator) override;
  KernReturn addInterestNotification(NotificationPort* port, Handle service, InterestCallback callback,
                                     void* refCon, Handle* notification) override;
  KernReturn getMatchingServices(const Matching* matching, Handle* iterator) override;
  Handle iteratorNext(Handle iterator) override;
  Value property(Handle entry, std::string_view key) override;
  Value searchProperty(Handle entry, std::string_view key, uint32_t options) override;
  KernReturn retain(Handle object) override;
  KernReturn release(Handle object) override;
  size_t liveHandles() const override;
  size_t liveHandles(HandleKind kind) const override;
  KernReturn usbDeviceInterface(Handle service, Handle* device) override;
  KernReturn usbDeviceLocationId(Handle device, uint32_t* locationId) override;
  std::vector<NetworkInterface> networkInterfaces() override;

 protected:
  // Called before every query, so that a backend can bring the tree up to
  // date; and once for every run loop a notification port is added to.
  virtual void refresh() {}
  virtual void watchOn(RunLoop& /*loop*/) {}

 private:
  struct Object;
  struct Entry;
  struct Iterator;
  struct Notification;
  struct UsbDevice;

  Handle newHandle(std::shared_ptr<Object> object);
  Handle give(const std::shared_ptr<Object>& object);  // one more caller reference
  std::shared_ptr<Object> find(Handle handle) const;
  std::shared_ptr<Entry> findEntry(Handle handle) const;
  bool matches(const Entry& entry, const Matching& matching) const;
  bool consumeFault(RegistryFault fault, KernReturn* result);
  void terminate(const std::shared_ptr<Entry>& entry);
  void announce(const std::shared_ptr<Entry>& entry);
  void tellInterested(const Entry& entry, uint32_t messageType);
  void dropIfUnused(const std::shared_ptr<Entry>& entry);
  template <typename Visit>
  void walkTree(Visit visit) const;

  mutable std::mutex mutex_;
  Handle nextHandle_ = 0x1000;
  std::unordered_map<Handle, std::shared_ptr<Object>> objects_;
  std::map<std::string, std::shared_ptr<Entry>> entries_;  // by key, in the tree
  std::vector<std::shared_ptr<Entry>> roots_;
  std::vector<std::weak_ptr<Iterator>> matchingNotifications_;
  std::vector<std::shared_ptr<NotificationPort>> ports_;
  std::map<RegistryFault, std::pair<KernReturn, int>> faults_;
  uint64_t nextKey_ = 1;
};

}  // namespace kovra

#endif
