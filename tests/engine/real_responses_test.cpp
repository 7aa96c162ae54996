// Every response a real modem sent goes through framing and dispatch
// without a fault, whatever chunks it arrives in.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/real_responses.h"
#include "kovra/at_blocks.h"
#include "kovra/engine.h"

namespace {

using kovra::test::RealResponse;

// The file is read on the first call and kept until the program ends, so the references that row()
// hands out stay valid across tests.
const std::vector<RealResponse>& rows() {
  static const auto all = kovra::test::loadRealResponses(KOVRA_TEST_DATA_DIR "/real-responses.tsv");
  return all;
}

// Feeds the stream in chunks and cuts off each complete response as the
// transport does; returns the responses and leaves the rest in *left.
std::vector<std::string> frame(const std::string& stream, std::size_t chunkSize, std::string* left) {
  // The trailing () zeroes the array, so the buffer starts as an empty C string; the strlen below
  // depends on that terminator.
  std::unique_ptr<char[]> buffer(new char[AT_RECV_BUFFER_SIZE]());
  std::vector<std::string> responses;
  // The step is chunkSize, so it must not be zero. substr shortens the last piece: 10 bytes in
  // chunks of 7 arrive as 7 and 3.
  for (std::size_t at = 0; at < stream.size(); at += chunkSize) {
    const std::string chunk = stream.substr(at, chunkSize);
    uint32_t complete = 0;
    EXPECT_EQ(Bk_PreProcess_SIO_Rdata(buffer.get(), &complete, chunk.c_str()), 0);
    // One chunk can complete several responses, so the search repeats until no end is found. The
    // pointer it returns lies just past the response, and everything before it is cut off.
    while (const char* end = Find_At_Res_End_Flg(buffer.get())) {
      const std::size_t n = static_cast<std::size_t>(end - buffer.get());
      EXPECT_GT(n, 0u);
      responses.emplace_back(buffer.get(), n);
      // The ranges overlap, hence memmove, and the + 1 brings the terminator along: with 10 of 16
      // bytes cut off, the 6 left and their zero move to the front.
      std::memmove(buffer.get(), end, std::strlen(end) + 1);
    }
  }
  *left = buffer.get();
  return responses;
}

// The count is pinned because the loader skips rows with fewer than four columns and yields no
// rows for a file it can't open; the loops below would pass on an empty list.
TEST(RealResponses, AllAreRead) { EXPECT_EQ(rows().size(), 149u); }

TEST(RealResponses, FrameAndDispatchWithoutFault) {
  auto result = std::make_unique<AtResult>();
  for (const auto& row : rows()) {
    // Size 1 splits every line end and final OK across calls, while size() + 1 delivers the whole
    // stream in one call.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{64}, row.stream.size() + 1}) {
      std::string left;
      const auto responses = frame(row.stream, chunk, &left);
      // Framing may drop bytes but not add them, so the pieces and the rest together are compared
      // with "at most" and not with equality.
      std::size_t total = left.size();
      for (const auto& r : responses) total += r.size();
      EXPECT_LE(total, row.stream.size()) << row.id << ": framing must not invent bytes";
      for (const auto& text : responses) {
        // One record serves all rows, so it is wiped before each parse; hostType has to be stored
        // after the wipe or it would be lost.
        std::memset(result.get(), 0, sizeof(AtResult));
        AtRequest pending{};
        pending.cmdId = row.cmdId;
        pending.cmdType = row.cmdType;
        result->cmdType = row.hostType;
        // 5 is neither of the accepted values 0 and 1, so a successful parse that never writes
        // matched is noticed.
        uint32_t matched = 5;
        const int rc = Bk_Parse_At_Res_Message(result.get(), &matched, text.c_str(), &pending);
        // A refusal with -1 is an acceptable outcome here, and matched is then not looked at; the
        // length limit below must hold either way.
        EXPECT_TRUE(rc == 0 || rc == -1) << row.id;
        if (rc == 0) {
          EXPECT_LE(matched, 1u) << row.id;
        }
        EXPECT_LE(result->dataLen, static_cast<uint32_t>(AT_DATA_SIZE)) << row.id;
      }
    }
  }
}

// Returns the first row with the id. An unknown id throws, which fails the test at once, as there
// is no row to refer to.
const RealResponse& row(const std::string& id) {
  for (const auto& r : rows()) {
    if (r.id == id) return r;
  }
  throw std::runtime_error("no row " + id);
}

