// The framework log (DCLog) and the system log. DCLog opens its file for
// every line: it is called for command lines and reads, not in a hot loop,
// and this way a host can change "Log"/"Path" while the library runs.
#include <syslog.h>

#include <cstdio>
#include <mutex>

#include "kovra/hostfw.h"

namespace kovra {

namespace {
std::mutex& sinkMutex() {
  static std::mutex m;
  return m;
}
SystemLogSink& sink() {
  static SystemLogSink s;
  return s;
}
std::mutex& logFileMutex() {
  static std::mutex m;
  return m;
}
}  // namespace

void setSystemLogSink(SystemLogSink newSink) {
  std::lock_guard lock(sinkMutex());
  sink() = std::move(newSink);
}

void systemLog(const std::string& message) {
  SystemLogSink current;
  {
    std::lock_guard lock(sinkMutex());
    current = sink();
  }
  if (current) {
    current(message);
  } else {
    syslog(LOG_NOTICE, "%s", message.c_str());
  }
}

}  // namespace kovra

extern "C" void DCLog(int level, const char* text) {
  using kovra::ConfigManager;
  const kovra::Value path = ConfigManager::sharedConfigManager()->getConfigurationByModuleAndKey("Log", "Path");
  if (!path.is_string() || text == nullptr) return;
  const auto& name = path.get_ref<const std::string&>();
  if (name.empty()) return;
  std::lock_guard lock(kovra::logFileMutex());
  if (name == "-") {
    std::fprintf(stderr, "[%d] %s\n", level, text);
    return;
  }
  if (std::FILE* f = std::fopen(name.c_str(), "a")) {
    std::fprintf(f, "[%d] %s\n", level, text);
    std::fclose(f);
  }
}
