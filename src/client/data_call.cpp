// Data calls: the APN set through the engine, the dial on the connection's
// transport (through the controller, or as the modem port's network
// service), the call's state, and the controller and the preferences a
// simulated modem brings with it.
#include <string.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "client/impl.h"
#include "client/install_paths.h"
#include "client/requests.h"
#include "dial/controller_socket.h"
#include "dial/dial_sequence.h"
#include "kovra/dialing.h"
#include "kovra/hostfw.h"
#include "kovra/ppp_client.h"
#include "netsettings/sc_dial_manager.h"
#include "netsettings/sc_preferences_tools.h"
#include "platform/network_connection.h"
#include "platform/preferences.h"
#include "platform/preferences_memory.h"
#include "server.h"

namespace kovra::client {

namespace {

using namespace std::chrono_literals;

constexpr const char* kSocketName = "pppconfd";  // in the simulator's run folder
constexpr const char* kTraceLine = "kovra-pppconfd: %s\n";

constexpr int kAnyAuthentication = 0;

// The simulator's dial-up service in its preferences.
constexpr const char* kSimService = "kovra-sim-modem";
constexpr const char* kSimSet = "default";
constexpr const char* kSetsKey = "Sets";
constexpr const char* kInterfaceTypeKey = "Type";
constexpr const char* kPppInterface = "PPP";

constexpr const char* kControllerWay = "controller";
constexpr const char* kServiceWay = "service";

// A modem port no script is named for gets the plain one.
constexpr const char* kPlainScript = "USB MODEM";
constexpr int32_t kContext = 1;
constexpr const char* kPdpType = "IP";
constexpr const char* kDialable = "0123456789*#+";
constexpr std::size_t kMostTextBytes = 255;  // the controller's limit for a text option
constexpr int kMostMtu = 65535;

constexpr auto kPollEvery = 100ms;
constexpr double kComeUpSeconds = 60;
// A request on the device thread is quick; a hang-up waits for pppd to end.
constexpr auto kDeviceTaskLimit = 60s;

constexpr const char* kPhases[] = {"idle", "connecting", "running", "disconnecting"};
constexpr const char* kCauses[] = {"none", "hang-up", "connect failed", "authentication failed", "ended by the peer",
                                   "pppd failed"};

constexpr const char* kNoModemPort = "this modem has no modem port for a data call";
constexpr const char* kWentAway = "the modem went away";
constexpr const char* kAlreadyUp = "a data call is up already (disconnect ends it)";
constexpr const char* kNoCall = "no data call is up";
constexpr const char* kControllerGone = "the PPP controller stopped answering";
constexpr const char* kSimControllerFailed = "the simulator's PPP controller could not start: ";
constexpr const char* kNoService = "the modem port has no network service in the preferences";
constexpr const char* kServiceDidNotStart = "the network service did not start";
constexpr const char* kServiceDidNotStop = "the network service did not stop";
constexpr const char* kServiceCallFailed = "the data call failed: the network service went down";

template <std::size_t N>
std::string nameOf(const char* const (&names)[N], uint32_t value) {
  return value < N ? names[value] : std::to_string(value);
}

// PPPInit's error as the user reads it: nothing listens (no controller), or
// something that listens would not take us.
Failure unreachable(int error) {
  const std::string path = dial::controllerSocketPath();
  if (error == ENOENT || error == ECONNREFUSED) {
    return Failure(FailureKind::kNoModem, "no PPP controller at " + path + ": " + std::strerror(error));
  }
  return Failure(FailureKind::kModem, "cannot reach the PPP controller at " + path + ": " + std::strerror(error));
}

// A controller result as a number with its meaning.
std::string resultText(int result) {
  if (result <= 0) return std::to_string(result);
  return std::to_string(result) + " (" + std::strerror(result) + ")";
}

// A reference of its own on the controller, for a call this process may not
// have dialed: one socket, closed when it goes.
class Reference {
 public:
  Reference() : opened_(PPPInit(&ref_)) {}
  ~Reference() {
    if (opened_ == 0) PPPDispose(ref_);
  }
  Reference(const Reference&) = delete;
  Reference& operator=(const Reference&) = delete;
  int opened() const { return opened_; }  // 0, or PPPInit's error
  uint32_t get() const { return ref_; }

