// The dynamic store kept in memory, for tests and the simulator: values are
// set by key, and a connection sees them as they are at each read.
#ifndef KOVRA_PLATFORM_DYNAMIC_STORE_MEMORY_H
#define KOVRA_PLATFORM_DYNAMIC_STORE_MEMORY_H

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dynamic_store.h"

namespace kovra {

class MemoryDynamicStore : public DynamicStore {
 public:
  MemoryDynamicStore();

  // Sets (or, with null, removes) the value at a key.
  void setValue(const std::string& key, Value value);
  // The next `times` opens fail.
  void failNextOpen(int times = 1);
  // Connections opened and not yet closed.
  long openConnections() const;
  std::vector<std::string> openedNames() const;

  std::unique_ptr<DynamicStoreConnection> open(const std::string& name) override;

 private:
  struct Contents {
    std::mutex mutex;
    std::map<std::string, Value> values;
  };
  class Connection;

  mutable std::mutex mutex_;
  int failures_ = 0;
  std::vector<std::string> opened_;
  // Every open connection holds it.
  std::shared_ptr<Contents> contents_;
};

}  // namespace kovra

#endif
