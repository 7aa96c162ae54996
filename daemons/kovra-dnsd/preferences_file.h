// The DNS entity of a service in the preferences file, the one thing the
// listener changes there: doc["NetworkServices"][serviceID]["DNS"]. Every
// other entry, and the order of the keys, stays as it was.
#ifndef KOVRA_DNSD_PREFERENCES_FILE_H
#define KOVRA_DNSD_PREFERENCES_FILE_H

#include <string>

#include "request.h"

namespace kovra::dnsd {

constexpr const char* kDefaultPreferencesPath = "/etc/kovra/preferences.json";
constexpr const char* kNetworkServices = "NetworkServices";
constexpr const char* kInterface = "Interface";
constexpr const char* kDeviceName = "DeviceName";
constexpr const char* kDnsEntity = "DNS";

enum class PreferencesResult { kWritten, kNoSuchService, kUnreadable, kWriteFailed };

// Writes the request's DNS entity into the file at path; *service gets the
// service's entry as written. Any result but kWritten leaves the file alone
// and gives the reason in *why.
PreferencesResult writeServiceDns(const std::string& path, const DnsRequest& request, OrderedValue* service,
                                  std::string* why);

}  // namespace kovra::dnsd

#endif
