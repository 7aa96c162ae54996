/*
 * Moves bytes between the clients of a local socket and the controller. open claims the socket
 * path; run then repeats one round: build the poll set, wait, run timers, collect pppd's output,
 * hand out deferred replies, read clients, write to them and drop the finished ones, accept new
 * ones. Each client has two buffers: serve cuts requests from in and appends replies to out, and
 * flush sends out. A stop request drops the clients at once, but the loop keeps turning until the
 * controller has no link left.
 */
#include "server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "protocol.h"

namespace kovra::pppconfd {

namespace {

// A client that does not read its replies stops being read beyond this.
constexpr size_t kMaxPendingOut = 256 * 1024;

std::string errorText(int error) { return std::strerror(error); }

}  // namespace

Server::Server(ServerConfig config) : config_(std::move(config)) {
  // Must come before the controller is built, since it is given this config.
  if (!config_.controller.log) config_.controller.log = config_.log;
  controller_ = std::make_unique<Controller>(config_.controller);
  int fds[2];
  // Neither end may block: run reads until the pipe is empty, and requestStop may write to a full
  // one.
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    stopRead_ = fds[0];
    stopWrite_.store(fds[1]);
  }
}

Server::~Server() {
  closeListener();
  for (auto& [id, client] : clients_) ::close(client.fd);
  controller_.reset();  // a pppd still running is killed and reaped
  if (stopRead_ >= 0) ::close(stopRead_);
  if (const int fd = stopWrite_.exchange(-1); fd >= 0) ::close(fd);
}

void Server::log(const std::string& message) const {
  if (config_.log) config_.log(message);
}

bool Server::open(std::string* error) {
  const std::string& path = config_.socketPath;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path needs room for its final NUL: with a sun_path of 108 bytes, 107 characters is the
  // longest that fits.
  if (path.empty() || path.size() >= sizeof address.sun_path) {
    *error = "socket path too long: " + path;
    return false;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const auto* raw = reinterpret_cast<const sockaddr*>(&address);

  struct stat st {};
  // lstat does not follow a symbolic link, so a link at this path is refused as no socket, even
  // when it points to one.
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) {
      *error = path + " exists and is not a socket";
      return false;
    }
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int answered = probe >= 0 ? ::connect(probe, raw, sizeof address) : -1;
    // Saved now because close() may change errno.
    const int probeError = errno;
    if (probe >= 0) ::close(probe);
    if (answered == 0) {
      *error = "another controller answers on " + path;
      return false;
    }
    // ECONNREFUSED means that the file exists but nobody listens on it. Any other error, such as
    // EACCES, leaves open whether a controller is alive, so the file stays.
    if (probeError != ECONNREFUSED) {
      *error = "cannot probe " + path + ": " + errorText(probeError);
      return false;
    }
    ::unlink(path.c_str());  // left by a controller that is gone
  }

  listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listenFd_ < 0 || ::bind(listenFd_, raw, sizeof address) != 0) {
    *error = "cannot bind " + path + ": " + errorText(errno);
    // socketIno_ is still 0, so this closes the descriptor without removing the file that may have
    // made bind fail.
    closeListener();
    return false;
  }
  // Nobody can connect before listen(), so the mode is right before anyone can.
  const uid_t owner = config_.access.user ? *config_.access.user : static_cast<uid_t>(-1);
  const gid_t group = config_.access.group ? *config_.access.group : static_cast<gid_t>(-1);
  // An id of -1 tells chown to leave that side alone, so a policy with only a group keeps the
  // file's user.
  if ((config_.access.user || config_.access.group) && ::chown(path.c_str(), owner, group) != 0) {
    *error = "cannot give " + path + " to its user and group: " + errorText(errno);
  } else if (::chmod(path.c_str(), kSocketMode) != 0) {
    *error = "cannot set the mode of " + path + ": " + errorText(errno);
  } else if (::listen(listenFd_, SOMAXCONN) != 0) {
    *error = "cannot listen on " + path + ": " + errorText(errno);
  } else if (::stat(path.c_str(), &st) == 0) {
    // Device and inode together identify the file we made; closeListener compares them before it
    // unlinks.
    socketDev_ = st.st_dev;
    socketIno_ = st.st_ino;
    log("listening on " + path);
    return true;
  } else {
    *error = path + " went away";
  }
  ::unlink(path.c_str());
  closeListener();
  return false;
}

