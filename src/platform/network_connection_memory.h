// Network connections kept in memory, for tests and the simulator: each
// records its starts and stops and answers with the statistics and status
// it was given.
#ifndef KOVRA_PLATFORM_NETWORK_CONNECTION_MEMORY_H
#define KOVRA_PLATFORM_NETWORK_CONNECTION_MEMORY_H

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/network_connection.h"

namespace kovra {

class MemoryNetworkConnection : public NetworkConnection {
 public:
  struct Start {
    Value userOptions;
    bool linger;
  };

  explicit MemoryNetworkConnection(std::string serviceId) : serviceId_(std::move(serviceId)) {}
  ~MemoryNetworkConnection() override;

  const std::string& serviceId() const { return serviceId_; }

  // The answers; by default a start and a stop are taken, and there are
  // neither statistics nor status.
  void setStartResult(bool result);
  void setStopResult(bool result);
  void setStatistics(Value statistics);
  void setExtendedStatus(Value status);

  std::vector<Start> starts() const;
  std::vector<bool> stops() const;  // the force of each
  int unschedules() const;

  bool start(const Value& userOptions, bool linger) override;
  bool stop(bool force) override;
  Value copyStatistics() override;
  Value copyExtendedStatus() override;
  void unscheduleFromRunLoop() override;

 private:
  const std::string serviceId_;
  mutable std::mutex mutex_;
  bool startResult_ = true;
  bool stopResult_ = true;
  Value statistics_;
  Value status_;
  std::vector<Start> starts_;
  std::vector<bool> stops_;
  int unschedules_ = 0;
};

class MemoryNetworkConnections : public NetworkConnections {
 public:
  // The next `times` creations give null.
  void failNextCreate(int times = 1);
  // The identifier of every creation asked for, failed ones included.
  std::vector<std::string> requested() const;
  // The connections made, in order; a released one is null.
  std::vector<std::shared_ptr<MemoryNetworkConnection>> made() const;

  std::shared_ptr<NetworkConnection> createNetworkConnection(const std::string& serviceId) override;

 private:
  mutable std::mutex mutex_;
  int failures_ = 0;
  std::vector<std::string> requested_;
  // Weak, so that a test sees when the holder let a connection go.
  std::vector<std::weak_ptr<MemoryNetworkConnection>> made_;
};

}  // namespace kovra

#endif
