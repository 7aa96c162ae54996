// Command lines that carry a PIN, a PUK, a password or an unlock code are
// never logged in the clear: the log shows the command name and asterisks.
#ifndef KOVRA_TRANSPORT_SECRETS_H
#define KOVRA_TRANSPORT_SECRETS_H

#include <string>
#include <string_view>

namespace kovra {

// The line as it may be logged: for a line of "+CPIN", "^CPIN", "+CPWD",
// "+CLCK", "+YPSWD", "+YNCK", "+YPDPCFG" or "%IPDPCFG" (wherever the line
// names it: "AT+CPIN=..." and the modem's echo alike) everything after the
// command name replaced by asterisks; any other line unchanged.
std::string maskedCommandLine(std::string_view line);

// The same for a text of several lines (a chunk read from the port, which
// may hold the modem's echo of such a line): each line masked on its own.
std::string maskedText(std::string_view text);

}  // namespace kovra

#endif
