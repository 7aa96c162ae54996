// The inside of ModemClient, shared by the files that implement its
// operations (modem_client.cpp, messages.cpp, phonebook.cpp, data_call.cpp)
// and the device thread (finder.cpp).
#ifndef KOVRA_CLIENT_IMPL_H
#define KOVRA_CLIENT_IMPL_H

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "client/modem_client.h"
#include "kovra/serial_manager.h"
#include "kovra/session.h"
#include "platform/registry_memory.h"
#include "platform/run_loop.h"

namespace kovra::client {

// The session writes through this to whichever transport holds the AT port
// now: each connection has a transport of its own, so that a receive buffer
// left in any state by a pulled cable is dropped with it.
class LineSender : public AtSender {
 public:
  int SendAtCmd(const char* line) override {
    std::lock_guard lock(mutex_);
    return manager_ != nullptr ? manager_->SendAtCmd(line) : -1;
  }
  void use(SerialManager* manager) {
    std::lock_guard lock(mutex_);
    manager_ = manager;
  }

 private:
  std::mutex mutex_;
  SerialManager* manager_ = nullptr;
};

// Requests through the session, failures named by the command.
class Requester {
 public:
  Requester(Session& session, double timeScale) : session_(session), timeScale_(timeScale) {}
  Session::Result send(const AtRequest& req) { return session_.request(req); }
  // The request's answer, or a Failure naming `command`.
  Session::Result must(const std::string& command, const AtRequest& req);
  double timeoutSeconds(uint16_t cmdId) const;

 private:
  Session& session_;
  double timeScale_;
};

struct ModemClient::Impl {
  explicit Impl(const Target& target);
  ~Impl();

  // ---- finder.cpp: the modem's arrival and removal, on the device thread
  void startDeviceThread();
  void stopDeviceThread();
  void deviceLoop();
  void arrived(const Value& locationId);
  void removed();
  // Opens the AT port with a fresh transport and sets the modem up; the
  // failure message, or empty when the modem is ready.
  std::string connect();
  void disconnect();
  void setUp();

  // ---- data_call.cpp: the simulated modem's own PPP controller, which
  // serves this process while the client lives
  struct SimController;
  // `modemPort` is the one its preferences keep a dial-up service for.
  void startSimController(const std::string& runDir, const std::string& modemPort);
  // Runs the task on the device thread, which alone touches `line`, and
  // gives back its result.
  template <class Task>
  auto onDeviceThread(Task task) -> decltype(task());
  // The network service the preferences keep for the modem port, which the
  // transport's dial names to the controller, and so must every request
  // about that call; none without one, or without a connection.
  std::optional<std::string> modemService();

  // ---- requests
  Session::Result send(const AtRequest& req) { return requests.send(req); }
  Session::Result must(const std::string& command, const AtRequest& req) { return requests.must(command, req); }
  double timeoutSeconds(uint16_t cmdId) const { return requests.timeoutSeconds(cmdId); }
  void reported(const AtResult& report, const char* text);
  void push(Event event);

  Target target;
  Device device;
  std::string tempDir;  // made for the simulator, removed at the end
  std::shared_ptr<MemoryRegistry> memory;
  std::unique_ptr<sim::Simulator> simulator;

  LineSender sender;
  Session session;
  Requester requests{session, target.timeScale};

  // Device thread.
  std::thread deviceThread;
  std::atomic<RunLoop*> loop{nullptr};
  std::atomic<bool> stopping{false};
  DeviceObserver observer;
  DeviceObserver quiet;  // the connection's own discovery reports to no one
  std::unique_ptr<SerialManager> discovery;  // device thread only
  std::unique_ptr<SerialManager> line;       // device thread only
  // Device thread only: `line` holds the controller reference of a data call
  // it dialed; a new connection's transport holds none.
  bool dialedHere = false;
  // Device thread only: this process started the modem port's network
  // service. The dialer is the process's, not the transport's, so a new
  // connection still reaches the call.
  bool dialedAsService = false;
  // A shared_ptr, so that files that never see its type can still let it go.
  std::shared_ptr<SimController> simController;

  // The state of the connection, for the constructor and for watch.
  std::mutex stateMutex;
  std::condition_variable stateChanged;
  enum class State { kSearching, kReady, kFailed, kGone } state = State::kSearching;
  std::string failure;
  bool connecting = false;  // an arrival is being set up
  bool everConnected = false;

  // What set-up learnt (device thread writes, between requests).
  std::mutex setupMutex;
  std::set<std::string> refused;  // optional set-up commands the modem refused
  bool ucs2 = false;              // the phonebook in UCS2

  // Events for watch, queued by the reader and the device thread.
  std::atomic<bool> watching{false};
  std::mutex eventMutex;
  std::condition_variable eventReady;
  std::deque<Event> events;

  // A +CUSD report awaited by ussd().
  std::mutex ussdMutex;
  std::condition_variable ussdArrived;
  bool awaitingUssd = false;
  std::optional<std::string> ussdReport;

  uint8_t nextReference = 1;  // of a long message's parts
};

}  // namespace kovra::client

#endif
