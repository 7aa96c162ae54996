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
#include <sstream>
#include <string>

#include <CLI/CLI.hpp>

#include "platform/registry.h"
#include "platform/registry_memory.h"
#include "sim/sim_state.h"
#include "sim/simulator.h"

namespace {

using kovra::sim::Fault;
using kovra::sim::PortRole;

// Written by the signal handler and polled by the main loop, at most about 200 ms apart while no
// input arrives.
std::atomic<bool> gStop{false};

// Only sets the flag; unplugging is left to main, outside signal context, where ordinary library
// calls are allowed.
void onSignal(int) { gStop.store(true); }

constexpr const char* kHelp =
    "commands: sms FROM TEXT | call FROM | ussd TEXT | signal RSSI | register STAT | report NAME |\n"
    "          fault NAME | unplug | plug | help\n"
    "faults:   none silence garbage non-utf8 split-utf8 one-byte random-chunks report-in-listing\n"
    "          large-listing unplug-mid-answer\n";

// Names the "fault" command accepts, matched exactly. kHelp lists them by hand, so a new row needs
// its name added there too.
constexpr struct {
  const char* name;
  Fault fault;
} kFaults[] = {
    {"none", Fault::kNone},
    {"silence", Fault::kSilence},
    {"garbage", Fault::kGarbage},
    {"non-utf8", Fault::kNonUtf8},
    {"split-utf8", Fault::kSplitUtf8},
    {"one-byte", Fault::kOneByte},
    {"random-chunks", Fault::kRandomChunks},
    {"report-in-listing", Fault::kReportInListing},
    {"large-listing", Fault::kLargeListing},
    {"unplug-mid-answer", Fault::kUnplugMidAnswer},
};

// Ends with std::endl rather than a newline so that a program reading through a pipe gets the
// paths at once.
void printPorts(const kovra::sim::Simulator& sim) {
  std::cout << "AT port:         " << sim.portPath(PortRole::kAt) << "\n"
            << "modem port:      " << sim.portPath(PortRole::kModem) << "\n"
            << "diagnostic port: " << sim.portPath(PortRole::kDiag) << "\n"
            << "voice port:      " << sim.portPath(PortRole::kVoice) << std::endl;
}

// Takes what is left of the line after leading blanks, keeping inner and trailing ones: after "sms
// 123" has been read, "  hello there" gives "hello there". Empty when nothing is left.
std::string rest(std::istringstream& in) {
  std::string text;
  std::getline(in >> std::ws, text);
  return text;
}

// Accepts a whole decimal int only. std::stoi throws on no digits or on overflow, and the length
// check refuses "12abc", where used is 2 of 5; *value has then already been set to 12, so use it
// only on true.
bool integer(const std::string& text, int* value) {
  try {
    size_t used = 0;
    *value = std::stoi(text, &used);
    return used == text.size();
  } catch (const std::exception&) {
    return false;
  }
}

// One line of the control interface; false when it was not understood.
bool control(kovra::sim::Simulator& sim, const std::string& line) {
  std::istringstream in(line);
  std::string word;
  // A blank line counts as understood and does nothing.
  if (!(in >> word)) return true;
  if (word == "help") {
    std::cout << kHelp;
  } else if (word == "sms") {
    std::string from;
    if (!(in >> from)) return false;
    sim.injectMessage(from, rest(in));
  } else if (word == "call") {
    std::string from;
    if (!(in >> from)) return false;
    sim.injectCall(from);
  } else if (word == "ussd") {
    sim.injectUssd(rest(in));
  } else if (word == "signal" || word == "register") {
    int value = 0;
    // A missing number arrives here as an empty string, which integer() refuses, so a bare
    // "signal" is reported as not understood.
    if (!integer(rest(in), &value)) return false;
    word == "signal" ? sim.setSignal(value) : sim.setRegistration(value);
  } else if (word == "report") {
    sim.sendVendorReport(rest(in));
  } else if (word == "fault") {
    const std::string name = rest(in);
    for (const auto& f : kFaults) {
      if (name == f.name) {
        sim.setFault(f.fault);
        return true;
      }
    }
    return false;
  } else if (word == "unplug") {
    sim.unplug();
  } else if (word == "plug") {
    // A failed plug still counts as an understood command; the reason goes to standard error and
    // the help text is not printed.
    if (!sim.plug()) std::cerr << "kovra-sim: " << sim.error() << "\n";
    printPorts(sim);
  } else {
    return false;
  }
  return true;
}

std::string defaultRunDir() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // A runtime folder counts only as an absolute path: "/run/user/1000" gives
  // "/run/user/1000/kovra-sim". Unset, empty or relative values fall back to /tmp, where the user
  // id keeps the folders of different users apart.
  if (runtime != nullptr && *runtime == '/') return std::string(runtime) + "/kovra-sim";
  return "/tmp/kovra-sim-" + std::to_string(::getuid());
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"A simulated USB 3G modem on pseudo-terminals."};
  kovra::sim::SimulatorOptions options;
  // Defaults must be in place before the options are added, because capture_default_str() copies
  // the current value into the help text.
  options.runDir = defaultRunDir();
  options.statePath = kovra::sim::defaultStatePath();
  bool noState = false;
  // The delay is parsed as a plain int and turned back into milliseconds once parsing is done.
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
  CLI11_PARSE(app, argc, argv);
  // Comes after parsing so that --no-state wins over --state wherever the two stand on the command
  // line.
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
  printPorts(sim);
  if (!options.statePath.empty()) std::cout << "SIM state:       " << options.statePath << std::endl;

  // Zeroed flags leave out SA_RESTART, so a signal interrupts a blocking call and the loop soon
  // tests gStop again.
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  bool input = true;
  std::string pending;
  while (!gStop.load()) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    // The 200 ms timeout bounds how long a signal that lands between the gStop test and the poll
    // can go unnoticed. Once input has ended, standard input would keep polling as ready, so the
    // loop sleeps on an empty poll instead of spinning.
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
    // A read may end in the middle of a line, so bytes wait here for their newline: "sms 12"
    // followed by "3 hi\n" makes one command.
    pending.append(buffer, static_cast<size_t>(n));
    // One read can hold several lines; each complete one is run in order and the unfinished tail
    // stays for the next read.
    for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      if (!control(sim, line)) std::cerr << "kovra-sim: not understood: " << line << "\n" << kHelp;
    }
    // A control line longer than any command is dropped.
    if (pending.size() > 4096) pending.clear();
  }
  // Reached only after a signal, since the end of standard input does not leave the loop.
  sim.unplug();
  return 0;
}
