/*
 * Checks the three texts of a signal and turns them into a DnsRequest. checkRequest stops at the
 * first test that fails, so *why names one reason and no half-checked request gets out. The name
 * tests serve the resolver code too, on names that did not come with the signal.
 */
#include "request.h"

#include <arpa/inet.h>
#include <net/if.h>


#include "kovra/dns_setting.h"

namespace kovra::dnsd {

bool isSafeIdentifier(std::string_view text) {
  // Refusing a leading dot also rules out "." and "..".
  if (text.empty() || text.size() > KOVRA_DNS_SETTING_MAX_SERVICE_ID || text.front() == '.') return false;
  for (const char c : text) {
    const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letterOrDigit && c != '-' && c != '_' && c != '.') return false;
  }
  return true;
}

bool isAddressLiteral(std::string_view text) {
  // inet_pton reads a C string: a NUL inside the text would hide its tail.
  char address[INET6_ADDRSTRLEN];
  // The size must leave one byte for the NUL, which copy does not add.
  if (text.empty() || text.size() >= sizeof address || text.find('\0') != std::string_view::npos) return false;
  text.copy(address, text.size());
  address[text.size()] = '\0';
  unsigned char binary[sizeof(struct in6_addr)];
  return inet_pton(AF_INET, address, binary) == 1 || inet_pton(AF_INET6, address, binary) == 1;
}

bool isInterfaceName(std::string_view text) {
  if (text.empty() || text.size() >= IFNAMSIZ || text == "." || text == "..") return false;
  for (const char c : text) {
    // Unsigned, so that bytes from 0x80 up do not turn negative and count as control characters.
    if (c == '/' || c == ':' || static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
  }
  return true;
}

std::optional<DnsRequest> checkRequest(const std::string& object, const std::string& serviceId,
                                       const std::string& dnsText, std::string* why) {
  if (object != KOVRA_DNS_SETTING_OBJECT) {
    *why = "the object is not " KOVRA_DNS_SETTING_OBJECT;
    return std::nullopt;
  }
  if (!isSafeIdentifier(serviceId)) {
    *why = "the service identifier is not a safe name";
    return std::nullopt;
  }
  // Measured before the parse, so that an oversized text costs no parsing.
  if (dnsText.size() > KOVRA_DNS_SETTING_MAX_DNS_TEXT) {
    *why = "the DNS entity is too long";
    return std::nullopt;
  }
  DnsRequest request{serviceId, OrderedValue::parse(dnsText, nullptr, false), {}};
  if (!request.dns.is_object()) {
    *why = "the DNS entity is not a JSON object";
    return std::nullopt;
  }
  const auto list = request.dns.find(KOVRA_DNS_SERVER_ADDRESSES_KEY);
  if (list == request.dns.end() || !list->is_array()) {
    *why = "the DNS entity has no " KOVRA_DNS_SERVER_ADDRESSES_KEY " array";
    return std::nullopt;
  }
  // An empty array passes and leaves servers empty, which applyServers answers by removing the
  // fragment when it works with fragments.
  if (list->size() > KOVRA_DNS_SETTING_MAX_SERVERS) {
    *why = "more than 16 server addresses";
    return std::nullopt;
  }
  for (size_t i = 0; i < list->size(); ++i) {
    const OrderedValue& entry = (*list)[i];
    // One bad entry refuses the whole request. is_string comes first because get_ref throws on
    // another type; the reason counts from 1, so index 0 is "server address 1".
    if (!entry.is_string() || !isAddressLiteral(entry.get_ref<const std::string&>())) {
      *why = "server address " + std::to_string(i + 1) + " is not an IPv4 or IPv6 address";
      return std::nullopt;
    }
    request.servers.push_back(entry.get<std::string>());
  }
  return request;
}

}  // namespace kovra::dnsd
