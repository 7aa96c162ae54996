// kovra-dnsd's listener served by a thread of the test, with what became of
// each signal kept in order and its log lines kept apart.
#ifndef KOVRA_TESTS_DAEMONS_RUNNING_LISTENER_H
#define KOVRA_TESTS_DAEMONS_RUNNING_LISTENER_H

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "listener.h"

namespace kovra::dnsd {

// The listener, served by a thread; what became of each signal, in order.
class RunningListener {
 public:
  explicit RunningListener(ListenerConfig config) {
    config.observer = [this](const Outcome& outcome) {
      std::lock_guard lock(mutex_);
      outcomes_.push_back(outcome);
      arrived_.notify_all();
    };
    config.log = [this](const std::string& line) {
      std::lock_guard lock(mutex_);
      logs_.push_back(line);
    };
    listener_ = std::make_unique<Listener>(std::move(config));
    std::string error;
    opened_ = listener_->open(&error);
    EXPECT_TRUE(opened_) << error;
    if (opened_) thread_ = std::thread([this] { EXPECT_TRUE(listener_->run()); });
  }
  ~RunningListener() {
    listener_->requestStop();
    if (thread_.joinable()) thread_.join();
  }
  // The next signal's outcome, or nullopt when none comes in a while.
  std::optional<Outcome> next(std::chrono::milliseconds patience = std::chrono::seconds(5)) {
    std::unique_lock lock(mutex_);
    if (!arrived_.wait_for(lock, patience, [&] { return !outcomes_.empty(); })) return std::nullopt;
    Outcome outcome = outcomes_.front();
    outcomes_.pop_front();
    return outcome;
  }
  std::vector<std::string> logs() {
    std::lock_guard lock(mutex_);
    return logs_;
  }

 private:
  std::unique_ptr<Listener> listener_;
  bool opened_ = false;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<Outcome> outcomes_;
  std::vector<std::string> logs_;
};

}  // namespace kovra::dnsd

#endif
