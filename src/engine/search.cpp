// The quote-aware substring search that framing, dispatch and the list
// splitter all rely on: a needle inside a double-quoted stretch (a message
// text, an operator name) does not count.
#include "kovra/engine.h"

extern "C" char* Find_Sub_Str(const char* text, const char* needle) {
  if (text == nullptr || needle == nullptr) return nullptr;
  bool inside = false;
  for (const char* p = text; *p != '\0'; ++p) {
    // The quote flips the state before the match test, so a needle that
    // begins with a quote matches only where a quoted stretch closes.
    if (*p == '"') inside = !inside;
    if (inside) continue;
    const char* t = p;
    const char* n = needle;
    while (*n != '\0' && *t == *n) {
      ++t;
      ++n;
    }
    if (*n == '\0') return const_cast<char*>(p);
    // A needle that ran past the end of the text fits at no later position.
    if (*t == '\0') return nullptr;
  }
  return nullptr;
}
