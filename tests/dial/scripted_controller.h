// A PPP controller for tests: a thread serving a real listening local socket
// in a folder of its own, that records every request it reads (on which
// connection, its code, identifier and data) and answers each from the
// test's script. Requests are recorded before they are answered, so once a
// client call has returned, its requests are all in.
#ifndef KOVRA_TESTS_DIAL_SCRIPTED_CONTROLLER_H
#define KOVRA_TESTS_DIAL_SCRIPTED_CONTROLLER_H

#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kovra/hostfw.h"
#include "kovra/ppp_client.h"

namespace kovra::test {

// One request as the controller read it.
struct ControllerRequest {
  size_t connection = 0;  // in the order the connections were accepted
  uint16_t flags = 0;
  uint16_t code = 0;
  uint32_t link = 0;
  std::optional<std::string> serviceID;  // sent when flags has 0x8000
  std::string data;

  // The option code of an option request, and the bytes after it.
  uint32_t option() const {
    uint32_t code32 = 0;
    if (data.size() >= sizeof code32) std::memcpy(&code32, data.data(), sizeof code32);
    return code32;
  }
  std::string value() const { return data.size() > 4 ? data.substr(4) : std::string(); }
};

struct ControllerReply {
  uint32_t result = 0;
  std::string data;
};

// The bytes of a u32 in host order, as options carry them.
inline std::string u32Bytes(uint32_t n) { return std::string(reinterpret_cast<const char*>(&n), sizeof n); }

class ScriptedController {
 public:
  // Answers every request with `script`; by default result 0 and no data.
  using Script = std::function<ControllerReply(const ControllerRequest&)>;

