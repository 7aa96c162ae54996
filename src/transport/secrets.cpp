// Masking of command lines that carry a PIN, a PUK, a password or an unlock
// code, before they reach a log.
#include "transport/secrets.h"

#include <array>
#include <cstddef>

namespace kovra {
namespace {

// The commands whose lines carry a secret.
constexpr std::array<std::string_view, 8> kSecretCommands = {
    "+CPIN", "^CPIN", "+CPWD", "+CLCK", "+YPSWD", "+YNCK", "+YPDPCFG", "%IPDPCFG",
};

constexpr char kMask = '*';

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Modems take command names in any case, so "at+cpin=1234" carries the PIN
// as well as "AT+CPIN=1234" does.
bool namesAt(std::string_view line, std::size_t at, std::string_view name) {
  if (line.size() - at < name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (upper(line[at + i]) != name[i]) return false;
  }
  return true;
}

// Where the masking starts: just after the first secret command the line
// names (anywhere in it, so a compound line "AT+CSQ;+CPIN=1234" is caught
// too); npos when it names none.
std::size_t maskStart(std::string_view line) {
  for (std::size_t at = 0; at < line.size(); ++at) {
    for (std::string_view name : kSecretCommands) {
      if (namesAt(line, at, name)) return at + name.size();
    }
  }
  return std::string_view::npos;
}

// One line (no line end inside): everything after the command name masked.
void appendMaskedLine(std::string& out, std::string_view line) {
  std::size_t start = maskStart(line);
  if (start == std::string_view::npos) {
    out.append(line);
    return;
  }
  out.append(line.substr(0, start));
  out.append(line.size() - start, kMask);
}

}  // namespace

std::string maskedCommandLine(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  std::size_t start = maskStart(line);
  if (start == std::string_view::npos) {
    out.append(line);
    return out;
  }
  // Line ends stay so the log keeps its shape; every other byte after the
  // name is masked, also past an inner line end, so that nothing a caller
  // put after the secret reaches the log.
  out.append(line.substr(0, start));
  for (std::size_t i = start; i < line.size(); ++i) {
    out.push_back(isLineEnd(line[i]) ? line[i] : kMask);
  }
  return out;
}

std::string maskedText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t begin = 0;
  while (begin < text.size()) {
    if (isLineEnd(text[begin])) {
      out.push_back(text[begin]);
      ++begin;
      continue;
    }
    std::size_t end = begin;
    while (end < text.size() && !isLineEnd(text[end])) ++end;
    appendMaskedLine(out, text.substr(begin, end - begin));
    begin = end;
  }
  return out;
}

}  // namespace kovra
