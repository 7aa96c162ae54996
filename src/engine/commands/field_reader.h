// Reading the fields of a tokenised parameter text, bounded by construction.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "engine/commands/shapes.h"

namespace kovra::cmd {

// Reads the blank-separated fields of a tokenised text one by one, in the
// manner of a "%d %32s %d" scan, with two differences that keep fields in
// their places: a text longer than its width (or its field) is cut and the
// rest of it dropped, instead of spilling into the fields behind it; and an
// integer field holding the empty-field mark reads as empty (the integer
// keeps its value) instead of ending the reading. As with a scan, the first
// field that cannot be read at all ends the reading: the ones after it keep
// their values.
//   FieldReader(text).integer(b.index).text(b.alpha, 32).integer(b.length);
class FieldReader {
 public:
  // restore: each text read has its protected blanks and empty mark undone.
  explicit FieldReader(const char* text, bool restore = true) : p_(text), restore_(restore) {}

  FieldReader& integer(int32_t& out);

  // At most maxChars characters, and never more than the field holds; a
  // maxChars of the field's size fills it without a NUL.
  template <std::size_t N>
  FieldReader& text(char (&field)[N], std::size_t maxChars = N - 1) {
    std::size_t len = 0;
    const char* start = token(&len);
    if (start == nullptr) return *this;
    char cut[N + 1] = {};  // restored while it still has its NUL
    std::memcpy(cut, start, std::min({len, maxChars, N}));
    if (restore_) Restore_At_String_Para(cut);
    copyField(field, cut, maxChars);
    return *this;
  }

  // Passes over a field the result does not keep.
  FieldReader& skip();

  // False once a field could not be read.
  bool ok() const { return !failed_; }
  // What is left of the text behind the fields read.
  const char* rest() const { return p_; }

 private:
  const char* token(std::size_t* len);

  const char* p_;
  bool restore_;
  bool failed_ = false;
};

// A list answer: its lines arrive joined by ";", each becomes one entry, and
// as many as the block holds are tokenised and handed in order to
// scanEntry(entry, reader). The whole block is cleared first and dataLen is
// its full size, whatever the count. The block has `count` and `entries`.
template <class Block, class ScanEntry>
void parseList(AtResult* res, ParsedResponse* resp, ScanEntry scanEntry) {
  auto& block = startResult<Block>(res);
  EntryScratch scratch;
  AtEntryList& list = scratch.list();
  PreProc_At_Res_ParaList(&list, paras(resp));
  const int capacity = static_cast<int>(std::size(block.entries));
  const int count = std::clamp(static_cast<int>(list.count), 0, capacity);
  block.count = count;
  for (int i = 0; i < count; ++i) {
    char* entry = list.entries[i];
    PreProc_At_Res_ParaLine(entry);
    FieldReader fields(entry);
    scanEntry(block.entries[i], fields);
  }
}

}  // namespace kovra::cmd