// Shutdown, the end of run and the destructor all call this; once listenFd_ is -1 a further call
// does nothing.
void Server::closeListener() {
  if (listenFd_ < 0) return;
  ::close(listenFd_);
  listenFd_ = -1;
  // Only our own file: a controller started since may have replaced it.
  struct stat st {};
  if (socketIno_ != 0 && ::stat(config_.socketPath.c_str(), &st) == 0 && st.st_dev == socketDev_ &&
      st.st_ino == socketIno_) {
    ::unlink(config_.socketPath.c_str());
  }
  socketIno_ = 0;
}

// Only an atomic load and a write, which a signal handler may do; the byte makes stopRead_
// readable and so wakes poll.
void Server::requestStop() {
  const int fd = stopWrite_.load();
  if (fd < 0) return;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);  // a full pipe already asks to stop
}

// Replies not yet written are dropped with their clients. The links end later: run goes on polling
// until anyLink() is false.
void Server::beginShutdown() {
  if (stopping_) return;
  stopping_ = true;
  log("shutting down");
  closeListener();
  for (auto& [id, client] : clients_) ::close(client.fd);
  clients_.clear();
  controller_->hangUpAll();
}

void Server::run() {
  std::vector<pollfd> fds;
  std::vector<uint64_t> clientOf;  // the client of each entry after the watches
  while (!stopping_ || controller_->anyLink()) {
    fds.clear();
    clientOf.clear();
    fds.push_back({stopRead_, POLLIN, 0});
    // After shutdown listenFd_ is -1, which poll skips with revents 0. The entry stays in the list
    // so that the watches begin at index 2.
    fds.push_back({listenFd_, POLLIN, 0});
    const std::vector<Controller::Watch> watches = controller_->watches();
    for (const Controller::Watch& watch : watches) fds.push_back({watch.fd, POLLIN, 0});
    const size_t firstClient = fds.size();
    for (const auto& [id, client] : clients_) {
      short events = 0;
      // A client that is not read keeps its further bytes in the socket, which in time holds up
      // its writes instead of growing our memory.
      if (!client.waiting && !client.closing && !client.eof && client.out.size() < kMaxPendingOut) events |= POLLIN;
      if (!client.out.empty()) events |= POLLOUT;
      // A client that hung up while it waits would wake poll at once, again and again.
      fds.push_back({events == 0 && client.eof ? -1 : client.fd, events, 0});
      clientOf.push_back(id);
    }
    if (::poll(fds.data(), fds.size(), controller_->msUntilDeadline()) < 0) {
      if (errno == EINTR) continue;
      log("poll failed: " + errorText(errno));
      beginShutdown();
      continue;
    }
    controller_->onTimer();
    if (fds[0].revents != 0) {
      char drain[64];
      while (::read(stopRead_, drain, sizeof drain) > 0) {
      }
      beginShutdown();
      // The clients are gone, so the rest of the round has nobody to serve. Output from pppd that
      // was ready is still unread, and poll reports it again next round.
      continue;
    }

    // pppd's lines before its end, so that its last words count.
    std::vector<Controller::Delivery> deliveries;
    // Pass 0 takes the log pipes and pass 1 the exits, so when both are ready at once the order of
    // watches does not matter.
    for (int pass = 0; pass < 2; ++pass) {
      for (size_t i = 0; i < watches.size(); ++i) {
        if (fds[2 + i].revents == 0 || watches[i].exit != (pass == 1)) continue;
        auto delivered = controller_->onReadable(watches[i].fd);
        deliveries.insert(deliveries.end(), delivered.begin(), delivered.end());
      }
    }
    for (Controller::Delivery& delivery : deliveries) {
      const auto it = clients_.find(delivery.client);
      // The client may have left while its reply was pending. Ids only count up, so the reply
      // cannot reach a later client by mistake.
      if (it == clients_.end()) continue;
      it->second.out += delivery.reply;
      it->second.waiting = false;
      // Requests that came in behind the deferred one are already in the buffer, and no new POLLIN
      // would announce them.
      serve(it->first, it->second);
    }

    for (size_t i = 0; i < clientOf.size(); ++i) {
      const auto it = clients_.find(clientOf[i]);
      if (it == clients_.end()) continue;
      Client& client = it->second;
      const short revents = fds[firstClient + i].revents;
      if (revents & POLLIN) readFrom(it->first, client);
      // POLLHUP together with POLLIN means bytes may be left to read, so eof then waits for the
      // read that returns 0.
      if ((revents & (POLLERR | POLLNVAL)) || ((revents & POLLHUP) && !(revents & POLLIN))) client.eof = true;
    }
    for (auto it = clients_.begin(); it != clients_.end();) {
      Client& client = it->second;
      bool written = flush(client);
      if (written && !client.in.empty()) {
        serve(it->first, client);  // requests that waited for room in out
        written = flush(client);
      }
      // A client that half-closed its side while a deferred reply is due stays until that reply is
      // written; a failed write ends it at once.
      const bool done = !written || (client.out.empty() && (client.closing || (client.eof && !client.waiting)));
      if (done) {
        ::close(client.fd);
        it = clients_.erase(it);
      } else {
        ++it;
      }
    }
    // Last in the round, since a new client has no entry in this round's poll set.
    if (listenFd_ >= 0 && (fds[1].revents & POLLIN)) acceptClients();
  }
  closeListener();
}

