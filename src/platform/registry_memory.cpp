/*
 * Keeps a device tree in memory and hands out numbered, reference-counted handles to its entries,
 * iterators, watches and device interfaces. Additions, removals and property changes alter the
 * tree under one mutex and leave messages with notification ports, which pass them to a run loop;
 * there the liveness flags are checked again just before the callback. Being in the tree and being
 * reachable by handle are separate: an entry that was removed can still be read while someone
 * holds or watches it. A watcher must drain its iterator down to 0 before new arrivals lead to a
 * callback.
 */
#include "platform/registry_memory.h"

#include <algorithm>
#include <deque>

namespace kovra {

// A notification port: its messages wait here until the port is added to a
// run loop, and are then posted to that loop. A destroyed port delivers
// nothing more, not even what was already posted.
class NotificationPort {
 public:
  void deliver(std::function<void()> call) {
    std::lock_guard lock(mutex_);
    if (!*alive_) return;
    // The lambda shares ownership of the flag, not of the port, so it can still test the flag
    // after the port object itself is gone.
    auto guarded = [alive = alive_, call = std::move(call)] {
      if (*alive) call();
    };
    // Checked under the same mutex as attach(), so a message is either in the backlog that
    // attach() hands over or goes straight to the loop, and none falls between the two.
    if (loop_) {
      loop_->post(std::move(guarded));
    } else {
      waiting_.push_back(std::move(guarded));
    }
  }

  void attach(std::shared_ptr<RunLoop> loop) {
    std::lock_guard lock(mutex_);
    loop_ = std::move(loop);
    // The backlog goes out in arrival order, and still under the lock, so that a newer message
    // cannot overtake it.
    for (auto& call : waiting_) loop_->post(std::move(call));
    waiting_.clear();
  }

  void close() {
    std::lock_guard lock(mutex_);
    *alive_ = false;
    waiting_.clear();
  }

