// A fixed set of needles searched for together, outside double quotes, in
// one walk over a text. Every quote-aware search that starts at the same
// place sees the same quote state at every position, so one walk gives the
// same answers as one Find_Sub_Str per needle.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string_view>

namespace kovra::engine {

class NeedleSet {
 public:
  static constexpr std::size_t kMaxNeedles = 64;

  NeedleSet(std::initializer_list<std::string_view> needles) {
    for (auto n : needles) add(n);
  }
  template <std::size_t N>
  explicit NeedleSet(const std::array<std::string_view, N>& needles, std::string_view extra = {}) {
    for (auto n : needles) add(n);
    if (!extra.empty()) add(extra);
  }

  std::size_t size() const { return count_; }

  // The earliest position at which any needle starts; null when none does.
  const char* firstOfAny(const char* text) const {
    bool inside = false;
    for (const char* p = text; *p != '\0'; ++p) {
      if (*p == '"') inside = !inside;
      if (inside) continue;
      for (const auto i : byFirst_[static_cast<unsigned char>(*p)]) {
        if (i == kNone) break;
        if (startsWith(p, needles_[i])) return p;
      }
    }
    return nullptr;
  }

  // Where each needle first starts (null for one that does not occur), in
  // the order the needles were given.
  void firstOfEach(const char* text, const char** first) const {
    for (std::size_t i = 0; i < count_; ++i) first[i] = nullptr;
    std::size_t found = 0;
    bool inside = false;
    for (const char* p = text; *p != '\0' && found < count_; ++p) {
      if (*p == '"') inside = !inside;
      if (inside) continue;
      for (const auto i : byFirst_[static_cast<unsigned char>(*p)]) {
        if (i == kNone) break;
        if (first[i] == nullptr && startsWith(p, needles_[i])) {
          first[i] = p;
          ++found;
        }
      }
    }
  }

 private:
  static constexpr unsigned char kNone = 0xFF;
  static constexpr std::size_t kPerByte = 32;

  static bool startsWith(const char* p, std::string_view needle) {
    for (char c : needle) {
      if (*p != c) return false;  // also stops at the text's NUL
      ++p;
    }
    return true;
  }

  void add(std::string_view n) {
    // A needle that began with a quote could only match where a quoted
    // stretch closes; none of the engine's does, and the walk relies on it.
    if (n.empty() || n[0] == '"' || count_ == kMaxNeedles) return;
    auto& slots = byFirst_[static_cast<unsigned char>(n[0])];
    for (auto& s : slots) {
      if (s == kNone) {
        s = static_cast<unsigned char>(count_);
        needles_[count_++] = n;
        return;
      }
    }
  }

  std::array<std::string_view, kMaxNeedles> needles_{};
  std::size_t count_ = 0;
  std::array<std::array<unsigned char, kPerByte>, 256> byFirst_ = [] {
    std::array<std::array<unsigned char, kPerByte>, 256> a{};
    for (auto& row : a) row.fill(kNone);
    return a;
  }();
};

}  // namespace kovra::engine
