// The receive framing kept up to date as the receive buffer changes, so that
// a chunk costs what the chunk holds, not what the buffer holds.
//
// One automaton walks every byte once, outside double quotes, and notes where
// each end mark, line end, prompt, multi-line report and list or report tag
// starts. It keeps its state between chunks, so a mark cut in two by a read
// is found when its second half arrives. Every question the framing and the
// two adjustments ask ("the first line end at or after here", "is there a
// multi-line report anywhere behind the mark") is then a look-up in those
// notes instead of a new walk over the buffer. The answers are those of
// Find_At_Res_End_Flg and Find_Sub_Str on the same text.
//
// Positions are offsets into the text. A text is only ever read from a point
// outside quotes (its start, or the end of a response cut off), and from such
// a point every later byte has the same quote state as seen from the start,
// so one walk serves every start.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "kovra/hostfw.h"

namespace kovra::transport {

// Vendor reports that can interrupt a list response, and list responses of
// several lines; each is searched in this order.
inline constexpr char AtAutoNotifyFlgTab[5][30] = {"+YDONR:", "+YPASR:", "+YUSIMR:", "+YOPERTER:", "+YPSTM:"};
inline constexpr char AtLongResponseFlgTab[5][30] = {"+CMGL:", "+CPBR:", "+CNUM:", "*TSTGC:", "+CLCC:"};

// Which end marks the settings select.
struct FramingSettings {
  bool icera = false;          // "Main"/"DeviceType" is "Icera"
  bool ussdEndsIcera = false;  // and "USSD"/"USSD_ProcessCUSDAsEndFlag" is on
};

// The framing's settings, decoded again only when the settings were
// replaced: otherwise one atomic load.
class FramingSettingsCache {
 public:
  FramingSettingsCache();
  const FramingSettings& current() {
    return config_->generation() == generation_ ? settings_ : decode();
  }

 private:
  const FramingSettings& decode();

  const ConfigManager* config_;
  uint64_t generation_ = UINT64_MAX;
  FramingSettings settings_;
};

class Framer {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  // Tags of the two tables: 0..4 AtAutoNotifyFlgTab, 5..9 AtLongResponseFlgTab.
  static constexpr std::size_t kTagCount = 10;
  static constexpr std::size_t kFirstListTag = 5;

  // text: the NUL-terminated area whose content this follows; empty at first.
  explicit Framer(const char* text);

  // The text is now `length` bytes long; what stood before is unchanged.
  void grew(std::size_t length);
  // The first n bytes went and the rest moved to the start; n ends a
  // response or an echo (a point outside quotes).
  void droppedFront(std::size_t n);
  // Everything from `from` on is new, `length` bytes in all now; inside:
  // the quote state at `from`, as the unchanged text before it leaves it.
  void rewritten(std::size_t from, bool inside, std::size_t length);
  // The whole text is new.
  void restarted(std::size_t length);

  std::size_t length() const { return length_; }

  // Find_At_Res_End_Flg(text + from): just past the first complete response
  // from `from` on, or npos. from: 0 or the end of a response.
  std::size_t endOfResponse(std::size_t from, const FramingSettings& settings) {
    // Mostly there is nothing to end yet: no mark, and a first line that is
    // no report of its own.
    if (from >= length_) return npos;
    if (from == noLeadingReport_ && sameSettings(settings, noLeadingReportSettings_) &&
        firstMark(from, settings) == npos) {
      return npos;
    }
    return endOfResponseAfterAll(from, settings);
  }
  // Find_Sub_Str(text + from, "\r\n") for a `from` outside quotes.
  std::size_t firstLineEnd(std::size_t from) const { return first(kLineEnd, from); }
  // Find_Sub_Str(text, tag) for tag i of the two tables.
  std::size_t firstTag(std::size_t i) const { return first(kTag0 + i, 0); }
  // Whether any of `count` tags from tag i occurs.
  bool anyTag(std::size_t i, std::size_t count) const {
    return (noted_ >> (kTag0 + i) & ((1u << count) - 1)) != 0;
  }

  struct Tables;  // the automaton, made once (framer.cpp)

  // What is noted, one ascending list of starts each.
  enum List : uint8_t {
    kMarkAll,      // end marks of every device type
    kMarkGeneral,  // only without the Icera table
    kMarkIcera,    // only with it
    kMarkUssd,     // only with it and the USSD switch on
    kLineEnd,
    kPrompt,
    kMultiLine,
    kTag0,
    kListCount = kTag0 + kTagCount
  };

 private:
  // Skipping empty lines is remembered, so that a run of them is not walked
  // again for every chunk.
  struct Skip {
    std::size_t from = npos;
    std::size_t to = 0;
  };

  static bool sameSettings(const FramingSettings& a, const FramingSettings& b) {
    return a.icera == b.icera && a.ussdEndsIcera == b.ussdEndsIcera;
  }
  std::size_t endOfResponseAfterAll(std::size_t from, const FramingSettings& settings);
  void scan(std::size_t from, std::size_t to);
  std::size_t first(std::size_t list, std::size_t from) const {
    const auto& l = found_[list];
    if (l.empty()) return npos;
    return from <= l.front() ? l.front() : firstAfterFront(l, from);
  }
  static std::size_t firstAfterFront(const std::vector<uint32_t>& list, std::size_t from);
  std::size_t firstMark(std::size_t from, const FramingSettings& settings) const {
    const std::size_t mark = first(kMarkAll, from);
    if (!settings.icera) return std::min(mark, first(kMarkGeneral, from));
    const std::size_t icera = std::min(mark, first(kMarkIcera, from));
    return settings.ussdEndsIcera ? std::min(icera, first(kMarkUssd, from)) : icera;
  }
  std::size_t skipEmptyLines(std::size_t from, Skip& memo);
  std::size_t leadingReportEnd(std::size_t from, const FramingSettings& settings);
  void forgetSkips();
  void recountNoted();

  const Tables* tables_;
  const char* text_;
  std::size_t length_ = 0;
  uint32_t state_ = 0;   // the automaton's, at length_
  bool inside_ = false;  // within double quotes at length_
  std::array<std::vector<uint32_t>, kListCount> found_;  // ascending starts
  uint32_t noted_ = 0;  // bit l: found_[l] is not empty
  static_assert(kListCount <= 32);
  Skip lineSkip_;
  Skip nextSkip_;
  // A start whose first line can no longer be a report of its own, whatever
  // follows (with these settings): the leading-report rule is not asked again.
  std::size_t noLeadingReport_ = npos;
  FramingSettings noLeadingReportSettings_;
};

}  // namespace kovra::transport
