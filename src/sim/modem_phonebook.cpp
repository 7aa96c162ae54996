// The SIM's phonebook: +CPBS, +CPBR, +CPBW and +CPBF. Texts are kept as
// UTF-8; in the UCS2 character set they are given and taken in UCS2
// hexadecimal, in GSM and IRA as they stand. Numbers are plain in every set.
#include "sim/modem.h"
#include "sim/modem_internal.h"
#include "sim/ucs2.h"

namespace kovra::sim {

using namespace modem;

namespace {

// Answers the AT commands that select, read, write and search the SIM's phonebook. The handlers
// work directly on sim_.phonebook, which is ordered by slot number, and cpbw keeps those numbers
// within 1 to kPhonebookSlots. Text from the host passes through textIn before it is stored or
// compared, and entryLine puts it back into the character set in force when an entry is listed. A
// command that fails ends in an error result and leaves the entries as they were.
constexpr size_t kMaxNumber = 40;
constexpr size_t kMaxText = 14;  // characters

}  // namespace

// A text from the host, in the modem's own form; none when it is not of the
// character set.
std::optional<std::string> Modem::textIn(const std::string& text) const {
  if (charset_ == "UCS2") return fromUcs2Hex(text);
  return text;
}

std::string Modem::entryLine(const char* name, int index, const PhonebookEntry& entry) const {
  const std::string text = charset_ == "UCS2" ? toUcs2Hex(entry.text) : entry.text;
  return std::string(name) + ": " + std::to_string(index) + "," + quoted(entry.number) + "," +
         std::to_string(entry.type) + "," + quoted(text);
}

void Modem::cpbs(const Command& cmd, Outputs& out) {
  if (cmd.kind == Kind::kRead) {
    say(out, "+CPBS: \"SM\"," + std::to_string(sim_.phonebook.size()) + "," + std::to_string(kPhonebookSlots));
  } else if (cmd.kind == Kind::kTest) {
    say(out, "+CPBS: (\"SM\")");
  } else if (cmd.kind == Kind::kSet) {
    // Nothing is stored on a selection: "SM" is the one memory accepted, in either letter case.
    if (upper(fields(cmd.args)[0].text) != "SM") return cmeError(out, kCmeNotSupported);
  } else {
    return error(out);
  }
  ok(out);
}

void Modem::cpbr(const Command& cmd, Outputs& out) {
  if (cmd.kind == Kind::kTest) {
    say(out, "+CPBR: (1-" + std::to_string(kPhonebookSlots) + ")," + std::to_string(kMaxNumber) + "," +
                 std::to_string(kMaxText));
    return ok(out);
  }
  if (cmd.kind != Kind::kSet) return error(out);
  const auto f = fields(cmd.args);
  const auto first = number(f, 0);
  // A lone index reads one slot: "5" gives first and last 5. The 0 only stands in when first is
  // missing, which the next line rejects.
  const int last = number(f, 1).value_or(first.value_or(0));
  if (!first || *first < 1 || last > kPhonebookSlots || last < *first) return cmeError(out, kCmeInvalidIndex);
  bool any = false;
  // Empty slots are skipped: with entries in 2 and 7, the range 3 to 9 lists just 7.
  for (auto it = sim_.phonebook.lower_bound(*first); it != sim_.phonebook.end() && it->first <= last; ++it) {
    say(out, entryLine("+CPBR", it->first, it->second));
    any = true;
  }
  if (!any) return cmeError(out, kCmeNotFound);
  ok(out);
}

void Modem::cpbw(const Command& cmd, Outputs& out) {
  if (cmd.kind == Kind::kTest) {
    say(out, "+CPBW: (1-" + std::to_string(kPhonebookSlots) + ")," + std::to_string(kMaxNumber) + ",(129,145)," +
                 std::to_string(kMaxText));
    return ok(out);
  }
  if (cmd.kind != Kind::kSet) return error(out);
  const auto f = fields(cmd.args);
  auto index = number(f, 0);
  // A missing index passes here, since its meaning depends on the fields that follow: an error
  // alone, the first free slot with an entry.
  if (index && (*index < 1 || *index > kPhonebookSlots)) return cmeError(out, kCmeInvalidIndex);
  if (f.size() == 1) {
    if (!index) return cmeError(out, kCmeInvalidIndex);
    // An index alone deletes. Erasing an empty slot changes nothing and still answers OK.
    sim_.phonebook.erase(*index);
    return ok(out);
  }
  PhonebookEntry entry;
  entry.number = f[1].text;
  entry.type = number(f, 2).value_or(numberType(entry.number));
  const auto text = textIn(f.size() > 3 ? f[3].text : "");
  if (!text) return cmeError(out, kCmeInvalidText);
  entry.text = *text;
  if (entry.number.size() > kMaxNumber) return cmeError(out, kCmeNumberTooLong);
  // Counted in characters, not bytes, so an "é" takes one of the 14. All checks come before the
  // store, so a refused entry cannot overwrite an old one.
  if (utf8Length(entry.text) > kMaxText) return cmeError(out, kCmeTextTooLong);
  if (!entry.number.empty() && !dialable(entry.number)) return cmeError(out, kCmeInvalidText);
  if (!index) {
    // Takes the lowest free slot: with 1, 2 and 4 in use, the entry goes to 3.
    for (int i = 1; i <= kPhonebookSlots && !index; ++i) {
      if (!sim_.phonebook.contains(i)) index = i;
    }
    if (!index) return cmeError(out, kCmeMemoryFull);
  }
  sim_.phonebook[*index] = entry;
  ok(out);
}

void Modem::cpbf(const Command& cmd, Outputs& out) {
  if (cmd.kind == Kind::kTest) {
    say(out, "+CPBF: " + std::to_string(kMaxNumber) + "," + std::to_string(kMaxText));
    return ok(out);
  }
  if (cmd.kind != Kind::kSet) return error(out);
  const auto wanted = textIn(fields(cmd.args)[0].text);
  if (!wanted) return cmeError(out, kCmeInvalidText);
  // Both sides are put through upper, and only the start of a name is compared. An empty search
  // text matches every entry.
  const std::string prefix = upper(*wanted);
  bool any = false;
  for (const auto& [index, entry] : sim_.phonebook) {
    if (!upper(entry.text).starts_with(prefix)) continue;
    say(out, entryLine("+CPBF", index, entry));
    any = true;
  }
  if (!any) return cmeError(out, kCmeNotFound);
  ok(out);
}

}  // namespace kovra::sim
