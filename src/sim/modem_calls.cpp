// Voice calls: dialling, answering, hanging up, the ring of an incoming call
// with the caller's number, and the report that tells the host a call ended.
#include "sim/modem.h"
#include "sim/modem_internal.h"
#include "sim/pdu.h"

namespace kovra::sim {

using namespace modem;

namespace {

constexpr const char* kPacketDial[] = {"*99#", "*99***1#"};
constexpr const char* kPacketConnect = "CONNECT 7200000";
// How a call's end is reported, as this family's modems do: a call that was
// still ringing stops ringing, one that was up loses its carrier. The engine
// names both as call reports; the host hears them whichever side hung up.
constexpr const char* kRingingEnded = "STOPRING";
constexpr const char* kCallEnded = "VOICE NO CARRIER";

}  // namespace

void Modem::clip(const Command& cmd, Outputs& out) {
  if (cmd.kind == Kind::kRead) {
    say(out, std::string("+CLIP: ") + (clip_ ? "1" : "0") + ",1");
  } else if (cmd.kind == Kind::kTest) {
    say(out, "+CLIP: (0-1)");
  } else if (cmd.kind == Kind::kSet) {
    const auto n = number(fields(cmd.args), 0);
    if (!n || *n > 1) return error(out);
    clip_ = *n == 1;
  } else {
    return error(out);
  }
  ok(out);
}

// AT+CHUP hangs up as ATH does.
void Modem::chup(const Command& cmd, Outputs& out) {
  if (cmd.kind == Kind::kTest) return ok(out);
  if (cmd.kind != Kind::kAction) return error(out);
  hangUp(out);
}

void Modem::dial(std::string_view text, Outputs& out) {
  std::string number(text);
  for (const char* code : kPacketDial) {
    if (number == code) return say(out, kPacketConnect);
  }
  const bool voice = number.ends_with(';');
  if (voice) number.pop_back();
  if (!voice || !dialable(number)) return error(out);
  if (!simReady()) return cmeError(out, kCmeSimPin);
  if (addressOf(number).digits == addressOf(options_.ownNumber).digits) return say(out, "BUSY");
  inCall_ = true;
  ok(out);
}

void Modem::answer(Outputs& out) {
  if (!ringing_) return say(out, "NO CARRIER");
  ringing_ = false;
  inCall_ = true;
  ok(out);
}

// OK, then the call's end report, if there was a call.
void Modem::hangUp(Outputs& out) {
  const char* ended = finishCall();
  ok(out);
  if (ended != nullptr) report(out, ended);
}

const char* Modem::finishCall() {
  const char* ended = ringing_ ? kRingingEnded : inCall_ ? kCallEnded : nullptr;
  ringing_ = false;
  inCall_ = false;
  return ended;
}

Outputs Modem::endCall() {
  Outputs out;
  if (const char* ended = finishCall()) report(out, ended);
  return out;
}

Outputs Modem::incomingCall(const std::string& from) {
  ringing_ = true;
  caller_ = from;
  return ring();
}

Outputs Modem::ring() {
  Outputs out;
  sinceRing_ = std::chrono::milliseconds(0);
  report(out, "RING");
  if (clip_) report(out, "+CLIP: " + quoted(caller_) + "," + std::to_string(numberType(caller_)) + ",,,,0");
  return out;
}

}  // namespace kovra::sim
