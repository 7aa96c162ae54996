/*
 * Reads an integer setting from the configuration on every call through one process-wide object,
 * and yields 0 when the stored value is not an integer.
 */
#include "kovra/hostfw.h"

namespace kovra {

namespace {
constexpr const char* kModule = "Platform";
constexpr const char* kKey = "Code";
}  // namespace

Platform* Platform::sharedPlatform() {
  static Platform instance;
  return &instance;
}

int Platform::platform() const {
  const Value code = ConfigManager::sharedConfigManager()->getConfigurationByModuleAndKey(kModule, kKey);
  if (code.is_number_integer() || code.is_number_unsigned()) return code.get<int>();
  return 0;
}

}  // namespace kovra
