// Settings: one immutable JSON snapshot, swapped whole, so that the reader
// thread never sees a half-replaced set of settings.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "kovra/hostfw.h"

namespace kovra {

namespace {
// Holds the settings as a shared pointer to a constant JSON object, which lookups read and loading
// replaces. A lookup copies that pointer under a shared lock, searches without the lock and
// returns its own copy of the value. A missing setting comes back as JSON null, which the two
// helpers at the end read as false or as no match.
constexpr const char* kSettingsEnv = "KOVRA_SETTINGS";
}

ConfigManager::ConfigManager() : settings_(std::make_shared<const Value>(Value::object())) {
  if (const char* path = std::getenv(kSettingsEnv); path != nullptr && *path != '\0') {
    loadSettingsFile(path);
  }
}

// The environment variable is read once, on the first call; the language runs this initialisation
// once even when threads race for it.
ConfigManager* ConfigManager::sharedConfigManager() {
  static ConfigManager* instance = new ConfigManager();  // lives as long as the process
  return instance;
}

std::shared_ptr<const Value> ConfigManager::snapshot() const {
  std::shared_lock lock(mutex_);
  return settings_;
}

Value ConfigManager::getConfigurationByModuleAndKey(const std::string& module,
                                                    const std::string& key) const {
  // Keeps the snapshot alive while m and k point into it, even if setSettings swaps it out
  // meanwhile.
  const auto settings = snapshot();
  const auto m = settings->find(module);
  if (m == settings->end() || !m->is_object()) return nullptr;
  const auto k = m->find(key);
  return k == m->end() ? Value() : *k;
}

Value ConfigManager::getConfigurationByModule(const std::string& module) const {
  const auto settings = snapshot();
  const auto m = settings->find(module);
  return m == settings->end() ? Value() : *m;
}

Value ConfigManager::settings() const { return *snapshot(); }

void ConfigManager::setSettings(Value settings) {
  if (!settings.is_object()) settings = Value::object();
  auto next = std::make_shared<const Value>(std::move(settings));
  {
    std::unique_lock lock(mutex_);
    settings_ = std::move(next);
  }
  // After the swap: a reader that sees the new number reads the new settings.
  generation_.fetch_add(1, std::memory_order_release);
}

// On failure the settings in force stay as they were.
bool ConfigManager::loadSettingsFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "kovra: cannot read the settings file %s\n", path.c_str());
    return false;
  }
  Value parsed = Value::parse(in, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    std::fprintf(stderr, "kovra: the settings file %s is not a JSON object\n", path.c_str());
    return false;
  }
  setSettings(std::move(parsed));
  return true;
}

// A string counts by its first character alone: "yes", "True" and "10" are true, "on", "01" and ""
// are false.
bool boolValue(const Value& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number_integer() || value.is_number_unsigned()) return value.get<long long>() != 0;
  if (value.is_number_float()) return value.get<double>() != 0.0;
  if (value.is_string()) {
    const auto& s = value.get_ref<const std::string&>();
    if (s.empty()) return false;
    const char c = s[0];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
  }
  return false;
}

// The match is exact, so "icera" does not equal "Icera"; text must not be null.
bool isEqualToString(const Value& value, const char* text) {
  return value.is_string() && value.get_ref<const std::string&>() == text;
}

}  // namespace kovra
