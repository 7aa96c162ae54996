// A reference-counted box of a Value, so that a host written in C can hold a
// value the library hands it and give it back when done.
#ifndef KOVRA_VALUE_REF_H
#define KOVRA_VALUE_REF_H

#include "kovra/export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KovraValue KovraValue;

// One more reference; returns its argument. Null is left alone.
KOVRA_API KovraValue* CFQRetain(KovraValue* value);
// One reference less; the last one frees the box. Null is left alone.
KOVRA_API void CFQRelease(KovraValue* value);

#ifdef __cplusplus
}

#include "kovra/hostfw.h"

namespace kovra {

// A new box holding one reference, the caller's.
KOVRA_API KovraValue* makeValueRef(Value value);
// The boxed value; null for a null box.
KOVRA_API const Value& valueOf(const KovraValue* box);
// References held now; 0 for a null box.
KOVRA_API long referenceCount(const KovraValue* box);

}  // namespace kovra
#endif

#endif
