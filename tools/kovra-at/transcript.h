// Reading a session transcript. One entry a line:
//   > AT+CSQ\r         what the host sent
//   \r\n+CSQ: 20,99    what the modem sent (every other line)
//   @ chunk            the modem's bytes so far arrived as one read
//   # text             a comment, shown in the replay; it ends a chunk too
// Host and modem text use the tool's escapes (\r, \n, \t, \\, \xHH); a line
// break in the file is not a byte. A modem line that begins with "> ", "@" or
// "#" writes that first character as \x3E, \x40 or \x23. Empty lines are
// passed over, and a CR that ends a line of the file is not part of it.
#pragma once

#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace kovra::at {

struct TranscriptEntry {
  enum class Kind { Sent, Chunk, Comment };
  Kind kind;
  std::string text;  // the bytes sent or received, or the comment
  int line;          // where it starts in the file
};

// The modem's bytes between two host lines, chunk marks or comments make one chunk.
// Empty, with the reason and line number in *error, for a bad escape or an
// unknown "@" line.
std::optional<std::vector<TranscriptEntry>> readTranscript(std::istream& in, std::string* error);

}  // namespace kovra::at
