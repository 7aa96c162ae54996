// The live addresses of a service, from the dynamic store, and the
// machine's wireless interface, from the device registry.
#include "netsettings/sc_preferences_tools.h"

#include "platform/dynamic_store.h"
#include "platform/registry.h"

namespace kovra {

namespace {

std::optional<std::string> firstAddress(const Value& entity, const char* listKey) {
  if (!entity.is_object()) return std::nullopt;
  const auto list = entity.find(listKey);
  if (list == entity.end() || !list->is_array() || list->empty() || !list->front().is_string()) {
    return std::nullopt;
  }
  return list->front().get<std::string>();
}

}  // namespace

std::optional<std::string> SCPreferencesTools::getIpAddressOfServiceId(const std::optional<std::string>& serviceId,
                                                                       int pdpType) {
  if (!serviceId) return std::nullopt;
  auto store = dynamicStore().open(kAddressSessionName);
  if (!store) return std::nullopt;
  switch (pdpType) {
    case kPdpTypeIPv4:
      return firstAddress(
          store->copyValue(networkServiceEntityKey(kSCDynamicStoreDomainState, *serviceId, kSCEntNetIPv4)),
          kSCPropNetIPv4Addresses);
    case kPdpTypeIPv6:
      return firstAddress(
          store->copyValue(networkServiceEntityKey(kSCDynamicStoreDomainState, *serviceId, kSCEntNetIPv6)),
          kSCPropNetIPv6Addresses);
    default:
      return std::nullopt;
  }
}

std::optional<std::string> SCPreferencesTools::getIpAddressOfServiceByBSDName(const std::optional<std::string>& name,
                                                                              int pdpType) {
  if (!name) return std::nullopt;
  const auto serviceId = getServiceIDOfBSDName(*name);
  if (pdpType != kPdpTypeIPv4v6) return getIpAddressOfServiceId(serviceId, pdpType);
  const auto ipv4 = getIpAddressOfServiceId(serviceId, kPdpTypeIPv4);
  const auto ipv6 = getIpAddressOfServiceId(serviceId, kPdpTypeIPv6);
  if (ipv4 && ipv6) return *ipv4 + "\n" + *ipv6;
  return ipv4 ? ipv4 : ipv6;
}

std::optional<std::string> SCPreferencesTools::getBSDNameOfAirport() {
  for (const NetworkInterface& interface : registry().networkInterfaces()) {
    if (interface.type == kInterfaceTypeWireless && !interface.bsdName.empty()) return interface.bsdName;
  }
  return std::nullopt;
}

}  // namespace kovra
