// Pseudo-terminal pairs in raw mode on both sides: the modem's bytes must
// reach the library as written, with no line discipline between.
#include "sim/pty_ports.h"

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace kovra::sim {

namespace {

// Indexed by the value of PortRole, as is the table below, so both must keep the enum's order.
constexpr const char* kLinkPrefixes[kPortRoles] = {"cu.KVRUSBATPort_", "cu.KVRUSBModem_", "cu.KVRUSBDiagPort_",
                                                   "cu.KVRUSBVoUSB_"};
constexpr const char* kVendorPortNames[kPortRoles] = {"at.0", "modem", "diag", "vousb"};
// openpty() is not told the buffer's size, so it must be ample for a name such as "/dev/pts/12".
constexpr size_t kPtyNameSize = 128;

void makeRaw(int fd) {
  termios attrs{};
  if (tcgetattr(fd, &attrs) != 0) return;
  cfmakeraw(&attrs);
  tcsetattr(fd, TCSANOW, &attrs);
}

}  // namespace

const char* linkPrefix(PortRole role) { return kLinkPrefixes[static_cast<size_t>(role)]; }
const char* vendorPortName(PortRole role) { return kVendorPortNames[static_cast<size_t>(role)]; }

// With number 3 the AT link ends in "cu.KVRUSBATPort_3". The first failure closes the pairs
// already opened; error_ stays set, which keeps ok() false.
PtyPorts::PtyPorts(const std::string& runDir, int number) {
  namespace fs = std::filesystem;
  const fs::path dev = fs::path(runDir) / "dev";
  std::error_code ec;
  fs::create_directories(dev, ec);
  if (ec) {
    error_ = "cannot make " + dev.string() + ": " + ec.message();
    return;
  }
  for (int i = 0; i < kPortRoles; ++i) {
    const std::string link = (dev / (std::string(kLinkPrefixes[i]) + std::to_string(number))).string();
    if (!open(ports_[static_cast<size_t>(i)], link)) {
      close();
      return;
    }
  }
}

PtyPorts::~PtyPorts() { close(); }

// Both descriptors are in `port` before a later step can fail, so the constructor's close() finds
// them. `port.link` is filled only once the link exists, so close() does not unlink a path whose
// symlink failed.
bool PtyPorts::open(Port& port, const std::string& link) {
  char name[kPtyNameSize] = {};
  if (openpty(&port.master, &port.slaveFd, name, nullptr, nullptr) != 0) {
    error_ = std::string("openpty: ") + std::strerror(errno);
    return false;
  }
  makeRaw(port.master);
  makeRaw(port.slaveFd);
  port.slave = name;
  // A link left by a simulator that was killed would block the new one.
  ::unlink(link.c_str());
  if (::symlink(name, link.c_str()) != 0) {
    error_ = "cannot link " + link + ": " + std::strerror(errno);
    return false;
  }
  port.link = link;
  return true;
}

// Each field is reset after its release, so a second call, such as the destructor's after an
// explicit close(), does nothing. The slave's path is kept.
void PtyPorts::close() {
  for (Port& port : ports_) {
    if (!port.link.empty()) ::unlink(port.link.c_str());
    if (port.master != -1) ::close(port.master);
    if (port.slaveFd != -1) ::close(port.slaveFd);
    port.master = -1;
    port.slaveFd = -1;
    port.link.clear();
  }
}

}  // namespace kovra::sim
