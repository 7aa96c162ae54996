// The pppd command line for a service's options. The daemon runs pppd as
// root, so nothing a client sends may choose what pppd executes: the
// connection script names one of the chat scripts shipped with the daemon,
// and the number, the only client text that reaches a shell, is checked to
// be a dial string.
#ifndef KOVRA_PPPCONFD_PPPD_COMMAND_H
#define KOVRA_PPPCONFD_PPPD_COMMAND_H

#include <string>
#include <string_view>
#include <vector>

#include "options.h"

namespace kovra::pppconfd {

struct ChatScript {
  const char* modemScript;  // the name a client sends (last path component of option 3)
  const char* file;         // in the chat folder
};
extern const ChatScript kChatScripts[4];

// The shipped chat script for option 3's value, or null when its last path
// component is not one of the modem script names.
const ChatScript* chatScriptFor(std::string_view connectionScript);

// One word for sh: single-quoted, with embedded quotes closed and reopened.
std::string shellQuote(std::string_view word);

struct PppdCommand {
  std::vector<std::string> args;  // after the program name; logfd and passwordfd are added at start
  std::string password;           // empty: no password to hand over
};

// 0 and the command, or EINVAL when a required option (device, number,
// script) is missing or a stored value does not fit.
int buildPppdCommand(const OptionSet& options, const std::string& chatDir, PppdCommand* out);

}  // namespace kovra::pppconfd

#endif
