// The controller's state and its answers: per-service option sets and links,
// kept while the daemon runs. One thread (the server's loop) owns it; every
// pppd event reaches it as a descriptor the loop watches.
#ifndef KOVRA_PPPCONFD_CONTROLLER_H
#define KOVRA_PPPCONFD_CONTROLLER_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kovra/ppp_client.h"
#include "link.h"
#include "options.h"
#include "protocol.h"

namespace kovra::pppconfd {

using LogFn = std::function<void(const std::string&)>;
// Starts pppd for a command; Link::start with the configured program by
// default. The fuzz target puts one in that never starts anything.
using StartFn = std::function<int(const PppdCommand&, std::unique_ptr<Link>*)>;

struct ControllerConfig {
  std::string pppdPath = "/usr/sbin/pppd";
  std::string chatDir = "/usr/share/kovra/ppp";
  std::string sysClassNet = "/sys/class/net";
  // Where the live state of each service's link is published (the dynamic
  // store's files); empty publishes nothing.
  std::string stateDir;
  LogFn log;
  StartFn start;  // empty: Link::start(pppdPath, ...)
};

class Controller {
 public:
  explicit Controller(ControllerConfig config);

  struct Answer {
    bool deferred = false;  // PPP_DISCONNECT of a running link: answered when pppd has ended
    std::string reply;
  };
  // Results: 0; EINVAL for a request or value that does not fit; ENOENT for
  // an option not set; EPERM for reading the password back; EALREADY for a
  // connect while a link runs; ENOTCONN for a disconnect with none; the
  // errno of a pppd that could not be started.
  Answer handle(uint64_t client, const Request& request);

  struct Delivery {
    uint64_t client;
    std::string reply;
  };
  struct Watch {
    int fd;
    bool exit;  // the pidfd, else the log pipe
  };
  std::vector<Watch> watches() const;
  // A watched descriptor was readable (or hung up).
  std::vector<Delivery> onReadable(int fd);
  // Milliseconds until a lingering pppd is to be killed; -1 for none.
  int msUntilDeadline() const;
  void onTimer();

  void hangUpAll();
  bool anyLink() const;

 private:
  using Key = std::optional<std::string>;
  struct Waiter {
    uint64_t client;
    Request request;
  };
  struct Service {
    OptionSet options;
    ppp_status status{};
    std::string interface;
    std::string localAddress;
    std::unique_ptr<Link> link;
    bool hangupAsked = false;
    bool scriptFailed = false;
    std::vector<Waiter> waiters;
  };

  std::string handleStatus(const Request& request, Service& service);
  std::string handleConnect(const Request& request, const Key& key, Service& service);
  std::string handleGetOption(const Request& request, const Service& service);
  std::string handleSetOption(const Request& request, Service& service);
  void onPppdLine(const Key& key, Service& service, std::string_view line);
  std::vector<Delivery> onExit(const Key& key, Service& service);
  void readCounters(Service& service) const;
  // The service's link as the dynamic store shows it: its interface and
  // address while it runs, nothing once it has ended.
  void publish(const Key& key, const Service& service) const;
  void log(const std::string& message) const;

  ControllerConfig config_;
  std::map<Key, Service> services_;
};

}  // namespace kovra::pppconfd

#endif
