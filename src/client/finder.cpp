// Finding the modem and keeping hold of it: the registry the target names,
// the device thread whose run loop hears the modem come and go, and the
// connection opened, handshaken and set up at every arrival.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "client/errors.h"
#include "client/impl.h"
#include "client/requests.h"
#include "hostfw/temp_folder.h"
#include "kovra/usb_devices.h"
#include "platform/registry.h"

namespace kovra::client {

namespace {

using namespace std::chrono_literals;

constexpr const char* kAtPortName = "at.0";
constexpr const char* kTempDirName = "kovractl-sim";
constexpr const char* kNothingFound =
    "no modem found: plug a modem in, or use --sim to try the built-in simulator, or --port PATH for a serial modem";
constexpr const char* kWentAway = "the modem went away";
constexpr auto kReaderEnd = 2s;       // a reader ends within one 100 ms turn; this is plenty
constexpr auto kDeviceTaskLimit = 60s;  // a connection's set-up, handshake included
// ATE0 has no row of its own in the table: the one line the client writes itself.
constexpr const char* kEchoOff = "ATE0\r";
constexpr auto kEchoOffWait = 3s;

}  // namespace

ModemClient::Impl::Impl(const Target& t) : target(t), session(sender, t.timeScale) {
  session.onReport([this](const AtResult& report, const char* text) { reported(report, text); });
  observer.DeviceAdd = [this](const Value& id) { arrived(id); };
  observer.DeviceRemove = [this](const Value&) { removed(); };

  if (target.kind == Target::Kind::kSim) {
    sim::SimulatorOptions options = target.sim;
    if (options.runDir.empty()) {
      const std::string dir = makeTemporaryFolder(kTempDirName);
      if (dir.empty()) {
        throw Failure(FailureKind::kNoModem, std::string("cannot make the simulator's directory: ") + std::strerror(errno));
      }
      tempDir = dir;
      options.runDir = tempDir;
    }
    memory = std::make_shared<MemoryRegistry>();
    useRegistry(memory);
    simulator = std::make_unique<sim::Simulator>(memory, options);
    if (!simulator->plug()) {
      const std::string why = simulator->error();
      throw Failure(FailureKind::kNoModem, "the simulator could not start: " + why);
    }
    startSimController(options.runDir, simulator->portPath(sim::PortRole::kModem));
  } else if (target.kind == Target::Kind::kPort) {
    const int fd = ::open(target.port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd == -1) throw Failure(FailureKind::kNoModem, "no modem at " + target.port + ": " + std::strerror(errno));
    ::close(fd);
    // The user names the port; published as the AT port of a supported
    // device, it is found, opened and watched exactly as a detected one,
    // so that nothing past this point knows the difference.
    memory = std::make_shared<MemoryRegistry>();
    useRegistry(memory);
    UsbDeviceSpec usb;
    usb.vendor = sMatchingNumbers[0][0];
    usb.product = sMatchingNumbers[0][1];
    usb.serialPorts.push_back({target.port, Value(kAtPortName)});
    memory->addUsbDevice(usb);
  }
}

ModemClient::Impl::~Impl() {
  stopDeviceThread();
  // Its pppd holds the simulator's modem port: it ends first.
  simController.reset();
  simulator.reset();
  if (memory != nullptr) useRegistry(nullptr);
  if (!tempDir.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(tempDir, ignored);
  }
}

// ------------------------------------------------------------ the device thread

void ModemClient::Impl::startDeviceThread() {
  deviceThread = std::thread([this] { deviceLoop(); });
  const auto limit = target.findTimeout + kDeviceTaskLimit;
  std::unique_lock lock(stateMutex);
  // A modem already present is found at registration; one plugged in later
  // has until findTimeout to arrive.
  const auto searchEnd = std::chrono::steady_clock::now() + target.findTimeout;
  stateChanged.wait_until(lock, searchEnd, [&] { return state != State::kSearching || connecting; });
  if (connecting) {
    stateChanged.wait_for(lock, limit, [&] { return state != State::kSearching; });
  }
  if (state == State::kReady) return;
  const std::string why = state == State::kFailed ? failure : std::string(kNothingFound);
  lock.unlock();
  stopDeviceThread();
  throw Failure(FailureKind::kNoModem, why);
}

void ModemClient::Impl::stopDeviceThread() {
  stopping = true;
  if (!deviceThread.joinable()) return;
  // The loop checks the flag every turn; stopping it from here could reach
  // a loop its thread is just destroying.
  session.portGone();  // a request still waiting ends now
  deviceThread.join();
}

void ModemClient::Impl::deviceLoop() {
  RunLoop& runLoop = RunLoop::current();
  // Published before discovery: a modem present already is set up within
  // the registration, and the host may post to the loop once it is ready.
  loop = &runLoop;
  discovery = std::make_unique<SerialManager>();
  discovery->registerDeviceNotifications(&observer);
  while (!stopping.load()) runLoop.runFor(100ms);
  loop = nullptr;
  disconnect();
  discovery.reset();
}

void ModemClient::Impl::arrived(const Value& locationId) {
  if (stopping.load()) return;
  {
    std::lock_guard lock(stateMutex);
    connecting = true;
    stateChanged.notify_all();
  }
  device.locationId = locationId.is_number_unsigned() ? locationId.get<uint32_t>() : 0;
  const std::string why = connect();
  bool plugged = false;
  {
    std::lock_guard lock(stateMutex);
    connecting = false;
    if (why.empty()) {
      plugged = everConnected;
      everConnected = true;
      state = State::kReady;
    } else if (!everConnected) {
      state = State::kFailed;
      failure = why;
    }
    stateChanged.notify_all();
  }
  if (plugged) {
    Event e;
    e.kind = Event::Kind::kPlugged;
    push(e);
  }
}

void ModemClient::Impl::removed() {
  // Only the watched AT port's removal counts; another device's is ignored.
  if (line == nullptr) return;
  session.portGone();
  disconnect();
  {
    std::lock_guard lock(stateMutex);
    state = State::kGone;
    stateChanged.notify_all();
  }
  Event e;
  e.kind = Event::Kind::kUnplugged;
  push(e);
}

// ------------------------------------------------------------ the connection

std::string ModemClient::Impl::connect() {
  disconnect();
  auto manager = std::make_unique<SerialManager>();
  manager->registerDeviceNotifications(&quiet);
  const std::string* at = manager->atBSDPath();
  const std::string path = at != nullptr ? *at : std::string();
  if (path.empty() || !manager->openATPort()) return "no modem at " + (path.empty() ? target.port : path) + ": cannot open it";
  device.atPort = path;
  device.modemPort = manager->modemBSDPath() != nullptr ? *manager->modemBSDPath() : "";
  device.diagPort = manager->diagBSDPath() != nullptr ? *manager->diagBSDPath() : "";
  device.voicePort = manager->voiceBSDPath() != nullptr ? *manager->voiceBSDPath() : "";
  // Some modems answer a bare AT with ERROR, or not at all while starting:
  // a failed handshake is judged by the +CGMI below.
  const bool shook = manager->handshakeWithDevice();
  manager->registerLogicRouter(&session);
  if (!manager->startReceiveRoutine()) {
    manager->registerLogicRouter(nullptr);
    manager->closeATPort();
    return "no modem at " + path + ": cannot read it";
  }
  line = std::move(manager);
  sender.use(line.get());
  session.portBack();
  if (!shook) {
    auto req = bare(row::kCgmi, AT_CMD_ACTION);
    if (session.request(*req).status == Session::Status::kTimeout) {
      disconnect();
      return "the modem at " + path + " does not answer";
    }
  }
  setUp();
  return {};
}

void ModemClient::Impl::disconnect() {
  if (line == nullptr) return;
  dialedHere = false;
  session.portGone();
  sender.use(nullptr);
  line->stopReceiveRoutine();
  const bool ended = line->waitForReceiveRoutine(std::chrono::duration_cast<std::chrono::milliseconds>(kReaderEnd));
  line->registerLogicRouter(nullptr);
  line->closeATPort();
  // A reader that has not ended still holds the transport: leaving it is
  // better than freeing it under the reader.
  if (!ended) {
    (void)line.release();
  } else {
    line.reset();
  }
}

// Each optional command that fails is remembered and passed over: a modem
// that refuses one still serves every command that does not need it.
void ModemClient::Impl::setUp() {
  auto null = bare(row::kNull, AT_CMD_ACTION);
  const auto echoWait = std::chrono::duration_cast<std::chrono::steady_clock::duration>(kEchoOffWait * target.timeScale);
  std::set<std::string> failed;
  if (!session.requestLine(kEchoOff, *null, echoWait).ok()) failed.insert("E0");
  const auto optional = [&](const char* name, const AtRequest& req) {
    const bool ok = session.request(req).ok();
    if (!ok) failed.insert(name);
    return ok;
  };
  optional("+CMEE=1", *setInt(row::kCmee, 1));
  optional("+CMGF=0", *setInt(row::kCmgf, 0));
  optional("+CNMI", *withBlock(row::kCnmi, AT_CMD_SET, AtCnmiBlock{2, 1, 0, 1, 0}));
  if (!optional("+CREG=2", *setInt(row::kCreg, 2))) optional("+CREG=1", *setInt(row::kCreg, 1));
  optional("+CLIP=1", *setInt(row::kClip, 1));
  std::lock_guard lock(setupMutex);
  refused = std::move(failed);
}

}  // namespace kovra::client
