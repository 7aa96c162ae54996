/*
 * Builds the entry list in one pass over the stream. Modem lines are unescaped and gathered in one
 * open chunk, which joins the list when a host line, a comment, a chunk mark or the end of input
 * closes it, ahead of the entry that closed it. The first bad line ends the read with no entries
 * returned.
 */
#include "transcript.h"

#include <string_view>

#include "escape.h"

namespace kovra::at {

namespace {

constexpr std::string_view kSentPrefix = "> ";
constexpr std::string_view kChunkMark = "@ chunk";

std::string_view trimmedRight(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<std::vector<TranscriptEntry>> readTranscript(std::istream& in, std::string* error) {
  std::vector<TranscriptEntry> entries;
  TranscriptEntry chunk{TranscriptEntry::Kind::Chunk, {}, 0};
  const auto closeChunk = [&] {
    // Two marks in a row, or a mark right after a host line, find no bytes and so add no entry.
    if (!chunk.text.empty()) entries.push_back(chunk);
    chunk = {TranscriptEntry::Kind::Chunk, {}, 0};
  };
  const auto fail = [&](int lineNo, const std::string& why) {
    if (error != nullptr) *error = "line " + std::to_string(lineNo) + ": " + why;
    return std::nullopt;
  };

  std::string raw;
  int lineNo = 0;
  while (std::getline(in, raw)) {
    ++lineNo;
    std::string_view line = raw;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;

    if (line.front() == '#') {
      closeChunk();
      entries.push_back({TranscriptEntry::Kind::Comment, std::string(line), lineNo});
      continue;
    }
    if (line.front() == '@') {
      if (trimmedRight(line) != kChunkMark) return fail(lineNo, "unknown line " + std::string(line));
      closeChunk();
      continue;
    }
    const bool sent = line.substr(0, kSentPrefix.size()) == kSentPrefix;
    std::string why;
    const auto bytes = unescape(sent ? line.substr(kSentPrefix.size()) : line, &why);
    if (!bytes) return fail(lineNo, why);
    if (sent) {
      closeChunk();
      entries.push_back({TranscriptEntry::Kind::Sent, *bytes, lineNo});
    } else {
      if (chunk.text.empty()) chunk.line = lineNo;
      chunk.text += *bytes;
    }
  }
  closeChunk();
  return entries;
}

}  // namespace kovra::at
