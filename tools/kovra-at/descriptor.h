// Field descriptors: what the tool knows about the layout of a parameter or
// result block. Each field's offset and size come from the struct itself
// (offsetof, sizeof) and its kind from the member's declared type, so a
// descriptor cannot claim a layout the struct does not have; a missing or
// extra field shows as a gap or an overlap, which the tool's tests look for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

namespace kovra::at {

enum class Kind {
  Int32,       // int32_t
  Int8,        // int8_t
  UInt8,       // uint8_t
  Char,        // one char
  Float,       // float
  Text,        // char[N]: up to its NUL or N characters
  TextArray,   // char[count][N]
  Int32Array,  // int32_t[count]
  Bytes,       // uint8_t[N]: the host's own or padding, never meaningful
  List,        // Entry[count], each entry with descriptors of its own
};

struct BlockDesc;

struct FieldDesc {
  const char* name;
  std::size_t offset;
  std::size_t size;      // of the whole member
  Kind kind;
  std::size_t count;     // elements of an array kind, else 1
  std::size_t elemSize;  // bytes of one element (of a Text: its N)
  const BlockDesc& (*entry)();  // the entry block of a List, else null
};

struct BlockDesc {
  const char* name;
  std::size_t size;
  std::span<const FieldDesc> fields;
};

// The descriptor of one block struct; each one is defined in blocks.cpp.
template <class Block>
const BlockDesc& descriptorOf();

template <class>
inline constexpr bool kUnsupportedMember = false;

template <class M>
constexpr FieldDesc makeField(const char* name, std::size_t offset, std::size_t size) {
  if constexpr (std::is_same_v<M, int32_t>) {
    return {name, offset, size, Kind::Int32, 1, size, nullptr};
  } else if constexpr (std::is_same_v<M, int8_t>) {
    return {name, offset, size, Kind::Int8, 1, size, nullptr};
  } else if constexpr (std::is_same_v<M, uint8_t>) {
    return {name, offset, size, Kind::UInt8, 1, size, nullptr};
  } else if constexpr (std::is_same_v<M, char>) {
    return {name, offset, size, Kind::Char, 1, size, nullptr};
  } else if constexpr (std::is_same_v<M, float>) {
    return {name, offset, size, Kind::Float, 1, size, nullptr};
  } else if constexpr (std::is_array_v<M>) {
    using E = std::remove_extent_t<M>;
    constexpr std::size_t n = std::extent_v<M>;
    if constexpr (std::is_same_v<E, char>) {
      return {name, offset, size, Kind::Text, 1, n, nullptr};
    } else if constexpr (std::is_array_v<E> && std::is_same_v<std::remove_extent_t<E>, char>) {
      return {name, offset, size, Kind::TextArray, n, sizeof(E), nullptr};
    } else if constexpr (std::is_same_v<E, int32_t>) {
      return {name, offset, size, Kind::Int32Array, n, sizeof(E), nullptr};
    } else if constexpr (std::is_same_v<E, uint8_t>) {
      return {name, offset, size, Kind::Bytes, 1, n, nullptr};
    } else if constexpr (std::is_class_v<E>) {
      return {name, offset, size, Kind::List, n, sizeof(E), &descriptorOf<E>};
    } else {
      static_assert(kUnsupportedMember<M>, "a member type the descriptors do not know");
    }
  } else {
    static_assert(kUnsupportedMember<M>, "a member type the descriptors do not know");
  }
}

}  // namespace kovra::at

// One field of the block S that the enclosing KOVRA_AT_BLOCK names.
#define KOVRA_AT_FIELD(member) \
  ::kovra::at::makeField<decltype(S::member)>(#member, offsetof(S, member), sizeof(S::member))

// Defines, inside namespace kovra::at, the descriptor of a block struct from
// its fields in struct order.
#define KOVRA_AT_BLOCK(Type, ...)                              \
  template <>                                                  \
  const BlockDesc& descriptorOf<Type>() {                      \
    using S = Type;                                            \
    static constexpr FieldDesc kFields[] = {__VA_ARGS__};      \
    static constexpr BlockDesc kDesc{#Type, sizeof(S), kFields}; \
    return kDesc;                                              \
  }
