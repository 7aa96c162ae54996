// The controller socket and its loop. One thread polls the listening
// socket, every client and every pppd's log pipe and pidfd: the controller's
// state then has one owner and needs no lock, and a slow pppd never holds up
// a client, since nothing in the loop waits on anything but poll.
#ifndef KOVRA_PPPCONFD_SERVER_H
#define KOVRA_PPPCONFD_SERVER_H

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "access.h"
#include "controller.h"

namespace kovra::pppconfd {

constexpr const char* kDefaultSocket = KOVRA_PPP_CONTROLLER_SOCKET;
constexpr mode_t kSocketMode = 0660;

struct ServerConfig {
  std::string socketPath = kDefaultSocket;
  AccessPolicy access;
  ControllerConfig controller;  // its log, when empty, is the server's
  LogFn log;
};

class Server {
 public:
  explicit Server(ServerConfig config);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds and listens. An old socket file is replaced only when nothing
  // answers on it. False, with the reason, when the socket cannot be had.
  bool open(std::string* error);
  // Serves until requestStop(); then ends every pppd, waits for each, and
  // removes the socket file.
  void run();
  // From any thread or a signal handler.
  void requestStop();

 private:
  struct Client {
    int fd = -1;
    PeerCredentials peer{};
    std::string in;
    std::string out;
    bool waiting = false;  // a deferred reply is due before the next request
    bool closing = false;  // ends once out is written
    bool eof = false;
  };

  void acceptClients();
  void serve(uint64_t id, Client& client);
  bool flush(Client& client);
  void readFrom(uint64_t id, Client& client);
  void beginShutdown();
  void closeListener();
  void log(const std::string& message) const;

  ServerConfig config_;
  std::unique_ptr<Controller> controller_;
  int listenFd_ = -1;
  int stopRead_ = -1;
  std::atomic<int> stopWrite_{-1};
  bool stopping_ = false;
  dev_t socketDev_ = 0;
  ino_t socketIno_ = 0;
  uint64_t nextClient_ = 1;
  std::map<uint64_t, Client> clients_;
};

}  // namespace kovra::pppconfd

#endif