 private:
  std::mutex mutex_;
  std::shared_ptr<RunLoop> loop_;
  std::vector<std::function<void()>> waiting_;
  // Read on the loop's thread, written under the mutex on any thread.
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};

// Base of everything that has a handle. The handle table holds the owning pointer, and posted
// messages hold weak ones, so erasing an object from the table is normally what frees it.
struct MemoryRegistry::Object {
  explicit Object(HandleKind k) : kind(k) {}
  virtual ~Object() = default;
  // The static casts in find-and-cast code rely on this tag, so it must agree with the derived
  // type that was built.
  const HandleKind kind;
  Handle handle = 0;
  int references = 0;             // the callers', counted by liveHandles()
  // Atomic because posted messages read it on the run loop's thread without taking the registry's
  // mutex.
  std::atomic<bool> live{true};  // false once dropped: posted messages are not delivered
};

struct MemoryRegistry::Entry : Object {
  Entry() : Object(HandleKind::kEntry) {}
  std::string key;
  std::string className;
  Value properties;
  // Weak, as the parent owns its children through strong pointers; a strong link back would form a
  // cycle that is never freed.
  std::weak_ptr<Entry> parent;
  std::vector<std::shared_ptr<Entry>> children;
  // Weak for the same reason: a notification holds its service strongly.
  std::vector<std::weak_ptr<Notification>> interests;
  bool inTree = true;
};

struct MemoryRegistry::Iterator : Object {
  Iterator() : Object(HandleKind::kIterator) {}
  std::deque<std::shared_ptr<Entry>> queue;
  // A first-match notification's iterator also carries the notification.
  bool notifies = false;
  // True between a drain that reached the end and the next matching arrival; it starts false, so a
  // new notification stays silent until its first full drain.
  bool armed = false;
  Matching matching;
  // Shared, so a destroyed port remains a valid object that drops messages for as long as an
  // iterator refers to it.
  std::shared_ptr<NotificationPort> port;
  MatchingCallback callback = nullptr;
  void* refCon = nullptr;
};

struct MemoryRegistry::Notification : Object {
  Notification() : Object(HandleKind::kNotification) {}
  std::shared_ptr<Entry> service;
  std::shared_ptr<NotificationPort> port;
  InterestCallback callback = nullptr;
  void* refCon = nullptr;
};

// Holds a copy of the location taken when the interface was opened; a later property change on the
// device does not reach it.
struct MemoryRegistry::UsbDevice : Object {
  UsbDevice() : Object(HandleKind::kUsbDevice) {}
  Value locationId;
};

MemoryRegistry::MemoryRegistry() = default;

MemoryRegistry::~MemoryRegistry() {
  // Silences messages already posted to a loop, which may run after the registry is gone and would
  // otherwise call back into it.
  for (auto& port : ports_) port->close();
}

// Puts the object in the table without adding a reference. Tree entries therefore start at 0
// references and do not count as held, while the other callers set references to 1 beforehand.
Handle MemoryRegistry::newHandle(std::shared_ptr<Object> object) {
  const Handle handle = nextHandle_++;
  object->handle = handle;
  objects_.emplace(handle, std::move(object));
  return handle;
}

Handle MemoryRegistry::give(const std::shared_ptr<Object>& object) {
  // An entry that nobody held and that has left the tree comes back here
  // when an iterator still had it queued.
  objects_.emplace(object->handle, object);
  // dropIfUnused() may have cleared the flag while the entry sat in a queue; now that a caller
  // holds it again it counts as live.
  object->live = true;
  ++object->references;
  return object->handle;
}

std::shared_ptr<MemoryRegistry::Object> MemoryRegistry::find(Handle handle) const {
  const auto it = objects_.find(handle);
  return it == objects_.end() ? nullptr : it->second;
}

std::shared_ptr<MemoryRegistry::Entry> MemoryRegistry::findEntry(Handle handle) const {
  auto object = find(handle);
  if (!object || object->kind != HandleKind::kEntry) return nullptr;
  return std::static_pointer_cast<Entry>(object);
}

template <typename Visit>
void MemoryRegistry::walkTree(Visit visit) const {
  // Pushed in reverse so that popping from the back visits in insertion order. With roots A and B,
  // and A having children A1 and A2, the visits are A, A1, A2, B. The caller must hold the mutex.
  std::vector<std::shared_ptr<Entry>> stack(roots_.rbegin(), roots_.rend());
  while (!stack.empty()) {
    auto entry = std::move(stack.back());
    stack.pop_back();
    visit(entry);
    stack.insert(stack.end(), entry->children.rbegin(), entry->children.rend());
  }
}

bool MemoryRegistry::matches(const Entry& entry, const Matching& matching) const {
  // Class names are compared exactly; there is no notion of a base class.
  if (entry.className != matching.className) return false;
  if (!matching.properties.is_object()) return true;
  for (const auto& [name, wanted] : matching.properties.items()) {
    const Entry* at = &entry;
    // Stays null when neither the entry nor an ancestor has the property, so a wanted null matches
    // an absent one.
    Value found;
    std::shared_ptr<Entry> hold;
    while (at != nullptr) {
      const auto it = at->properties.find(name);
      if (it != at->properties.end()) {
        // The nearest value decides, even if it differs from the wanted one and an ancestor
        // further up would have matched.
        found = *it;
        break;
      }
      // Keeps the ancestor alive while the raw pointer is in use, since the parent link alone does
      // not own it.
      hold = at->parent.lock();
      at = hold.get();
    }
    if (found != wanted) return false;
  }
  return true;
}

bool MemoryRegistry::consumeFault(RegistryFault fault, KernReturn* result) {
  const auto it = faults_.find(fault);
  if (it == faults_.end() || it->second.second <= 0) return false;
  *result = it->second.first;
  // With times at 2, the first call leaves 1, the second reaches 0 and erases the fault, and the
  // third call proceeds normally.
  if (--it->second.second == 0) faults_.erase(it);
  return true;
}

void MemoryRegistry::failNext(RegistryFault fault, KernReturn result, int times) {
  std::lock_guard lock(mutex_);
  if (times <= 0) {
    faults_.erase(fault);
  } else {
    // Replaces a pending fault of the same kind; the counts do not add up.
    faults_[fault] = {result, times};
  }
}

// ---- backend side ----

std::string MemoryRegistry::addEntry(const std::string& parentKey, const std::string& className,
                                     Value properties, std::string key) {
  std::lock_guard lock(mutex_);
  if (key.empty()) key = "entry-" + std::to_string(nextKey_++);
  // A taken key or an unknown parent is refused before the tree is touched.
  if (entries_.count(key) != 0) return "";
  std::shared_ptr<Entry> parent;
  if (!parentKey.empty()) {
    const auto it = entries_.find(parentKey);
    if (it == entries_.end()) return "";
    parent = it->second;
  }
  auto entry = std::make_shared<Entry>();
  entry->key = key;
  entry->className = className;
  // Anything but an object becomes an empty object, because the lookups elsewhere search by name.
  entry->properties = properties.is_object() ? std::move(properties) : Value::object();
  entry->parent = parent;
  (parent ? parent->children : roots_).push_back(entry);
  entries_.emplace(key, entry);
  newHandle(entry);
  // Must come last: matching climbs through the parent link, and a watcher that takes the entry
  // from its queue needs its handle to be set.
  announce(entry);
  return key;
}

void MemoryRegistry::announce(const std::shared_ptr<Entry>& entry) {
  for (auto& weak : matchingNotifications_) {
    auto iterator = weak.lock();
    if (!iterator || !iterator->live || !matches(*entry, iterator->matching)) continue;
    // Queued even when no message is due, so a watcher in the middle of draining finds the
    // newcomer in the same pass.
    iterator->queue.push_back(entry);
    if (!iterator->armed) continue;
    // Armed once drained: one message for however many arrive before the
    // next drain.
    iterator->armed = false;
    // Posted rather than called directly: the registry's mutex is held here, and a callback that
    // drains the iterator locks it again. The weak pointer lets the iterator be released before
    // the message runs.
    iterator->port->deliver([weakIterator = std::weak_ptr<Iterator>(iterator), callback = iterator->callback,
                             refCon = iterator->refCon] {
      auto it = weakIterator.lock();
      if (it && it->live) callback(refCon, it->handle);
    });
  }
  std::erase_if(matchingNotifications_, [](const auto& weak) { return weak.expired(); });
}

// Reaches the watchers of this one entry, not those of its parent or children. The messages carry
// the handle as a number, so they do not keep the entry alive.
void MemoryRegistry::tellInterested(const Entry& entry, uint32_t messageType) {
  for (const auto& weak : entry.interests) {
    auto notification = weak.lock();
    if (!notification || !notification->live) continue;
    notification->port->deliver([weakNotification = weak, callback = notification->callback,
                                 refCon = notification->refCon, service = entry.handle, messageType] {
      auto n = weakNotification.lock();
      if (n && n->live) callback(refCon, service, messageType, nullptr);
    });
  }
}

bool MemoryRegistry::removeEntry(const std::string& key) {
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(key);
  if (it == entries_.end()) return false;
  // A copy, because terminate() erases the map element that the iterator points to.
  auto entry = it->second;
  terminate(entry);
  if (auto parent = entry->parent.lock()) {
    // terminate() leaves the link from above in place, so the topmost entry is unlinked here; its
    // descendants lost theirs when each parent cleared its children.
    std::erase(parent->children, entry);
  } else {
    std::erase(roots_, entry);
  }
  return true;
}

void MemoryRegistry::terminate(const std::shared_ptr<Entry>& entry) {
  // Children first, as a device's interfaces and ports go before it.
  for (auto& child : std::vector<std::shared_ptr<Entry>>(entry->children)) terminate(child);
  entry->children.clear();
  // Has to precede dropIfUnused(), which keeps any entry still marked as in the tree.
  entry->inTree = false;
  // Frees the key at once, so a new entry may take it even while the old one is still readable by
  // handle.
  entries_.erase(entry->key);
  tellInterested(*entry, kMessageServiceIsTerminated);
  dropIfUnused(entry);
}

// Called each time one of the holds on an entry ends: its place in the tree, the callers'
// references or a watch. The entry leaves the handle table once all three are gone.
void MemoryRegistry::dropIfUnused(const std::shared_ptr<Entry>& entry) {
  if (entry->inTree || entry->references > 0) return;
  // The service stays reachable by its handle while a watch on it lives, so
  // that the watcher can still read it when the termination arrives.
  for (const auto& weak : entry->interests) {
    auto n = weak.lock();
    if (n && n->live) return;
  }
  entry->live = false;
  objects_.erase(entry->handle);
}

bool MemoryRegistry::setProperty(const std::string& key, const std::string& name, Value value) {
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(key);
  if (it == entries_.end()) return false;
  auto& properties = it->second->properties;
  if (value.is_null()) {
    properties.erase(name);
  } else {
    properties[name] = std::move(value);
  }
  // Sent on every successful call, even if the value is the same as before. Matching is not run
  // again, so a changed property does not announce the entry to first-match watchers.
  tellInterested(*it->second, kMessageServicePropertyChange);
  return true;
}

bool MemoryRegistry::hasEntry(const std::string& key) const {
  std::lock_guard lock(mutex_);
  return entries_.count(key) != 0;
}

std::vector<std::string> MemoryRegistry::childKeys(const std::string& key) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> keys;
  const auto it = entries_.find(key);
  if (it == entries_.end()) return keys;
  for (const auto& child : it->second->children) keys.push_back(child->key);
  return keys;
}

