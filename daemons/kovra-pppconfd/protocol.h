// The controller's messages: cutting a client's byte stream into requests and
// building the replies. Pure functions over bytes, so that every malformed
// stream can be tried without a socket.
#ifndef KOVRA_PPPCONFD_PROTOCOL_H
#define KOVRA_PPPCONFD_PROTOCOL_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kovra/ppp_client.h"

namespace kovra::pppconfd {

constexpr uint16_t kHasIdentifier = 0x8000;
constexpr size_t kHeaderSize = sizeof(ppp_msg_hdr);
// A service identifier is a name; 255 bytes is more than any service has.
constexpr size_t kMaxIdentifier = 255;
// The largest option value is a path or a text.
constexpr size_t kMaxData = 64 * 1024;
constexpr size_t kMaxRequest = kHeaderSize + kMaxIdentifier + kMaxData;

struct Request {
  ppp_msg_hdr header{};
  std::optional<std::string> service;  // absent when the flags announce none
  std::string data;
};

// One step over the bytes a client has sent so far.
struct Step {
  enum Kind { kNeedMore, kRequest, kRefused };
  Kind kind = kNeedMore;
  size_t consumed = 0;  // bytes this step used up
  Request request;      // kRequest
  std::string reply;    // kRefused: the error reply to send
  // kRefused for lengths beyond bounds: what follows cannot be framed, so the
  // connection ends after the reply.
  bool closeAfter = false;
};

bool isKnownRequest(uint32_t code);
const char* requestName(uint32_t code);  // "PPP_STATUS", ..., "unknown"

Step nextRequest(std::string_view buffered);

// The reply to a request cut off by the end of the stream, so that a client
// that half-closed its side still learns that the request was refused.
std::string refuseTruncated(std::string_view buffered);

// Header (type and cookie as in the request), the request's identifier again
// when it had one (link = its length, else 0), then the data.
std::string buildReply(const Request& request, uint32_t result, std::string_view data = {});

// u32 values travel in host byte order.
std::string u32Bytes(uint32_t value);
std::optional<uint32_t> readU32(std::string_view bytes);

}  // namespace kovra::pppconfd

#endif
