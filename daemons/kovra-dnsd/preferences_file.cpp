/*
 * Puts a checked request's DNS entity into an existing service of the preferences file. The whole
 * file is read and parsed, one entry is replaced in memory and the document goes back through
 * replaceFile, so the checks all come before the file is touched.
 */
#include "preferences_file.h"

#include <optional>

#include "hostfw/atomic_file.h"

namespace kovra::dnsd {

PreferencesResult writeServiceDns(const std::string& path, const DnsRequest& request, OrderedValue* service,
                                  std::string* why) {
  const std::optional<std::string> text = readFile(path);
  if (!text) {
    *why = "cannot read the preferences " + path;
    return PreferencesResult::kUnreadable;
  }
  // With exceptions off, broken JSON gives a discarded value, which is_object turns down as well.
  OrderedValue doc = OrderedValue::parse(*text, nullptr, false);
  if (!doc.is_object()) {
    *why = "the preferences " + path + " are not a JSON object";
    return PreferencesResult::kUnreadable;
  }
  const auto services = doc.find(kNetworkServices);
  if (services == doc.end() || !services->is_object()) {
    *why = "the preferences hold no network services";
    return PreferencesResult::kNoSuchService;
  }
  // The listener changes services that exist; it never makes one.
  const auto entry = services->find(request.serviceId);
  if (entry == services->end() || !entry->is_object()) {
    *why = "no service " + request.serviceId + " in the preferences";
    return PreferencesResult::kNoSuchService;
  }
  (*entry)[kDnsEntity] = request.dns;
  *service = *entry;
  // *service is already filled here, so it is set even when the write fails.
  if (!replaceFile(path, doc.dump(2) + "\n", 0644, why)) return PreferencesResult::kWriteFailed;
  return PreferencesResult::kWritten;
}

}  // namespace kovra::dnsd
