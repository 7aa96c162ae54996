#include "hostfw/temp_folder.h"

#include <stdlib.h>

namespace kovra {

namespace {
constexpr char kUniqueChar = 'X';
constexpr int kUniqueChars = 6;
}  // namespace

std::string uniqueNamePattern(const std::string& prefix) { return prefix + std::string(kUniqueChars, kUniqueChar); }

std::string makeTemporaryFolder(const std::string& name) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = uniqueNamePattern(std::string(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") + "/" + name + "-");
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

}  // namespace kovra