 private:
  uint32_t ref_ = 0;
  int opened_;
};

// One reading of the call: the status record, and the address while it runs.
struct Reading {
  ppp_status status{};
  std::string address;
};

// Takes over what the controller's client allocated.
std::optional<Reading> readingOf(int result, ppp_status* status, const std::function<int(void**, uint32_t*)>& address) {
  if (result != 0 || status == nullptr) {
    std::free(status);
    return std::nullopt;
  }
  Reading r;
  r.status = *status;
  std::free(status);
  if (r.status.phase != PPP_PHASE_RUNNING) return r;
  void* value = nullptr;
  uint32_t length = 0;
  if (address(&value, &length) == 0 && value != nullptr) r.address.assign(static_cast<const char*>(value), length);
  std::free(value);
  return r;
}

// The controller keeps a call per service: `service` is the modem port's,
// or null for a port the preferences do not name.
std::optional<Reading> readCall(uint32_t ref, const char* service) {
  ppp_status* status = nullptr;
  // Named from the top: the network connections' status numbers share the name.
  const int result = PPPStatus(ref, service, &status);
  return readingOf(result, status, [ref, service](void** value, uint32_t* length) {
    return PPPGetOption(ref, service, PPP_OPT_IPCP_LOCALADDR, value, length);
  });
}

const char* nameOf(const std::optional<std::string>& service) { return service ? service->c_str() : nullptr; }

DataCall callOf(const Reading& r) {
  DataCall call;
  call.way = kControllerWay;
  call.phase = nameOf(kPhases, r.status.phase);
  call.lastCause = nameOf(kCauses, r.status.lastCause);
  call.localAddress = r.address;
  call.connectTime = r.status.connectTime;
  call.inBytes = r.status.inBytes;
  call.outBytes = r.status.outBytes;
  return call;
}

// The settings' own mistakes, before anything is sent.
void checkSettings(const DataCallSettings& s) {
  for (char c : s.apn) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || u < 0x20 || u == 0x7F) {
      throw Failure(FailureKind::kUsage, "the APN holds a character it cannot (a quote or a control character)");
    }
  }
  if (s.apn.size() >= sizeof(AtCgdcontParams::apn)) {
    throw Failure(FailureKind::kUsage,
                  "the APN is longer than " + std::to_string(sizeof(AtCgdcontParams::apn) - 1) + " bytes");
  }
  if (s.number.empty() || s.number.size() > kMostTextBytes ||
      s.number.find_first_not_of(kDialable) != std::string::npos) {
    throw Failure(FailureKind::kUsage, "the number to dial may hold digits, *, # and + only (*99#)");
  }
  if (s.user.size() > kMostTextBytes) throw Failure(FailureKind::kUsage, "the user name is longer than 255 bytes");
  // Its length only: the password itself is never told.
  if (s.password.size() > kMostTextBytes) throw Failure(FailureKind::kUsage, "the password is longer than 255 bytes");
  if (s.mtu < 0 || s.mtu > kMostMtu) throw Failure(FailureKind::kUsage, "the MTU is 0 (pppd's own) to 65535");
}

