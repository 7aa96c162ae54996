// The device registry: a tree of entries (USB devices, their interfaces,
// serial ports, network interfaces) with properties, queried by class and
// property matching, with notifications of arrivals, removals and property
// changes delivered on a run loop. Written from what device detection asks
// of it, no more. Two homes: in memory (tests, the simulator) and udev.
#ifndef KOVRA_PLATFORM_REGISTRY_H
#define KOVRA_PLATFORM_REGISTRY_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kovra/hostfw.h"
#include "platform/run_loop.h"

namespace kovra {

// A reference to a registry object (entry, iterator, notification, master
// port or USB device interface); 0 is none. Every handle the registry hands
// out is the caller's to release.
using Handle = uint32_t;
using KernReturn = int32_t;

constexpr KernReturn kRegistrySuccess = 0;
constexpr KernReturn kRegistryError = static_cast<KernReturn>(0xe00002bc);
constexpr KernReturn kRegistryNoResources = static_cast<KernReturn>(0xe00002be);
constexpr KernReturn kRegistryBadArgument = static_cast<KernReturn>(0xe00002c2);
constexpr KernReturn kRegistryNotFound = static_cast<KernReturn>(0xe00002f0);

// Interest messages.
constexpr uint32_t kMessageServiceIsTerminated = 0xe0000010;
constexpr uint32_t kMessageServicePropertyChange = 0xe0000130;

// Property search options.
constexpr uint32_t kSearchRecursively = 1;  // alone: the entry, then its descendants
constexpr uint32_t kSearchParents = 2;      // with recursive: the entry, then its ancestors

// Class names of the entries.
constexpr const char* kClassUsbDevice = "IOUSBDevice";
constexpr const char* kClassUsbInterface = "IOUSBInterface";
constexpr const char* kClassSerialPort = "IOSerialBSDClient";
constexpr const char* kClassEthernetInterface = "IOEthernetInterface";

// Property keys.
constexpr const char* kKeyVendor = "idVendor";
constexpr const char* kKeyProduct = "idProduct";
constexpr const char* kKeyLocationId = "locationID";
constexpr const char* kKeyInterfaceNumber = "bInterfaceNumber";
constexpr const char* kKeyCalloutDevice = "IOCalloutDevice";
constexpr const char* kKeyPortName = "YPortNameValue";
constexpr const char* kKeyBsdName = "BSD Name";
constexpr const char* kKeyInterfaceType = "InterfaceType";  // "IEEE80211" or "Ethernet"

constexpr const char* kInterfaceTypeWireless = "IEEE80211";
constexpr const char* kInterfaceTypeEthernet = "Ethernet";

// Services of one class whose properties equal the given ones. A property is
// looked up in the entry and then in its ancestors, so that a serial port
// matches the vendor and product numbers of the USB device it belongs to.
struct Matching {
  std::string className;
  Value properties = Value::object();
};

struct NetworkInterface {
  std::string bsdName;
  std::string type;  // kInterfaceTypeWireless or kInterfaceTypeEthernet
};

// Kinds of handles, for counting what a caller still holds.
enum class HandleKind { kEntry, kIterator, kNotification, kMasterPort, kUsbDevice };

class NotificationPort;  // made and destroyed by the registry

using MatchingCallback = void (*)(void* refCon, Handle iterator);
using InterestCallback = void (*)(void* refCon, Handle service, uint32_t messageType, void* argument);

class Registry {
 public:
  virtual ~Registry() = default;

  // The port that queries and notification ports run on; give it back with
  // release().
  virtual KernReturn masterPort(Handle* port) = 0;

  // Null when no port can be made. A port's notifications wait until it is
  // added to a run loop, and are then delivered on that loop's thread.
  virtual NotificationPort* createNotificationPort() = 0;
  virtual void destroyNotificationPort(NotificationPort* port) = 0;
  virtual void addToRunLoop(NotificationPort* port, RunLoop& loop) = 0;

  // First-match notification: the iterator yields the services present now;
  // once drained, the callback is called with it when new ones appear.
  // Releasing the iterator ends the notification.
  virtual KernReturn addMatchingNotification(NotificationPort* port, const Matching& matching,
                                             MatchingCallback callback, void* refCon,
                                             Handle* iterator) = 0;
  // General interest in one service: terminated and property-change
  // messages. Releasing the notification ends the watch.
  virtual KernReturn addInterestNotification(NotificationPort* port, Handle service,
                                             InterestCallback callback, void* refCon,
                                             Handle* notification) = 0;

  // All matching services now. A null matching is refused.
  virtual KernReturn getMatchingServices(const Matching* matching, Handle* iterator) = 0;
  // The next service (the caller's to release), or 0 when there is none.
  virtual Handle iteratorNext(Handle iterator) = 0;

  // A property of the entry itself; null when absent.
  virtual Value property(Handle entry, std::string_view key) = 0;
  // kSearchRecursively | kSearchParents: the entry, then its ancestors;
  // kSearchRecursively: the entry, then its descendants (depth first);
  // 0: the entry alone. Null when absent.
  virtual Value searchProperty(Handle entry, std::string_view key, uint32_t options) = 0;

  virtual KernReturn retain(Handle object) = 0;
  virtual KernReturn release(Handle object) = 0;
  // References handed out and not yet released (of one kind, or all).
  virtual size_t liveHandles() const = 0;
  virtual size_t liveHandles(HandleKind kind) const = 0;

  // The USB device interface of a USB device service, which reads the
  // device's location identifier; the caller releases it.
  virtual KernReturn usbDeviceInterface(Handle service, Handle* device) = 0;
  virtual KernReturn usbDeviceLocationId(Handle device, uint32_t* locationId) = 0;

  // The machine's network interfaces, in registry order.
  virtual std::vector<NetworkInterface> networkInterfaces() = 0;
};

// The registry in use: the udev one unless a test or the simulator installed
// another. A replaced registry stays alive until the process ends, so that
// nothing still holding it is left dangling.
Registry& registry();
void useRegistry(std::shared_ptr<Registry> replacement);  // null: back to udev

}  // namespace kovra

#endif
