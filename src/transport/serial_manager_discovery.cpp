// SerialManager's port discovery: every serial port the registry announces is
// sorted by its vendor port name, its callout path kept by role, and the AT
// port watched so that the host hears when the modem comes and goes.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "kovra/serial_manager.h"
#include "hostfw/home_folder.h"
#include "platform/registry.h"
#include "platform/run_loop.h"

namespace kovra {

namespace {

constexpr const char* kNoNotificationPort = "IONotificationPortCreate failed";
constexpr const char* kMatchingRefused = "IOServiceAddMatchingNotification returned 0x%x";
constexpr const char* kWatchRefused =
    "add_init_watcher IOServiceAddInterestNotification() failed, kr =  0x%x";

// Port names, compared case-sensitively as prefixes, in this order.
constexpr std::string_view kPrefixAt = "at.";
constexpr std::string_view kPrefixDiag = "diag";
constexpr std::string_view kPrefixModem = "modem";
constexpr std::string_view kPrefixVoice = "vousb";

// The port name may sit on the port or on an entry above it (the interface,
// the device).
constexpr uint32_t kSearchUpwards = kSearchRecursively | kSearchParents;

// The callout path as a string, or null when the port has none.
std::unique_ptr<std::string> pathOf(const Value& callout, bool expand) {
  if (!callout.is_string()) return nullptr;
  const std::string& text = callout.get_ref<const std::string&>();
  return std::make_unique<std::string>(expand ? expandTilde(text) : text);
}

}  // namespace

void SerialManager::registerDeviceNotifications(DeviceObserver* observer) {
  notifyObserver_ = observer;
  addSerialWatcher();
}

void SerialManager::addSerialWatcher() {
  Registry& reg = registry();
  // A port that fails to register is given back at once, and one set up
  // before stays in use by the watches made under it.
  NotificationPort* port = reg.createNotificationPort();
  if (port == nullptr) {
    systemLog(kNoNotificationPort);
    return;
  }
  Handle iterator = 0;
  const KernReturn result =
      reg.addMatchingNotification(port, Matching{kClassSerialPort}, updateSerial, this, &iterator);
  if (result != kRegistrySuccess) {
    systemLogf(kMatchingRefused, static_cast<unsigned>(result));
    if (iterator != 0) reg.release(iterator);
    reg.destroyNotificationPort(port);
    return;
  }
  notifyPort_ = port;
  notifyIterator_ = iterator;
  // The ports already present; draining the iterator arms the notification.
  updateSerial(this, notifyIterator_);
  reg.addToRunLoop(notifyPort_, RunLoop::current());
}

void updateSerial(void* refCon, Handle iterator) {
  auto* self = static_cast<SerialManager*>(refCon);
  Registry& reg = registry();
  while (const Handle service = reg.iteratorNext(iterator)) {
    self->updateSerialBSDName(service);
    reg.release(service);
  }
}

void SerialManager::updateSerialBSDName(Handle service) {
  Registry& reg = registry();
  const Value portName = reg.searchProperty(service, kKeyPortName, kSearchUpwards);
  // Another vendor's port, or a name that is not text: not ours.
  if (!portName.is_string()) return;
  const std::string_view name = portName.get_ref<const std::string&>();
  const Value callout = reg.property(service, kKeyCalloutDevice);

  if (name.starts_with(kPrefixAt)) {
    bsdATName_ = pathOf(callout, false);
    addNodeWatcher(service);
    // After the path is stored, so that the observer finds it in atBSDPath.
    if (notifyObserver_ != nullptr && notifyObserver_->DeviceAdd) {
      notifyObserver_->DeviceAdd(getLocationIDFromService(service));
    }
  } else if (name.starts_with(kPrefixDiag)) {
    bsdDiagName_ = pathOf(callout, false);
  } else if (name.starts_with(kPrefixModem)) {
    bsdModemName_ = pathOf(callout, true);
  } else if (name.starts_with(kPrefixVoice)) {
    bsdVoiceName_ = pathOf(callout, false);
  }
}

Value SerialManager::getLocationIDFromService(Handle service) {
  return registry().searchProperty(service, kKeyLocationId, kSearchUpwards);
}

void SerialManager::addNodeWatcher(Handle service) {
  Registry& reg = registry();
  auto node = std::make_unique<NodeRecord>(NodeRecord{this, 0, 0, Value()});
  if (reg.retain(service) == kRegistrySuccess) node->service = service;
  node->locationID = getLocationIDFromService(service);

  const KernReturn result =
      reg.addInterestNotification(notifyPort_, service, updateNodeNotify, node.get(), &node->notification);
  if (result != kRegistrySuccess) {
    systemLogf(kWatchRefused, static_cast<unsigned>(result));
    if (node->notification != 0) reg.release(node->notification);
    if (node->service != 0) reg.release(node->service);
    return;
  }
  if (!notifyNodes_) notifyNodes_ = std::make_unique<NodeList>();
  notifyNodes_->push_back(std::move(node));
}

void updateNodeNotify(void* refCon, Handle service, uint32_t messageType, void* /*argument*/) {
  auto* node = static_cast<SerialManager::NodeRecord*>(refCon);
  node->owner->updateNode(node, service, messageType);
}

void SerialManager::updateNode(NodeRecord* node, Handle /*service*/, uint32_t messageType) {
  if (messageType == kMessageServiceIsTerminated) {
    if (notifyObserver_ != nullptr && notifyObserver_->DeviceRemove) {
      notifyObserver_->DeviceRemove(node->locationID);
    }
  } else if (messageType != kMessageServicePropertyChange) {
    return;  // the watch goes on
  }
  // Gone, or changed in a way that ends the watch: the host is told no more.
  Registry& reg = registry();
  if (node->service != 0) {
    reg.release(node->service);
    node->service = 0;
  }
  if (node->notification != 0) {
    reg.release(node->notification);
    node->notification = 0;
  }
  if (!notifyNodes_) return;
  auto& nodes = *notifyNodes_;
  const auto it =
      std::find_if(nodes.begin(), nodes.end(), [node](const auto& held) { return held.get() == node; });
  if (it != nodes.end()) nodes.erase(it);
  if (nodes.empty()) notifyNodes_.reset();
}

void SerialManager::stopDeviceNotifications() {
  if (!notifyNodes_ && notifyIterator_ == 0 && notifyPort_ == nullptr) return;
  Registry& reg = registry();
  if (notifyNodes_) {
    for (const auto& node : *notifyNodes_) {
      if (node->notification != 0) reg.release(node->notification);
      if (node->service != 0) reg.release(node->service);
    }
    notifyNodes_.reset();
  }
  if (notifyIterator_ != 0) reg.release(notifyIterator_);
  notifyIterator_ = 0;
  if (notifyPort_ != nullptr) reg.destroyNotificationPort(notifyPort_);
  notifyPort_ = nullptr;
}

}  // namespace kovra