// The service's status record as a call. Its connect time is how long the
// link has been up; the wall-clock time it came up is worked out from that.
DataCall serviceCallOf(const Value& status) {
  // A number the record may hold in any size, kept to what a call's fields
  // can hold.
  const auto number = [&status](const char* key) -> double {
    const auto it = status.find(key);
    const double value = it != status.end() && it->is_number() ? it->get<double>() : 0.0;
    return value >= 0.0 ? std::min(value, static_cast<double>(UINT32_MAX)) : 0.0;
  };
  DataCall call;
  call.way = kServiceWay;
  const int connectStatus = static_cast<int>(number(kConnectStatusKey));
  switch (connectStatus) {
    case kPPPStatusDisconnected:
      call.phase = kPhases[PPP_PHASE_IDLE];
      break;
    case kPPPStatusConnected:
      call.phase = kPhases[PPP_PHASE_RUNNING];
      break;
    case kPPPStatusDisconnecting:
      call.phase = kPhases[PPP_PHASE_DISCONNECTING];
      break;
    default:  // the steps of the negotiation
      call.phase = kPhases[PPP_PHASE_CONNECTING];
      break;
  }
  // The service tells no cause of its own.
  call.lastCause = kCauses[0];
  const auto address = status.find(kIPAddressesKey);
  if (address != status.end() && address->is_string() && *address != kNoIPAddress) {
    call.localAddress = address->get<std::string>();
  }
  call.inBytes = static_cast<uint32_t>(number(kReceiveBytesKey));
  call.outBytes = static_cast<uint32_t>(number(kSendBytesKey));
  if (connectStatus == kPPPStatusConnected) {
    call.upSeconds = number(kConnectTimeKey);
    const double since = static_cast<double>(::time(nullptr)) - call.upSeconds;
    call.connectTime = since > 0 ? static_cast<uint32_t>(std::min(since, static_cast<double>(UINT32_MAX))) : 0;
  }
  return call;
}

// The simulator's preferences: one dial-up service over its modem port, the
// only one in the current set's service order.
Value simPreferences(const std::string& modemPort) {
  const std::string set = std::string("/") + kSetsKey + "/" + kSimSet;
  Value prefs = {{kSCPrefCurrentSet, set}};
  Value& network = prefs[kSetsKey][kSimSet][kSCCompNetwork];
  network[kSCCompGlobal][kSCEntNetIPv4][kSCPropNetServiceOrder] = Value::array({kSimService});
  network[kSCCompService][kSimService] = {
      {kPreferencesLinkKey, std::string("/") + kSCPrefNetworkServices + "/" + kSimService}};
  prefs[kSCPrefNetworkServices][kSimService][kSCEntNetInterface] = {
      {kSCPropNetInterfaceDeviceName, modemPort}, {kInterfaceTypeKey, kPppInterface}};
  return prefs;
}

// The dial-up settings, with the one copy of the password this side makes;
// wiped as soon as the transport has dialed, and at the latest when they go.
class DialSettings {
 public:
  explicit DialSettings(const DataCallSettings& s)
      : value_{{dial::kTelNumberKey, s.number}, {dial::kUserNameKey, s.user}, {dial::kPppFlagKey, kAnyAuthentication},
               {dial::kMtuSizeKey, s.mtu}, {dial::kPasswordKey, std::string()}} {
    password().assign(s.password);  // made in place, not through a temporary
  }
  ~DialSettings() { wipePassword(); }
  DialSettings(const DialSettings&) = delete;
  DialSettings& operator=(const DialSettings&) = delete;

  const Value& value() const { return value_; }
  void add(const char* key, const std::string& text) { value_[key] = text; }
  void wipePassword() {
    explicit_bzero(password().data(), password().size());
    password().clear();
  }

 private:
  std::string& password() { return value_[dial::kPasswordKey].get_ref<std::string&>(); }
  Value value_;
};

}  // namespace

// ------------------------------------------------------------ the simulator's controller

struct ModemClient::Impl::SimController {
  SimController(const std::string& runDir, const std::string& modemPort);
  ~SimController();
  SimController(const SimController&) = delete;
  SimController& operator=(const SimController&) = delete;

  Value savedSettings;
  std::unique_ptr<pppconfd::Server> server;  // null when it could not start
  std::thread serving;
  std::string error;
};