  ScriptedController() {
    char folder[] = "/tmp/kovra-ppp-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
      ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
      return;
    }
    folder_ = folder;
    path_ = folder_ + "/pppconfd";
    listener_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
    if (listener_ == -1 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 8) != 0 || ::pipe(stop_) != 0) {
      ADD_FAILURE() << "controller socket: " << std::strerror(errno);
      return;
    }
    thread_ = std::thread([this] { serve(); });
  }
  ~ScriptedController() {
    if (thread_.joinable()) {
      [[maybe_unused]] ssize_t n = ::write(stop_[1], "x", 1);
      thread_.join();
    }
    for (const Connection& c : connections_) {
      if (c.fd != -1) ::close(c.fd);
    }
    for (int fd : {listener_, stop_[0], stop_[1]}) {
      if (fd != -1) ::close(fd);
    }
    if (!path_.empty()) ::unlink(path_.c_str());
    if (!folder_.empty()) ::rmdir(folder_.c_str());
  }
  ScriptedController(const ScriptedController&) = delete;
  ScriptedController& operator=(const ScriptedController&) = delete;

  const std::string& socketPath() const { return path_; }
  // The settings module that points the client here.
  Value settingsModule() const { return {{"ControllerSocket", path_}}; }

  void answer(Script script) {
    std::lock_guard lock(mutex_);
    script_ = std::move(script);
  }
  std::vector<ControllerRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  void clearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
  }
  size_t accepted() const { return accepted_.load(); }
  // Whether the client has closed that connection; waits up to two seconds
  // for it to happen, as the close reaches the thread on its own time.
  bool closedByClient(size_t connection) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < until) {
      if (isClosed(connection)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // Whether it is closed now (after a pause of 50 ms for a close on its way).
  bool closedNow(size_t connection) const {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return isClosed(connection);
  }

 private:
  struct Connection {
    int fd = -1;  // -1 once the client closed it
  };

  bool isClosed(size_t connection) const {
    std::lock_guard lock(mutex_);
    return connection < closed_.size() && closed_[connection];
  }

  static bool readAll(int fd, void* into, size_t n) {
    auto* bytes = static_cast<char*>(into);
    size_t done = 0;
    while (done < n) {
      const ssize_t got = ::read(fd, bytes + done, n - done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      done += static_cast<size_t>(got);
    }
    return true;
  }
  static bool writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t put = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return false;
      done += static_cast<size_t>(put);
    }
    return true;
  }

  // The 20-byte header: flags, code, result, cookie, link, data length.
  struct Header {
    uint16_t flags, code;
    uint32_t result, cookie, link, length;
  };
  static_assert(sizeof(Header) == 20);
  static constexpr uint16_t kHasServiceID = 0x8000;
  static constexpr uint32_t kMaxBytes = 1 << 20;  // more is a broken request

  // One request read and answered; false when the connection ended.
  bool serveOne(size_t index, int fd) {
    Header header{};
    if (!readAll(fd, &header, sizeof header)) return false;
    ControllerRequest request;
    request.connection = index;
    request.flags = header.flags;
    request.code = header.code;
    request.link = header.link;
    if (header.flags & kHasServiceID) {
      if (header.link > kMaxBytes) return false;
      std::string id(header.link, '\0');
      if (!readAll(fd, id.data(), id.size())) return false;
      request.serviceID = id;
    }
    if (header.length > kMaxBytes) return false;
    request.data.assign(header.length, '\0');
    if (!readAll(fd, request.data.data(), request.data.size())) return false;

    ControllerReply reply;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
      if (script_) reply = script_(request);
    }
    // The identifier comes back after the header, as a controller echoes it.
    Header out{0, header.code, reply.result, 0, 0, static_cast<uint32_t>(reply.data.size())};
    std::string bytes(reinterpret_cast<const char*>(&out), sizeof out);
    if (request.serviceID) {
      out.link = static_cast<uint32_t>(request.serviceID->size());
      bytes.assign(reinterpret_cast<const char*>(&out), sizeof out);
      bytes += *request.serviceID;
    }
    bytes += reply.data;
    return writeAll(fd, bytes);
  }

  void serve() {
    for (;;) {
      std::vector<pollfd> fds{{stop_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
      std::vector<size_t> indexes;
      for (size_t i = 0; i < connections_.size(); ++i) {
        if (connections_[i].fd == -1) continue;
        fds.push_back({connections_[i].fd, POLLIN, 0});
        indexes.push_back(i);
      }
      if (::poll(fds.data(), fds.size(), -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[0].revents != 0) return;
      if (fds[1].revents & POLLIN) {
        const int fd = ::accept(listener_, nullptr, nullptr);
        if (fd != -1) {
          connections_.push_back({fd});
          std::lock_guard lock(mutex_);
          closed_.push_back(false);
          accepted_.store(connections_.size());
        }
      }
      for (size_t k = 0; k < indexes.size(); ++k) {
        if (fds[k + 2].revents == 0) continue;
        Connection& c = connections_[indexes[k]];
        if (!serveOne(indexes[k], c.fd)) {
          ::close(c.fd);
          c.fd = -1;
          std::lock_guard lock(mutex_);
          closed_[indexes[k]] = true;
        }
      }
    }
  }

  std::string folder_, path_;
  int listener_ = -1;
  int stop_[2] = {-1, -1};
  std::thread thread_;
  std::vector<Connection> connections_;  // the serving thread's alone
  std::atomic<size_t> accepted_{0};
  mutable std::mutex mutex_;
  Script script_;
  std::vector<ControllerRequest> requests_;
  std::vector<bool> closed_;
};


// What one request carried, for comparing whole sequences: an option
// request's option code and value, any other request's data.
struct Sent {
  uint16_t code;
  uint32_t option;
  std::string value;
  bool operator==(const Sent&) const = default;
};
inline void PrintTo(const Sent& s, std::ostream* os) {
  *os << "{code " << s.code << ", option " << s.option << ", " << ::testing::PrintToString(s.value) << "}";
}
inline Sent option(uint32_t code, std::string value) { return {PPP_SETOPTION, code, std::move(value)}; }
inline Sent option(uint32_t code, uint32_t value) { return option(code, u32Bytes(value)); }
inline const Sent kConnect{PPP_CONNECT, 0, ""};
inline const Sent kDisconnect{PPP_DISCONNECT, 0, ""};

}  // namespace kovra::test

#endif
