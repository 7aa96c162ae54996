// Messages: the message format, storage and indications, listing, reading,
// deleting, sending and writing, the network's delivery of messages and of
// status reports. The simulator speaks PDU mode only: messages are kept as
// the PDUs they came as.
#include <algorithm>

#include "sim/modem.h"
#include "sim/modem_internal.h"
#include "sim/pdu.h"

namespace kovra::sim {

using namespace modem;

namespace {

using namespace std::chrono_literals;

// Ctrl-Z ends the PDU typed at the prompt and submits it; Escape below abandons it.
constexpr char kCtrlZ = 0x1A;
constexpr char kEsc = 0x1B;
constexpr int kMaxTpdu = 176;
// +CNMI's <mt> and <ds> values that the simulator tells apart.
constexpr int kMtRouted = 2;
constexpr int kDsRouted = 1, kDsStored = 2;

}  // namespace

std::chrono::system_clock::time_point Modem::now() const {
  return options_.clock ? options_.clock() : std::chrono::system_clock::now();
}

// Text mode (1) is refused, but under the pdu-listing quirk, where it is
// taken and read back while everything stays in PDU form, as on modems that
// accept the mode and ignore it.
void Modem::cmgf(const Command& cmd, Outputs& out) {
  const bool takesText = options_.quirks.pduListing;
  if (cmd.kind == Kind::kRead) {
    say(out, std::string("+CMGF: ") + (textMode_ ? "1" : "0"));
  } else if (cmd.kind == Kind::kTest) {
    say(out, takesText ? "+CMGF: (0,1)" : "+CMGF: (0)");
  } else if (cmd.kind == Kind::kSet) {
    const auto mode = number(fields(cmd.args), 0);
    if (!mode || *mode > 1 || (*mode == 1 && !takesText)) return cmsError(out, kCmsNotSupported);
    textMode_ = *mode == 1;
  } else {
    return error(out);
  }
  ok(out);
}

void Modem::cpms(const Command& cmd, Outputs& out) {
  const std::string used = std::to_string(sim_.messages.size());
  const std::string total = std::to_string(kMessageSlots);
  if (cmd.kind == Kind::kRead) {
    std::string text = "+CPMS: ";
    // The std::string around the separator is needed, since two string literals cannot be added.
    // With two messages stored, each of the three groups reads "SM",2,30.
    for (int i = 0; i < 3; ++i) text += std::string(i ? "," : "") + "\"SM\"," + used + "," + total;
    say(out, text);
  } else if (cmd.kind == Kind::kTest) {
    say(out, "+CPMS: (\"SM\",\"ME\",\"MT\"),(\"SM\",\"ME\",\"MT\"),(\"SM\",\"ME\",\"MT\")");
  } else if (cmd.kind == Kind::kSet) {
    // One store answers to all three names: the SIM is the only memory.
    for (const Field& f : fields(cmd.args)) {
      // A set only checks the names and changes nothing; an empty field matches none of them and
      // is refused.
      const std::string mem = upper(f.text);
      if (mem != "SM" && mem != "ME" && mem != "MT") return cmsError(out, kCmsNotSupported);
    }
    say(out, "+CPMS: " + used + "," + total + "," + used + "," + total + "," + used + "," + total);
  } else {
    return error(out);
  }
  ok(out);
}

void Modem::cnmi(const Command& cmd, Outputs& out) {
  if (cmd.kind == Kind::kRead) {
    std::string text = "+CNMI: ";
    for (int i = 0; i < 5; ++i) text += (i ? "," : "") + std::to_string(cnmi_[i]);
    say(out, text);
  } else if (cmd.kind == Kind::kTest) {
    say(out, "+CNMI: (0-2),(0-3),(0-3),(0-2),(0-1)");
  } else if (cmd.kind == Kind::kSet) {
    if (options_.quirks.refuseOptional) return error(out);
    // These limits mirror the ranges that the test form lists above; change both together.
    constexpr int kMax[5] = {2, 3, 3, 2, 1};
    const auto f = fields(cmd.args);
    if (f.size() > 5) return cmsError(out, kCmsNotSupported);
    // Values are gathered in a copy so that a set takes effect whole or not at all: +CNMI=1,9
    // fails on the 9, and the 1 is not kept either.
    int next[5];
    std::copy(std::begin(cnmi_), std::end(cnmi_), next);
    for (size_t i = 0; i < f.size(); ++i) {
      // An empty field keeps its present value: from the initial 2,1,0,0,0, +CNMI=,2 gives
      // 2,2,0,0,0. Fields left off the end are kept too.
      if (f[i].text.empty()) continue;
      const auto v = number(f, i);
      if (!v || *v > kMax[i]) return cmsError(out, kCmsNotSupported);
      next[i] = *v;
    }
    std::copy(std::begin(next), std::end(next), cnmi_);
  } else {
    return error(out);
  }
  ok(out);
}

void Modem::cmgl(const Command& cmd, Outputs& out) {
  if (cmd.kind == Kind::kTest) {
    say(out, "+CMGL: (0-4)");
    return ok(out);
  }
  // The bare command lists the unread messages, as +CMGL=0 does.
  int stat = 0;
  if (cmd.kind == Kind::kSet) {
    const auto v = number(fields(cmd.args), 0);
    if (!v || *v > 4) return cmsError(out, kCmsInvalidPdu);
    stat = *v;
  } else if (cmd.kind != Kind::kAction) {
    return error(out);
  }
  // The map is walked by rising index. The reference must not be const, as listing changes the
  // status below.
  for (auto& [index, message] : sim_.messages) {
    if (stat != 4 && message.stat != stat) continue;
    say(out, "+CMGL: " + std::to_string(index) + "," + std::to_string(message.stat) + ",," +
                 std::to_string(tpduLength(message.pdu)) + "\r\n" + message.pdu);
    // Done after the line is built, so the host sees the message as unread this once; a second
    // +CMGL=0 no longer lists it.
    if (message.stat == 0) message.stat = 1;
  }
  ok(out);
}

void Modem::cmgr(const Command& cmd, Outputs& out) {
  if (cmd.kind == Kind::kTest) return ok(out);
  if (cmd.kind != Kind::kSet) return error(out);
  const auto index = number(fields(cmd.args), 0);
  if (!index) return cmsError(out, kCmsInvalidIndex);
  // find() rather than [], which would create an empty message in a slot that was only asked
  // about.
  const auto found = sim_.messages.find(*index);
  if (found == sim_.messages.end()) return cmsError(out, kCmsInvalidIndex);
  StoredMessage& m = found->second;
  say(out, "+CMGR: " + std::to_string(m.stat) + ",," + std::to_string(tpduLength(m.pdu)) + "\r\n" + m.pdu);
  if (m.stat == 0) m.stat = 1;
  ok(out);
}

void Modem::cmgd(const Command& cmd, Outputs& out) {
  if (cmd.kind == Kind::kTest) {
    std::string list;
    for (const auto& entry : sim_.messages) list += (list.empty() ? "" : ",") + std::to_string(entry.first);
    say(out, "+CMGD: (" + list + "),(0-4)");
    return ok(out);
  }
  if (cmd.kind != Kind::kSet) return error(out);
  const auto f = fields(cmd.args);
  const auto index = number(f, 0);
  const int flag = number(f, 1).value_or(0);
  // The index is required only when the flag is 0. With another flag it is ignored, so +CMGD=,4
  // and +CMGD=7,4 both empty the store.
  if (flag > 4 || (!index && flag == 0)) return cmsError(out, kCmsInvalidIndex);
  if (flag == 0) {
    if (*index < 1 || *index > kMessageSlots) return cmsError(out, kCmsInvalidIndex);
    // Deleting an empty slot within 1 to 30 is no error and answers OK.
    sim_.messages.erase(*index);
    return ok(out);
  }
  // 1: the read ones; 2: and the sent; 3: and the unsent; 4: all.
  std::erase_if(sim_.messages, [flag](const auto& entry) {
    const int s = entry.second.stat;
    return flag == 4 || s == 1 || (flag >= 2 && s == 3) || (flag >= 3 && s == 2);
  });
  ok(out);
}

// Serves +CMGS and +CMGW. A good command gets no final result here: it opens the prompt, and
// promptByte gives the result once the PDU is ended or abandoned.
void Modem::cmgs(const Command& cmd, Outputs& out) {
  if (cmd.kind == Kind::kTest) return ok(out);
  if (cmd.kind != Kind::kSet) return error(out);
  const auto f = fields(cmd.args);
  const auto length = number(f, 0);
  if (!length || *length < 1 || *length > kMaxTpdu) return cmsError(out, kCmsInvalidPdu);
  promptStat_ = 2;
  if (cmd.name == "+CMGW") {
    const auto stat = number(f, 1);
    // Leaving out the status means 2, unsent, but a status that is given must be a number no
    // higher than 3.
    if (f.size() > 1 && (!stat || *stat > 3)) return cmsError(out, kCmsInvalidPdu);
    promptStat_ = stat.value_or(2);
  }
  prompt_ = cmd.name == "+CMGW" ? Prompt::kWrite : Prompt::kSend;
  // Kept to be compared with the PDU's own length when Ctrl-Z arrives.
  promptLength_ = *length;
  promptText_.clear();
  // The prompt comes without a line end after it.
  out.push_back({0ms, "\r\n> "});
}

void Modem::promptByte(char c, Outputs& out) {
  if (c == kEsc) {
    // Escape stores and sends nothing, yet the command still ends with OK.
    prompt_ = Prompt::kNone;
    promptText_.clear();
    return ok(out);
  }
  if (c != kCtrlZ) {
    // Line ends are dropped, so a PDU split over several lines is joined into one.
    if (c == '\r' || c == '\n') return;
    // Bounds the text that a host can pile up without ever sending Ctrl-Z; the prompt closes with
    // an error.
    if (promptText_.size() >= kMaxLine) {
      prompt_ = Prompt::kNone;
      promptText_.clear();
      return cmsError(out, kCmsInvalidPdu);
    }
    promptText_.push_back(c);
    return;
  }
  // The kind is saved and the prompt closed before any check, so every path below, failing or not,
  // leaves the modem out of the prompt with its text emptied.
  const Prompt kind = prompt_;
  prompt_ = Prompt::kNone;
  std::string pdu;
  pdu.swap(promptText_);
  if (tpduLength(pdu) != promptLength_) return cmsError(out, kCmsInvalidPdu);
  if (kind == Prompt::kWrite) {
    const int slot = freeMessageSlot();
    // Slots count from 1, so 0 can stand for a full store.
    if (slot == 0) return cmsError(out, kCmsMemoryFull);
    sim_.messages[slot] = {promptStat_, pdu};
    say(out, "+CMGW: " + std::to_string(slot));
    return ok(out);
  }
  sent(pdu, out);
}

// A submitted message: the network brings one to the modem's own number back
// to it, and reports the delivery when the sender asked for that; both after
// the loopback delay.
void Modem::sent(const std::string& pdu, Outputs& out) {
  // Parsed before the reference moves on, so a refused PDU uses up no number.
  const auto submit = parseSubmit(pdu);
  if (!submit) return cmsError(out, kCmsInvalidPdu);
  // Starts at 0, so the first message gets 1; after 255 it wraps to 0.
  messageRef_ = (messageRef_ + 1) % 256;
  say(out, "+CMGS: " + std::to_string(messageRef_));
  ok(out);
  // One time stamp serves both the delivered message and the status report, so the two agree on
  // when the message was taken.
  const TimeStamp taken = timeStampOf(now());
  Outputs later;
  const Address own = addressOf(options_.ownNumber);
  if (submit->destination.digits == own.digits) {
    // The message enters the store now; only its indication waits for the delay. The result is
    // empty when +CNMI asks for no indication or no slot is free.
    later = storeIncoming(deliverOf(addressOf(kSmsc), own, taken, *submit));
  }
  if (submit->statusReport) {
    const TimeStamp delivered = timeStampOf(now() + options_.loopbackDelay);
    const Outputs reported =
        statusReport(statusReportPdu(addressOf(kSmsc), messageRef_, submit->destination, taken, delivered));
    later.insert(later.end(), reported.begin(), reported.end());
  }
  if (!later.empty()) {
    // Each delay counts from the piece before, so only the first piece carries it. Were it set on
    // two pieces, 500 ms would put the second at 1000 ms.
    later.front().delay = options_.loopbackDelay;
  } else {
    // With nothing to report, an empty piece still carries the delay.
    later.push_back({options_.loopbackDelay, ""});
  }
  out.insert(out.end(), later.begin(), later.end());
}

int Modem::freeMessageSlot() const {
  // Takes the lowest gap, so a deleted slot is used again: with 1 and 3 taken, the next message
  // goes to 2.
  for (int i = 1; i <= kMessageSlots; ++i) {
    if (!sim_.messages.contains(i)) return i;
  }
  return 0;
}

Outputs Modem::storeIncoming(const std::string& pdu) {
  Outputs out;
  const int mt = cnmi_[1];
  // A routed message goes straight to the host and is not stored, so a full SIM does not hold it
  // up.
  if (mt == kMtRouted) {
    report(out, "+CMT: ," + std::to_string(tpduLength(pdu)) + "\r\n" + pdu);
    return out;
  }
  const int slot = freeMessageSlot();
  if (slot == 0) return out;  // the network keeps it while the SIM is full
  sim_.messages[slot] = {0, pdu};
  // Values 1 and 3 both announce the slot; 0 stores the message silently, to be found by listing.
  if (mt != 0) report(out, "+CMTI: \"SM\"," + std::to_string(slot));
  return out;
}

// +CNMI's <ds>: 1 routes the report to the host, 2 stores it and says where,
// 0 keeps it from the host altogether.
Outputs Modem::statusReport(const std::string& pdu) {
  Outputs out;
  const int ds = cnmi_[3];
  if (ds == kDsRouted) {
    report(out, "+CDS: " + std::to_string(tpduLength(pdu)) + "\r\n" + pdu);
  } else if (ds == kDsStored) {
    const int slot = freeMessageSlot();
    if (slot == 0) return out;
    // Stored as unread in the same slots as messages, so it takes one of the 30 and shows up in
    // +CMGL=0.
    sim_.messages[slot] = {0, pdu};
    report(out, "+CDSI: \"SM\"," + std::to_string(slot));
  }
  return out;
}

Outputs Modem::incomingMessage(const std::string& from, const std::string& text) {
  // Joins the path that a looped-back message takes, so +CNMI governs both alike; here no delay is
  // added.
  return storeIncoming(deliverPdu(addressOf(kSmsc), addressOf(from), timeStampOf(now()), text));
}

}  // namespace kovra::sim
