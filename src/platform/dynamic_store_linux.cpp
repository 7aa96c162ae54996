#include "platform/dynamic_store_linux.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "hostfw/atomic_file.h"
#include "platform/preferences_json.h"

namespace kovra {

namespace {

constexpr const char* kUnreadableStateLine = "Dynamic store %s: %s";
// Readable by every user: the library reads it in the host's process.
constexpr mode_t kStateFileMode = 0644;

class FileConnection : public DynamicStoreConnection {
 public:
  explicit FileConnection(std::string dir) : dir_(std::move(dir)) {}

  Value copyValue(const std::string& key) override {
    const auto parsed = parseServiceEntityKey(key);
    if (!parsed) return Value();
    const std::string path = serviceStatePath(dir_, parsed->serviceId);
    if (path.empty()) return Value();
    Value state;
    std::string error;
    switch (readJsonObjectFile(path, state, error)) {
      case JsonFileResult::kRead:
        break;
      case JsonFileResult::kMissing:
        return Value();  // the service has no link up
      default:
        systemLogf(kUnreadableStateLine, path.c_str(), error.c_str());
        return Value();
    }
    const auto it = state.find(parsed->entity);
    return it == state.end() ? Value() : *it;
  }

 private:
  std::string dir_;
};

}  // namespace

std::string LinuxDynamicStore::directory() {
  const Value configured =
      ConfigManager::sharedConfigManager()->getConfigurationByModuleAndKey(kSystemConfigurationModule, kDynamicStorePathKey);
  if (configured.is_string() && !configured.get<std::string>().empty()) return configured.get<std::string>();
  return kDefaultDynamicStorePath;
}

std::unique_ptr<DynamicStoreConnection> LinuxDynamicStore::open(const std::string& /*name*/) {
  return std::make_unique<FileConnection>(directory());
}

std::string serviceStatePath(const std::string& dir, const std::string& serviceId) {
  if (!isValidServiceId(serviceId)) return "";
  return dir + "/" + serviceId + ".json";
}

bool writeServiceState(const std::string& dir, const std::string& serviceId, const Value& state) {
  const std::string path = serviceStatePath(dir, serviceId);
  if (path.empty() || !state.is_object()) return false;
  // The temporary file has a leading dot: no valid identifier starts with
  // one, so a reader never takes it for a service.
  std::string why;
  return replaceFile(path, state.dump(2, ' ', false, Value::error_handler_t::replace) + "\n", kStateFileMode, &why);
}

}  // namespace kovra
