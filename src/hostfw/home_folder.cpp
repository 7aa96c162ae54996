#include "hostfw/home_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace kovra {

namespace {

std::string passwordHome(const std::string& name) {
  const long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (name.empty()) {
    getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
  } else {
    getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found);
  }
  return found != nullptr && found->pw_dir != nullptr ? std::string(found->pw_dir) : std::string();
}

}  // namespace

std::string homeFolder(const std::string& name) {
  if (name.empty()) {
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') return home;
  }
  return passwordHome(name);
}

std::string expandTilde(const std::string& path) {
  if (path.empty() || path[0] != '~') return path;
  const size_t slash = path.find('/');
  const std::string name = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
  std::string home = homeFolder(name);
  if (home.empty()) return path;
  if (slash == std::string::npos) return home;
  // A home of "/" must not make the path begin with "//".
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  if (home == "/") return path.substr(slash);
  return home + path.substr(slash);
}

}  // namespace kovra
