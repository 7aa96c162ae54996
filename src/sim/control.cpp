// The control lines: words in, calls on the simulator out. Nothing here reads
// or writes a terminal, so that a program may take the lines from anywhere.
#include "sim/control.h"

#include <charconv>
#include <optional>

namespace kovra::sim {

namespace {

constexpr FaultName kFaults[] = {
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

constexpr const char* kPlugFailed = "plug failed: ";
// Upper bounds, inclusive; integer() itself refuses anything below 0.
constexpr int kMaxRssi = 99, kMaxBer = 99, kMaxRegistration = 5;

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// The first word of *text, which keeps the rest with its leading blanks gone.
std::string_view word(std::string_view* text) {
  // For "12 hi  there" this returns "12" and leaves "hi  there": only the blanks next to the cut
  // go, those inside the rest stay. On empty text it returns an empty word, which callers use to
  // notice a missing argument.
  size_t end = 0;
  while (end < text->size() && !blank((*text)[end])) ++end;
  const std::string_view w = text->substr(0, end);
  *text = trimmed(text->substr(end));
  return w;
}

// The whole text must be the number: "12x" stops from_chars before the end, an empty text or "+5"
// fails to parse, and a value too big for int sets ec. All of them give nullopt, as does a value
// outside 0 to max.
std::optional<int> integer(std::string_view text, int max) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 0 || value > max) return std::nullopt;
  return value;
}

}  // namespace

const char* const kControlHelp =
    "commands: sms FROM TEXT | call FROM | hangup | ussd TEXT | signal RSSI [BER] | register STAT |\n"
    "          report NAME | fault NAME | unplug | plug | help\n"
    "faults:   none silence garbage non-utf8 split-utf8 one-byte random-chunks report-in-listing\n"
    "          large-listing unplug-mid-answer\n";

// The span points at a constant array with static storage, so callers may keep it.
std::span<const FaultName> faultNames() { return kFaults; }

std::string portList(const Simulator& sim) {
  return "AT port:         " + sim.portPath(PortRole::kAt) + "\n" +
         "modem port:      " + sim.portPath(PortRole::kModem) + "\n" +
         "diagnostic port: " + sim.portPath(PortRole::kDiag) + "\n" +
         "voice port:      " + sim.portPath(PortRole::kVoice) + "\n";
}

bool applyControl(Simulator& sim, std::string_view line, std::string* reply) {
  // Cleared first, so a reply left from an earlier line cannot be taken for this one's; reply must
  // not be null.
  reply->clear();
  std::string_view rest = trimmed(line);
  if (rest.empty()) return true;
  const std::string_view command = word(&rest);
  auto notUnderstood = [reply] {
    *reply = kControlHelp;
    return false;
  };
  if (command == "help") {
    *reply = kControlHelp;
  } else if (command == "sms") {
    const std::string_view from = word(&rest);
    if (from.empty()) return notUnderstood();
    // Everything after the sender is the message, inner blanks included; it may be empty.
    sim.injectMessage(std::string(from), std::string(rest));
  } else if (command == "call") {
    const std::string_view from = word(&rest);
    // A call takes the number alone, so a second word makes the line not understood.
    if (from.empty() || !rest.empty()) return notUnderstood();
    sim.injectCall(std::string(from));
  } else if (command == "hangup") {
    if (!rest.empty()) return notUnderstood();
    sim.endCall();
  } else if (command == "ussd") {
    sim.injectUssd(std::string(rest));
  } else if (command == "signal") {
    const auto rssi = integer(word(&rest), kMaxRssi);
    // Runs after the RSSI word has been taken off rest: "signal 20" finds rest empty and uses 99,
    // while "signal 20 3" reads 3. A third word stays in rest and is refused below, before the
    // simulator is touched.
    const auto ber = rest.empty() ? std::optional<int>(99) : integer(word(&rest), kMaxBer);
    if (!rssi || !ber || !rest.empty()) return notUnderstood();
    sim.setSignal(*rssi, *ber);
  } else if (command == "register") {
    // Parses the whole rest rather than one word, so "register 1 2" fails at the blank.
    const auto stat = integer(rest, kMaxRegistration);
    if (!stat) return notUnderstood();
    sim.setRegistration(*stat);
  } else if (command == "report") {
    if (rest.empty()) return notUnderstood();
    sim.sendVendorReport(std::string(rest));
  } else if (command == "fault") {
    for (const FaultName& f : kFaults) {
      // The match is exact and case-sensitive; a bare "fault" equals no name and ends in the help
      // text.
      if (rest == f.name) {
        sim.setFault(f.fault);
        return true;
      }
    }
    return notUnderstood();
  } else if (command == "unplug") {
    sim.unplug();
  } else if (command == "plug") {
    *reply = sim.plug() ? portList(sim) : kPlugFailed + sim.error() + "\n";
  } else {
    return notUnderstood();
  }
  return true;
}

}  // namespace kovra::sim