std::string MemoryRegistry::addUsbDevice(const UsbDeviceSpec& device, const std::string& parentKey) {
  Value properties = {{kKeyVendor, device.vendor}, {kKeyProduct, device.product}};
  if (device.locationId) properties[kKeyLocationId] = *device.locationId;
  // The device goes in before its ports, so that a watcher matching a serial port by vendor and
  // product finds those numbers on the ancestor. Each addEntry() locks separately, so other
  // threads may see the device before its ports.
  const std::string key = addEntry(parentKey, kClassUsbDevice, std::move(properties));
  if (key.empty()) return key;
  // Counts every port, numbered or not, and runs on from the serial ports to the network ones.
  // Serial ports given as -1, 5, -1 become 0, 5, 2, and a following network port with -1 becomes
  // 3.
  int position = 0;
  auto addInterface = [&](int number) {
    const int n = number >= 0 ? number : position;
    ++position;
    return addEntry(key, kClassUsbInterface, {{kKeyInterfaceNumber, n}});
  };
  for (const auto& port : device.serialPorts) {
    const std::string interface = addInterface(port.interfaceNumber);
    Value p = Value::object();
    if (!port.calloutDevice.empty()) p[kKeyCalloutDevice] = port.calloutDevice;
    if (!port.portName.is_null()) p[kKeyPortName] = port.portName;
    addEntry(interface, kClassSerialPort, std::move(p));
  }
  for (const auto& net : device.ethernet) {
    const std::string interface = addInterface(net.interfaceNumber);
    Value p = {{kKeyBsdName, net.bsdName}, {kKeyInterfaceType, net.type}};
    if (!net.portName.is_null()) p[kKeyPortName] = net.portName;
    addEntry(interface, kClassEthernetInterface, std::move(p));
  }
  return key;
}

