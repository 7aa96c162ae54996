#include "platform/network_connection_memory.h"

namespace kovra {

MemoryNetworkConnection::~MemoryNetworkConnection() {
  for (Start& s : starts_) wipeUserOptionsPassword(s.userOptions);
}

void MemoryNetworkConnection::setStartResult(bool result) {
  std::lock_guard lock(mutex_);
  startResult_ = result;
}

void MemoryNetworkConnection::setStopResult(bool result) {
  std::lock_guard lock(mutex_);
  stopResult_ = result;
}

void MemoryNetworkConnection::setStatistics(Value statistics) {
  std::lock_guard lock(mutex_);
  statistics_ = std::move(statistics);
}

void MemoryNetworkConnection::setExtendedStatus(Value status) {
  std::lock_guard lock(mutex_);
  status_ = std::move(status);
}

std::vector<MemoryNetworkConnection::Start> MemoryNetworkConnection::starts() const {
  std::lock_guard lock(mutex_);
  return starts_;
}

std::vector<bool> MemoryNetworkConnection::stops() const {
  std::lock_guard lock(mutex_);
  return stops_;
}

int MemoryNetworkConnection::unschedules() const {
  std::lock_guard lock(mutex_);
  return unschedules_;
}

bool MemoryNetworkConnection::start(const Value& userOptions, bool linger) {
  std::lock_guard lock(mutex_);
  starts_.push_back({userOptions, linger});
  return startResult_;
}

bool MemoryNetworkConnection::stop(bool force) {
  std::lock_guard lock(mutex_);
  stops_.push_back(force);
  return stopResult_;
}

Value MemoryNetworkConnection::copyStatistics() {
  std::lock_guard lock(mutex_);
  return statistics_;
}

Value MemoryNetworkConnection::copyExtendedStatus() {
  std::lock_guard lock(mutex_);
  return status_;
}

void MemoryNetworkConnection::unscheduleFromRunLoop() {
  std::lock_guard lock(mutex_);
  ++unschedules_;
}

void MemoryNetworkConnections::failNextCreate(int times) {
  std::lock_guard lock(mutex_);
  failures_ = times;
}

std::vector<std::string> MemoryNetworkConnections::requested() const {
  std::lock_guard lock(mutex_);
  return requested_;
}

std::vector<std::shared_ptr<MemoryNetworkConnection>> MemoryNetworkConnections::made() const {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<MemoryNetworkConnection>> out;
  for (const auto& weak : made_) out.push_back(weak.lock());
  return out;
}

std::shared_ptr<NetworkConnection> MemoryNetworkConnections::createNetworkConnection(const std::string& serviceId) {
  std::lock_guard lock(mutex_);
  requested_.push_back(serviceId);
  if (failures_ > 0) {
    --failures_;
    return nullptr;
  }
  auto connection = std::make_shared<MemoryNetworkConnection>(serviceId);
  made_.push_back(connection);
  return connection;
}

}  // namespace kovra