ModemClient::Impl::SimController::SimController(const std::string& runDir, const std::string& modemPort)
    : savedSettings(ConfigManager::sharedConfigManager()->settings()) {
  // As a real modem's port is in the system's preferences, so that a call
  // can be dialed as its network service.
  usePreferences(std::make_shared<MemoryPreferences>(simPreferences(modemPort)));
  const std::string socket = runDir + "/" + kSocketName;
  // Every dial of this process goes here, also when this controller could
  // not start: the system's would run the real pppd on the simulator's port.
  Value merged = savedSettings;
  if (!merged[dial::kPppSettingsModule].is_object()) merged[dial::kPppSettingsModule] = Value::object();
  merged[dial::kPppSettingsModule][dial::kControllerSocketKey] = socket;
  ConfigManager::sharedConfigManager()->setSettings(std::move(merged));

  pppconfd::ServerConfig config;
  config.socketPath = socket;
  config.controller.pppdPath = client::simPppdPath();
  config.controller.chatDir = client::chatScriptDir();
  // The simulated link has no interface; the machine's own are not its.
  config.controller.sysClassNet = runDir + "/net";
  // With the library's trace lines: kovractl shows them with --trace.
  config.log = [](const std::string& line) { std::printf(kTraceLine, line.c_str()); };
  auto made = std::make_unique<pppconfd::Server>(config);
  if (!made->open(&error)) return;
  server = std::move(made);
  serving = std::thread([s = server.get()] { s->run(); });
}

ModemClient::Impl::SimController::~SimController() {
  if (server != nullptr) {
    server->requestStop();  // ends the call's pppd, and waits for it
    serving.join();
  }
  ConfigManager::sharedConfigManager()->setSettings(savedSettings);
  usePreferences(nullptr);
}

void ModemClient::Impl::startSimController(const std::string& runDir, const std::string& modemPort) {
  simController = std::make_shared<SimController>(runDir, modemPort);
}

