// The client of the PPP controller: each request is written whole, then its
// reply is read whole, on the socket PPPInit opened. No state between requests.
#include "kovra/ppp_client.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dial/controller_socket.h"
#include "kovra/hostfw.h"

namespace {

constexpr uint16_t kFlagServiceID = 0x8000;
constexpr uint32_t kNoServiceID = 0xFFFFFFFF;
// A reply announces its own lengths. Beyond this it is not a reply of ours, and
// allocating what it asks for would let a broken controller exhaust memory.
constexpr uint32_t kMaxReplyPart = 1u << 20;

// Platform mapping: the original record is 106 bytes (a length byte, a family
// byte, a 104-byte path); Linux has struct sockaddr_un with a 16-bit family and
// no length byte, 110 bytes. Paths are held to the 104 bytes of the original
// field, with their NUL, so that a path that serves here serves there.
constexpr size_t kPathField = 104;
static_assert(kPathField <= sizeof(sockaddr_un::sun_path));

constexpr char kWriteFailed[] = "PPPExec write() failed: %s\n";
constexpr char kReadError[] = "PPPExec read() failed: error=%s\n";
// Hosts know this line as it is, misspelling included.
constexpr char kReadShort[] = "PPPExec read() failed: insufficent data, read=%d\n";
constexpr char kReadTooLarge[] = "PPPExec read() failed: reply too large, len=%u\n";
constexpr char kRequestFailed[] = "PPPExec(%s) failed: status = %d\n";

struct RequestName {
  uint32_t code;
  const char* name;
};
constexpr RequestName kRequestNames[] = {
    {PPP_STATUS, "PPP_STATUS"},
    {PPP_CONNECT, "PPP_CONNECT"},
    {PPP_DISCONNECT, "PPP_DISCONNECT"},
    {PPP_GETOPTION, "PPP_GETOPTION"},
    {PPP_SETOPTION, "PPP_SETOPTION"},
    {PPP_ENABLE_EVENT, "PPP_ENABLE_EVENT"},
    {PPP_DISABLE_EVENT, "PPP_DISABLE_EVENT"},
};

void reportFailure(uint32_t code, int status) {
  const char* name = "?";
  for (const RequestName& request : kRequestNames) {
    if (request.code == code) name = request.name;
  }
  std::fprintf(stderr, kRequestFailed, name, status);
}

// 0 when all n bytes went out, else the error number, after its line.
int writePart(int fd, const void* buffer, size_t n) {
  if (writen(fd, buffer, n) == static_cast<ssize_t>(n)) return 0;
  const int error = errno;
  std::fprintf(stderr, kWriteFailed, std::strerror(error));
  return error;
}

// 0 when all n bytes came in; else the error number or -1, after its line.
int readPart(int fd, void* buffer, uint32_t n) {
  const ssize_t got = readn(fd, buffer, n);
  if (got < 0) {
    const int error = errno;
    std::fprintf(stderr, kReadError, std::strerror(error));
    return error;
  }
  if (static_cast<size_t>(got) < n) {
    std::fprintf(stderr, kReadShort, static_cast<int>(got));
    return -1;
  }
  return 0;
}

bool tooLarge(uint32_t announced) {
  if (announced <= kMaxReplyPart) return false;
  std::fprintf(stderr, kReadTooLarge, announced);
  return true;
}

int requestWithoutData(uint32_t ref, const char* serviceID, uint32_t code) {
  const int result = PPPExec(ref, serviceID, code, nullptr, 0, nullptr, nullptr);
  if (result != 0) reportFailure(code, result);
  return result;
}

}  // namespace

extern "C" {

ssize_t readn(int fd, void* buffer, size_t n) {
  auto* at = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < n) {
    const ssize_t got = ::read(fd, at + done, n - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) break;  // the controller closed the socket
    done += static_cast<size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

ssize_t writen(int fd, const void* buffer, size_t n) {
  const auto* at = static_cast<const char*>(buffer);
  // send() with MSG_NOSIGNAL: a controller that went away gives EPIPE instead
  // of SIGPIPE killing the host. Other descriptors take write().
  bool isSocket = true;
  size_t done = 0;
  while (done < n) {
    const ssize_t put =
        isSocket ? ::send(fd, at + done, n - done, MSG_NOSIGNAL) : ::write(fd, at + done, n - done);
    if (put < 0 && isSocket && errno == ENOTSOCK) {
      isSocket = false;
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // Nothing written and no error told: give up rather than spin, with an
      // error the caller can report.
      if (put == 0) errno = EIO;
      return -1;
    }
    done += static_cast<size_t>(put);
  }
  return static_cast<ssize_t>(n);
}

int PPPExec(uint32_t ref, const char* serviceID, uint32_t cmd, const void* data, uint32_t dataLen, void** reply,
            uint32_t* replyLen) {
  const int fd = static_cast<int>(ref);
  const size_t idLen = serviceID != nullptr ? std::strlen(serviceID) : 0;
  if (idLen >= kNoServiceID) return EINVAL;  // the link field could not carry it

  ppp_msg_hdr header{};
  header.m_flags = serviceID != nullptr ? kFlagServiceID : 0;
  header.m_type = static_cast<uint16_t>(cmd);
  header.m_link = serviceID != nullptr ? static_cast<uint32_t>(idLen) : kNoServiceID;
  header.m_len = data != nullptr ? dataLen : 0;

  if (int error = writePart(fd, &header, sizeof header)) return error;
  if (serviceID != nullptr) {
    if (int error = writePart(fd, serviceID, idLen)) return error;
  }
  if (header.m_len != 0) {
    if (int error = writePart(fd, data, header.m_len)) return error;
  }

  if (int error = readPart(fd, &header, sizeof header)) return error;
  // The link field of a reply counts identifier bytes only when one was sent.
  if (serviceID != nullptr && header.m_link != 0) {
    if (tooLarge(header.m_link)) return -1;
    void* identifier = std::malloc(header.m_link);
    if (identifier == nullptr) return ENOMEM;
    const int error = readPart(fd, identifier, header.m_link);
    std::free(identifier);
    if (error != 0) return error;
  }
  void* buffer = nullptr;
  if (header.m_len != 0) {
    if (tooLarge(header.m_len)) return -1;
    buffer = std::malloc(header.m_len);
    if (buffer == nullptr) return ENOMEM;
    if (int error = readPart(fd, buffer, header.m_len)) {
      std::free(buffer);
      return error;
    }
  }
  if (reply != nullptr && replyLen != nullptr) {
    *reply = buffer;
    *replyLen = header.m_len;
  } else {
    std::free(buffer);
  }
  return static_cast<int>(header.m_result);
}

int PPPInit(uint32_t* ref) {
  if (ref == nullptr) return EINVAL;
  const std::string path = kovra::dial::controllerSocketPath();
  if (path.size() >= kPathField) return ENAMETOOLONG;
  // A NUL inside would make an abstract address or a shorter path.
  if (path.find('\0') != std::string::npos) return EINVAL;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());

  // Close-on-exec: a program the host starts (pppd among them) must not
  // inherit the controller's socket.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return errno;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    ::close(fd);
    return error;
  }
  *ref = static_cast<uint32_t>(fd);
  return 0;
}

