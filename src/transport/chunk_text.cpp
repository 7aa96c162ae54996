// UTF-8 as the readers see it: characters a read cut in two, bytes that are
// not UTF-8 at all, and the masked and escaped dump of every read.
#include "transport/chunk_text.h"

#include <algorithm>
#include <cstring>

#include "transport/secrets.h"

namespace kovra::transport {

namespace {

// What a first byte says about its character: the length, and the range its
// second byte must lie in, which rules out overlong forms, surrogates and
// code points past U+10FFFF. Length 0: the byte begins no character.
struct Lead {
  std::size_t length;
  uint8_t low, high;
};

Lead leadOf(uint8_t b) {
  if (b < 0x80) return {1, 0, 0};
  if (b < 0xC2) return {0, 0, 0};  // a continuation byte, or the overlong C0/C1
  if (b < 0xE0) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b < 0xF0) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b < 0xF4) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

// Whether the bytes after the first (at most lead.length - 1 of them) are
// the ones that character may have.
bool continues(const Lead& lead, const uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 1; i < count; ++i) {
    const uint8_t low = i == 1 ? lead.low : 0x80;
    const uint8_t high = i == 1 ? lead.high : 0xBF;
    if (bytes[i] < low || bytes[i] > high) return false;
  }
  return true;
}

// The length of the well-formed character at the start, or 0.
std::size_t characterAt(const uint8_t* bytes, std::size_t size) {
  const Lead lead = leadOf(bytes[0]);
  if (lead.length == 0 || lead.length > size) return 0;
  return continues(lead, bytes, lead.length) ? lead.length : 0;
}

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

// Longer than the longest command name that carries a secret.
constexpr std::size_t kLineTail = 16;

}  // namespace

std::size_t textLength(const uint8_t* bytes, std::size_t size) {
  if (bytes == nullptr) return 0;
  const void* nul = std::memchr(bytes, 0, size);
  return nul == nullptr ? size : static_cast<std::size_t>(static_cast<const uint8_t*>(nul) - bytes);
}

std::size_t cutCharacterLength(const uint8_t* bytes, std::size_t size) {
  if (bytes == nullptr) return 0;
  for (std::size_t k = 1; k <= std::min(kMaxCutCharacter, size); ++k) {
    const uint8_t* start = bytes + size - k;
    if ((*start & 0xC0) == 0x80) continue;  // a continuation byte: the start lies further back
    const Lead lead = leadOf(*start);
    return lead.length > k && continues(lead, start, k) ? k : 0;
  }
  return 0;
}

std::string escapedText(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    if (const std::size_t n = characterAt(p + i, bytes.size() - i); n > 0) {
      out.append(bytes.substr(i, n));
      i += n;
      continue;
    }
    out += "\\x";
    out += kDigits[p[i] >> 4];
    out += kDigits[p[i] & 0x0F];
    ++i;
  }
  return out;
}

std::string ReadDump::text(std::string_view bytes) {
  // The read behind the end of the line under way, so that a command name
  // the last read cut is whole again.
  std::string joined = secretLine_ ? std::string() : lineTail_;
  const std::size_t front = joined.size();
  joined.append(bytes);
  const std::string_view all(joined);
  std::string masked = maskedText(all);
  if (masked.size() == all.size()) {
    masked.erase(0, front);
  } else {
    // Masking that does not keep the length: the bytes of this read cannot
    // be told apart, so its share of the line under way is masked whole.
    masked = maskedText(bytes);
    const std::size_t firstEnd = all.find_first_of("\r\n");
    const std::string_view first = all.substr(0, firstEnd);
    if (maskedCommandLine(first) != first) secretLine_ = true;
  }
  if (secretLine_) {
    for (char& c : masked) {
      if (isLineEnd(c)) break;
      c = '*';
    }
  }

  const std::size_t lastEnd = all.find_last_of("\r\n");
  const std::string_view line = lastEnd == std::string_view::npos ? all : all.substr(lastEnd + 1);
  if (lastEnd != std::string_view::npos) secretLine_ = false;
  // A name with nothing behind it yet masks nothing; the tail keeps it.
  secretLine_ = secretLine_ || maskedCommandLine(line) != line;
  lineTail_.assign(line.substr(line.size() - std::min(line.size(), kLineTail)));
  return escapedText(masked);
}

}  // namespace kovra::transport
