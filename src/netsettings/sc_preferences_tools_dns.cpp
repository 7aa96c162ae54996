// Overriding and restoring the DNS servers of a service. The library only
// reads the configuration; the listener of the posted notification writes
// it, so the restore finds the override's addresses in the configured list.
#include "netsettings/sc_preferences_tools.h"

#include <algorithm>

#include "platform/notification_center.h"

namespace kovra {

namespace {

// The configured server list, when the dictionary has one.
const Value* serverList(const Value& dns) {
  const auto it = dns.find(kSCPropNetNetInfoServerAddresses);
  if (it == dns.end() || !it->is_array()) return nullptr;
  return &*it;
}

}  // namespace

Value SCPreferencesTools::getDnsSetOfServiceId(const std::string& serviceId) {
  if (!SCOpen()) return Value();
  Value dns = prefsRef_->getValue(std::string("/") + kSCPrefNetworkServices + "/" + serviceId + "/" + kSCEntNetDNS);
  SCClose();
  return dns.is_object() ? dns : Value();
}

void SCPreferencesTools::copyDnsSet(const std::vector<std::string>& dns) {
  if (&dns != &dnsSet_) dnsSet_ = dns;
}

void SCPreferencesTools::setNetworkServiceId(const std::string& serviceId, const std::vector<std::string>& dns) {
  if (serviceId.empty()) return;
  Value configured = getDnsSetOfServiceId(serviceId);
  // Without a configured DNS entity there is nothing the override could be
  // undone to.
  if (configured.is_null()) return;
  copyDnsSet(dns);
  Value servers = Value::array();
  if (const Value* list = serverList(configured)) servers = *list;
  for (const std::string& address : dns) servers.push_back(address);
  configured[kSCPropNetNetInfoServerAddresses] = std::move(servers);
  postNotificationWithServiceId(serviceId, configured);
}

void SCPreferencesTools::restoreDnsForNetworkService(const std::string& serviceId) {
  if (serviceId.empty()) return;
  Value configured = getDnsSetOfServiceId(serviceId);
  if (configured.is_null()) return;
  const Value* list = serverList(configured);
  if (list == nullptr) return;
  Value servers = Value::array();
  for (const Value& server : *list) {
    const bool added = server.is_string() &&
                       std::find(dnsSet_.begin(), dnsSet_.end(), server.get<std::string>()) != dnsSet_.end();
    if (!added) servers.push_back(server);
  }
  configured[kSCPropNetNetInfoServerAddresses] = std::move(servers);
  postNotificationWithServiceId(serviceId, configured);
}

void SCPreferencesTools::postNotificationWithServiceId(const std::string& serviceId, const Value& dnsInfo) {
  if (serviceId.empty() || dnsInfo.is_null()) return;
  Value userInfo = Value::object();
  userInfo[kDnsSettingServiceIdKey] = serviceId;
  userInfo[kDnsSettingDnsKey] = dnsInfo;
  // The center delivers at once, to every user; whether the listener
  // applied the change is not the poster's to know.
  notificationCenter().post(kDnsSettingNotification, kDnsSettingObject, userInfo);
}

}  // namespace kovra