int PPPDispose(uint32_t ref) { return ::close(static_cast<int>(ref)) == 0 ? 0 : errno; }

int PPPConnect(uint32_t ref, const char* serviceID) { return requestWithoutData(ref, serviceID, PPP_CONNECT); }

int PPPDisconnect(uint32_t ref, const char* serviceID) { return requestWithoutData(ref, serviceID, PPP_DISCONNECT); }

int PPPEnableEvents(uint32_t ref, const char* serviceID, uint8_t enable) {
  return requestWithoutData(ref, serviceID, enable != 0 ? PPP_ENABLE_EVENT : PPP_DISABLE_EVENT);
}

int PPPGetOption(uint32_t ref, const char* serviceID, uint32_t option, void** value, uint32_t* length) {
  if (value == nullptr || length == nullptr) return EINVAL;
  void* reply = nullptr;
  uint32_t replyLen = 0;
  const int result = PPPExec(ref, serviceID, PPP_GETOPTION, &option, sizeof option, &reply, &replyLen);
  if (result != 0) {
    std::free(reply);
    reportFailure(PPP_GETOPTION, result);
    *value = nullptr;
    *length = 0;
    return result;
  }
  // The reply repeats the option code before the value; with no value after
  // it the caller's presets stand.
  if (replyLen > sizeof option) {
    void* copy = std::malloc(replyLen - sizeof option);
    if (copy == nullptr) {
      std::free(reply);
      return ENOMEM;
    }
    std::memcpy(copy, static_cast<const char*>(reply) + sizeof option, replyLen - sizeof option);
    *value = copy;
    *length = replyLen - static_cast<uint32_t>(sizeof option);
  }
  std::free(reply);
  return 0;
}

int PPPSetOption(uint32_t ref, const char* serviceID, uint32_t option, const void* value, uint32_t length) {
  // The option code and the value go out as one data part, whose length must fit its field.
  if (length > UINT32_MAX - sizeof option || (value == nullptr && length != 0)) return EINVAL;
  const uint32_t size = length + static_cast<uint32_t>(sizeof option);
  auto* data = static_cast<char*>(std::malloc(size));
  if (data == nullptr) return ENOMEM;
  std::memcpy(data, &option, sizeof option);
  if (length != 0) std::memcpy(data + sizeof option, value, length);
  const int result = PPPExec(ref, serviceID, PPP_SETOPTION, data, size, nullptr, nullptr);
  // The value may be the password: no copy of it stays in freed memory.
  explicit_bzero(data, size);
  std::free(data);
  if (result != 0) reportFailure(PPP_SETOPTION, result);
  return result;
}

int PPPStatus(uint32_t ref, const char* serviceID, struct ppp_status** status) {
  if (status == nullptr) return EINVAL;
  void* reply = nullptr;
  uint32_t replyLen = 0;
  const int result = PPPExec(ref, serviceID, PPP_STATUS, nullptr, 0, &reply, &replyLen);
  if (result != 0) {
    std::free(reply);
    reportFailure(PPP_STATUS, result);
    return result;
  }
  if (replyLen != sizeof(ppp_status)) {
    std::free(reply);
    *status = nullptr;
    return -1;
  }
  *status = static_cast<ppp_status*>(reply);
  return 0;
}

}  // extern "C"

// The settings may name another socket, so that tests and unprivileged users
// can run a controller of their own.
std::string kovra::dial::controllerSocketPath() {
  const kovra::Value setting =
      kovra::ConfigManager::sharedConfigManager()->getConfigurationByModuleAndKey(kPppSettingsModule, kControllerSocketKey);
  if (setting.is_string() && !setting.get_ref<const std::string&>().empty()) return setting.get<std::string>();
  return KOVRA_PPP_CONTROLLER_SOCKET;
}
