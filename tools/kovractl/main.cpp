// kovractl: a USB 3G modem from the command line, through the library's
// client: status, PIN, operators, messages, phonebook, USSD, data calls,
// reports and raw commands, for people (tables) and scripts (--json).
//
// Exit status: 0 it worked, 1 the modem failed, 2 bad usage, 3 no modem,
// 130 interrupted.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <CLI/CLI.hpp>

#include "client/modem_client.h"
#include "hostfw/temp_folder.h"
#include "commands.h"
#include "events.h"
#include "output.h"
#include "sim/modem.h"
#include "sim/sim_state.h"
#include "terminal.h"

namespace {

using kovra::client::Failure;
using kovra::client::FailureKind;
using kovra::client::ModemClient;
using kovra::client::Target;
using kovractl::commands::Context;

// Turns one command line into one run on a modem. Parsing fills a Settings and stores the chosen
// subcommand as a function without running it; only after a successful parse does run() divert
// standard output, open the target and call that function. Commands mostly report failure by
// throwing, and the handlers in run() turn the exception into a message and an exit status, which
// for a Failure is the number of its kind. The stored functions refer to the Settings, so it has
// to outlive them.
constexpr int kExitOk = 0;
constexpr int kExitUsage = static_cast<int>(FailureKind::kUsage);

// Everything the command line sets.
struct Settings {
  bool json = false;
  bool trace = false;
  std::string port;
  bool sim = false;
  std::string simState = kovra::sim::defaultStatePath();
  bool simFresh = false;
  std::vector<std::string> quirks;
  // -1 means not given and leaves the simulated modem's own default; 0 is a valid choice, a delay
  // of nothing.
  int scanDelayMs = -1;
  std::vector<std::string> events;
  double timeoutScale = 1.0;

  int index = 0;
  std::string number, name, text, code, line;
  std::vector<std::string> words, replies;
  double watchSeconds = 0;
  kovractl::commands::ConnectOptions connect;
};

// Whether --json is among the arguments, known before they are parsed so that
// a parse error is told in JSON too.
bool wantsJson(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    // What follows "--" is positional, so in "at -- --json" the last word is the line to send, not
    // the option.
    if (std::string_view(argv[i]) == "--") break;
    if (std::string_view(argv[i]) == "--json") return true;
  }
  return false;
}

std::vector<std::string> quirkList() {
  std::vector<std::string> names;
  for (const char* const* name = kovra::sim::quirkNames(); *name != nullptr; ++name) names.emplace_back(*name);
  return names;
}

