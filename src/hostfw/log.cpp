// The framework log (DCLog) and the system log. DCLog opens its file for
// every line: it is called for command lines and reads, not in a hot loop,
// and this way a host can change "Log"/"Path" while the library runs.
#include <syslog.h>

#include <cstdarg>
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

namespace {
std::string formatList(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return std::string();
  std::string text(static_cast<size_t>(n), '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  return text;
}
}  // namespace

std::string formatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = formatList(format, args);
  va_end(args);
  return text;
}

void systemLogf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = formatList(format, args);
  va_end(args);
  systemLog(text);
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
