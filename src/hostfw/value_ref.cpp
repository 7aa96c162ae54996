// The count is atomic: a host may hand a box to another thread and release
// it there while this thread still holds its own reference.
#include "kovra/value_ref.h"

#include <atomic>

struct KovraValue {
  explicit KovraValue(kovra::Value v) : value(std::move(v)) {}
  std::atomic<long> references{1};
  const kovra::Value value;
};

extern "C" KovraValue* CFQRetain(KovraValue* value) {
  if (value != nullptr) value->references.fetch_add(1, std::memory_order_relaxed);
  return value;
}

extern "C" void CFQRelease(KovraValue* value) {
  if (value == nullptr) return;
  // The last releaser must see every other holder's writes before freeing.
  if (value->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete value;
}

namespace kovra {

KovraValue* makeValueRef(Value value) { return new KovraValue(std::move(value)); }

const Value& valueOf(const KovraValue* box) {
  static const Value none;
  return box == nullptr ? none : box->value;
}

long referenceCount(const KovraValue* box) {
  return box == nullptr ? 0 : box->references.load(std::memory_order_relaxed);
}

}  // namespace kovra