// ---- Registry ----

KernReturn MemoryRegistry::masterPort(Handle* port) {
  std::lock_guard lock(mutex_);
  // A null output pointer is refused before the fault check and so uses up no planned fault.
  if (port == nullptr) return kRegistryBadArgument;
  *port = 0;
  KernReturn fault = kRegistrySuccess;
  if (consumeFault(RegistryFault::kMasterPort, &fault)) return fault;
  auto object = std::make_shared<Object>(HandleKind::kMasterPort);
  object->references = 1;
  *port = newHandle(std::move(object));
  return kRegistrySuccess;
}

NotificationPort* MemoryRegistry::createNotificationPort() {
  std::lock_guard lock(mutex_);
  KernReturn fault = kRegistrySuccess;
  if (consumeFault(RegistryFault::kNotificationPort, &fault)) return nullptr;
  ports_.push_back(std::make_shared<NotificationPort>());
  // The list keeps ownership. The raw pointer serves the caller as a token that later calls look
  // up in the list before use.
  return ports_.back().get();
}

// An unknown pointer is ignored. Iterators made with the port go on queueing arrivals after this,
// but no callback follows.
void MemoryRegistry::destroyNotificationPort(NotificationPort* port) {
  std::lock_guard lock(mutex_);
  const auto it = std::find_if(ports_.begin(), ports_.end(), [&](const auto& p) { return p.get() == port; });
  if (it == ports_.end()) return;
  (*it)->close();
  ports_.erase(it);
}

