// The shared framework services the library calls: settings, the platform
// code and the log. Hosts fill the settings; the library only reads them.
#ifndef KOVRA_HOSTFW_H
#define KOVRA_HOSTFW_H

#include "kovra/export.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>

#include <nlohmann/json.hpp>

namespace kovra {

using Value = nlohmann::json;  // the library's dictionary and value type

// Settings are one JSON object of modules. A module is an object of keys, or,
// for the whole-module reads, an array of strings, a boolean or an integer.
class KOVRA_API ConfigManager {
 public:
  static ConfigManager* sharedConfigManager();

  // Null when the module or key is absent.
  Value getConfigurationByModuleAndKey(const std::string& module, const std::string& key) const;
  // Null when the module is absent.
  Value getConfigurationByModule(const std::string& module) const;
  // A copy of all settings, for a host that changes one and sets them back.
  Value settings() const;

  // Host side: replaces all settings at once; readers on other threads see
  // either the old or the new settings, never a mix.
  void setSettings(Value settings);
  // Grows by one with every replacement, so that a reader on the hot path
  // can keep values it decoded and look again only when the settings changed.
  uint64_t generation() const { return generation_.load(std::memory_order_acquire); }
  // False, with one message on standard error, when the file is missing or
  // is not a JSON object; the settings stay as they were.
  bool loadSettingsFile(const std::string& path);

 private:
  ConfigManager();
  std::shared_ptr<const Value> snapshot() const;

  mutable std::shared_mutex mutex_;
  std::shared_ptr<const Value> settings_;
  std::atomic<uint64_t> generation_{0};
};

// The truth value of a setting, read as the shared framework reads it: JSON
// true, a nonzero number, or a string beginning with Y, y, T, t or a digit
// 1 to 9. Anything else, a missing value included, is false.
KOVRA_API bool boolValue(const Value& value);
// True when the value is the string text.
KOVRA_API bool isEqualToString(const Value& value, const char* text);

class KOVRA_API Platform {
 public:
  static Platform* sharedPlatform();
  // Module "Platform", key "Code"; 0 when absent. 1 selects the Icera paths.
  int platform() const;
};

// The system log (syslog(3) unless a host installs its own sink).
using SystemLogSink = std::function<void(const std::string& message)>;
KOVRA_API void setSystemLogSink(SystemLogSink sink);  // an empty sink restores syslog
KOVRA_API void systemLog(const std::string& message);
// printf-style; the text is formatted whole, whatever its length.
KOVRA_API void systemLogf(const char* format, ...) __attribute__((format(printf, 1, 2)));
KOVRA_API std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kovra

// One log line per call, with its level, to the file named by module "Log",
// key "Path" ("-" for standard error); nothing without that setting.
// Levels: 0 command lines sent, 1 data read, 2 diagnostic commands sent.
extern "C" KOVRA_API void DCLog(int level, const char* text);

#endif
