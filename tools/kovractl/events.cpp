#include "events.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iostream>
#include <sstream>

#include "sim/control.h"
#include "sim/simulator.h"

namespace kovractl {

namespace {

constexpr double kMaxDelaySeconds = 24 * 60 * 60;

// The words of the simulator's control lines, and how many words each needs
// after it, so that a mistyped event is a usage error before the modem opens
// rather than a complaint in the middle of a run.
constexpr struct {
  const char* word;
  size_t arguments;
  bool numeric;  // its argument is a number
} kControlWords[] = {
    {"sms", 1, false},      // FROM TEXT
    {"call", 1, false},     // FROM
    {"hangup", 0, false},
    {"ussd", 1, false},     // TEXT
    {"signal", 1, true},    // RSSI
    {"register", 1, true},  // STAT
    {"report", 1, false},   // NAME
    {"fault", 1, false},    // NAME
    {"unplug", 0, false},
    {"plug", 0, false},
    {"help", 0, false},
};

std::optional<std::chrono::milliseconds> parseDelay(std::string_view text) {
  double amount = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, amount, std::chars_format::fixed);
  if (error != std::errc() || stop == text.data()) return std::nullopt;
  const std::string_view unit(stop, static_cast<size_t>(end - stop));
  double seconds = 0;
  if (unit == "ms") {
    seconds = amount / 1000;
  } else if (unit == "s" || unit.empty()) {
    seconds = amount;
  } else {
    return std::nullopt;
  }
  if (!(seconds >= 0 && seconds <= kMaxDelaySeconds)) return std::nullopt;
  return std::chrono::milliseconds(std::llround(seconds * 1000));
}

bool isNumber(const std::string& text) {
  int value = 0;
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && stop == text.data() + text.size();
}

}  // namespace

std::optional<SimEvent> parseSimEvent(std::string_view text, std::string* why) {
  std::istringstream in{std::string(text)};
  std::string delay, word;
  if (!(in >> delay >> word)) {
    *why = "an event is 'DELAY LINE', for example '1s sms +15550123 Hello'";
    return std::nullopt;
  }
  const auto due = parseDelay(delay);
  if (!due) {
    *why = "not a delay: '" + delay + "' (for example 500ms, 1.5s)";
    return std::nullopt;
  }
  const auto* known = std::find_if(std::begin(kControlWords), std::end(kControlWords),
                                   [&](const auto& entry) { return word == entry.word; });
  if (known == std::end(kControlWords)) {
    *why = "the simulator does not know '" + word + "'; it knows:";
    for (const auto& entry : kControlWords) *why += std::string(" ") + entry.word;
    return std::nullopt;
  }
  std::vector<std::string> arguments;
  for (std::string argument; in >> argument;) arguments.push_back(argument);
  if (arguments.size() < known->arguments || (known->numeric && !isNumber(arguments.front()))) {
    *why = "'" + word + "' wants more: " + std::string(kovra::sim::kControlHelp);
    return std::nullopt;
  }
  // The line from its word on, as written: the text of a message keeps its spaces.
  const size_t start = text.find(word, text.find(delay) + delay.size());
  std::string line(text.substr(start));
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
  return SimEvent{*due, line};
}

EventSchedule::EventSchedule(kovra::sim::Simulator& sim, std::vector<SimEvent> events)
    : sim_(sim), events_(std::move(events)) {
  std::stable_sort(events_.begin(), events_.end(),
                   [](const SimEvent& a, const SimEvent& b) { return a.delay < b.delay; });
  if (!events_.empty()) thread_ = std::thread(&EventSchedule::run, this);
}

EventSchedule::~EventSchedule() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void EventSchedule::run() {
  const auto start = std::chrono::steady_clock::now();
  for (const SimEvent& event : events_) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (changed_.wait_until(lock, start + event.delay, [this] { return stop_; })) return;
    }
    std::string reply;
    const bool understood = kovra::sim::applyControl(sim_, event.line, &reply);
    // A plug answers with the port paths, which only matter when it failed.
    const bool plugged = event.line.rfind("plug", 0) == 0 && sim_.plugged();
    if (!reply.empty() && (!understood || !plugged)) {
      std::cerr << "kovractl: event '" << event.line << "': " << reply << (reply.back() == '\n' ? "" : "\n");
    }
  }
}

}  // namespace kovractl
