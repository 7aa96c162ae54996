// The controller's framing of a client's byte stream and the layout of its
// replies, as the client reads them.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "protocol.h"

namespace kovra::pppconfd {
namespace {

std::string request(uint16_t flags, uint16_t type, uint32_t link, uint32_t len, const std::string& tail = "") {
  ppp_msg_hdr h{};
  h.m_flags = flags;
  h.m_type = type;
  h.m_cookie = 0x5a5a;
  h.m_link = link;
  h.m_len = len;
  std::string out(sizeof h, '\0');
  std::memcpy(out.data(), &h, sizeof h);
  return out + tail;
}

ppp_msg_hdr headerOf(const std::string& reply) {
  ppp_msg_hdr h{};
  EXPECT_GE(reply.size(), sizeof h);
  std::memcpy(&h, reply.data(), std::min(reply.size(), sizeof h));
  return h;
}

TEST(PppconfdProtocol, RefusesWhatCannotBeServed) {
  struct Case {
    const char* what;
    std::string bytes;
    bool closeAfter;
  };
  const Case cases[] = {
      {"identifier of 256 bytes", request(kHasIdentifier, PPP_STATUS, 256, 0), true},
      {"identifier length of all ones", request(kHasIdentifier, PPP_STATUS, 0xFFFFFFFF, 0), true},
      {"data of 64 KB and one byte", request(0, PPP_SETOPTION, 0xFFFFFFFF, 65537), true},
      {"data length of all ones", request(0, PPP_SETOPTION, 0xFFFFFFFF, 0xFFFFFFFF), true},
      {"request code 0", request(0, 0, 0xFFFFFFFF, 0), false},
      {"request code 4, between known ones", request(0, 4, 0xFFFFFFFF, 0), false},
      {"request code 0xFFFF with data", request(0, 0xFFFF, 0xFFFFFFFF, 3, "abc"), false},
      {"unknown code with an identifier", request(kHasIdentifier, 10, 3, 0, "svc"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Step step = nextRequest(c.bytes + "trailing");
    ASSERT_EQ(step.kind, Step::kRefused);
    EXPECT_EQ(step.closeAfter, c.closeAfter);
    const ppp_msg_hdr reply = headerOf(step.reply);
    EXPECT_EQ(reply.m_result, static_cast<uint32_t>(EINVAL));
    EXPECT_EQ(reply.m_len, 0u);
    EXPECT_EQ(step.reply.size(), sizeof reply + reply.m_link) << "only the identifier may follow";
    // A message in bounds is passed over whole; the rest of the stream is still framed.
    if (!c.closeAfter) {
      EXPECT_EQ(step.consumed, c.bytes.size());
    }
  }
}

TEST(PppconfdProtocol, WaitsForEveryByteOfARequest) {
  const std::string whole = request(kHasIdentifier, PPP_SETOPTION, 8, 6, std::string("svc-1234\x0b\0\0\0xy", 14));
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    const Step step = nextRequest(std::string_view(whole).substr(0, cut));
    EXPECT_EQ(step.kind, Step::kNeedMore);
    EXPECT_EQ(step.consumed, 0u);
    // The stream ends there: the client still gets a refusal, with no data.
    const ppp_msg_hdr reply = headerOf(refuseTruncated(std::string_view(whole).substr(0, cut)));
    EXPECT_EQ(reply.m_result, static_cast<uint32_t>(EINVAL));
    EXPECT_EQ(reply.m_len, 0u);
    EXPECT_EQ(reply.m_link, 0u);
  }
}

TEST(PppconfdProtocol, CutsRequestsOneAfterAnother) {
  const std::string first = request(kHasIdentifier, PPP_GETOPTION, 8, 4, std::string("svc-1234\x0f\0\0\0", 12));
  const std::string second = request(0, PPP_STATUS, 0xFFFFFFFF, 0);
  const std::string stream = first + second;

  Step step = nextRequest(stream);
  ASSERT_EQ(step.kind, Step::kRequest);
  EXPECT_EQ(step.consumed, first.size());
  EXPECT_EQ(step.request.header.m_type, PPP_GETOPTION);
  ASSERT_TRUE(step.request.service.has_value());
  EXPECT_EQ(*step.request.service, "svc-1234");
  EXPECT_EQ(readU32(step.request.data), std::optional<uint32_t>(PPP_OPT_IPCP_LOCALADDR));

  step = nextRequest(std::string_view(stream).substr(first.size()));
  ASSERT_EQ(step.kind, Step::kRequest);
  EXPECT_FALSE(step.request.service.has_value()) << "no 0x8000 flag: the link field is not a length";
  EXPECT_TRUE(step.request.data.empty());
}

TEST(PppconfdProtocol, RepliesAsTheClientReadsThem) {
  Request withService;
  withService.header.m_type = PPP_GETOPTION;
  withService.header.m_cookie = 77;
  withService.service = "svc-1234";
  const std::string reply = buildReply(withService, 0, u32Bytes(PPP_OPT_IPCP_LOCALADDR) + "10.64.64.64");
  const ppp_msg_hdr h = headerOf(reply);
  EXPECT_EQ(h.m_type, PPP_GETOPTION);
  EXPECT_EQ(h.m_result, 0u);
  EXPECT_EQ(h.m_cookie, 77u);
  EXPECT_EQ(h.m_link, 8u);
  EXPECT_EQ(h.m_len, 15u);
  EXPECT_EQ(reply.substr(20, 8), "svc-1234");
  EXPECT_EQ(readU32(reply.substr(28, 4)), std::optional<uint32_t>(PPP_OPT_IPCP_LOCALADDR));
  EXPECT_EQ(reply.substr(32), "10.64.64.64");

  Request bare;
  bare.header.m_type = PPP_CONNECT;
  const std::string refused = buildReply(bare, EALREADY);
  EXPECT_EQ(refused.size(), 20u);
  EXPECT_EQ(headerOf(refused).m_result, static_cast<uint32_t>(EALREADY));
  EXPECT_EQ(headerOf(refused).m_link, 0u);
}

}  // namespace
}  // namespace kovra::pppconfd
