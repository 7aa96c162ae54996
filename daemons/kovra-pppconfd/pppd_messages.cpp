#include "pppd_messages.h"

#include <sys/wait.h>

#include "kovra/ppp_client.h"

namespace kovra::pppconfd {

namespace {

struct LinePrefix {
  const char* text;
  PppdEvent::Kind kind;
};
// pppd pads "local" with two blanks so that it lines up with "remote".
const LinePrefix kLines[] = {
    {"Using interface ",    PppdEvent::kInterface},
    {"local  IP address ",  PppdEvent::kLocalAddress},
    {"Connect script failed", PppdEvent::kConnectFailed},
    {"Connection terminated", PppdEvent::kTerminated},
};

struct ExitCause {
  int status;
  uint32_t cause;
};
// pppd's exit statuses that say why a link ended; any other is PPPD_FAILED.
const ExitCause kExitCauses[] = {
    {0,  PPP_CAUSE_PEER_ENDED},      // ended at the peer's request
    {5,  PPP_CAUSE_PEER_ENDED},      // a signal not sent by us
    {8,  PPP_CAUSE_CONNECT_FAILED},  // the chat script failed
    {11, PPP_CAUSE_AUTH_FAILED},
    {12, PPP_CAUSE_PEER_ENDED},      // idle
    {13, PPP_CAUSE_PEER_ENDED},      // connect time limit
    {15, PPP_CAUSE_PEER_ENDED},      // the peer stopped answering echoes
    {16, PPP_CAUSE_PEER_ENDED},      // the modem hung up
    {19, PPP_CAUSE_AUTH_FAILED},     // we failed to authenticate
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isInterfaceChar(char c) { return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAddressChar(char c) { return isDigit(c) || c == '.'; }

// The word after the prefix, up to a blank; empty when it holds anything
// else, so that no odd text reaches a sysfs path or a client. 15 bytes fit
// an interface name and a dotted address alike.
std::string firstWord(std::string_view rest, bool (*allowed)(char)) {
  const std::string_view word = rest.substr(0, rest.find(' '));
  if (word.empty() || word.size() > 15) return {};
  for (const char c : word) {
    if (!allowed(c)) return {};
  }
  return std::string(word);
}

}  // namespace

PppdEvent parsePppdLine(std::string_view line) {
  for (const LinePrefix& prefix : kLines) {
    const std::string_view text(prefix.text);
    if (line.substr(0, text.size()) != text) continue;
    PppdEvent event;
    event.kind = prefix.kind;
    if (prefix.kind == PppdEvent::kInterface || prefix.kind == PppdEvent::kLocalAddress) {
      event.value = firstWord(line.substr(text.size()),
                              prefix.kind == PppdEvent::kInterface ? isInterfaceChar : isAddressChar);
      if (event.value.empty()) return {};
    }
    return event;
  }
  return {};
}

uint32_t causeOfExit(int waitStatus, bool hangupAsked, bool connectScriptFailed) {
  if (hangupAsked) return PPP_CAUSE_HANGUP;
  if (!WIFEXITED(waitStatus)) return PPP_CAUSE_PPPD_FAILED;
  const int status = WEXITSTATUS(waitStatus);
  for (const ExitCause& row : kExitCauses) {
    if (row.status == status) return row.cause;
  }
  return connectScriptFailed ? PPP_CAUSE_CONNECT_FAILED : PPP_CAUSE_PPPD_FAILED;
}

}  // namespace kovra::pppconfd
