// The effective device table: the built-in pairs, then those the settings
// add ("vendor;product" in decimal). A single bad entry sends the table back
// to the built-in pairs, so that a typo cannot half-apply a configuration.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kovra/usb_devices.h"

namespace kovra {

namespace {

constexpr const char* kAddedPairsModule = "Init_AddNewVidPid_ForIcera";
constexpr char kPairSeparator = ';';
constexpr size_t kBuiltInPairs = KOVRA_SUPPORTED_DEVICE_COUNT;

Value addedPairsModule() { return ConfigManager::sharedConfigManager()->getConfigurationByModule(kAddedPairsModule); }

// The module is a list of texts; anything else configures nothing.
size_t entryCount(const Value& module) { return module.is_array() || module.is_object() ? module.size() : 0; }

// A decimal number read as the framework reads one: leading blanks and a
// sign allowed, digits up to the first other character, 0 when there are
// none, clamped to the 64-bit range. Stored in 32 bits by the caller.
long long decimalValue(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

// Writes the module's pairs after the built-in ones, never past `capacity`
// pairs. False at the first entry that is not two parts joined by ";".
bool insertPairs(const Value& module, uint32_t (*table)[2], size_t capacity) {
  size_t next = kBuiltInPairs;
  for (const Value& entry : module) {
    if (!entry.is_string() || next >= capacity) return false;
    const auto& text = entry.get_ref<const std::string&>();
    const size_t separator = text.find(kPairSeparator);
    if (separator == std::string::npos || text.find(kPairSeparator, separator + 1) != std::string::npos) return false;
    table[next][0] = static_cast<uint32_t>(decimalValue(text.substr(0, separator)));
    table[next][1] = static_cast<uint32_t>(decimalValue(text.substr(separator + 1)));
    ++next;
  }
  return true;
}

}  // namespace

DeviceTable::DeviceTable() {
  // Read once: the host may replace the settings meanwhile, and the copy is
  // sized from what is read here.
  const Value module = addedPairsModule();
  const size_t added = entryCount(module);
  if (added == 0) return;
  const size_t capacity = kBuiltInPairs + added;
  copy_ = std::make_unique<uint32_t[][2]>(capacity);
  std::memcpy(copy_.get(), sMatchingNumbers, sizeof sMatchingNumbers);
  table_ = copy_.get();
  if (insertPairs(module, copy_.get(), capacity)) {
    count_ = capacity;
    return;
  }
  std::fill_n(&copy_[0][0], capacity * 2, 0u);
  std::memcpy(copy_.get(), sMatchingNumbers, sizeof sMatchingNumbers);
  count_ = kBuiltInPairs;
}

}  // namespace kovra

extern "C" int insertVidAndPidFromConfigFileToPidTable(uint32_t (*table)[2]) {
  const kovra::Value module = kovra::addedPairsModule();
  const size_t added = kovra::entryCount(module);
  if (table == nullptr || added == 0) return 0;
  return kovra::insertPairs(module, table, kovra::kBuiltInPairs + added) ? 1 : 0;
}
