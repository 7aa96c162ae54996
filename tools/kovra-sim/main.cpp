// kovra-sim: the simulated modem as a program of its own. It prints the port
// paths, so that any terminal program can be pointed at the AT port, and
// serves until SIGINT or SIGTERM. Lines on standard input drive it.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "platform/registry.h"
#include "platform/registry_memory.h"
#include "sim/control.h"
#include "sim/sim_state.h"
#include "sim/simulator.h"

namespace {

// Plugs in a simulated modem, prints its ports, then takes turns waiting on standard input and
// applying each complete line to it. The signal handler and the serving loop share only this flag:
// the handler sets it, and the loop tests it once a turn and then leaves for the unplug at the end
// of main. Each poll waits 200 ms at most, so a signal that lands just before one is still
// noticed.
std::atomic<bool> gStop{false};

void onSignal(int) { gStop.store(true); }

// Measured after the complete lines are taken out, so it bounds one unfinished line, not a burst
// of short ones.
constexpr size_t kMaxControlLine = 4096;

std::vector<std::string> quirkList() {
  std::vector<std::string> names;
  for (const char* const* q = kovra::sim::quirkNames(); *q != nullptr; ++q) names.emplace_back(*q);
  return names;
}

// The runtime folder counts only as an absolute path; an unset, empty or relative value takes the
// fallback, which the user id keeps apart for each user.
std::string defaultRunDir() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && *runtime == '/') return std::string(runtime) + "/kovra-sim";
  return "/tmp/kovra-sim-" + std::to_string(::getuid());
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"A simulated USB 3G modem on pseudo-terminals."};
  kovra::sim::SimulatorOptions options;
  // Defaults go in before the options are declared, since capture_default_str copies the value of
  // that moment into the help.
  options.runDir = defaultRunDir();
  options.statePath = kovra::sim::defaultStatePath();
  bool noState = false;
  int scanDelayMs = static_cast<int>(options.modem.operatorScanDelay.count());
  app.add_option("--run-dir", options.runDir, "Folder of the port links (<run-dir>/dev/cu.*)")->capture_default_str();
  app.add_option("--number", options.number, "The <n> of the link names")->capture_default_str();
  app.add_option("--state", options.statePath, "The SIM's state file")->capture_default_str();
  app.add_flag("--fresh", options.freshState, "Start with a new SIM");
  app.add_flag("--no-state", noState, "Keep the SIM in memory only");
  app.add_option("--own-number", options.modem.ownNumber, "The modem's own number")->capture_default_str();
  app.add_option("--scan-delay", scanDelayMs, "Milliseconds an operator scan takes")
      ->check(CLI::Range(0, 600000))
      ->capture_default_str();
  std::vector<std::string> quirks;
  app.add_option("--quirk", quirks, "Behave as some real modems do; repeatable")->check(CLI::IsMember(quirkList()));
  CLI11_PARSE(app, argc, argv);
  for (const std::string& name : quirks) kovra::sim::setQuirk(options.modem, name);
  // Done after parsing, so --no-state wins over any --state; the empty path also leaves out the
  // state line below.
  if (noState) options.statePath.clear();
  options.modem.operatorScanDelay = std::chrono::milliseconds(scanDelayMs);

  // The registry only this process sees: other programs find the ports by the
  // printed paths.
  auto registry = std::make_shared<kovra::MemoryRegistry>();
  kovra::useRegistry(registry);
  kovra::sim::Simulator sim(registry, options);
  if (!sim.plug()) {
    std::cerr << "kovra-sim: " << sim.error() << "\n";
    return 1;
  }
  std::cout << kovra::sim::portList(sim) << std::flush;
  if (!options.statePath.empty()) std::cout << "SIM state:       " << options.statePath << std::endl;

  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  bool input = true;
  std::string pending;
  while (!gStop.load()) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    // Also taken when a signal interrupts poll, which then returns -1, and after the end of input,
    // when standard input is no longer polled: at end of file it would count as ready at once and
    // the loop would spin.
    if (!input || ::poll(&p, 1, 200) <= 0) {
      if (!input) ::poll(nullptr, 0, 200);
      continue;
    }
    char buffer[512];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
      input = false;  // no more control lines; serve on until stopped
      continue;
    }
    // A line may come in pieces: "sig" and then "nal 20\n" are applied once, as "signal 20".
    pending.append(buffer, static_cast<size_t>(n));
    for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      std::string reply;
      if (kovra::sim::applyControl(sim, line, &reply)) {
        std::cout << reply << std::flush;
      } else {
        std::cerr << "kovra-sim: not understood: " << line << "\n" << reply;
      }
    }
    // A control line longer than any command is dropped.
    if (pending.size() > kMaxControlLine) pending.clear();
  }
  sim.unplug();
  return 0;
}
