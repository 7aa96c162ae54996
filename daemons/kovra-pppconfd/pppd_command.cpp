#include "pppd_command.h"

#include <cerrno>

#include "kovra/ppp_client.h"
#include "protocol.h"

namespace kovra::pppconfd {

const ChatScript kChatScripts[4] = {
    {"KVR USB MODEM",  "kvr-usb-modem.chat"},
    {"MERO USB MODEM", "mero-usb-modem.chat"},
    {"HSPA USB MODEM", "hspa-usb-modem.chat"},
    {"USB MODEM",      "usb-modem.chat"},
};

namespace {

// The serial line every supported modem takes.
constexpr const char* kSpeed = "115200";
// Options for every link: hardware flow control and modem lines, a lock on
// the port, pppd kept as our child, no authentication asked of the network,
// and the address, route and name servers taken from it.
constexpr const char* kFixedOptions[] = {"crtscts", "modem", "lock", "nodetach", "noauth",
                                         "noipdefault", "defaultroute", "usepeerdns"};
// PAP only refuses the others; CHAP only refuses PAP and the others.
constexpr const char* kPapOnly[] = {"refuse-chap", "refuse-mschap", "refuse-mschap-v2", "refuse-eap"};
constexpr const char* kChapOnly[] = {"refuse-pap", "refuse-mschap", "refuse-mschap-v2", "refuse-eap"};

const std::string* find(const OptionSet& options, uint32_t code) {
  const auto it = options.find(code);
  return it == options.end() ? nullptr : &it->second;
}

}  // namespace

const ChatScript* chatScriptFor(std::string_view connectionScript) {
  const size_t slash = connectionScript.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? connectionScript : connectionScript.substr(slash + 1);
  for (const ChatScript& script : kChatScripts) {
    if (name == script.modemScript) return &script;
  }
  return nullptr;
}

std::string shellQuote(std::string_view word) {
  std::string out = "'";
  for (const char c : word) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

int buildPppdCommand(const OptionSet& options, const std::string& chatDir, PppdCommand* out) {
  const std::string* device = find(options, PPP_OPT_DEV_NAME);
  const std::string* number = find(options, PPP_OPT_REMOTEADDR);
  const std::string* script = find(options, PPP_OPT_CONN_SCRIPT);
  if (device == nullptr || number == nullptr || script == nullptr) return EINVAL;
  if (device->empty() || number->empty() || checkOption(PPP_OPT_DEV_NAME, *device) != 0 || !isDialNumber(*number)) {
    return EINVAL;
  }
  // The safe form: the script is looked up by name among our own, never run from the path given.
  const ChatScript* chat = chatScriptFor(*script);
  if (chat == nullptr) return EINVAL;

  PppdCommand command;
  auto& args = command.args;
  args = {*device, kSpeed};
  args.insert(args.end(), std::begin(kFixedOptions), std::end(kFixedOptions));

  if (const std::string* proto = find(options, PPP_OPT_AUTH_PROTO)) {
    const auto value = readU32(*proto);
    if (!value || *value > kAuthChapOnly) return EINVAL;
    if (*value == kAuthPapOnly) args.insert(args.end(), std::begin(kPapOnly), std::end(kPapOnly));
    if (*value == kAuthChapOnly) args.insert(args.end(), std::begin(kChapOnly), std::end(kChapOnly));
  }
  if (const std::string* name = find(options, PPP_OPT_AUTH_NAME); name != nullptr && !name->empty()) {
    args.insert(args.end(), {"user", *name});
  }
  if (const std::string* mtu = find(options, PPP_OPT_LCP_MTU)) {
    const auto value = readU32(*mtu);
    if (!value) return EINVAL;
    if (*value != 0) {
      const std::string text = std::to_string(*value);
      args.insert(args.end(), {"mtu", text, "mru", text});
    }
  }
  // The number is a dial string (checked above), and the path is ours; both quoted for sh all the same.
  args.insert(args.end(), {"connect", "chat -v -f " + shellQuote(chatDir + "/" + chat->file) + " -T " +
                                          shellQuote(*number)});
  if (const std::string* password = find(options, PPP_OPT_AUTH_PASSWD)) command.password = *password;
  *out = std::move(command);
  return 0;
}

}  // namespace kovra::pppconfd