// The task owns what it uses: when the wait is given up, it may still run later.
template <class Task>
auto ModemClient::Impl::onDeviceThread(Task task) -> decltype(task()) {
  using Result = decltype(task());
  RunLoop* runLoop = loop.load();
  if (runLoop == nullptr) throw Failure(FailureKind::kNoModem, kWentAway);
  auto promise = std::make_shared<std::promise<Result>>();
  std::future<Result> result = promise->get_future();
  // Only the task holds the promise: a task the loop drops breaks it.
  runLoop->post([promise = std::move(promise), task = std::move(task)]() mutable {
    try {
      promise->set_value(task());
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
  });
  if (result.wait_for(kDeviceTaskLimit) != std::future_status::ready) {
    throw Failure(FailureKind::kModem, "the modem's thread is busy; the data call was not reached");
  }
  try {
    return result.get();
  } catch (const std::future_error&) {
    throw Failure(FailureKind::kNoModem, kWentAway);
  }
}

std::optional<std::string> ModemClient::Impl::modemService() {
  if (loop.load() == nullptr) return std::nullopt;
  return onDeviceThread([this]() -> std::optional<std::string> {
    const std::string* path = line != nullptr ? line->modemBSDPath() : nullptr;
    if (path == nullptr) return std::nullopt;
    return SCPreferencesTools::sharedSCPreferencesTools()->getServiceIDOfBSDName(*path);
  });
}

// ------------------------------------------------------------ data calls

DataCall ModemClient::connectData(const DataCallSettings& settings) {
  Impl& d = *impl_;
  checkSettings(settings);
  if (d.simController != nullptr && d.simController->server == nullptr) {
    throw Failure(FailureKind::kNoModem, kSimControllerFailed + d.simController->error);
  }
  const std::string port = d.onDeviceThread([&d] {
    const std::string* path = d.line != nullptr ? d.line->modemBSDPath() : nullptr;
    return path != nullptr ? *path : std::string();
  });
  if (port.empty()) throw Failure(FailureKind::kModem, kNoModemPort);
  const std::optional<std::string> service = d.modemService();
  // Known before the modem's context is changed.
  if (settings.asService && !service) throw Failure(FailureKind::kModem, kNoService);
  {
    // Its own errors, told apart from the dial's: the controller answers
    // ENOENT too, for a script it lacks. Either way's call is the service's
    // there.
    Reference probe;
    if (probe.opened() != 0) throw unreachable(probe.opened());
    const auto call = readCall(probe.get(), nameOf(service));
    if (call && call->status.phase != PPP_PHASE_IDLE) throw Failure(FailureKind::kModem, kAlreadyUp);
  }
  const auto serviceCall = [&d]() -> DataCall {
    if (d.line == nullptr) throw Failure(FailureKind::kNoModem, kWentAway);
    return serviceCallOf(d.line->getPppSCDialStatus());
  };

  if (!settings.apn.empty()) {
    AtCgdcontParams b{};
    b.cid = kContext;
    copyField(b.pdpType, kPdpType);
    copyField(b.apn, settings.apn);
    d.must("+CGDCONT", *withBlock(row::kCgdcont, AT_CMD_SET, b));
  }

  const char* named = my_connectscript(port.c_str());
  const std::string script = named != nullptr ? named : kPlainScript;
  auto dial = std::make_shared<DialSettings>(settings);
  // One look at the call as it comes up; none when the controller no
  // longer tells.
  std::function<std::optional<DataCall>()> look;
  if (settings.asService) {
    dial->add(kDialScriptKey, script);
    const bool started = d.onDeviceThread([&d, dial] {
      if (d.line == nullptr) throw Failure(FailureKind::kNoModem, kWentAway);
      d.line->setPppConfigraion(dial->value());
      const bool ok = d.line->pppConnectonStart();
      if (ok) d.dialedAsService = true;
      // The dialer keeps the settings for a later start: from now on they
      // hold no password.
      dial->wipePassword();
      d.line->setPppConfigraion(dial->value());
      return ok;
    });
    if (!started) throw Failure(FailureKind::kModem, kServiceDidNotStart);
    look = [&d, &serviceCall]() -> std::optional<DataCall> { return d.onDeviceThread(serviceCall); };
  } else {
    const std::optional<int> dialed = d.onDeviceThread([&d, dial, script]() -> std::optional<int> {
      if (d.line == nullptr) return std::nullopt;
      d.line->PPPInit(script, dial->value());
      const int result = d.line->createPppConnect();
      d.dialedHere = result == 0;
      // The transport keeps the settings for a later dial: from now on they
      // hold no password.
      dial->wipePassword();
      d.line->PPPInit(script, dial->value());
      return result;
    });
    if (!dialed) throw Failure(FailureKind::kNoModem, kWentAway);
    if (*dialed == ECONNREFUSED) throw unreachable(*dialed);
    if (*dialed != 0) throw Failure(FailureKind::kModem, "the controller refused the call: " + resultText(*dialed));

    // The call as the transport that dialed it sees it, while that
    // connection lasts (`mine`); else on a reference of its own.
    look = [&d, &service]() -> std::optional<DataCall> {
      struct Seen {
        bool mine = false;
        std::optional<Reading> reading;
      };
      const Seen seen = d.onDeviceThread([&d]() -> Seen {
        if (d.line == nullptr || !d.dialedHere) return {};
        SerialManager& line = *d.line;
        ppp_status* status = nullptr;
        const int result = line.getPppConnectStatus(&status);
        return {true, readingOf(result, status, [&line](void** value, uint32_t* length) {
                  return line.getPppOption(value, length);
                })};
      });
      std::optional<Reading> reading = seen.reading;
      if (!seen.mine) {
        Reference ref;
        if (ref.opened() != 0) return std::nullopt;
        reading = readCall(ref.get(), nameOf(service));
      }
      if (!reading) return std::nullopt;
      return callOf(*reading);
    };
  }

  const double limit = kComeUpSeconds * d.target.timeScale;
  using Clock = std::chrono::steady_clock;
  const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limit));
  // A service shows idle until its start reaches the controller: only idle
  // after it has begun is a failure.
  bool begun = false;
  for (;;) {
    const std::optional<DataCall> now = look();
    if (!now) throw Failure(FailureKind::kModem, kControllerGone);
    if (now->phase == kPhases[PPP_PHASE_RUNNING]) return *now;
    if (now->phase != kPhases[PPP_PHASE_IDLE]) {
      begun = true;
    } else if (!settings.asService) {
      throw Failure(FailureKind::kModem, "the data call failed: " + now->lastCause);
    } else if (begun) {
      throw Failure(FailureKind::kModem, kServiceCallFailed);
    }
    if (Clock::now() >= until) {
      // A call that may still come up later is not left behind unseen.
      try {
        disconnectData();
      } catch (const Failure&) {
      }
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%g", limit);
      throw Failure(FailureKind::kModem, std::string("the data call did not come up within ") + seconds + " s");
    }
    std::this_thread::sleep_for(kPollEvery);
  }
}

