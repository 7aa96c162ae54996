// A DNS-setting signal's arguments, checked before anything is applied: the
// listener writes the service's preferences and the system resolver from
// them, so every text is held to the narrowest form it may take.
#ifndef KOVRA_DNSD_REQUEST_H
#define KOVRA_DNSD_REQUEST_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kovra::dnsd {

// The preferences keep their order of keys when the listener writes them.
using OrderedValue = nlohmann::ordered_json;

struct DnsRequest {
  std::string serviceId;
  OrderedValue dns;                  // the DNS entity, as the sender gave it
  std::vector<std::string> servers;  // its server addresses, in order
};

// Letters, digits, '-', '_' and '.', not starting with '.', at most 255
// bytes: a service identifier becomes a file name.
bool isSafeIdentifier(std::string_view text);
// An IPv4 or IPv6 address literal, as inet_pton reads it, and nothing else.
bool isAddressLiteral(std::string_view text);
// A network interface name as the kernel takes one: at most 15 bytes, no
// '/', no blank or control character, not "." or "..".
bool isInterfaceName(std::string_view text);

// The request, or nullopt with the reason in *why.
std::optional<DnsRequest> checkRequest(const std::string& object, const std::string& serviceId,
                                       const std::string& dnsText, std::string* why);

}  // namespace kovra::dnsd

#endif