void Server::acceptClients() {
  for (;;) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;  // EAGAIN: all taken; anything else: the client is gone
    }
    // The kernel recorded these when the client connected; they are not something the client
    // writes in a message.
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
      log("a client without credentials refused: " + errorText(errno));
      ::close(fd);
      continue;
    }
    const PeerCredentials peer{credentials.pid, credentials.uid, credentials.gid};
    if (!isAllowed(config_.access, peer)) {
      log("client refused: uid " + std::to_string(peer.uid) + " gid " + std::to_string(peer.gid) + " pid " +
          std::to_string(peer.pid));
      ::close(fd);
      continue;
    }
    Client client;
    client.fd = fd;
    client.peer = peer;
    clients_.emplace(nextClient_++, std::move(client));
  }
}

void Server::readFrom(uint64_t id, Client& client) {
  char buffer[16384];
  // One read per client and round, so that a client sending without pause cannot keep the others
  // waiting.
  const ssize_t n = ::read(client.fd, buffer, sizeof buffer);
  if (n < 0) {
    if (errno != EAGAIN && errno != EINTR) client.eof = true;
  } else if (n == 0) {
    client.eof = true;
  } else {
    client.in.append(buffer, static_cast<size_t>(n));
  }
  serve(id, client);
}

// Handles buffered requests until one is incomplete or deferred, the connection is closing, or out
// reaches its limit. The limit is tested before a request, so the last reply may go past it.
void Server::serve(uint64_t id, Client& client) {
  while (!client.waiting && !client.closing && client.out.size() < kMaxPendingOut) {
    Step step = nextRequest(client.in);
    if (step.kind == Step::kNeedMore) {
      // No more bytes will come to complete this request, so it is refused now instead of waiting
      // forever.
      if (client.eof && !client.in.empty()) {
        client.out += refuseTruncated(client.in);
        client.in.clear();
        client.closing = true;
      }
      return;
    }
    // The request holds its own copies of the identifier and data, so its bytes can go before it
    // is handled.
    client.in.erase(0, step.consumed);
    if (step.kind == Step::kRefused) {
      client.out += step.reply;
      if (step.closeAfter) {
        log("client pid " + std::to_string(client.peer.pid) + ": a request beyond bounds, connection closed");
        client.in.clear();
        client.closing = true;
      }
      continue;
    }
    Controller::Answer answer = controller_->handle(id, step.request);
    if (answer.deferred) {
      // Ends the loop, so later requests wait in the buffer and replies keep the order of the
      // requests.
      client.waiting = true;
    } else {
      client.out += answer.reply;
    }
  }
}

// False means that the connection is broken. True with bytes left in out means that the socket is
// full, and run then asks for POLLOUT.
bool Server::flush(Client& client) {
  while (!client.out.empty()) {
    // MSG_NOSIGNAL turns a write to a departed client into EPIPE; without it SIGPIPE could end the
    // daemon.
    const ssize_t n = ::send(client.fd, client.out.data(), client.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    // send may take only part: of 1000 bytes with 600 sent, the last 400 stay for the next turn.
    client.out.erase(0, static_cast<size_t>(n));
  }
  return true;
}

}  // namespace kovra::pppconfd
