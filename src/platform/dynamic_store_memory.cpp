#include "platform/dynamic_store_memory.h"

namespace kovra {

class MemoryDynamicStore::Connection : public DynamicStoreConnection {
 public:
  explicit Connection(std::shared_ptr<Contents> contents) : contents_(std::move(contents)) {}
  Value copyValue(const std::string& key) override {
    std::lock_guard lock(contents_->mutex);
    const auto it = contents_->values.find(key);
    return it == contents_->values.end() ? Value() : it->second;
  }

 private:
  std::shared_ptr<Contents> contents_;
};

MemoryDynamicStore::MemoryDynamicStore() : contents_(std::make_shared<Contents>()) {}

void MemoryDynamicStore::setValue(const std::string& key, Value value) {
  std::lock_guard lock(contents_->mutex);
  if (value.is_null()) {
    contents_->values.erase(key);
  } else {
    contents_->values[key] = std::move(value);
  }
}

void MemoryDynamicStore::failNextOpen(int times) {
  std::lock_guard lock(mutex_);
  failures_ = times;
}

long MemoryDynamicStore::openConnections() const { return contents_.use_count() - 1; }

std::vector<std::string> MemoryDynamicStore::openedNames() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

std::unique_ptr<DynamicStoreConnection> MemoryDynamicStore::open(const std::string& name) {
  std::lock_guard lock(mutex_);
  opened_.push_back(name);
  if (failures_ > 0) {
    --failures_;
    return nullptr;
  }
  return std::make_unique<Connection>(contents_);
}

}  // namespace kovra
