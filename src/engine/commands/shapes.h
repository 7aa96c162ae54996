// The shapes that most make and parse functions share, written once, and the
// two bounded helpers through which every command writes: the parameter-text
// printer and the field copy. A command that fits a shape says so in one line.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <new>
#include <type_traits>

#include "kovra/at_blocks.h"
#include "kovra/engine.h"

namespace kovra::cmd {

inline constexpr int kAction = AT_CMD_ACTION;
inline constexpr int kSet = AT_CMD_SET;
inline constexpr int kRead = AT_CMD_READ;
inline constexpr int kTest = AT_CMD_TEST;

// ---------------------------------------------------------------- make side

// The parameter-text field of a line scratch, the only place a make function writes.
inline char* paramText(char* line) { return line + AT_LINE_PARAM_OFFSET; }

// The make contract's checks: both pointers, the command type and the exact
// block size. On success the block is copied out of the request (the params
// bytes carry no alignment guarantee).
template <class Block>
bool takeBlock(const char* line, const AtRequest* req, int cmdType, Block& out) {
  static_assert(std::is_trivially_copyable_v<Block>);
  static_assert(sizeof(Block) <= AT_PARAMS_SIZE);
  if (line == nullptr || req == nullptr) return false;
  if (req->cmdType != cmdType || req->paramLen != sizeof(Block)) return false;
  std::memcpy(&out, req->params, sizeof(Block));
  return true;
}

// The checks for the few make functions whose block size the host does not
// state: the block is read as laid out (params always holds 4096 bytes),
// whatever paramLen says.
template <class Block>
bool takeBlockAnyLength(const char* line, const AtRequest* req, int cmdType, Block& out) {
  static_assert(std::is_trivially_copyable_v<Block>);
  static_assert(sizeof(Block) <= AT_PARAMS_SIZE);
  if (line == nullptr || req == nullptr || req->cmdType != cmdType) return false;
  std::memcpy(&out, req->params, sizeof(Block));
  return true;
}

// The same checks for the few make functions that skip the cmdType check.
template <class Block>
bool takeBlockAnyType(const char* line, const AtRequest* req, Block& out) {
  return req != nullptr && takeBlock(line, req, req->cmdType, out);
}

// printf into the parameter text, cut at its 4095 characters. Never use it
// with a raw char array of a block: use printParams, which bounds those.
int printParamsRaw(char* line, const char* format, ...) __attribute__((format(printf, 2, 3)));

namespace detail {
template <std::size_t N>
struct BoundedText {
  char s[N + 1];
};
template <std::size_t N>
BoundedText<N> bounded(const char (&field)[N]) {
  BoundedText<N> t{};
  std::memcpy(t.s, field, strnlen(field, N));
  return t;
}
template <class T>
const T& bounded(const T& value) {
  static_assert(std::is_arithmetic_v<T>, "printParams takes integers, characters and char arrays");
  return value;
}
template <std::size_t N>
const char* pass(const BoundedText<N>& t) {
  return t.s;
}
template <class T>
T pass(const T& value) {
  return value;
}
template <std::size_t N>
const char* textOf(const BoundedText<N>& t) {
  return t.s;
}
template <class T>
const char* textOf(const T&) {
  return nullptr;
}
}  // namespace detail

// What a make function returns when a text it would wrap in double quotes
// holds a double quote itself: the generator then refuses the whole line.
inline constexpr int kUnsafeText = -2;

// True when a text that the format wraps in double quotes ("\"%s\"") holds a
// double quote; texts[k] is the k-th argument when it is a text, else null.
bool quotedTextBreaksOut(const char* format, const char* const* texts, std::size_t count);

// printf into the parameter text. A char array argument of a block is inserted
// up to its NUL and never beyond its array, even when the host filled it
// completely; integers and characters pass as they are. Make functions return
// its result: kUnsafeText when a quoted text would break out of its quotes.
template <class... Args>
int printParams(char* line, const char* format, const Args&... args) {
  return [&](const auto&... bounded) {
    const char* texts[] = {detail::textOf(bounded)..., nullptr};
    if (quotedTextBreaksOut(format, texts, sizeof...(Args))) return kUnsafeText;
    return printParamsRaw(line, format, detail::pass(bounded)...);
  }(detail::bounded(args)...);
}

// The length of a block's text, up to its NUL and never beyond its array.
template <std::size_t N>
std::size_t textLen(const char (&field)[N]) {
  return strnlen(field, N);
}
template <std::size_t N>
bool isEmpty(const char (&field)[N]) {
  return field[0] == '\0';
}

// A command sent only in its action, read or test form: nothing to write.
inline int makeNothing(char*, const AtRequest*) { return 0; }

// AT<name>=<n>: one integer, "%d", for the given command type (set by default).
int makeOneInt(char* line, const AtRequest* req, int cmdType = kSet);

// AT<name>=<a>,<b>: two integers, "%d,%d".
int makeTwoInts(char* line, const AtRequest* req, int cmdType = kSet);

namespace detail {
template <class T>
struct MemberOf;
template <class C, class M>
struct MemberOf<M C::*> {
  using Class = C;
};
}  // namespace detail

// AT<name>="<text>": one quoted text of a set request, named by its field:
// makeQuotedText<&AtCscsParams::charset>(line, req).
template <auto Field>
int makeQuotedText(char* line, const AtRequest* req) {
  using Block = typename detail::MemberOf<decltype(Field)>::Class;
  Block b;
  if (!takeBlock(line, req, kSet, b)) return 0;
  return printParams(line, "\"%s\"", b.*Field);
}

// AT<name>="<pin>"[,"<newpin>"]: a PIN, and the new one only when there is
// one; the block is two 10-byte texts, pin and newpin.
template <class Block>
int makePinPair(char* line, const AtRequest* req) {
  Block b;
  if (!takeBlock(line, req, kSet, b)) return 0;
  if (isEmpty(b.newpin)) return printParams(line, "\"%s\"", b.pin);
  return printParams(line, "\"%s\",\"%s\"", b.pin, b.newpin);
}

// --------------------------------------------------------------- parse side

// The parse contract's gate: both pointers and the one command type a row acts for.
inline bool accepts(const AtResult* res, const ParsedResponse* resp, int cmdType) {
  return res != nullptr && resp != nullptr && res->cmdType == cmdType;
}
// Reports arrive with whatever cmdType the host left: only the pointers count.
inline bool acceptsAny(const AtResult* res, const ParsedResponse* resp) {
  return res != nullptr && resp != nullptr;
}
// A report row that acts only when cmdType is none of the four request types.
inline bool acceptsReport(const AtResult* res, const ParsedResponse* resp) {
  return acceptsAny(res, resp) && (res->cmdType < kAction || res->cmdType > kTest);
}

// Starts a result block: clears it in AtResult.data and sets dataLen to its size.
template <class Block>
Block& startResult(AtResult* res) {
  static_assert(std::is_trivially_copyable_v<Block>);
  static_assert(sizeof(Block) <= AT_DATA_SIZE);
  Block* b = ::new (static_cast<void*>(res->data)) Block();
  res->dataLen = sizeof(Block);
  return *b;
}

// The parameter text a parse function reads.
inline char* paras(ParsedResponse* resp) { return resp->strResParas; }

// Copies src into a fixed field, at most maxChars characters and never more
// than the field holds; a NUL follows when there is room. With the default
// maxChars the field always stays NUL-terminated.
template <std::size_t N>
void copyField(char (&dst)[N], const char* src, std::size_t maxChars = N - 1) {
  static_assert(N > 0);
  std::memset(dst, 0, N);
  if (src == nullptr) return;
  const std::size_t limit = maxChars < N ? maxChars : N;
  std::memcpy(dst, src, strnlen(src, limit));
}

// The answer gives no data: dataLen 0 for the one command type of the row.
int parseDataLenZero(AtResult* res, ParsedResponse* resp, int cmdType);

// Whether a scan reads the parameter text as it arrived or tokenised first.
enum class Scan { kRaw, kTokenised };

// One integer, "%d", for the one command type of the row; 0 when the answer has none.
int parseOneInt(AtResult* res, ParsedResponse* resp, int cmdType, Scan scan = Scan::kRaw);

// Scans integers of the raw text straight into a block's fields with a
// "%d" format; fields the text does not supply keep their values.
template <class... Fields>
int scanInts(const char* text, const char* format, Fields&... fields) {
  static_assert((std::is_same_v<Fields, int32_t> && ...), "scanInts fills int32_t fields");
  static_assert(std::is_same_v<int32_t, int>, "a %d conversion stores an int");
  return std::sscanf(text, format, &fields...);
}

// A set answered without data, a read answered with one integer.
int parseSetOrReadInt(AtResult* res, ParsedResponse* resp);

// Two integers, "%d,%d" from the raw text, for the one command type of the row.
int parseTwoInts(AtResult* res, ParsedResponse* resp, int cmdType);

// Three integers, "%d,%d,%d" from the raw text, for the one command type of the row.
int parseThreeInts(AtResult* res, ParsedResponse* resp, int cmdType);

// A row whose parse function has nothing to decode.
inline int parseNothing(AtResult*, ParsedResponse*) { return 0; }

// Runs fn with a cleared entry list of this thread (300 entries of 2048 bytes),
// kept between calls so that a list parse does not pay for allocating it.
class EntryScratch {
 public:
  EntryScratch();
  ~EntryScratch();
  EntryScratch(const EntryScratch&) = delete;
  EntryScratch& operator=(const EntryScratch&) = delete;
  AtEntryList& list() { return *list_; }

 private:
  AtEntryList* list_;
  bool owned_;
};

}  // namespace kovra::cmd