void ModemClient::disconnectData() {
  Impl& d = *impl_;
  // A call this process dialed as the service is ended as the service.
  const std::optional<bool> asService = d.onDeviceThread([&d]() -> std::optional<bool> {
    if (!d.dialedAsService) return std::nullopt;
    if (d.line == nullptr) throw Failure(FailureKind::kNoModem, kWentAway);
    if (serviceCallOf(d.line->getPppSCDialStatus()).phase == kPhases[PPP_PHASE_IDLE]) {
      d.dialedAsService = false;
      throw Failure(FailureKind::kModem, kNoCall);
    }
    const bool stopped = d.line->pppConnectonStop();
    if (stopped) d.dialedAsService = false;
    return stopped;
  });
  if (asService) {
    if (!*asService) throw Failure(FailureKind::kModem, kServiceDidNotStop);
    return;
  }

  const std::optional<std::string> service = d.modemService();
  Reference ref;
  if (ref.opened() != 0) throw unreachable(ref.opened());
  // Asked first, so that a hang-up of nothing is told plainly.
  const auto call = readCall(ref.get(), nameOf(service));
  if (call && call->status.phase == PPP_PHASE_IDLE) throw Failure(FailureKind::kModem, kNoCall);
  const std::optional<int> own = d.onDeviceThread([&d]() -> std::optional<int> {
    if (d.line == nullptr || !d.dialedHere) return std::nullopt;
    const int result = d.line->disPppConnect();
    if (result == 0 || result == ENOTCONN) d.dialedHere = false;
    return result;
  });
  // A call an earlier process dialed is ended on a reference of our own.
  const int result = own ? *own : PPPDisconnect(ref.get(), nameOf(service));
  if (result == ENOTCONN) throw Failure(FailureKind::kModem, kNoCall);
  if (result != 0) throw Failure(FailureKind::kModem, "the controller could not end the call: " + resultText(result));
}

std::optional<DataCall> ModemClient::dataCall() {
  Impl& d = *impl_;
  struct Seen {
    std::optional<DataCall> asService;  // when this process dialed the service
    std::optional<std::string> service;
  };
  Seen seen;
  try {
    seen = d.onDeviceThread([&d]() -> Seen {
      if (d.line == nullptr) return {};
      if (d.dialedAsService) return {serviceCallOf(d.line->getPppSCDialStatus()), std::nullopt};
      const std::string* path = d.line->modemBSDPath();
      if (path == nullptr) return {};
      return {std::nullopt, SCPreferencesTools::sharedSCPreferencesTools()->getServiceIDOfBSDName(*path)};
    });
  } catch (const Failure&) {
    // No connection now: the controller still tells.
  }
  if (seen.asService) return seen.asService;
  Reference ref;
  if (ref.opened() != 0) return std::nullopt;
  const auto call = readCall(ref.get(), nameOf(seen.service));
  if (!call) return std::nullopt;
  return callOf(*call);
}

}  // namespace kovra::client