void MemoryRegistry::addToRunLoop(NotificationPort* port, RunLoop& loop) {
  {
    // The inner block drops the mutex before watchOn(), so a backend's override may call methods
    // that lock it; the mutex is not recursive.
    std::lock_guard lock(mutex_);
    const auto it = std::find_if(ports_.begin(), ports_.end(), [&](const auto& p) { return p.get() == port; });
    if (it == ports_.end()) return;
    (*it)->attach(loop.shared_from_this());
  }
  watchOn(loop);
}

KernReturn MemoryRegistry::addMatchingNotification(NotificationPort* port, const Matching& matching,
                                                   MatchingCallback callback, void* refCon, Handle* iterator) {
  // Runs before locking because a backend brings the tree up to date through methods such as
  // addEntry(), which take the mutex themselves.
  refresh();
  std::lock_guard lock(mutex_);
  if (iterator == nullptr) return kRegistryBadArgument;
  *iterator = 0;
  KernReturn fault = kRegistrySuccess;
  if (consumeFault(RegistryFault::kMatchingNotification, &fault)) return fault;
  const auto p = std::find_if(ports_.begin(), ports_.end(), [&](const auto& q) { return q.get() == port; });
  if (p == ports_.end() || callback == nullptr) return kRegistryBadArgument;
  auto it = std::make_shared<Iterator>();
  it->notifies = true;
  it->matching = matching;
  it->port = *p;
  it->callback = callback;
  it->refCon = refCon;
  // The present services are gathered and the watch registered under one lock, so a device added
  // by another thread meanwhile is neither missed nor queued twice.
  walkTree([&](const std::shared_ptr<Entry>& entry) {
    if (matches(*entry, matching)) it->queue.push_back(entry);
  });
  it->references = 1;
  matchingNotifications_.push_back(it);
  *iterator = newHandle(std::move(it));
  return kRegistrySuccess;
}

KernReturn MemoryRegistry::addInterestNotification(NotificationPort* port, Handle service,
                                                   InterestCallback callback, void* refCon,
                                                   Handle* notification) {
  std::lock_guard lock(mutex_);
  if (notification == nullptr) return kRegistryBadArgument;
  *notification = 0;
  KernReturn fault = kRegistrySuccess;
  if (consumeFault(RegistryFault::kInterestNotification, &fault)) return fault;
  const auto p = std::find_if(ports_.begin(), ports_.end(), [&](const auto& q) { return q.get() == port; });
  // Looked up by handle, not by key, so it has to be a handle still in the table and of the entry
  // kind.
  auto entry = findEntry(service);
  if (p == ports_.end() || !entry || callback == nullptr) return kRegistryBadArgument;
  auto n = std::make_shared<Notification>();
  n->service = entry;
  n->port = *p;
  n->callback = callback;
  n->refCon = refCon;
  n->references = 1;
  // This link makes messages reach the watch and also keeps a removed entry readable until the
  // watch is released.
  entry->interests.push_back(n);
  *notification = newHandle(std::move(n));
  return kRegistrySuccess;
}

