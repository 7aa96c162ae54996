#include "sim/sim_state.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "hostfw/atomic_file.h"
#include "sim/pdu.h"

namespace kovra::sim {

namespace {

// A SIM is the user's own: its file is readable by the user alone.
constexpr mode_t kStateFileMode = 0600;

using nlohmann::json;

constexpr int kFormatVersion = 1;
constexpr const char* kStateFolder = "kovra";
constexpr const char* kStateFile = "sim.json";
constexpr const char* kCorrupt = "kovra-sim: the SIM state file %s is unreadable (%s); starting with a new SIM\n";
constexpr size_t kMaxPinLength = 8;
constexpr size_t kMaxNumberLength = 40;
constexpr size_t kMaxTextLength = 14;
// Counted in hexadecimal digits: 400 digits are 200 octets.
constexpr size_t kMaxPduLength = 400;

// The pattern must hold two "%s": replace() throws when find() has found none.
std::string format(const char* pattern, const std::string& a, const std::string& b) {
  std::string out = pattern;
  out.replace(out.find("%s"), 2, a);
  out.replace(out.find("%s"), 2, b);
  return out;
}

// Four to eight digits, kept as a string so that leading zeros survive: "0042" passes, "123" and
// the number 1234 do not.
bool isPin(const json& v) {
  if (!v.is_string()) return false;
  const auto& s = v.get_ref<const std::string&>();
  return s.size() >= 4 && s.size() <= kMaxPinLength && s.find_first_not_of("0123456789") == std::string::npos;
}

// Compares in 64 bits, before callers narrow to int: 4294967297 would turn into 1 as an int and
// pass for a slot number. Fractions and booleans are refused by the type test.
bool inRange(const json& v, int low, int high) {
  return v.is_number_integer() && v.get<int64_t>() >= low && v.get<int64_t>() <= high;
}

}  // namespace

std::string defaultStatePath() {
  namespace fs = std::filesystem;
  const char* xdg = std::getenv("XDG_STATE_HOME");
  // Only an absolute path counts; a relative or empty value falls through to HOME.
  if (xdg != nullptr && *xdg == '/') return (fs::path(xdg) / kStateFolder / kStateFile).string();
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return std::string();
  return (fs::path(home) / ".local" / "state" / kStateFolder / kStateFile).string();
}

std::string formatSimState(const SimState& state) {
  json messages = json::array();
  // Each entry carries its index because slots may have gaps: messages in slots 1 and 5 become two
  // array elements.
  for (const auto& [index, m] : state.messages) {
    messages.push_back({{"index", index}, {"stat", m.stat}, {"pdu", m.pdu}});
  }
  json phonebook = json::array();
  for (const auto& [index, e] : state.phonebook) {
    phonebook.push_back({{"index", index}, {"number", e.number}, {"type", e.type}, {"text", e.text}});
  }
  const json doc = {{"version", kFormatVersion},  {"pin", state.pin},
                    {"puk", state.puk},           {"pinEnabled", state.pinEnabled},
                    {"pinRetries", state.pinRetries}, {"pukRetries", state.pukRetries},
                    {"messages", messages},       {"phonebook", phonebook}};
  return doc.dump(2) + "\n";
}

// Each value is checked before it is read with get(), which throws on a wrong type. value() with a
// null default makes a missing key fail the same check as one of the wrong type.
std::optional<SimState> parseSimState(const std::string& text, std::string* why) {
  auto fail = [why](const char* reason) -> std::optional<SimState> {
    if (why != nullptr) *why = reason;
    return std::nullopt;
  };
  // The false turns exceptions off: broken text comes back as a discarded value.
  const json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded()) return fail("not JSON");
  if (!doc.is_object()) return fail("not a JSON object");
  if (doc.value("version", json()) != kFormatVersion) return fail("unknown version");
  SimState s;
  if (!isPin(doc.value("pin", json())) || !isPin(doc.value("puk", json()))) return fail("bad PIN or PUK");
  s.pin = doc["pin"].get<std::string>();
  s.puk = doc["puk"].get<std::string>();
  if (!doc.value("pinEnabled", json()).is_boolean()) return fail("bad pinEnabled");
  s.pinEnabled = doc["pinEnabled"].get<bool>();
  if (!inRange(doc.value("pinRetries", json()), 0, Modem::kMaxPinRetries) ||
      !inRange(doc.value("pukRetries", json()), 0, Modem::kMaxPukRetries)) {
    return fail("bad retry counter");
  }
  s.pinRetries = doc["pinRetries"].get<int>();
  s.pukRetries = doc["pukRetries"].get<int>();
  const json messages = doc.value("messages", json());
  const json phonebook = doc.value("phonebook", json());
  if (!messages.is_array() || !phonebook.is_array()) return fail("bad lists");
  for (const json& m : messages) {
    // The object test must come first, since value() throws on anything else.
    if (!m.is_object() || !inRange(m.value("index", json()), 1, Modem::kMessageSlots) ||
        !inRange(m.value("stat", json()), 0, 3) || !m.value("pdu", json()).is_string()) {
      return fail("bad message");
    }
    const auto& pdu = m["pdu"].get_ref<const std::string&>();
    if (pdu.size() > kMaxPduLength || tpduLength(pdu) < 0) return fail("bad message PDU");
    // emplace() keeps the first entry and reports false for a taken index, which refuses the whole
    // file rather than choosing between the two.
    if (!s.messages.emplace(m["index"].get<int>(), StoredMessage{m["stat"].get<int>(), pdu}).second) {
      return fail("message index twice");
    }
  }
  for (const json& e : phonebook) {
    if (!e.is_object() || !inRange(e.value("index", json()), 1, Modem::kPhonebookSlots) ||
        !e.value("number", json()).is_string() || !inRange(e.value("type", json()), 0, 255) ||
        !e.value("text", json()).is_string()) {
      return fail("bad phonebook entry");
    }
    PhonebookEntry entry{e["number"].get<std::string>(), e["type"].get<int>(), e["text"].get<std::string>()};
    if (entry.number.size() > kMaxNumberLength || entry.text.size() > kMaxTextLength) {
      return fail("phonebook entry too long");
    }
    if (!s.phonebook.emplace(e["index"].get<int>(), entry).second) return fail("phonebook index twice");
  }
  return s;
}

SimState loadSimState(const std::string& path, bool fresh, std::ostream& warnings) {
  // Nothing is written here: a caller that wants the fresh state on disk saves it itself, as the
  // Simulator's constructor does.
  if (fresh || path.empty()) return SimState();
  std::ifstream in(path, std::ios::binary);
  if (!in) return SimState();  // no file yet: a new SIM
  std::ostringstream text;
  text << in.rdbuf();
  std::string why;
  if (auto state = parseSimState(text.str(), &why)) return *state;
  warnings << format(kCorrupt, path, why);
  SimState state;
  // The result is not needed: the caller gets the new state whether or not it reached the disk.
  saveSimState(path, state);
  return state;
}

bool saveSimState(const std::string& path, const SimState& state) {
  namespace fs = std::filesystem;
  if (path.empty()) return false;
  std::error_code ec;
  const fs::path target(path);
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  std::string why;
  return replaceFile(path, formatSimState(state), kStateFileMode, &why);
}

}  // namespace kovra::sim
