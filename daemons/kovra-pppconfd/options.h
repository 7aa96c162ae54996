// A service's option set: what PPP_SETOPTION stores and PPP_GETOPTION reads
// back. Values are checked as they arrive, so that a stored set never holds
// a value that the pppd command line could not take.
//
// Option values (texts without a terminating NUL, u32s in host byte order):
//   1  device: an absolute path (a leading '/' keeps it from reading as a pppd option)
//   3  connection script: a modem script name, or a path ending in one (see pppd_command.h)
//   5  telephone number: digits, '*', '#' and '+' only
//   6  authentication protocol, u32: 0 any, 1 PAP only, 2 CHAP only
//   7  authentication name
//   8  password: at most 255 bytes; never read back (EPERM)
//   11 MTU, u32: 0 for pppd's own, else at most 65535 (used for the MRU as well)
//   15 the link's local IP address, read only: its dotted text once the link is up
//   20 alert enable, u32: stored only
// Any other option code is stored and given back as it came.
#ifndef KOVRA_PPPCONFD_OPTIONS_H
#define KOVRA_PPPCONFD_OPTIONS_H

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace kovra::pppconfd {

constexpr size_t kMaxPassword = 255;

enum AuthProtocol : uint32_t { kAuthAny = 0, kAuthPapOnly = 1, kAuthChapOnly = 2 };

using OptionSet = std::map<uint32_t, std::string>;

// 0, or EINVAL for a value the option cannot take (any value for option 15).
int checkOption(uint32_t code, std::string_view value);

bool isDialNumber(std::string_view number);

}  // namespace kovra::pppconfd

#endif
