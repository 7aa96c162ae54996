#include "controller.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "platform/dynamic_store_linux.h"
#include "platform/preferences.h"
#include "pppd_messages.h"

namespace kovra::pppconfd {

namespace {

// The live link's interface in a service's state: the DNS listener reads it.
constexpr const char* kStateInterfaceKey = "Interface";

// Every identifier a client names gets an option set; this many is far more
// than the services of one machine, and keeps a client from filling memory.
constexpr size_t kMaxServices = 64;

struct Counter {
  const char* file;
  uint32_t ppp_status::*field;
};
const Counter kCounters[] = {
    {"rx_bytes",   &ppp_status::inBytes},
    {"tx_bytes",   &ppp_status::outBytes},
    {"rx_packets", &ppp_status::inPackets},
    {"tx_packets", &ppp_status::outPackets},
    {"rx_errors",  &ppp_status::inErrors},
    {"tx_errors",  &ppp_status::outErrors},
};

std::string serviceName(const std::optional<std::string>& key) {
  return key ? "\"" + *key + "\"" : std::string("(no service)");
}

std::string statusBytes(const ppp_status& status) {
  std::string out(sizeof status, '\0');
  std::memcpy(out.data(), &status, sizeof status);
  return out;
}

// pppd has no reason to print the password; should one of its lines hold it
// all the same, the log gets it masked.
std::string masked(std::string_view line, const std::string& secret) {
  std::string out(line);
  if (secret.empty()) return out;
  for (size_t at = out.find(secret); at != std::string::npos; at = out.find(secret, at + 8)) {
    out.replace(at, secret.size(), "********");
  }
  return out;
}

}  // namespace

Controller::Controller(ControllerConfig config) : config_(std::move(config)) {
  if (!config_.start) {
    const std::string program = config_.pppdPath;
    config_.start = [program](const PppdCommand& command, std::unique_ptr<Link>* link) {
      return Link::start(program, command, link);
    };
  }
}

void Controller::log(const std::string& message) const {
  if (config_.log) config_.log(message);
}

Controller::Answer Controller::handle(uint64_t client, const Request& request) {
  const uint32_t code = request.header.m_type;
  if (code == PPP_ENABLE_EVENT || code == PPP_DISABLE_EVENT) return {false, buildReply(request, 0)};
  if (!isKnownRequest(code)) return {false, buildReply(request, EINVAL)};

  auto it = services_.find(request.service);
  if (it == services_.end()) {
    // Reads of a service never configured answer from an empty set without keeping one.
    if (code != PPP_SETOPTION && code != PPP_CONNECT) {
      Service none;
      if (code == PPP_STATUS) return {false, handleStatus(request, none)};
      if (code == PPP_GETOPTION) return {false, handleGetOption(request, none)};
      return {false, buildReply(request, ENOTCONN)};
    }
    if (services_.size() >= kMaxServices) return {false, buildReply(request, ENOSPC)};
    it = services_.emplace(request.service, Service()).first;
  }
  Service& service = it->second;

  switch (code) {
    case PPP_STATUS: return {false, handleStatus(request, service)};
    case PPP_CONNECT: return {false, handleConnect(request, it->first, service)};
    case PPP_GETOPTION: return {false, handleGetOption(request, service)};
    case PPP_SETOPTION: return {false, handleSetOption(request, service)};
    default: break;  // PPP_DISCONNECT
  }
  if (!service.link) return {false, buildReply(request, ENOTCONN)};
  if (!service.hangupAsked) {
    readCounters(service);  // the interface goes with pppd
    service.hangupAsked = true;
    service.status.phase = PPP_PHASE_DISCONNECTING;
    service.link->terminate();
    log("PPP_DISCONNECT " + serviceName(it->first) + ": ending pppd " + std::to_string(service.link->pid()));
  }
  service.waiters.push_back({client, request});
  return {true, {}};
}

std::string Controller::handleStatus(const Request& request, Service& service) {
  if (service.status.phase == PPP_PHASE_RUNNING) readCounters(service);
  return buildReply(request, 0, statusBytes(service.status));
}

std::string Controller::handleConnect(const Request& request, const Key& key, Service& service) {
  if (service.link) return buildReply(request, EALREADY);
  PppdCommand command;
  if (const int error = buildPppdCommand(service.options, config_.chatDir, &command); error != 0) {
    log("PPP_CONNECT " + serviceName(key) + " refused: the device, number or connection script is missing or unfit");
    return buildReply(request, static_cast<uint32_t>(error));
  }
  const std::string script = config_.chatDir + "/" + chatScriptFor(service.options[PPP_OPT_CONN_SCRIPT])->file;
  if (::access(script.c_str(), R_OK) != 0) {
    log("PPP_CONNECT " + serviceName(key) + " refused: no chat script " + script);
    return buildReply(request, ENOENT);
  }
  std::unique_ptr<Link> link;
  if (const int error = config_.start(command, &link); error != 0) {
    log("PPP_CONNECT " + serviceName(key) + ": pppd could not be started: " + std::strerror(error));
    service.status.lastCause = PPP_CAUSE_PPPD_FAILED;
    return buildReply(request, static_cast<uint32_t>(error));
  }
  service.link = std::move(link);
  service.hangupAsked = false;
  service.scriptFailed = false;
  service.interface.clear();
  service.localAddress.clear();
  const uint32_t lastCause = service.status.lastCause;
  service.status = ppp_status{};
  service.status.phase = PPP_PHASE_CONNECTING;
  service.status.lastCause = lastCause;
  std::string line;
  for (const std::string& arg : command.args) line += " " + arg;
  log("PPP_CONNECT " + serviceName(key) + ": pppd " + std::to_string(service.link->pid()) + line);
  return buildReply(request, 0);
}

std::string Controller::handleGetOption(const Request& request, const Service& service) {
  const auto code = readU32(request.data);
  if (!code) return buildReply(request, EINVAL);
  if (*code == PPP_OPT_AUTH_PASSWD) return buildReply(request, EPERM);
  if (*code == PPP_OPT_IPCP_LOCALADDR) {
    if (service.status.phase != PPP_PHASE_RUNNING || service.localAddress.empty()) return buildReply(request, ENOENT);
    return buildReply(request, 0, u32Bytes(*code) + service.localAddress);
  }
  const auto it = service.options.find(*code);
  if (it == service.options.end()) return buildReply(request, ENOENT);
  return buildReply(request, 0, u32Bytes(*code) + it->second);
}

std::string Controller::handleSetOption(const Request& request, Service& service) {
  if (request.data.size() < sizeof(uint32_t)) return buildReply(request, EINVAL);
  const uint32_t code = *readU32(std::string_view(request.data).substr(0, sizeof(uint32_t)));
  const std::string_view value = std::string_view(request.data).substr(sizeof(uint32_t));
  if (const int error = checkOption(code, value); error != 0) {
    log("PPP_SETOPTION " + serviceName(request.service) + ": option " + std::to_string(code) + " refused");
    return buildReply(request, static_cast<uint32_t>(error));
  }
  service.options[code] = std::string(value);
  return buildReply(request, 0);
}

std::vector<Controller::Watch> Controller::watches() const {
  std::vector<Watch> out;
  for (const auto& [key, service] : services_) {
    if (!service.link) continue;
    if (service.link->logFd() >= 0) out.push_back({service.link->logFd(), false});
    out.push_back({service.link->exitFd(), true});
  }
  return out;
}

std::vector<Controller::Delivery> Controller::onReadable(int fd) {
  for (auto& [key, service] : services_) {
    if (!service.link) continue;
    const Key& k = key;
    Service& s = service;
    if (fd == service.link->exitFd()) return onExit(k, s);
    if (fd == service.link->logFd()) {
      service.link->readLog([&](std::string_view line) { onPppdLine(k, s, line); });
      return {};
    }
  }
  return {};
}

void Controller::publish(const Key& key, const Service& service) const {
  // A link without a service identifier belongs to no network service.
  if (config_.stateDir.empty() || !key) return;
  Value state = Value::object();
  if (service.status.phase == PPP_PHASE_RUNNING) {
    state[kSCEntNetIPv4] = {{kSCPropNetIPv4Addresses, Value::array({service.localAddress})}};
    if (!service.interface.empty()) state[kStateInterfaceKey] = service.interface;
  }
  std::error_code ignored;
  std::filesystem::create_directories(config_.stateDir, ignored);  // /run starts empty at every boot
  if (!writeServiceState(config_.stateDir, *key, state)) log("cannot publish the state of " + serviceName(key));
}

void Controller::onPppdLine(const Key& key, Service& service, std::string_view line) {
  const std::string password = service.options.count(PPP_OPT_AUTH_PASSWD) ? service.options[PPP_OPT_AUTH_PASSWD] : "";
  log("pppd " + serviceName(key) + ": " + masked(line, password));
  const PppdEvent event = parsePppdLine(line);
  switch (event.kind) {
    case PppdEvent::kInterface:
      service.interface = event.value;
      break;
    case PppdEvent::kLocalAddress:
      service.localAddress = event.value;
      if (!service.hangupAsked) {
        service.status.phase = PPP_PHASE_RUNNING;
        service.status.connectTime = static_cast<uint32_t>(std::time(nullptr));
        publish(key, service);
      }
      break;
    case PppdEvent::kConnectFailed:
      service.scriptFailed = true;
      break;
    case PppdEvent::kTerminated:
      service.status.phase = PPP_PHASE_DISCONNECTING;
      break;
    case PppdEvent::kNone:
      break;
  }
}

std::vector<Controller::Delivery> Controller::onExit(const Key& key, Service& service) {
  const int status = service.link->reap([&](std::string_view line) { onPppdLine(key, service, line); });
  const uint32_t cause = causeOfExit(status, service.hangupAsked, service.scriptFailed);
  log("pppd " + serviceName(key) + " ended (" +
      (WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                         : "signal " + std::to_string(WTERMSIG(status))) +
      "), cause " + std::to_string(cause));
  service.link.reset();
  service.status.phase = PPP_PHASE_IDLE;
  service.status.lastCause = cause;
  service.status.connectTime = 0;
  service.localAddress.clear();
  service.interface.clear();
  publish(key, service);
  std::vector<Delivery> out;
  for (const Waiter& waiter : service.waiters) out.push_back({waiter.client, buildReply(waiter.request, 0)});
  service.waiters.clear();
  return out;
}

void Controller::readCounters(Service& service) const {
  if (service.interface.empty()) return;
  for (const Counter& counter : kCounters) {
    std::ifstream in(config_.sysClassNet + "/" + service.interface + "/statistics/" + counter.file);
    unsigned long long value = 0;
    // The record's fields are 32 bits wide: the counters wrap with them.
    if (in >> value) service.status.*counter.field = static_cast<uint32_t>(value);
  }
}

int Controller::msUntilDeadline() const {
  int best = -1;
  const auto now = Link::Clock::now();
  for (const auto& [key, service] : services_) {
    if (!service.link || !service.link->terminating()) continue;
    const auto deadline = service.link->killDeadline();
    if (deadline == Link::Clock::time_point::max()) continue;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    const int wait = static_cast<int>(std::clamp<long long>(ms + 1, 0, INT_MAX));
    if (best < 0 || wait < best) best = wait;
  }
  return best;
}

void Controller::onTimer() {
  const auto now = Link::Clock::now();
  for (auto& [key, service] : services_) {
    if (service.link) service.link->killIfOverdue(now);
  }
}

void Controller::hangUpAll() {
  for (auto& [key, service] : services_) {
    if (!service.link) continue;
    service.hangupAsked = true;
    service.status.phase = PPP_PHASE_DISCONNECTING;
    service.link->terminate();
  }
}

bool Controller::anyLink() const {
  return std::any_of(services_.begin(), services_.end(), [](const auto& entry) { return entry.second.link != nullptr; });
}

}  // namespace kovra::pppconfd
