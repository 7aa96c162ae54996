#include "hostfw/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "hostfw/temp_folder.h"

namespace kovra {
namespace {

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string failure(const char* step, const std::string& path) {
  return std::string(step) + " " + path + ": " + std::strerror(errno);
}

bool writeAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool replaceFile(const std::string& path, const std::string& text, mode_t newMode, std::string* why) {
  const std::string folder = folderOf(path);
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // A dot name, so that a folder of fragments read by pattern passes over it.
  std::string temporary = uniqueNamePattern(folder + "/." + name + ".");
  std::vector<char> pattern(temporary.begin(), temporary.end());
  pattern.push_back('\0');
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    *why = failure("cannot make a temporary file beside", path);
    return false;
  }
  temporary.assign(pattern.data());
  struct stat old {};
  const bool existed = ::stat(path.c_str(), &old) == 0;
  bool ok = ::fchmod(fd, existed ? (old.st_mode & 07777) : newMode) == 0;
  if (ok && existed && (old.st_uid != ::geteuid() || old.st_gid != ::getegid())) {
    // Only root may give the file back to its owner; others keep their own.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0 && errno != EPERM) ok = false;
  }
  if (!ok) *why = failure("cannot set the mode of", temporary);
  if (ok && !(writeAll(fd, text) && ::fsync(fd) == 0)) {
    *why = failure("cannot write", temporary);
    ok = false;
  }
  if (::close(fd) != 0 && ok) {
    *why = failure("cannot write", temporary);
    ok = false;
  }
  if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
    *why = failure("cannot rename over", path);
    ok = false;
  }
  if (!ok) {
    ::unlink(temporary.c_str());
    return false;
  }
  // The rename itself reaches the disk with the folder.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

std::optional<std::string> readFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(chunk, static_cast<size_t>(n));
  }
  ::close(fd);
  return text;
}

}  // namespace kovra
