// Naming commands the way people write them: by table name or id, by type
// word, and by the command line that was sent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kovra::at {

// The row of a table name ("+CSQ", "" for the empty command) or of an id
// ("0x0701", or decimal).
std::optional<uint32_t> rowOf(std::string_view nameOrId);

// "action", "set", "read", "test" and back; 0 is "none", any other "type N".
std::optional<uint8_t> cmdTypeOf(std::string_view word);
std::string cmdTypeName(uint8_t cmdType);

// 0x0701 "+CSQ", or 0x0000 (no row).
std::string rowLabel(uint16_t id);

struct SentCommand {
  uint16_t cmdId;
  uint8_t cmdType;
};

// The command a sent line carries: the longest table name that the text after
// "AT" begins with (the empty command when none does), then "=?" test, "?"
// read, "=" set, anything else action. Empty for a line that does not begin
// with "AT" (the second stage of a message, for one).
std::optional<SentCommand> commandOfLine(std::string_view line);

}  // namespace kovra::at
