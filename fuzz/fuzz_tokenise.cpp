// The tokenisers and the list splitter on any text.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kovra/engine.h"

namespace {
// Room for the converted form, which can be longer than the text.
std::vector<char> room(const uint8_t* data, size_t size) {
  // The extra zero byte guarantees a NUL after the input, even when the input fills the rest.
  std::vector<char> v(std::max<size_t>(size, AT_LIST_ENTRY_SIZE) + 1, '\0');
  std::memcpy(v.data(), data, size);
  return v;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto* list = new AtEntryList;
  for (auto fn : {PreProc_At_Res_ParaLine, PreProc_AT_Res_ParaLineWLAN, PreProc_At_Res_ParaLineEx,
                  Restore_At_String_Para, FilterInvalidIceraCharacters}) {
    // A fresh copy for each function, since they edit the text in place.
    auto text = room(data, size);
    fn(text.data());
    if (std::strlen(text.data()) >= text.size()) __builtin_trap();
  }
  auto text = room(data, size);
  // The list is static and still holds the count of the previous input.
  list->count = 0;
  PreProc_At_Res_ParaList(list, text.data());
  // Checked before the loop below uses the count as an index.
  if (list->count < 0 || list->count > AT_LIST_ENTRIES) __builtin_trap();
  for (int i = 0; i < list->count; ++i) {
    PreProc_At_Res_ParaLine(list->entries[i]);
    Restore_At_String_Para(list->entries[i]);
  }
  char a[16], b[16], c[16];
  char *pa = a, *pb = b, *pc = c;
  char** const slots[] = {&pa, &pb, &pc};
  // The first byte is the separator and the rest the text: \",a,b\" splits \"a,b\" at the comma.
  // Empty input gives two empty ranges.
  const size_t sepLen = size > 0 ? 1 : 0;
  parseSupportedListToStrings(reinterpret_cast<const char*>(data) + sepLen, size - sepLen,
                              reinterpret_cast<const char*>(data), sepLen, slots, 3, sizeof a);
  return 0;
}
