// SerialPort's serial line: a port opened by its type, its path looked up
// among the modem's ports, configured as SerialManager configures its own.
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "kovra/hostfw.h"
#include "kovra/serial_port.h"
#include "transport/line_ops.h"
#include "transport/line_setup.h"

namespace kovra {

namespace {

constexpr const char* kAtPortPattern = "KVRUSBATPort";
constexpr const char* kFoundPath = "pBSDPath: %s";
constexpr const char* kCloseResetFailed = "Error resetting tty attributes - %s(%d).\n";

constexpr size_t kLookupSize = 1024;
constexpr size_t kCallerPathSize = 256;  // what the caller's path buffer holds at least

constexpr int kTypeDiag = 1;
constexpr int kTypeAt = 2;
constexpr int kTypeVoUsb = 3;

}  // namespace

int SerialPort::OpenSerialPort(char* path, int type) {
  char found[kLookupSize] = {};
  GetPortNameForDevice(found, type);
  found[kLookupSize - 1] = '\0';
  if (found[0] == '\0') return -1;
  // Only the AT port's path goes back to the caller; the messages name
  // whatever the caller's buffer holds.
  if (path != nullptr && std::strstr(found, kAtPortPattern) != nullptr) {
    const size_t length = strnlen(found, kCallerPathSize - 1);  // cut to what the buffer holds
    std::memcpy(path, found, length);
    path[length] = '\0';
    systemLogf(kFoundPath, path);
  }
  const std::string name = path != nullptr ? std::string(path, strnlen(path, kCallerPathSize)) : std::string();

  // The field of the type; the modem port (0) has none but fileDescriptor.
  std::atomic<int>* typeField = nullptr;
  if (type == kTypeAt) typeField = &m_AT_fileDescriptor;
  if (type == kTypeDiag) typeField = &m_Diag_fileDescriptor;
  if (type == kTypeVoUsb) typeField = &m_vousb_fileDescriptor;

  const int fd = openLine(found, name.c_str());
  fileDescriptor.store(fd);
  if (typeField != nullptr) typeField->store(fd);
  if (fd == -1) return -1;
  if (!configureLine(fd, &gOriginalTTYAttrs, name.c_str())) {
    // The fields are cleared first, so that the reader never takes up a
    // descriptor that is being closed.
    if (typeField != nullptr) typeField->store(-1);
    fileDescriptor.store(-1);
    lineOps().close(fd);
    return -1;
  }
  return fd;
}

// Only the AT port is closed here; the other types only let go of it.
void SerialPort::CloseSerialPort(int type) {
  if (type == kTypeAt) {
    LineOps& ops = lineOps();
    if (ops.setAttributes(fileDescriptor.load(), &gOriginalTTYAttrs) == -1) {
      const int error = errno;
      systemLogf(kCloseResetFailed, errorText(error).c_str(), error);
    }
    ops.close(m_AT_fileDescriptor.exchange(-1));  // cleared before it closes, for the reader
  }
  m_AT_fileDescriptor.store(-1);
}

}  // namespace kovra
