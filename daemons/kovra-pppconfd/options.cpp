#include "options.h"

#include <cerrno>

#include "kovra/ppp_client.h"
#include "pppd_command.h"
#include "protocol.h"

namespace kovra::pppconfd {

namespace {

bool hasNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

}  // namespace

bool isDialNumber(std::string_view number) {
  for (const char c : number) {
    if (!((c >= '0' && c <= '9') || c == '*' || c == '#' || c == '+')) return false;
  }
  return true;
}

int checkOption(uint32_t code, std::string_view value) {
  switch (code) {
    case PPP_OPT_DEV_NAME:
      // Empty is what a client sends for a port it has not found; the connect refuses it.
      return value.empty() || (value[0] == '/' && !hasNul(value)) ? 0 : EINVAL;
    case PPP_OPT_CONN_SCRIPT:
      return value.empty() || chatScriptFor(value) != nullptr ? 0 : EINVAL;
    case PPP_OPT_REMOTEADDR:
      return isDialNumber(value) ? 0 : EINVAL;
    case PPP_OPT_AUTH_NAME:
      return hasNul(value) ? EINVAL : 0;
    case PPP_OPT_AUTH_PASSWD:
      return value.size() <= kMaxPassword && !hasNul(value) ? 0 : EINVAL;
    case PPP_OPT_AUTH_PROTO: {
      const auto proto = readU32(value);
      return proto && *proto <= kAuthChapOnly ? 0 : EINVAL;
    }
    case PPP_OPT_LCP_MTU: {
      const auto mtu = readU32(value);
      return mtu && *mtu <= 65535 ? 0 : EINVAL;
    }
    case PPP_OPT_ALERTENABLE:
      return readU32(value) ? 0 : EINVAL;
    case PPP_OPT_IPCP_LOCALADDR:
      return EINVAL;  // the link's, not the client's
    default:
      return 0;
  }
}

}  // namespace kovra::pppconfd
