// Handing a service's DNS servers to the system resolver, for the network
// interface of its link.
//
// When systemd-resolved runs (its name has an owner on the system bus), the
// servers go to it for the interface (SetLinkDNS on the interface's index):
// it then answers for that link alone and drops them when the link goes.
// Otherwise each interface gets a resolv.conf fragment "<dir>/<interface>.conf"
// of "nameserver" lines, for a resolvconf-style tool to include; an empty
// server list removes the fragment. A listener given its fragment folder
// writes fragments only, so that it never touches a running resolved.
#ifndef KOVRA_DNSD_RESOLVER_H
#define KOVRA_DNSD_RESOLVER_H

#include <optional>
#include <string>
#include <vector>

#include "request.h"

namespace kovra::dnsd {

constexpr const char* kDefaultResolvDir = "/run/kovra/resolv";
constexpr const char* kDefaultDynamicStoreDir = "/run/kovra/services";

struct ResolverConfig {
  std::string fragmentDir = kDefaultResolvDir;
  bool tryResolved = true;  // false: fragments only
  // The bus resolved is asked on; empty: the system bus (another address
  // serves tests, with a resolved of their own).
  std::string resolvedBusAddress;
};

// The interface the service's servers belong to: the live link's interface
// (key "Interface" of the dynamic store file "<dir>/<serviceID>.json", which
// the PPP controller writes while the link is up), else the service's
// configured "Interface"/"DeviceName" when a network interface has that name
// (a modem service names its serial port there, which is none). Nullopt
// when neither names one.
std::optional<std::string> linkInterface(const OrderedValue& service, const std::string& dynamicStoreDir,
                                         const std::string& serviceId);

// The fragment's text for the interface, one "nameserver" line a server.
std::string fragmentText(const std::string& serviceId, const std::string& interface,
                         const std::vector<std::string>& servers);

// False, with the reason, when the servers could not be applied. *how says
// which way they went ("systemd-resolved" or the fragment's path).
bool applyServers(const ResolverConfig& config, const std::string& interface, const DnsRequest& request,
                  std::string* how, std::string* why);

}  // namespace kovra::dnsd

#endif
