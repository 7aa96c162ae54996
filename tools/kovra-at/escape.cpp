/*
 * Converts raw bytes to printable text and back, one character at a time and without shared state.
 * What escape writes, unescape reads back to the same bytes, whether or not quotes were escaped. A
 * malformed escape stops unescape at once, and no partial result is returned.
 */
#include "escape.h"

#include <cstdio>

namespace kovra::at {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string escape(std::string_view bytes, bool quoted) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    // Plain char may be signed; without this cast byte 0xE9 would be negative and print as more
    // than two hex digits.
    const auto u = static_cast<unsigned char>(c);
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\\') {
      // Doubling the backslash keeps a literal backslash followed by r distinct from an escaped
      // CR.
      out += "\\\\";
    } else if (c == '"' && quoted) {
      out += "\\\"";
    } else if (u < 0x20 || u > 0x7E) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<std::string> unescape(std::string_view text, std::string* error) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) {
      if (error != nullptr) *error = "a backslash ends the text";
      return std::nullopt;
    }
    switch (text[i]) {
      case 'r': out += '\r'; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case '\\': out += '\\'; break;
      case '"': out += '"'; break;
      case 'x': {
        // The bounds checks give -1 past the end, so a cut escape fails like one with a bad digit.
        const int hi = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
        const int lo = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
        if (hi < 0 || lo < 0) {
          if (error != nullptr) *error = "\\x needs two hexadecimal digits";
          return std::nullopt;
        }
        out += static_cast<char>(hi * 16 + lo);
        // Stops on the second digit, as the loop's own increment steps past it: \x1A yields 1 * 16
        // + 10 = 26.
        i += 2;
        break;
      }
      default:
        if (error != nullptr) *error = std::string("unknown escape \\") + text[i];
        return std::nullopt;
    }
  }
  return out;
}

}  // namespace kovra::at
