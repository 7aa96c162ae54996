// Every response a real modem sent goes through framing and dispatch
// without a fault, whatever chunks it arrives in.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/real_responses.h"
#include "kovra/at_blocks.h"
#include "kovra/engine.h"

namespace {

using kovra::test::RealResponse;

const std::vector<RealResponse>& rows() {
  static const auto all = kovra::test::loadRealResponses(KOVRA_TEST_DATA_DIR "/real-responses.tsv");
  return all;
}

// Feeds the stream in chunks and cuts off each complete response as the
// transport does; returns the responses and leaves the rest in *left.
std::vector<std::string> frame(const std::string& stream, std::size_t chunkSize, std::string* left) {
  std::unique_ptr<char[]> buffer(new char[AT_RECV_BUFFER_SIZE]());
  std::vector<std::string> responses;
  for (std::size_t at = 0; at < stream.size(); at += chunkSize) {
    const std::string chunk = stream.substr(at, chunkSize);
    uint32_t complete = 0;
    EXPECT_EQ(Bk_PreProcess_SIO_Rdata(buffer.get(), &complete, chunk.c_str()), 0);
    while (const char* end = Find_At_Res_End_Flg(buffer.get())) {
      const std::size_t n = static_cast<std::size_t>(end - buffer.get());
      EXPECT_GT(n, 0u);
      responses.emplace_back(buffer.get(), n);
      std::memmove(buffer.get(), end, std::strlen(end) + 1);
    }
  }
  *left = buffer.get();
  return responses;
}

TEST(RealResponses, AllAreRead) { EXPECT_EQ(rows().size(), 149u); }

TEST(RealResponses, FrameAndDispatchWithoutFault) {
  auto result = std::make_unique<AtResult>();
  for (const auto& row : rows()) {
    for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{64}, row.stream.size() + 1}) {
      std::string left;
      const auto responses = frame(row.stream, chunk, &left);
      std::size_t total = left.size();
      for (const auto& r : responses) total += r.size();
      EXPECT_LE(total, row.stream.size()) << row.id << ": framing must not invent bytes";
      for (const auto& text : responses) {
        std::memset(result.get(), 0, sizeof(AtResult));
        AtRequest pending{};
        pending.cmdId = row.cmdId;
        pending.cmdType = row.cmdType;
        result->cmdType = row.cmdType;
        uint32_t matched = 5;
        const int rc = Bk_Parse_At_Res_Message(result.get(), &matched, text.c_str(), &pending);
        EXPECT_TRUE(rc == 0 || rc == -1) << row.id;
        if (rc == 0) {
          EXPECT_LE(matched, 1u) << row.id;
        }
        EXPECT_LE(result->dataLen, static_cast<uint32_t>(AT_DATA_SIZE)) << row.id;
      }
    }
  }
}

}  // namespace
