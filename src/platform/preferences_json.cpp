#include "platform/preferences_json.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kovra {

namespace {

constexpr const char* kCannotOpenLine = "Preferences %s: %s; no network service is known";

// Closes the descriptor on every way out.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

JsonFileResult readJsonObjectFile(const std::string& path, Value& document, std::string& error) {
  Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) {
    error = std::strerror(errno);
    return errno == ENOENT ? JsonFileResult::kMissing : JsonFileResult::kUnreadable;
  }
  struct stat info {};
  if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = "not a regular file";
    return JsonFileResult::kUnreadable;
  }
  // Read up to one byte past the limit, so that a file that grew after the
  // stat is refused too.
  std::string text;
  char chunk[8192];
  for (;;) {
    const ssize_t got = ::read(file.fd, chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      error = std::strerror(errno);
      return JsonFileResult::kUnreadable;
    }
    if (got == 0) break;
    text.append(chunk, static_cast<size_t>(got));
    if (text.size() > kMaxJsonDocumentSize) {
      error = "larger than " + std::to_string(kMaxJsonDocumentSize) + " bytes";
      return JsonFileResult::kTooLarge;
    }
  }
  Value parsed = Value::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    error = "not a JSON object";
    return JsonFileResult::kMalformed;
  }
  document = std::move(parsed);
  return JsonFileResult::kRead;
}

std::string JsonPreferences::path() {
  const Value configured =
      ConfigManager::sharedConfigManager()->getConfigurationByModuleAndKey(kSystemConfigurationModule, kPreferencesPathKey);
  if (configured.is_string() && !configured.get<std::string>().empty()) return configured.get<std::string>();
  return kDefaultPreferencesPath;
}

std::unique_ptr<PreferencesHandle> JsonPreferences::open(const std::string& name) {
  const std::string file = path();
  Value document;
  std::string error;
  if (readJsonObjectFile(file, document, error) != JsonFileResult::kRead) {
    systemLogf(kCannotOpenLine, file.c_str(), error.c_str());
    return nullptr;
  }
  return std::make_unique<PreferencesHandle>(name, std::move(document));
}

}  // namespace kovra
