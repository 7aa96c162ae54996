// What the daemon learns from pppd: the lines it writes to its log
// descriptor and its exit status.
#ifndef KOVRA_PPPCONFD_PPPD_MESSAGES_H
#define KOVRA_PPPCONFD_PPPD_MESSAGES_H

#include <string>
#include <string_view>

namespace kovra::pppconfd {

struct PppdEvent {
  enum Kind { kNone, kInterface, kLocalAddress, kConnectFailed, kTerminated };
  Kind kind = kNone;
  std::string value;  // kInterface: "ppp0"; kLocalAddress: "10.64.64.64"
};

PppdEvent parsePppdLine(std::string_view line);

// PPP_CAUSE_* for a wait status. A link the daemon hung up ended by
// PPP_DISCONNECT whatever pppd says.
uint32_t causeOfExit(int waitStatus, bool hangupAsked, bool connectScriptFailed);

}  // namespace kovra::pppconfd

#endif
