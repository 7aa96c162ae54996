/*
 * Turns a client's byte stream into requests and builds the replies to them. nextRequest looks
 * only at the front of the buffer and keeps nothing between calls, so the caller erases
 * step.consumed bytes before calling again. Replies, refusals included, all pass through
 * replyBytes, which keeps their layout the same.
 */
#include "protocol.h"

#include <cerrno>
#include <cstring>

namespace kovra::pppconfd {

namespace {

std::string replyBytes(const ppp_msg_hdr& request, uint32_t result, std::string_view identifier,
                       std::string_view data) {
  ppp_msg_hdr h{};
  h.m_flags = identifier.empty() ? 0 : kHasIdentifier;
  h.m_type = request.m_type;
  h.m_result = result;
  h.m_cookie = request.m_cookie;
  h.m_link = static_cast<uint32_t>(identifier.size());
  h.m_len = static_cast<uint32_t>(data.size());
  std::string out(kHeaderSize, '\0');
  std::memcpy(out.data(), &h, kHeaderSize);
  out.append(identifier);
  out.append(data);
  return out;
}

ppp_msg_hdr headerOf(std::string_view bytes) {
  ppp_msg_hdr h{};
  // A cut-off header fills only its leading fields and the rest stay 0.
  std::memcpy(&h, bytes.data(), bytes.size() < kHeaderSize ? bytes.size() : kHeaderSize);
  return h;
}

}  // namespace

// requestName's switch is the one list of known codes: a case added there is accepted here too.
bool isKnownRequest(uint32_t code) { return std::strcmp(requestName(code), "unknown") != 0; }

const char* requestName(uint32_t code) {
  switch (code) {
    case PPP_STATUS: return "PPP_STATUS";
    case PPP_CONNECT: return "PPP_CONNECT";
    case PPP_DISCONNECT: return "PPP_DISCONNECT";
    case PPP_GETOPTION: return "PPP_GETOPTION";
    case PPP_SETOPTION: return "PPP_SETOPTION";
    case PPP_ENABLE_EVENT: return "PPP_ENABLE_EVENT";
    case PPP_DISABLE_EVENT: return "PPP_DISABLE_EVENT";
    default: return "unknown";
  }
}

Step nextRequest(std::string_view buffered) {
  Step step;
  if (buffered.size() < kHeaderSize) return step;
  const ppp_msg_hdr h = headerOf(buffered);
  const bool hasIdentifier = (h.m_flags & kHasIdentifier) != 0;
  // Checked on the announced lengths, before the bytes arrive, so that nobody waits for an
  // oversized body: m_len 65536 passes, 65537 is refused.
  if ((hasIdentifier && h.m_link > kMaxIdentifier) || h.m_len > kMaxData) {
    step.kind = Step::kRefused;
    step.consumed = buffered.size();
    step.reply = replyBytes(h, EINVAL, {}, {});
    step.closeAfter = true;
    return step;
  }
  // m_link counts only when the flag is set: with the flag, m_link 3 and m_len 4, total is the
  // header plus 7 bytes.
  const size_t identifierLength = hasIdentifier ? h.m_link : 0;
  const size_t total = kHeaderSize + identifierLength + h.m_len;
  if (buffered.size() < total) return step;

  Request request;
  request.header = h;
  if (hasIdentifier) request.service.emplace(buffered.substr(kHeaderSize, identifierLength));
  request.data.assign(buffered.substr(kHeaderSize + identifierLength, h.m_len));
  // Set for an unknown type too, so that the next request starts at the right byte and the
  // connection can go on.
  step.consumed = total;
  if (!isKnownRequest(h.m_type)) {
    step.kind = Step::kRefused;
    step.reply = buildReply(request, EINVAL);
    return step;
  }
  step.kind = Step::kRequest;
  step.request = std::move(request);
  return step;
}

std::string refuseTruncated(std::string_view buffered) { return replyBytes(headerOf(buffered), EINVAL, {}, {}); }

std::string buildReply(const Request& request, uint32_t result, std::string_view data) {
  return replyBytes(request.header, result, request.service.value_or(std::string()), data);
}

std::string u32Bytes(uint32_t value) {
  std::string out(sizeof value, '\0');
  std::memcpy(out.data(), &value, sizeof value);
  return out;
}

std::optional<uint32_t> readU32(std::string_view bytes) {
  // Four bytes exactly; a shorter or longer value gives nullopt.
  if (bytes.size() != sizeof(uint32_t)) return std::nullopt;
  uint32_t value = 0;
  std::memcpy(&value, bytes.data(), sizeof value);
  return value;
}

}  // namespace kovra::pppconfd
