#include "platform/preferences_memory.h"

namespace kovra {

MemoryPreferences::MemoryPreferences(Value document) : document_(std::move(document)) {}

void MemoryPreferences::setDocument(Value document) {
  std::lock_guard lock(mutex_);
  document_ = std::move(document);
}

void MemoryPreferences::failNextOpen(int times) {
  std::lock_guard lock(mutex_);
  failures_ = times;
}

long MemoryPreferences::openHandles() const { return token_.use_count() - 1; }

std::vector<std::string> MemoryPreferences::openedNames() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

std::unique_ptr<PreferencesHandle> MemoryPreferences::open(const std::string& name) {
  std::lock_guard lock(mutex_);
  opened_.push_back(name);
  if (failures_ > 0) {
    --failures_;
    return nullptr;
  }
  return std::make_unique<PreferencesHandle>(name, document_, token_);
}

}  // namespace kovra
