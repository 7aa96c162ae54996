// The tool's one notation for bytes as text, in transcripts and in all it
// prints: \r, \n, \t, \\ and \xHH for every other byte outside printable
// ASCII.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kovra::at {

// quoted: also writes a double quote as \", for text shown between quotes.
std::string escape(std::string_view bytes, bool quoted = false);

// The bytes an escaped text stands for; \" is accepted too. Empty, with the
// reason in *error, for an unknown or cut escape.
std::optional<std::string> unescape(std::string_view text, std::string* error);

}  // namespace kovra::at
