// The preferences as a JSON file on the machine. The file is read afresh at
// every open, since the DNS listener rewrites it (by rename) while the
// library runs.
#ifndef KOVRA_PLATFORM_PREFERENCES_JSON_H
#define KOVRA_PLATFORM_PREFERENCES_JSON_H

#include <cstddef>
#include <string>

#include "platform/preferences.h"

namespace kovra {

// Where the file is: settings module "SystemConfiguration", key
// "PreferencesPath".
constexpr const char* kSystemConfigurationModule = "SystemConfiguration";
constexpr const char* kPreferencesPathKey = "PreferencesPath";
constexpr const char* kDefaultPreferencesPath = "/etc/kovra/preferences.json";

// A configuration file larger than this is refused rather than read whole.
constexpr size_t kMaxJsonDocumentSize = 4 * 1024 * 1024;

enum class JsonFileResult { kRead, kMissing, kUnreadable, kTooLarge, kMalformed };

// Reads a file holding one JSON object into `document`. On failure `error`
// says why, in words fit for a log line.
JsonFileResult readJsonObjectFile(const std::string& path, Value& document, std::string& error);

class JsonPreferences : public Preferences {
 public:
  // Null, with one line in the system log, when the file is missing,
  // unreadable or not a JSON object.
  std::unique_ptr<PreferencesHandle> open(const std::string& name) override;

  // The path in the settings now.
  static std::string path();
};

}  // namespace kovra

#endif