// One response of a row, dispatched as the host would.
struct Delivered {
  int rc = 0;
  // In the cases below this is 1 for an answer to the pending request and 0 for a report that came
  // on its own.
  uint32_t matched = 0;
  // The record lives on the heap, so a reference from block() stays valid when the Delivered that
  // owns it is moved, as happens while the vector grows.
  std::unique_ptr<AtResult> result = std::make_unique<AtResult>();
  template <class Block>
  const Block& block() const {
    // Nothing checks the type: the caller must name the block that the parser of this command
    // fills, or the bytes are read as the wrong fields.
    return *reinterpret_cast<const Block*>(result->data);
  }
};

// Feeds the whole stream as one chunk and gives each response a record of its own, so that all of
// them can be examined afterwards. An unfinished rest is ignored.
std::vector<Delivered> deliver(const RealResponse& r) {
  std::string left;
  std::vector<Delivered> out;
  for (const auto& text : frame(r.stream, r.stream.size() + 1, &left)) {
    Delivered d;
    std::memset(d.result.get(), 0, sizeof(AtResult));
    d.result->cmdType = r.hostType;
    AtRequest pending{};
    pending.cmdId = r.cmdId;
    pending.cmdType = r.cmdType;
    d.rc = Bk_Parse_At_Res_Message(d.result.get(), &d.matched, text.c_str(), &pending);
    out.push_back(std::move(d));
  }
  return out;
}

// What the library makes of some of them, end to end.
TEST(RealResponses, DecodeEndToEnd) {
  {
    const auto d = deliver(row("log-135"));  // with the echo
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].matched, 1u);
    EXPECT_EQ(d[0].block<AtTwoIntBlock>().first, 11);
    EXPECT_EQ(d[0].block<AtTwoIntBlock>().second, 99);
  }
  {
    const auto d = deliver(row("mm-001"));  // OK, then a new-message report
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].matched, 1u);
    EXPECT_EQ(d[0].result->resultClass, AT_CLASS_OK);
    EXPECT_EQ(d[1].matched, 0u);
    // The report's own command replaces the pending one in the record.
    EXPECT_EQ(d[1].result->cmdId, 0x0110);
    EXPECT_STREQ(d[1].block<AtCmtiResult>().mem, "ME");
    EXPECT_EQ(d[1].block<AtCmtiResult>().index, 1);
  }
  {
    const auto d = deliver(row("mm-050"));
    ASSERT_EQ(d.size(), 1u);
    const auto& b = d[0].block<AtCpmsReadResult>();
    EXPECT_STREQ(b.mem1, "ME");
    EXPECT_EQ(b.used2, 5);
    EXPECT_STREQ(b.mem3, "TA");
    EXPECT_EQ(b.total3, 100);
    EXPECT_EQ(d[0].result->dataLen, sizeof b);
  }
  {
    const auto d = deliver(row("mm-036"));
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].block<AtCopsBlock>().mode, 1);
    EXPECT_STREQ(d[0].block<AtCopsBlock>().oper, "CHINA MOBILE");
  }
  {
    const auto d = deliver(row("gm-109"));  // LF line ends restored, echo dropped
    ASSERT_EQ(d.size(), 1u);
    EXPECT_STREQ(d[0].block<AtCscaResult>().sca, "+79168999100");
    EXPECT_STREQ(d[0].block<AtCscaResult>().tosca, "145");
  }
  {
    const auto d = deliver(row("mm-064"));
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].result->cmdId, 0x0513);
    EXPECT_EQ(d[0].result->resultClass, AT_CLASS_OK);
    EXPECT_STREQ(d[0].block<AtClipResult>().number, "123456789");
    EXPECT_EQ(d[0].block<AtClipResult>().type, 129);
  }
  {
    const auto d = deliver(row("mm-067"));
    ASSERT_EQ(d.size(), 1u);
    const auto& b = d[0].block<AtClccResult>();
    EXPECT_EQ(b.count, 1);
    EXPECT_EQ(b.entries[0].state, 4);
    EXPECT_STREQ(b.entries[0].number, "123456789");
    EXPECT_EQ(b.entries[0].type, 129);
  }
  {
    const auto d = deliver(row("mm-078"));  // the nameless ^SYSINFO: answer
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].matched, 1u);
    const auto& b = d[0].block<AtSysinfoResult>();
    EXPECT_EQ(b.values[0], 2);
    EXPECT_EQ(b.values[4], 1);
  }
  {
    const auto d = deliver(row("mm-043"));  // a status report and its PDU line
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].result->cmdId, 0x0114);
    // The length leaves out the service centre address: the 64 hex digits are 32 octets, the
    // leading 07 announces 7 more address octets, and 32 - 8 = 24.
    EXPECT_EQ(d[0].block<AtPduResult>().length, 24);
    EXPECT_STREQ(d[0].block<AtPduResult>().pdu, "07914356060013F1065A098136395339F6219011700463802190117004638030");
  }
}

}  // namespace
