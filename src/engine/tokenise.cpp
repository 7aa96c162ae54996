// Brings AT parameter text into the shape the parse functions scan: fields
// separated by blanks, quotes dropped, blanks inside quotes protected, empty
// fields marked so that a blank-separated scan does not skip them.
#include <cctype>
#include <cstring>

#include "kovra/engine.h"

namespace {

constexpr char kBlank = static_cast<char>(AT_MARK_BLANK);
constexpr char kTab = static_cast<char>(AT_MARK_TAB);
constexpr char kEmpty = static_cast<char>(AT_MARK_EMPTY);

// The converted form is built aside and copied back only when the whole text
// converted within the limit; a text that would outgrow it stays as it was.
class Converted {
 public:
  bool put(char c) {
    if (len_ >= AT_TOKEN_LIMIT) return overflow_ = true, false;
    out_[len_++] = c;
    return true;
  }
  bool ok() const { return !overflow_; }
  void copyOver(char* text, std::size_t oldLen) const {
    std::memset(text, 0, oldLen);
    std::memcpy(text, out_, len_);
    text[len_] = '\0';
  }

 private:
  char out_[AT_LIST_ENTRY_SIZE];
  std::size_t len_ = 0;
  bool overflow_ = false;
};

// The length of a text the in-place helpers may convert, or 0 for one they leave alone.
std::size_t convertibleLength(const char* text) {
  if (text == nullptr || *text == '\0') return 0;
  const std::size_t len = strnlen(text, AT_TOKEN_LIMIT + 1);
  return len > AT_TOKEN_LIMIT ? 0 : len;
}

bool endsField(char next) { return next == ',' || next == '\0'; }

}  // namespace

extern "C" void PreProc_At_Res_ParaLine(char* text) {
  const std::size_t len = convertibleLength(text);
  if (len == 0) return;
  Converted out;
  bool inside = false;
  for (std::size_t i = 0; i < len && out.ok(); ++i) {
    const char c = text[i];
    if (c == '"') {
      inside = !inside;
      if (text[i + 1] == '"') out.put(kEmpty);  // "" is an empty field
    } else if (c == ',' && !inside) {
      out.put(' ');
      if (endsField(text[i + 1])) out.put(kEmpty);
    } else if (inside && c == ' ') {
      out.put(kBlank);
    } else if (inside && c == '\t') {
      out.put(kTab);
    } else {
      out.put(c);
    }
  }
  if (out.ok()) out.copyOver(text, len);
}

extern "C" void PreProc_AT_Res_ParaLineWLAN(char* text) {
  const std::size_t len = convertibleLength(text);
  if (len == 0) return;
  Converted out;
  for (std::size_t i = 0; i < len && out.ok(); ++i) {
    const char c = text[i];
    if (c == ',') {
      out.put(' ');
      if (endsField(text[i + 1])) out.put(kEmpty);
    } else if (c == ' ') {
      out.put(kBlank);
    } else if (c == '\t') {
      out.put(kTab);
    } else {
      out.put(c);
    }
  }
  if (out.ok()) out.copyOver(text, len);
}

extern "C" void PreProc_At_Res_ParaLineEx(char* text) {
  const std::size_t len = convertibleLength(text);
  if (len == 0) return;
  Converted out;
  for (std::size_t i = 0; i < len && out.ok(); ++i) {
    const char c = text[i];
    if (c == '(') continue;
    if (c == ')') {
      // The entries of the list end up separated by ";". Some modems leave
      // out the comma between two groups: ")(" separates them as "),(" does.
      if (text[i + 1] == ',') {
        out.put(';');
        ++i;
      } else if (text[i + 1] == '(') {
        out.put(';');
      }
      continue;
    }
    out.put(c);
  }
  if (out.ok()) out.copyOver(text, len);
}

extern "C" void Restore_At_String_Para(char* field) {
  if (field == nullptr || *field == '\0') return;
  if (field[0] == kEmpty && field[1] == '\0') {
    field[0] = '\0';
    return;
  }
  for (char* p = field; *p != '\0'; ++p) {
    if (*p == kBlank) *p = ' ';
    else if (*p == kTab) *p = '\t';
  }
}

extern "C" void FilterInvalidIceraCharacters(char* text) {
  if (text == nullptr || *text == '\0') return;
  if (strnlen(text, AT_LIST_ENTRY_SIZE) >= AT_LIST_ENTRY_SIZE) return;
  for (char* p = text; *p != '\0'; ++p) {
    if (*p == kEmpty) *p = ' ';
  }
}

namespace {
// Fills the next entry and clears the rest of it, so that every entry reads
// as if the list had been zero-filled.
bool addEntry(AtEntryList* list, const char* piece, std::size_t len) {
  if (list->count < 0 || list->count >= AT_LIST_ENTRIES || len > AT_LIST_ENTRY_SIZE - 1) return false;
  char* entry = list->entries[list->count];
  std::memcpy(entry, piece, len);
  std::memset(entry + len, 0, AT_LIST_ENTRY_SIZE - len);
  ++list->count;
  return true;
}
}  // namespace

extern "C" void PreProc_At_Res_ParaList(AtEntryList* list, const char* text) {
  if (list == nullptr || text == nullptr) return;
  const char* p = text;
  while (const char* sep = Find_Sub_Str(p, ";")) {
    // A full list or an over-long piece ends the split there.
    if (!addEntry(list, p, static_cast<std::size_t>(sep - p))) return;
    p = sep + 1;
  }
  if (*p != '\0') addEntry(list, p, strnlen(p, AT_LIST_ENTRY_SIZE));
}

namespace {
bool isTrimmed(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

extern "C" int parseSupportedListToStrings(const char* text, size_t textLength, const char* separator,
                                           size_t separatorLength, char** const slots[], size_t slotCount,
                                           size_t areaSize) {
  if (text == nullptr || separator == nullptr || slots == nullptr || slotCount == 0 || slots[0] == nullptr ||
      areaSize == 0) {
    return 0;
  }
  for (size_t i = 0; i < textLength; ++i) {
    if (static_cast<unsigned char>(text[i]) > 0x7F) return 0;
  }
  for (size_t i = 0; i < separatorLength; ++i) {
    if (static_cast<unsigned char>(separator[i]) > 0x7F) return 0;
  }
  int copied = 0;
  size_t start = 0;
  while (start <= textLength && static_cast<size_t>(copied) < slotCount) {
    size_t end = textLength;
    if (separatorLength > 0) {
      for (size_t i = start; i + separatorLength <= textLength; ++i) {
        if (std::memcmp(text + i, separator, separatorLength) == 0) {
          end = i;
          break;
        }
      }
    }
    size_t a = start, b = end;
    while (a < b && isTrimmed(text[a])) ++a;
    while (b > a && isTrimmed(text[b - 1])) --b;
    if (b > a) {
      if (slots[copied] == nullptr || *slots[copied] == nullptr) break;
      const size_t n = (b - a) < areaSize - 1 ? (b - a) : areaSize - 1;
      std::memcpy(*slots[copied], text + a, n);
      (*slots[copied])[n] = '\0';
      ++copied;
    }
    if (end == textLength) break;
    start = end + separatorLength;
  }
  return copied;
}
