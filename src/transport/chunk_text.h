// What the readers make of the bytes they read before the pipeline sees
// them: where a read cut a UTF-8 character in two, and the level-1 dump of a
// read as it may reach the log (secrets masked, bytes that are not UTF-8
// escaped).
#ifndef KOVRA_TRANSPORT_CHUNK_TEXT_H
#define KOVRA_TRANSPORT_CHUNK_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kovra::transport {

// A character is at most four bytes, so a read cuts off at most three.
constexpr std::size_t kMaxCutCharacter = 3;

// The bytes up to the first NUL, or all of them.
std::size_t textLength(const uint8_t* bytes, std::size_t size);

// How many bytes at the end are the start of a UTF-8 character that the next
// read completes (0 to 3). Bytes that cannot begin a character, or that
// could not continue the one begun, count as complete: they go on as they are.
std::size_t cutCharacterLength(const uint8_t* bytes, std::size_t size);

// The text with each byte that is not part of a well-formed UTF-8 character
// written as \xHH; the rest unchanged.
std::string escapedText(std::string_view bytes);

// The dump of a stream of reads, one read at a time. The modem echoes
// command lines, and a read may end anywhere in an echo: the line under way
// is remembered, so that a secret in the echo of "AT+CPIN=..." is masked
// even when the read cut the line between the command name and the secret.
class ReadDump {
 public:
  // The read's text as it may be logged: masked, then escaped.
  std::string text(std::string_view bytes);

 private:
  // The last bytes of the line under way (enough for a command name that
  // the next read completes), unless that line already named a secret, in
  // which case the rest of it is masked whatever it holds.
  std::string lineTail_;
  bool secretLine_ = false;
};

}  // namespace kovra::transport

#endif
