// Preferences kept in memory, for tests and the simulator: the tree is set
// whole, and every open takes a copy of it as it is then.
#ifndef KOVRA_PLATFORM_PREFERENCES_MEMORY_H
#define KOVRA_PLATFORM_PREFERENCES_MEMORY_H

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/preferences.h"

namespace kovra {

class MemoryPreferences : public Preferences {
 public:
  explicit MemoryPreferences(Value document = Value::object());

  void setDocument(Value document);
  // The next `times` opens fail, as an unreadable file does.
  void failNextOpen(int times = 1);
  // Handles opened and not yet closed.
  long openHandles() const;
  // The names handles were opened with, in order.
  std::vector<std::string> openedNames() const;

  std::unique_ptr<PreferencesHandle> open(const std::string& name) override;

 private:
  mutable std::mutex mutex_;
  Value document_;
  int failures_ = 0;
  std::vector<std::string> opened_;
  // Every open handle holds it.
  std::shared_ptr<const int> token_ = std::make_shared<const int>(0);
};

}  // namespace kovra

#endif