KernReturn MemoryRegistry::getMatchingServices(const Matching* matching, Handle* iterator) {
  refresh();
  std::lock_guard lock(mutex_);
  if (iterator == nullptr) return kRegistryBadArgument;
  *iterator = 0;
  KernReturn fault = kRegistrySuccess;
  if (consumeFault(RegistryFault::kMatchingServices, &fault)) return fault;
  if (matching == nullptr) return kRegistryBadArgument;
  auto it = std::make_shared<Iterator>();
  // A snapshot: later arrivals are not added, and entries removed meanwhile stay queued and are
  // still handed out.
  walkTree([&](const std::shared_ptr<Entry>& entry) {
    if (matches(*entry, *matching)) it->queue.push_back(entry);
  });
  it->references = 1;
  *iterator = newHandle(std::move(it));
  return kRegistrySuccess;
}

Handle MemoryRegistry::iteratorNext(Handle iterator) {
  std::lock_guard lock(mutex_);
  auto object = find(iterator);
  if (!object || object->kind != HandleKind::kIterator) return 0;
  auto& it = static_cast<Iterator&>(*object);
  if (it.queue.empty()) {
    // Arming takes the call that returns 0, not the one that takes the last entry. With one device
    // queued, the first call returns it and the second returns 0 and arms.
    if (it.notifies) it.armed = true;
    return 0;
  }
  auto entry = std::move(it.queue.front());
  it.queue.pop_front();
  return give(entry);
}

Value MemoryRegistry::property(Handle entry, std::string_view key) {
  std::lock_guard lock(mutex_);
  auto e = findEntry(entry);
  // An unknown handle and a missing property both give null, so the caller cannot tell them apart.
  if (!e) return nullptr;
  const auto it = e->properties.find(key);
  return it == e->properties.end() ? Value() : *it;
}

Value MemoryRegistry::searchProperty(Handle entry, std::string_view key, uint32_t options) {
  std::lock_guard lock(mutex_);
  auto e = findEntry(entry);
  if (!e) return nullptr;
  const auto own = e->properties.find(key);
  if (own != e->properties.end()) return *own;
  // kSearchParents without kSearchRecursively ends here too, behaving like 0; options of 3 climb
  // to the ancestors and 1 goes down.
  if ((options & kSearchRecursively) == 0) return nullptr;
  if ((options & kSearchParents) != 0) {
    // Parent links are weak, so for a removed entry the climb stops at the first ancestor that has
    // been freed.
    for (auto up = e->parent.lock(); up; up = up->parent.lock()) {
      const auto it = up->properties.find(key);
      if (it != up->properties.end()) return *it;
    }
    return nullptr;
  }
  // Descendants depth first, in the order they were added.
  std::vector<std::shared_ptr<Entry>> stack(e->children.rbegin(), e->children.rend());
  while (!stack.empty()) {
    auto down = std::move(stack.back());
    stack.pop_back();
    const auto it = down->properties.find(key);
    if (it != down->properties.end()) return *it;
    stack.insert(stack.end(), down->children.rbegin(), down->children.rend());
  }
  return nullptr;
}

KernReturn MemoryRegistry::retain(Handle object) {
  std::lock_guard lock(mutex_);
  auto o = find(object);
  if (!o) return kRegistryBadArgument;
  ++o->references;
  return kRegistrySuccess;
}