std::string joinWords(const std::vector<std::string>& words) {
  std::string text;
  for (const auto& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

// A command's run, with the exit status it ends with when it does not throw.
using Command = std::function<int(Context&)>;

template <class Run>
Command statusZero(Run run) {
  // A command that returns has worked and one that failed has thrown, so zero is the only status
  // needed here.
  return [run](Context& c) {
    run(c);
    return kExitOk;
  };
}

// The commands and their arguments; the one given lands in *chosen.
void addCommands(CLI::App& app, Settings& s, Command* chosen) {
  // Gives a subcommand its function. The callback only stores it, because callbacks run inside
  // app.parse: a command run there would start before standard output is diverted and with no
  // modem open.
  auto leaf = [chosen](CLI::App* parent, const char* name, const char* about, auto run) {
    CLI::App* command = parent->add_subcommand(name, about);
    Command wrapped;
    // A function that yields an int, as the raw command's does, picks its own status; the others
    // are wrapped to end with 0.
    if constexpr (std::is_same_v<std::invoke_result_t<decltype(run), Context&>, int>) {
      wrapped = run;
    } else {
      wrapped = statusZero(run);
    }
    command->callback([chosen, wrapped] { *chosen = wrapped; });
    return command;
  };
  auto group = [](CLI::App* parent, const char* name, const char* about) {
    CLI::App* command = parent->add_subcommand(name, about);
    // Exactly one: "kovractl pin" by itself is a usage error, not an empty run.
    command->require_subcommand(1);
    return command;
  };
  auto index = [&s](CLI::App* command, const char* about) {
    // 0 or a negative index fails the parse and never reaches the modem.
    command->add_option("INDEX", s.index, about)->required()->check(CLI::PositiveNumber);
  };

  leaf(&app, "devices", "List the modems found and their ports", kovractl::commands::devices);
  leaf(&app, "status", "Show the modem, the SIM, the signal and the network", kovractl::commands::status);

  CLI::App* pin = group(&app, "pin", "The SIM's PIN (codes from the terminal, or KOVRA_PIN, KOVRA_PUK, KOVRA_NEW_PIN)");
  leaf(pin, "status", "Show what the SIM wants and the attempts left", kovractl::commands::pinStatus);
  leaf(pin, "enter", "Enter the PIN (KOVRA_PIN)", kovractl::commands::pinEnter);
  leaf(pin, "change", "Change the PIN (KOVRA_PIN, KOVRA_NEW_PIN)", kovractl::commands::pinChange);
  leaf(pin, "unblock", "Unblock with the PUK and set a new PIN (KOVRA_PUK, KOVRA_NEW_PIN)",
       kovractl::commands::pinUnblock);

  leaf(&app, "operators", "Scan for the networks in reach", kovractl::commands::operators);

  CLI::App* sms = group(&app, "sms", "Text messages stored on the SIM");
  leaf(sms, "list", "List every stored message", kovractl::commands::smsList);
  index(leaf(sms, "read", "Show one message in full", [&s](Context& c) { kovractl::commands::smsRead(c, s.index); }),
        "the message's index, as sms list shows it");
  CLI::App* send = leaf(sms, "send", "Send a message",
                        [&s](Context& c) { kovractl::commands::smsSend(c, s.number, joinWords(s.words)); });
  send->add_option("NUMBER", s.number, "the phone number, +15550123")->required();
  send->add_option("TEXT", s.words, "the text (words are joined with blanks)")->required();
  index(leaf(sms, "delete", "Delete a message", [&s](Context& c) { kovractl::commands::smsDelete(c, s.index); }),
        "the message's index");

  CLI::App* book = group(&app, "phonebook", "The SIM's phonebook");
  leaf(book, "list", "List every contact", kovractl::commands::phonebookList);
  CLI::App* add = leaf(book, "add", "Add a contact at the first free index",
                       [&s](Context& c) { kovractl::commands::phonebookAdd(c, s.name, s.number); });
  add->add_option("NAME", s.name, "the contact's name")->required();
  add->add_option("NUMBER", s.number, "the phone number")->required();
  index(leaf(book, "delete", "Delete a contact",
             [&s](Context& c) { kovractl::commands::phonebookDelete(c, s.index); }),
        "the contact's index, as phonebook list shows it");
  leaf(book, "find", "Find contacts whose name begins with TEXT",
       [&s](Context& c) { kovractl::commands::phonebookFind(c, s.text); })
      ->add_option("TEXT", s.text, "the start of the name")
      ->required();

  CLI::App* ussd = leaf(&app, "ussd", "Send a USSD code (*100#), and the replies to the menus it brings",
                       [&s](Context& c) { kovractl::commands::ussd(c, s.code, s.replies); });
  ussd->add_option("CODE", s.code, "the code, or the reply the network asked for")->required();
  ussd->add_option("REPLY", s.replies, "a reply for each menu that follows, in turn (ussd '*100#' 1)");

  // watchSeconds stays 0 without --for, which watch takes as no time limit; the check refuses an
  // explicit 0, so the two cannot be confused. The --for of connect works the same way.
  leaf(&app, "watch", "Show the modem's events (messages, calls, signal, unplugging) until Ctrl-C",
       [&s](Context& c) { kovractl::commands::watch(c, s.watchSeconds); })
      ->add_option("--for", s.watchSeconds, "end after this many seconds")
      ->check(CLI::PositiveNumber);

  CLI::App* connect = leaf(&app, "connect", "Start a data call and show it (its address, since when)",
                           [&s](Context& c) { kovractl::commands::connect(c, s.connect); });
  connect->add_option("--apn", s.connect.apn, "the access point name, set as context 1 before the dial");
  connect->add_option("--number", s.connect.number, "the number to dial")->capture_default_str();
  connect->add_option("--user", s.connect.user, "the user name the network wants");
  connect->add_option("--password-env", s.connect.passwordVariable,
                      "the environment variable that holds the password (never the password itself)");
  connect->add_option("--mtu", s.connect.mtu, "the link's MTU and MRU (0: pppd's own)")->check(CLI::Range(0, 65535));
  connect->add_option("--for", s.connect.holdSeconds, "hang up after this many seconds")->check(CLI::PositiveNumber);
  connect->add_flag("--service", s.connect.asService,
                    "dial as the network service the system's preferences keep for the modem port");
  leaf(&app, "disconnect", "End the data call, also one an earlier run started", kovractl::commands::disconnect);

  // A refused line does not throw: the answer is printed as usual, and false becomes the modem
  // failure status, so that scripts can test it.
  leaf(&app, "at", "Send a raw command line and show what the engine made of the answer",
       [&s](Context& c) { return kovractl::commands::at(c, s.line) ? kExitOk : static_cast<int>(FailureKind::kModem); })
      ->add_option("LINE", s.line, "the command line, AT+CSQ")
      ->required();
}

void addGlobalOptions(CLI::App& app, Settings& s) {
  app.add_flag("--json", s.json, "One JSON document for every command (one object a line for watch)");
  app.add_flag("--trace", s.trace, "Show the library's trace lines on standard error");
  CLI::Option* port = app.add_option("--port", s.port, "The modem's AT port, when it is not found by itself");
  // The port and the simulator cannot be given together, and the simulator's options below need
  // this flag, so a --sim-event without --sim is a usage error rather than ignored.
  CLI::Option* sim = app.add_flag("--sim", s.sim, "Use the built-in simulated modem")->excludes(port);
  const char* simGroup = "Simulator (with --sim)";
  app.add_option("--sim-state", s.simState, "The simulated SIM's state file")
      ->capture_default_str()
      ->needs(sim)
      ->group(simGroup);
  app.add_flag("--sim-fresh", s.simFresh, "Start with a new SIM")->needs(sim)->group(simGroup);
  app.add_option("--sim-quirk", s.quirks, "Behave as some real modems do (repeatable)")
      ->check(CLI::IsMember(quirkList()))
      ->needs(sim)
      ->group(simGroup);
  app.add_option("--sim-scan-delay", s.scanDelayMs, "Milliseconds an operator scan takes")
      ->check(CLI::Range(0, 600000))
      ->needs(sim)
      ->group(simGroup);
  const CLI::Validator event(
      [](std::string& text) {
        // A validator answers with an empty string for good input and with the complaint
        // otherwise; the parsed event is dropped here and made again in run().
        std::string why;
        return kovractl::parseSimEvent(text, &why) ? std::string() : why;
      },
      "'DELAY LINE'");
  app.add_option("--sim-event", s.events,
                 "After DELAY (500ms, 1.5s) apply the control LINE: 'sms FROM TEXT', 'call FROM', 'hangup', "
                 "'ussd TEXT', 'signal RSSI', 'register STAT', 'unplug', 'plug'... (repeatable)")
      ->check(event)
      ->needs(sim)
      ->group(simGroup);
  app.add_option("--timeout-scale", s.timeoutScale, "Multiplies every command's time-out")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
}

// The simulator's ports go in a folder of this run's own, which goes with
// the run, also when Ctrl-C ends it before the client is done.
class RunFolder {
 public:
  // Registers the folder for removal on interrupt only once it exists. A constructor that throws
  // runs no destructor, so the failure path must leave nothing registered, and it does not.
  RunFolder() {
    path_ = kovra::makeTemporaryFolder("kovractl-sim");
    if (path_.empty()) {
      throw Failure(FailureKind::kNoModem, std::string("cannot make a folder for the simulator: ") + std::strerror(errno));
    }
    kovractl::removeOnInterrupt(path_);
  }
  ~RunFolder() {
    kovractl::removeOnInterrupt("");
    std::error_code ignored;
    // The error_code form reports a filesystem error instead of throwing it, which a destructor
    // must not do; a folder that cannot be removed stays behind.
    std::filesystem::remove_all(path_, ignored);
  }
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Without --port or --sim the kind keeps Target's default, and runDir is used for the simulator
// alone.
Target targetOf(const Settings& s, const std::string& runDir) {
  Target target;
  target.timeScale = s.timeoutScale;
  if (!s.port.empty()) {
    target.kind = Target::Kind::kPort;
    target.port = s.port;
  } else if (s.sim) {
    target.kind = Target::Kind::kSim;
    target.sim.runDir = runDir;
    target.sim.statePath = s.simState;
    target.sim.freshState = s.simFresh;
    for (const auto& quirk : s.quirks) kovra::sim::setQuirk(target.sim.modem, quirk);
    if (s.scanDelayMs >= 0) target.sim.modem.operatorScanDelay = std::chrono::milliseconds(s.scanDelayMs);
  }
  return target;
}

// The library prints trace lines to standard output; kovractl's own output
// keeps the descriptor, and the traces go to standard error (--trace) or
// nowhere, so that a table or a JSON document is never broken by one.
int takeStandardOutput(bool trace) {
  // Text still in stdio's buffer would otherwise be written after the swap, to wherever the traces
  // go.
  std::fflush(stdout);
  // At least 3, so that the copy never lands on a standard descriptor that happens to be closed;
  // close-on-exec keeps it out of programs started later.
  const int own = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (own < 0) return STDOUT_FILENO;
  const int traces = trace ? STDERR_FILENO : ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  // With --trace, descriptor 1 becomes a copy of 2; without it, a copy of the one opened on
  // /dev/null, which is then spare and closed. If that open failed, standard output stays as it
  // was.
  if (traces >= 0) {
    ::dup2(traces, STDOUT_FILENO);
    if (traces != STDERR_FILENO) ::close(traces);
  }
  return own;
}

int run(int argc, char** argv) {
  const bool json = wantsJson(argc, argv);
  CLI::App app{"kovractl: a USB 3G modem from the command line"};
  app.fallthrough();  // the global options go before or after the command
  app.require_subcommand(1);
  Settings settings;
  Command command;
  addGlobalOptions(app, settings);
  addCommands(app, settings, &command);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help also arrives as a ParseError, with CLI11's success code; app.exit prints the text and
    // returns 0.
    if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(e);  // --help
    if (!json) {
      app.exit(e);
    } else {
      // Still the caller's standard output: it is diverted only further down.
      kovractl::Output(std::cout, true, 0, false).failure(FailureKind::kUsage, e.what());
    }
    return kExitUsage;
  }

  std::vector<kovractl::SimEvent> events;
  for (const auto& text : settings.events) {
    std::string why;
    // The same text parses the same way twice, so the dereference relies on the validator having
    // accepted it.
    events.push_back(*kovractl::parseSimEvent(text, &why));  // checked while parsing
  }

  // After the parse, so that help still reaches the caller's standard output, and before the
  // client exists, so that its traces do not. The output objects live outside the try block, since
  // the handlers write failures through them.
  const int own = takeStandardOutput(settings.trace);
  kovractl::DescriptorBuffer buffer(own);
  std::ostream stream(&buffer);
  kovractl::Output out(stream, settings.json, kovractl::columnsOf(own), kovractl::utf8Terminal());

  kovractl::takeSignals();
  try {
    // The order matters: destruction runs backwards, so the schedule joins its thread while the
    // simulator it refers to still exists, then the client goes, then the folder that held its
    // ports. On an exception all this happens before a handler below prints.
    std::optional<RunFolder> folder;
    if (settings.sim) folder.emplace();
    ModemClient modem(targetOf(settings, folder ? folder->path() : std::string()));
    std::optional<kovractl::EventSchedule> schedule;
    // The events' delays count from here, once the client is built; without a simulator there is
    // no schedule.
    if (modem.simulator() != nullptr) schedule.emplace(*modem.simulator(), std::move(events));
    Context context{modem, out};
    return command(context);
  } catch (const kovractl::Interrupted&) {
    return kovractl::kExitInterrupted;
  } catch (const Failure& failure) {
    out.failure(failure.kind(), failure.what());
    return static_cast<int>(failure.kind());
  } catch (const std::exception& e) {
    out.failure(FailureKind::kModem, e.what());
  } catch (...) {
    out.failure(FailureKind::kModem, "unexpected error");
  }
  return static_cast<int>(FailureKind::kModem);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    // Reached by what is thrown outside the inner try of run(), for example while the output is
    // set up; it is plain text even with --json, as no Output exists here.
    std::cerr << "kovractl: " << e.what() << '\n';
  } catch (...) {
    std::cerr << "kovractl: unexpected error\n";
  }
  return static_cast<int>(FailureKind::kModem);
}
