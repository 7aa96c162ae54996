// USB arrival and removal of supported devices, reported to the host's
// control module with each device's location ID. Every pair of the device
// table gets its own first-match notification; each device found is watched
// until it goes.
#include <cstdio>
#include <memory>

#include "kovra/usb_devices.h"
#include "platform/registry.h"

namespace kovra {

std::atomic<ControlModule*> gControlModule{nullptr};
std::atomic<NotificationPort*> gNotifyPort{nullptr};
std::atomic<RunLoop*> gRunLoop{nullptr};
std::atomic<uint32_t> gAddedIter{0};

namespace {

constexpr const char* kNoMasterPort = "ERR: Couldn't create a master IOKit Port(%08x)\n";
constexpr const char* kLookingForDevices = "Looking for devices matching vendor ID=%x and product ID=%x\n";
constexpr const char* kNoNotificationPort = "IONotificationPortCreate failed";
constexpr const char* kMatchingRefused = "IOServiceAddMatchingNotification returned 0x%x";
constexpr const char* kInterestRefused = "IOServiceAddInterestNotification Failed";
constexpr const char* kDeviceRemoved = "Device removed.";

// The product number the log line names: the walk has not begun yet.
constexpr uint32_t kProductBeforeTheWalk = 1;

// One per device reported, from its arrival to its termination message.
struct UsbDeviceRecord {
  Handle notification;     // the watch on the device
  Handle deviceInterface;  // held until the device goes
  uint32_t locationId;
};
static_assert(sizeof(UsbDeviceRecord) == 12);

Matching usbDeviceMatching(uint32_t vendor, uint32_t product) {
  return Matching{kClassUsbDevice,
                  {{kKeyVendor, static_cast<int32_t>(vendor)}, {kKeyProduct, static_cast<int32_t>(product)}}};
}

void tell(void (ControlModule::*operation)(const Value&), uint32_t locationId) {
  if (ControlModule* module = gControlModule.load()) (module->*operation)(Value(locationId));
}

// The device interface and the location ID of a USB device service; false,
// with nothing held, when either cannot be read.
bool readDevice(Registry& reg, Handle service, UsbDeviceRecord* record) {
  if (reg.usbDeviceInterface(service, &record->deviceInterface) != kRegistrySuccess ||
      record->deviceInterface == 0) {
    record->deviceInterface = 0;
    return false;
  }
  if (reg.usbDeviceLocationId(record->deviceInterface, &record->locationId) != kRegistrySuccess) {
    reg.release(record->deviceInterface);
    record->deviceInterface = 0;
    return false;
  }
  return true;
}

}  // namespace

void DeviceAdded(void* port, uint32_t iterator) {
  // The devices of a pair are watched on that pair's port, so that their
  // removal reaches the thread that registered for them even when a later
  // registration on another thread has replaced gNotifyPort.
  auto* watchPort = port != nullptr ? static_cast<NotificationPort*>(port) : gNotifyPort.load();
  Registry& reg = registry();
  while (const Handle service = reg.iteratorNext(iterator)) {
    auto record = std::make_unique<UsbDeviceRecord>();
    if (!readDevice(reg, service, record.get())) {
      reg.release(service);
      continue;
    }
    const uint32_t locationId = record->locationId;
    if (reg.addInterestNotification(watchPort, service, DeviceNotification, record.get(), &record->notification) ==
        kRegistrySuccess) {
      static_cast<void>(record.release());  // the watch owns it until the termination message
    } else {
      // Nothing will ever come to free the record: give its interface back now.
      systemLog(kInterestRefused);
      reg.release(record->deviceInterface);
    }
    reg.release(service);
    tell(&ControlModule::DeviceAdd, locationId);
  }
}

void DeviceNotification(void* refCon, uint32_t /*service*/, uint32_t messageType, void* /*argument*/) {
  if (messageType != kMessageServiceIsTerminated || refCon == nullptr) return;
  std::unique_ptr<UsbDeviceRecord> record(static_cast<UsbDeviceRecord*>(refCon));
  systemLog(kDeviceRemoved);
  Registry& reg = registry();
  if (record->deviceInterface != 0) reg.release(record->deviceInterface);
  reg.release(record->notification);
  const uint32_t locationId = record->locationId;
  record.reset();
  tell(&ControlModule::DeviceRemove, locationId);
}

ControlModule::~ControlModule() = default;

int registerForUSBNotifications(ControlModule* module) {
  gControlModule = module;
  Registry& reg = registry();
  Handle master = 0;
  const KernReturn kr = reg.masterPort(&master);
  if (kr != kRegistrySuccess || master == 0) {
    std::printf(kNoMasterPort, static_cast<unsigned>(kr));
    if (master != 0) reg.release(master);
    return -1;
  }
  systemLogf(kLookingForDevices, makerVendorId(), kProductBeforeTheWalk);

  const DeviceTable table;
  RunLoop& loop = RunLoop::current();
  int result = 1;
  for (const auto& pair : table.pairs()) {
    NotificationPort* port = reg.createNotificationPort();
    if (port == nullptr) {
      systemLog(kNoNotificationPort);
      result = 0;
      break;
    }
    reg.addToRunLoop(port, loop);
    Handle iterator = 0;
    const KernReturn added =
        reg.addMatchingNotification(port, usbDeviceMatching(pair[0], pair[1]), DeviceAdded, port, &iterator);
    if (added != kRegistrySuccess) {
      systemLogf(kMatchingRefused, static_cast<unsigned>(added));
      if (iterator != 0) reg.release(iterator);
      reg.destroyNotificationPort(port);  // nothing was registered on it
      result = 0;
      break;
    }
    gNotifyPort = port;
    gRunLoop = &loop;
    gAddedIter = iterator;
    // Reports the devices present now and arms the notification.
    DeviceAdded(port, iterator);
  }
  reg.release(master);
  return result;
}

}  // namespace kovra