KernReturn MemoryRegistry::release(Handle object) {
  std::lock_guard lock(mutex_);
  auto o = find(object);
  // A release without a reference is the caller's fault; refusing it keeps
  // the count honest instead of hiding a double release.
  if (!o || o->references <= 0) return kRegistryBadArgument;
  if (--o->references > 0) return kRegistrySuccess;
  switch (o->kind) {
    case HandleKind::kEntry:
      // An entry still in the tree stays in the table with 0 references, and iterators can hand it
      // out again.
      dropIfUnused(std::static_pointer_cast<Entry>(o));
      return kRegistrySuccess;
    case HandleKind::kNotification: {
      auto n = std::static_pointer_cast<Notification>(o);
      // Cleared first, so that termination or property messages already posted for this watch are
      // not delivered.
      n->live = false;
      objects_.erase(n->handle);
      auto service = std::move(n->service);
      // Removes this watch and sweeps out expired ones. It has to happen before dropIfUnused(),
      // which would otherwise look at a list that still names it.
      std::erase_if(service->interests, [&](const auto& weak) {
        auto other = weak.lock();
        return !other || other == n;
      });
      dropIfUnused(service);
      return kRegistrySuccess;
    }
    case HandleKind::kIterator:
      // Lets go of the queued entries now; those already removed from the tree may be freed by
      // this.
      static_cast<Iterator&>(*o).queue.clear();
      [[fallthrough]];
    default:
      o->live = false;
      objects_.erase(o->handle);
      return kRegistrySuccess;
  }
}

size_t MemoryRegistry::liveHandles() const {
  std::lock_guard lock(mutex_);
  size_t count = 0;
  // Sums references, not objects: one entry handed out twice counts as 2, and tree entries nobody
  // holds add 0.
  for (const auto& [handle, object] : objects_) count += static_cast<size_t>(object->references);
  return count;
}

size_t MemoryRegistry::liveHandles(HandleKind kind) const {
  std::lock_guard lock(mutex_);
  size_t count = 0;
  for (const auto& [handle, object] : objects_) {
    if (object->kind == kind) count += static_cast<size_t>(object->references);
  }
  return count;
}

KernReturn MemoryRegistry::usbDeviceInterface(Handle service, Handle* device) {
  std::lock_guard lock(mutex_);
  if (device == nullptr) return kRegistryBadArgument;
  *device = 0;
  KernReturn fault = kRegistrySuccess;
  if (consumeFault(RegistryFault::kUsbDeviceInterface, &fault)) return fault;
  auto entry = findEntry(service);
  if (!entry || entry->className != kClassUsbDevice) return kRegistryBadArgument;
  auto object = std::make_shared<UsbDevice>();
  const auto it = entry->properties.find(kKeyLocationId);
  // A device without a location still opens; the lack shows up later, when usbDeviceLocationId()
  // returns kRegistryNotFound.
  if (it != entry->properties.end()) object->locationId = *it;
  object->references = 1;
  *device = newHandle(std::move(object));
  return kRegistrySuccess;
}

KernReturn MemoryRegistry::usbDeviceLocationId(Handle device, uint32_t* locationId) {
  std::lock_guard lock(mutex_);
  if (locationId == nullptr) return kRegistryBadArgument;
  KernReturn fault = kRegistrySuccess;
  if (consumeFault(RegistryFault::kUsbLocationId, &fault)) return fault;
  // On this and the other failure paths the output is left as it was, unlike the calls that first
  // set their handle to 0.
  auto object = find(device);
  if (!object || object->kind != HandleKind::kUsbDevice) return kRegistryBadArgument;
  const Value& id = static_cast<UsbDevice&>(*object).locationId;
  if (!id.is_number_integer()) return kRegistryNotFound;
  *locationId = id.get<uint32_t>();
  return kRegistrySuccess;
}

std::vector<NetworkInterface> MemoryRegistry::networkInterfaces() {
  refresh();
  std::lock_guard lock(mutex_);
  std::vector<NetworkInterface> interfaces;
  walkTree([&](const std::shared_ptr<Entry>& entry) {
    if (entry->className != kClassEthernetInterface) return;
    const auto name = entry->properties.find(kKeyBsdName);
    // An interface without a textual name is left out of the list, while one without a textual
    // type is listed as Ethernet.
    if (name == entry->properties.end() || !name->is_string()) return;
    const auto type = entry->properties.find(kKeyInterfaceType);
    interfaces.push_back({name->get<std::string>(),
                          type != entry->properties.end() && type->is_string() ? type->get<std::string>()
                                                                               : kInterfaceTypeEthernet});
  });
  return interfaces;
}

}  // namespace kovra
