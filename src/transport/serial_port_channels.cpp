// SerialPort's writing: one AT command line to the AT port, one diagnostic
// command to the diagnostic port. Each is one plain write, no wait and no
// retry; a short write counts as sent.
#include <cstring>
#include <string>

#include "kovra/hostfw.h"
#include "kovra/serial_port.h"
#include "transport/line_ops.h"
#include "transport/secrets.h"

namespace kovra {

namespace {
constexpr const char* kDiagSent = "send %s";
}  // namespace

int SerialPort::SendAtCmd(const char* line) {
  if (line == nullptr) return -1;
  const ssize_t written = lineOps().write(m_AT_fileDescriptor.load(), line, std::strlen(line));
  DCLog(0, maskedCommandLine(line).c_str());
  return written == -1 ? -1 : 0;
}

int SerialPort::SendDiagCmd(const char* bytes, int length) {
  if (length < 0 || (bytes == nullptr && length > 0)) return -1;
  const auto size = static_cast<std::size_t>(length);
  const ssize_t written = lineOps().write(m_Diag_fileDescriptor.load(), bytes, size);
  // A diagnostic command is binary and need hold no NUL at all: its text
  // ends at the first NUL or at its length, whichever comes first.
  const std::string text = bytes == nullptr ? std::string() : std::string(bytes, strnlen(bytes, size));
  DCLog(2, text.c_str());
  if (written == -1) return -1;
  systemLogf(kDiagSent, text.c_str());
  return 0;
}

}  // namespace kovra
