/*
 * Turns the raw bytes of a block into readable output by walking its field descriptors, each of
 * which gives a kind, an offset, an element size and a count. renderText and renderJson make the
 * same walk and treat each kind alike, so a new kind has to be handled in both, and in both scalar
 * helpers if it holds a single value. Lists recurse with the entry's own descriptor. Nothing here
 * checks lengths: data must cover the whole block.
 */
#include "render.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "escape.h"

namespace kovra::at {

namespace {

// Copied with memcpy because a field's address in a byte buffer need not be aligned for an
// int32_t. The bytes are taken in the host's own order.
int32_t int32At(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

float floatAt(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// A text field up to its NUL or its size, whichever comes first.
std::string_view textAt(const uint8_t* p, std::size_t size) {
  const char* s = reinterpret_cast<const char*>(p);
  // The bound matters for a field filled to its last byte, which has no NUL. The view points into
  // the block and is valid only as long as the data.
  return {s, strnlen(s, size)};
}

bool allZero(const uint8_t* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] != 0) return false;
  }
  return true;
}

std::string quoted(std::string_view text) { return "\"" + escape(text, true) + "\""; }

std::string floatText(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
  return text;
}

// The value of a field of one element, as a text line shows it.
std::string scalarText(const FieldDesc& f, const uint8_t* p) {
  switch (f.kind) {
    case Kind::Int32: return std::to_string(int32At(p));
    // The cast brings back the sign: byte 0xFF shows as -1 here and as 255 for UInt8.
    case Kind::Int8: return std::to_string(static_cast<int8_t>(*p));
    case Kind::UInt8: return std::to_string(*p);
    // A NUL character becomes an empty string, not an escaped zero byte.
    case Kind::Char: return quoted(std::string_view(reinterpret_cast<const char*>(p), *p == 0 ? 0 : 1));
    case Kind::Float: return floatText(floatAt(p));
    case Kind::Text: return quoted(textAt(p, f.elemSize));
    default: return {};
  }
}

nlohmann::ordered_json scalarJson(const FieldDesc& f, const uint8_t* p) {
  switch (f.kind) {
    case Kind::Int32: return int32At(p);
    case Kind::Int8: return static_cast<int8_t>(*p);
    case Kind::UInt8: return *p;
    case Kind::Char: return escape(std::string_view(reinterpret_cast<const char*>(p), *p == 0 ? 0 : 1));
    case Kind::Float: return floatAt(p);
    case Kind::Text: return escape(textAt(p, f.elemSize));
    default: return nullptr;
  }
}

}  // namespace

// Scans the full capacity instead of stopping at the first empty entry, so gaps survive and
// indexes stay true: of four entries used, zero, used, zero, the result is 3.
std::size_t shownEntries(const FieldDesc& f, const uint8_t* data) {
  std::size_t shown = 0;
  for (std::size_t i = 0; i < f.count; ++i) {
    if (!allZero(data + f.offset + i * f.elemSize, f.elemSize)) shown = i + 1;
  }
  return shown;
}

void renderText(std::ostream& out, const BlockDesc& block, const uint8_t* data, int indent) {
  const std::string pad(static_cast<std::size_t>(indent), ' ');
  for (const FieldDesc& f : block.fields) {
    const uint8_t* p = data + f.offset;
    switch (f.kind) {
      case Kind::Bytes:
        break;
      // Integer arrays are printed at full count, trailing zeros included, since a zero may be a
      // real value.
      case Kind::Int32Array: {
        out << pad << f.name << " = [";
        for (std::size_t i = 0; i < f.count; ++i) out << (i == 0 ? "" : ", ") << int32At(p + i * f.elemSize);
        out << "]\n";
        break;
      }
      case Kind::TextArray:
      case Kind::List: {
        const std::size_t shown = shownEntries(f, data);
        if (shown == 0) out << pad << f.name << " = []\n";
        for (std::size_t i = 0; i < shown; ++i) {
          const uint8_t* e = p + i * f.elemSize;
          if (f.kind == Kind::TextArray) {
            out << pad << f.name << '[' << i << "] = " << quoted(textAt(e, f.elemSize)) << '\n';
          } else {
            out << pad << f.name << '[' << i << "]\n";
            // Offsets in the entry's descriptor count from the start of the entry, so e is passed
            // and not the block's start.
            renderText(out, f.entry(), e, indent + 2);
          }
        }
        break;
      }
      default:
        out << pad << f.name << " = " << scalarText(f, p) << '\n';
        break;
    }
  }
}

nlohmann::ordered_json renderJson(const BlockDesc& block, const uint8_t* data) {
  nlohmann::ordered_json obj = nlohmann::ordered_json::object();
  for (const FieldDesc& f : block.fields) {
    const uint8_t* p = data + f.offset;
    switch (f.kind) {
      case Kind::Bytes:
        break;
      case Kind::Int32Array: {
        nlohmann::ordered_json values = nlohmann::ordered_json::array();
        for (std::size_t i = 0; i < f.count; ++i) values.push_back(int32At(p + i * f.elemSize));
        obj[f.name] = std::move(values);
        break;
      }
      case Kind::TextArray:
      case Kind::List: {
        nlohmann::ordered_json entries = nlohmann::ordered_json::array();
        const std::size_t shown = shownEntries(f, data);
        for (std::size_t i = 0; i < shown; ++i) {
          const uint8_t* e = p + i * f.elemSize;
          if (f.kind == Kind::TextArray) {
            entries.push_back(escape(textAt(e, f.elemSize)));
          } else {
            entries.push_back(renderJson(f.entry(), e));
          }
        }
        obj[f.name] = std::move(entries);
        break;
      }
      // Scalars keep their JSON type: numbers stay numbers, while text is escaped without the
      // quotes that the text form adds.
      default:
        obj[f.name] = scalarJson(f, p);
        break;
    }
  }
  return obj;
}

}  // namespace kovra::at
