#include "client/install_paths.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace kovra::client {
namespace {

// The running program's folder; empty when the system does not say.
std::filesystem::path programDir() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : self.parent_path();
}

// `installed` (relative to the program's folder) when it is there, else
// the build tree's `built`.
std::string installedOr(const char* installed, const char* built) {
  const std::filesystem::path dir = programDir();
  if (!dir.empty()) {
    std::error_code error;
    const std::filesystem::path candidate = (dir / installed).lexically_normal();
    if (std::filesystem::exists(candidate, error)) return candidate.string();
  }
  return built;
}

}  // namespace

std::string simPppdPath() { return installedOr(KOVRA_INSTALLED_SIM_PPPD, KOVRA_BUILT_SIM_PPPD); }

std::string chatScriptDir() { return installedOr(KOVRA_INSTALLED_CHAT_DIR, KOVRA_SOURCE_CHAT_DIR); }

}  // namespace kovra::client
