#include "engine/commands/field_reader.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

namespace kovra::cmd {

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
constexpr char kEmptyMark = static_cast<char>(AT_MARK_EMPTY);
}  // namespace

const char* FieldReader::token(std::size_t* len) {
  if (failed_) return nullptr;
  while (isBlank(*p_)) ++p_;
  if (*p_ == '\0') {
    failed_ = true;
    return nullptr;
  }
  const char* start = p_;
  while (*p_ != '\0' && !isBlank(*p_)) ++p_;
  *len = static_cast<std::size_t>(p_ - start);
  return start;
}

FieldReader& FieldReader::integer(int32_t& out) {
  if (failed_) return *this;
  while (isBlank(*p_)) ++p_;
  if (p_[0] == kEmptyMark && (p_[1] == '\0' || isBlank(p_[1]))) {
    ++p_;  // an empty field: nothing to read, and the fields behind it still count
    return *this;
  }
  // A number beyond 32 bits is clamped, where a "%d" scan's result is undefined.
  char* end = nullptr;
  const long long value = std::strtoll(p_, &end, 10);
  if (end == p_) {
    failed_ = true;
    return *this;
  }
  out = static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
  p_ = end;
  return *this;
}

FieldReader& FieldReader::skip() {
  std::size_t len = 0;
  token(&len);
  return *this;
}

}  // namespace kovra::cmd
