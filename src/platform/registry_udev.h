// The registry of the machine's real devices, fed from udev: USB devices,
// their interfaces, their tty ports and their network interfaces, kept up to
// date by a udev monitor watched on the run loops of the notification ports.
#ifndef KOVRA_PLATFORM_REGISTRY_UDEV_H
#define KOVRA_PLATFORM_REGISTRY_UDEV_H

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/registry.h"
#include "platform/registry_memory.h"
#include "platform/udev_entries.h"

namespace kovra {

class UdevRegistry : public MemoryRegistry {
 public:
  // The machine's devices now, followed through a udev monitor. Without
  // udev (a container) the tree stays empty, or without a monitor it stays
  // as enumerated; one line on standard error says which.
  UdevRegistry();
  // Recorded devices and no udev at all: the same tree a machine with these
  // devices gives, and events replayed through applyEvent().
  explicit UdevRegistry(const std::vector<UdevRecord>& records);
  ~UdevRegistry() override;

  // One udev event ("add", "remove", "change", "move"; the others, such as
  // "bind", read as "change"). The monitor feeds its events here.
  void applyEvent(std::string_view action, const UdevRecord& record);

 protected:
  void refresh() override;
  void watchOn(RunLoop& loop) override;

 private:
  struct Udev;  // the libudev objects, with their own mutex

  void addKnown(const EntrySpec& described);
  void removeKnown(const std::string& key);

  std::shared_ptr<Udev> udev_;  // shared with the run-loop inputs that watch its monitor

  // What this backend put in the tree, to tell a change from an arrival and
  // to give the single-record translation the keys of possible parents.
  std::mutex treeMutex_;
  std::map<std::string, Value> known_;  // key -> properties as last set
  std::set<std::string> keys_;

  std::mutex watchMutex_;
  std::vector<std::pair<std::weak_ptr<RunLoop>, int>> watches_;  // loop, input id
};

// The default registry: the udev one, or an empty registry when udev cannot
// be reached, never a failure.
std::shared_ptr<Registry> makeUdevRegistry();

}  // namespace kovra

#endif
