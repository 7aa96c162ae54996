/*
 * Writes textual values into the raw bytes of a parameter block, guided by its field descriptors.
 * setField finds the field by name, converts the text according to the field's kind and stores the
 * result at the field's offset. Every check runs before the first write, so a rejected value
 * leaves the block as it was. An empty optional means success; a string is the reason for failure.
 */
#include "fill.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "escape.h"

namespace kovra::at {

namespace {

// Arrays of elements, raw bytes and lists have no single text form here, so setField reports them
// just like unknown names.
bool settable(Kind kind) {
  switch (kind) {
    case Kind::Int32:
    case Kind::Int8:
    case Kind::UInt8:
    case Kind::Char:
    case Kind::Float:
    case Kind::Text:
      return true;
    default:
      return false;
  }
}

// The whole text as a decimal integer within [low, high].
std::optional<long long> integerOf(std::string_view value, long long low, long long high) {
  const std::string text(value);
  if (text.empty()) return std::nullopt;
  // strtoll sets errno on overflow but does not clear it on success, so a stale value would reject
  // a good number.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  // The end pointer must reach the last character, which turns down "12x" as well as text without
  // digits.
  if (errno != 0 || end != text.c_str() + text.size() || v < low || v > high) return std::nullopt;
  return v;
}

}  // namespace

const FieldDesc* findField(const BlockDesc& block, std::string_view name) {
  for (const FieldDesc& f : block.fields) {
    if (name == f.name) return &f;
  }
  return nullptr;
}

std::string settableFields(const BlockDesc& block) {
  std::string names;
  for (const FieldDesc& f : block.fields) {
    if (!settable(f.kind)) continue;
    if (!names.empty()) names += ", ";
    names += f.name;
  }
  return names;
}

std::optional<std::string> setField(const BlockDesc& block, uint8_t* data, std::string_view name,
                                    std::string_view value) {
  const FieldDesc* f = findField(block, name);
  if (f == nullptr || !settable(f->kind)) {
    return "unknown field " + std::string(name) + " (" + block.name + " takes " + settableFields(block) + ")";
  }
  // data must point to at least block.size writable bytes, since the offset is applied without a
  // further check.
  uint8_t* p = data + f->offset;
  const std::string bad = "bad value for " + std::string(name) + ": " + std::string(value);
  switch (f->kind) {
    case Kind::Int32: {
      const auto v = integerOf(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
      if (!v) return bad + " (a 32-bit integer)";
      const auto i = static_cast<int32_t>(*v);
      // Copied bytewise because p is a plain byte pointer with no promise of int32_t alignment.
      std::memcpy(p, &i, sizeof i);
      return std::nullopt;
    }
    case Kind::Int8:
    case Kind::UInt8: {
      const bool isSigned = f->kind == Kind::Int8;
      // For a signed field -1 passes and is stored as byte 0xFF; for an unsigned one it is
      // refused.
      const auto v = integerOf(value, isSigned ? -128 : 0, isSigned ? 127 : 255);
      if (!v) return bad + (isSigned ? " (-128 to 127)" : " (0 to 255)");
      *p = static_cast<uint8_t>(*v);
      return std::nullopt;
    }
    case Kind::Float: {
      const std::string text(value);
      char* end = nullptr;
      const float v = std::strtof(text.c_str(), &end);
      if (text.empty() || end != text.c_str() + text.size()) return bad + " (a number)";
      std::memcpy(p, &v, sizeof v);
      return std::nullopt;
    }
    case Kind::Char:
    case Kind::Text: {
      std::string error;
      // Decoding comes first so that the limits count real bytes: \r takes one place in the field,
      // not two.
      const auto bytes = unescape(value, &error);
      if (!bytes) return bad + " (" + error + ")";
      if (f->kind == Kind::Char && bytes->size() != 1) return bad + " (one character)";
      // A text may fill its field without a NUL; the engine never reads past it.
      if (bytes->size() > f->elemSize) return bad + " (at most " + std::to_string(f->elemSize) + " characters)";
      if (bytes->find('\0') != std::string::npos) return bad + " (a NUL would end the text)";
      // Clearing the whole field first keeps the tail of an earlier, longer value from showing
      // behind a shorter one.
      std::memset(p, 0, f->size);
      std::memcpy(p, bytes->data(), bytes->size());
      return std::nullopt;
    }
    default:
      return bad;
  }
}

}  // namespace kovra::at
