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
// the build tree's `built` (a package build has none: then the installed
// path, missing or not).
std::string installedOr(const char* installed, const char* built) {
  const std::filesystem::path dir = programDir();
  const std::filesystem::path candidate = (dir / installed).lexically_normal();
  std::error_code error;
  if (built == nullptr || (!dir.empty() && std::filesystem::exists(candidate, error))) return candidate.string();
  return built;
}

#ifdef KOVRA_BUILT_SIM_PPPD
constexpr const char* kBuiltSimPppd = KOVRA_BUILT_SIM_PPPD;
constexpr const char* kSourceChatDir = KOVRA_SOURCE_CHAT_DIR;
#else
constexpr const char* kBuiltSimPppd = nullptr;
constexpr const char* kSourceChatDir = nullptr;
#endif

}  // namespace

std::string simPppdPath() { return installedOr(KOVRA_INSTALLED_SIM_PPPD, kBuiltSimPppd); }

std::string chatScriptDir() { return installedOr(KOVRA_INSTALLED_CHAT_DIR, kSourceChatDir); }

}  // namespace kovra::client
