// The simulator's events a --sim run schedules: "--sim-event '1.5s sms
// +15550123 Hello'" applies the control line "sms +15550123 Hello" 1.5 s after
// the modem is ready, as a person typing it into kovra-sim would.
#ifndef KOVRACTL_EVENTS_H
#define KOVRACTL_EVENTS_H

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kovra::sim {
class Simulator;
}

namespace kovractl {

struct SimEvent {
  std::chrono::milliseconds delay{0};
  std::string line;
};

// "DELAY LINE": DELAY is "500ms", "1.5s" or plain seconds; LINE starts with a
// word the simulator's control lines know and has that word's arguments.
// None, with the reason in *why, otherwise.
std::optional<SimEvent> parseSimEvent(std::string_view text, std::string* why);

// Applies each event when it is due, on a thread of its own; the ones not yet
// due when it goes are dropped.
class EventSchedule {
 public:
  EventSchedule(kovra::sim::Simulator& sim, std::vector<SimEvent> events);
  ~EventSchedule();
  EventSchedule(const EventSchedule&) = delete;
  EventSchedule& operator=(const EventSchedule&) = delete;

 private:
  void run();

  kovra::sim::Simulator& sim_;
  std::vector<SimEvent> events_;  // in the order they are due
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_ = false;  // mutex_
  std::thread thread_;
};

}  // namespace kovractl

#endif
