// Answers in shapes that real modems send and that the rules alone used to
// lose: each goes the whole road (framing in chunks, delivery, dispatch)
// and must come out decoded.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/reports.h"
#include "kovra/at_blocks.h"
#include "kovra/engine.h"
#include "kovra/hostfw.h"

namespace {

constexpr uint16_t kCmgl = 0x0106, kCmgr = 0x0107, kCmgf = 0x0104, kCmti = 0x0110, kClip = 0x0513,
                   kCops = 0x0517, kCsq = 0x0701, kCreg = 0x0802, kCgreg = 0x0811, kPrefmode = 0x0008;

struct Delivered {
  std::string text;
  int rc = 0;
  uint32_t matched = 0;
  std::unique_ptr<AtResult> result = std::make_unique<AtResult>();
  template <typename Block>
  const Block& block() const {
    return *reinterpret_cast<const Block*>(result->data);
  }
};

// The stream fed in chunks of `chunk` bytes, every complete response cut off
// and dispatched while `cmdId`/`cmdType` is pending.
std::vector<Delivered> deliver(const std::string& stream, uint16_t cmdId, uint8_t cmdType, size_t chunk) {
  static char buffer[AT_RECV_BUFFER_SIZE];
  std::memset(buffer, 0, sizeof buffer);
  std::vector<Delivered> out;
  for (size_t at = 0; at < stream.size(); at += chunk) {
    uint32_t endFlag = 0;
    EXPECT_EQ(Bk_PreProcess_SIO_Rdata(buffer, &endFlag, stream.substr(at, chunk).c_str()), 0);
    if (endFlag != 1) continue;
    const char* cursor = buffer;
    while (const char* end = Find_At_Res_End_Flg(cursor)) {
      Delivered d;
      d.text.assign(cursor, end);
      std::memset(d.result.get(), 0, sizeof(AtResult));
      AtRequest pending{};  // a report's parse sees what the host left: nothing
      pending.cmdId = cmdId;
      pending.cmdType = cmdType;
      d.rc = Bk_Parse_At_Res_Message(d.result.get(), &d.matched, d.text.c_str(), &pending);
      out.push_back(std::move(d));
      cursor = end;
    }
    const std::string rest(cursor);
    std::memset(buffer, 0, sizeof buffer);
    std::memcpy(buffer, rest.c_str(), rest.size() + 1);
  }
  EXPECT_STREQ(buffer, "") << "nothing may stay behind";
  return out;
}

// Every test runs in bytewise chunks and whole, and must come out the same.
template <typename Check>
void forEachChunking(const std::string& stream, uint16_t cmdId, uint8_t cmdType, Check check) {
  for (size_t chunk : {size_t{1}, size_t{5}, stream.size()}) {
    SCOPED_TRACE("chunks of " + std::to_string(chunk));
    check(deliver(stream, cmdId, cmdType, chunk));
  }
}

class ModemShapes : public ::testing::Test {
 protected:
  void SetUp() override { kovra::ConfigManager::sharedConfigManager()->setSettings(kovra::Value::object()); }
};

// 1. "+CGREG:1,5": the name of a row, no blank after the colon.
TEST_F(ModemShapes, ANameWithoutABlankAfterItsColonIsNamed) {
  forEachChunking("\r\n+CGREG:1,5\r\n\r\nOK\r\n", kCgreg, AT_CMD_READ, [](const auto& d) {
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].matched, 1u);
    EXPECT_EQ(d[0].result->resultClass, AT_CLASS_OK);
    EXPECT_EQ(d[0].template block<AtTwoIntBlock>().first, 1);
    EXPECT_EQ(d[0].template block<AtTwoIntBlock>().second, 5);
  });
  forEachChunking("\r\n^PREFMODE:4\r\n\r\nOK\r\n", kPrefmode, AT_CMD_READ, [](const auto& d) {
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].matched, 1u);
    EXPECT_EQ(d[0].template block<AtIntBlock>().value, 4);
  });
  // A one-line report in that shape ends at its line, as its mark would end
  // it, so the answer behind it keeps its own final result.
  forEachChunking("\r\n+CMTI:\"SM\",3\r\n\r\nOK\r\n", kCmgf, AT_CMD_SET, [](const auto& d) {
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].matched, 0u);
    EXPECT_EQ(d[0].result->cmdId, kCmti);
    EXPECT_STREQ(d[0].template block<AtCmtiResult>().mem, "SM");
    EXPECT_EQ(d[0].template block<AtCmtiResult>().index, 3);
    EXPECT_EQ(d[1].matched, 1u);
    EXPECT_EQ(d[1].result->resultClass, AT_CLASS_OK);
  });
  // Text before a colon that names no row stays a bare line.
  ParsedResponse parsed{};
  ASSERT_EQ(Bk_PreParse_At_Res_Message(&parsed, "\r\n12:30:45\r\n\r\nOK\r\n"), 0);
  EXPECT_STREQ(parsed.name, "");
  EXPECT_STREQ(parsed.strResParas, "12:30:45");
}

// 2 and 3. A +COPS list wrapped after a comma, and groups with no comma
// between them.
TEST_F(ModemShapes, AWrappedOperatorListAndGroupsWithoutACommaKeepEveryOperator) {
  const struct {
    const char* what;
    const char* stream;
  } cases[] = {
      {"wrapped", "\r\n+COPS: (2,\"Net A\",,\"20401\",2),\r\n(1,\"Net B\",,\"20402\",0),,(0,1,3),(0,2)\r\n\r\nOK\r\n"},
      {"wrapped twice",
       "\r\n+COPS: (2,\"Net A\",,\"20401\",2),\r\n(1,\"Net B\",,\"20402\",0),\r\n,(0,1,3),(0,2)\r\n\r\nOK\r\n"},
      {"no comma", "\r\n+COPS: (2,\"Net A\",,\"20401\",2),(1,\"Net B\",,\"20402\",0)(0,1,3),(0,2)\r\n\r\nOK\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    forEachChunking(c.stream, kCops, AT_CMD_TEST, [](const auto& d) {
      ASSERT_EQ(d.size(), 1u);
      const auto& b = d[0].template block<AtCopsListResult>();
      ASSERT_GE(b.count, 2);
      EXPECT_EQ(b.operators[0].stat, 2);
      EXPECT_STREQ(b.operators[0].longName, "Net A");
      EXPECT_STREQ(b.operators[0].numeric, "20401");
      EXPECT_STREQ(b.operators[0].act, "2");
      EXPECT_EQ(b.operators[1].stat, 1);
      EXPECT_STREQ(b.operators[1].longName, "Net B");
      EXPECT_STREQ(b.operators[1].numeric, "20402");
      EXPECT_STREQ(b.operators[1].act, "0");
    });
  }
  // The access technology no longer runs into the group behind it.
  forEachChunking("\r\n+COPS: (2,\"Net C\",,\"20404\",7)(0,1,2,3,4),(0,1,2)\r\n\r\nOK\r\n", kCops, AT_CMD_TEST,
                  [](const auto& d) {
                    ASSERT_EQ(d.size(), 1u);
                    EXPECT_STREQ(d[0].template block<AtCopsListResult>().operators[0].act, "7");
                  });
}

// 4. Message headers without an alpha field.
TEST_F(ModemShapes, MessageHeadersAreReadByTheirFieldCount) {
  const std::string pdu = "0791448720003023240DD0E474D81C0EBB010000111011315214000BE474D81C0EBB5DE3771B";
  forEachChunking("\r\n+CMGL: 3,1,27\r\n" + pdu + "\r\n+CMGL: 4,0,,28\r\n" + pdu + "\r\n\r\nOK\r\n", kCmgl, AT_CMD_SET,
                  [&](const auto& d) {
                    ASSERT_EQ(d.size(), 1u);
                    const auto& b = d[0].template block<AtCmglResult>();
                    ASSERT_EQ(b.count, 2);
                    EXPECT_EQ(b.messages[0].index, 3);
                    EXPECT_EQ(b.messages[0].stat, 1);
                    EXPECT_STREQ(b.messages[0].alpha, "");
                    EXPECT_EQ(b.messages[0].length, 27);
                    EXPECT_EQ(b.messages[0].pdu, pdu);
                    EXPECT_EQ(b.messages[1].index, 4);
                    EXPECT_EQ(b.messages[1].length, 28);
                    EXPECT_EQ(b.messages[1].pdu, pdu);
                  });
  const struct {
    const char* header;
    int stat;
    const char* alpha;
    int length;
  } cmgr[] = {
      {"1,27", 1, "", 27},
      {"1,\"Mum\",27", 1, "Mum", 27},
      {",27", 5, "", 27},
  };
  for (const auto& c : cmgr) {
    SCOPED_TRACE(c.header);
    forEachChunking("\r\n+CMGR: " + std::string(c.header) + "\r\n" + pdu + "\r\n\r\nOK\r\n", kCmgr, AT_CMD_SET,
                    [&](const auto& d) {
                      ASSERT_EQ(d.size(), 1u);
                      const auto& b = d[0].template block<AtCmgrResult>();
                      EXPECT_EQ(b.stat, c.stat);
                      EXPECT_STREQ(b.alpha, c.alpha);
                      EXPECT_EQ(b.length, c.length);
                      EXPECT_EQ(b.pdu, pdu);
                    });
  }
}

// 5. A standard report in front of an answer is a response of its own.
TEST_F(ModemShapes, AReportInFrontOfAnAnswerIsDeliveredOnItsOwn) {
  forEachChunking("\r\n+CREG: 1\r\n\r\n+CSQ: 20,99\r\n\r\nOK\r\n", kCsq, AT_CMD_ACTION, [](const auto& d) {
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].matched, 0u);
    EXPECT_EQ(d[0].result->cmdId, kCreg);
    EXPECT_EQ(d[1].matched, 1u);
    EXPECT_EQ(d[1].result->resultClass, AT_CLASS_OK);
    EXPECT_EQ(d[1].template block<AtTwoIntBlock>().first, 20);
    EXPECT_EQ(d[1].template block<AtTwoIntBlock>().second, 99);
  });
  // A report with no row answers nothing, even in front of a bare OK.
  forEachChunking("\r\n+CEREG: 5,\"1A2B\",\"00C3F1\",7\r\n\r\nOK\r\n", kCmgf, AT_CMD_SET, [](const auto& d) {
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].rc, -1);
    EXPECT_EQ(d[1].matched, 1u);
    EXPECT_EQ(d[1].result->resultClass, AT_CLASS_OK);
  });
  // The caller's identity behind an indicator report and RING.
  forEachChunking("\r\n+CIEV: 7,1\r\n\r\nRING\r\n\r\n+CLIP: \"+31612345678\",145,,,,0\r\n", kCsq, AT_CMD_ACTION,
                  [](const auto& d) {
                    ASSERT_EQ(d.size(), 3u);
                    EXPECT_EQ(d[1].result->resultClass, AT_CLASS_OK);
                    EXPECT_EQ(d[2].result->cmdId, kClip);
                    EXPECT_STREQ(d[2].template block<AtClipResult>().number, "+31612345678");
                    EXPECT_EQ(d[2].template block<AtClipResult>().type, 145);
                  });
  // The prompt behind a report still reaches the host as a response.
  forEachChunking("\r\n+CGREG: 5\r\n\r\n> ", kCsq, AT_CMD_ACTION, [](const auto& d) {
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[1].text, "\r\n> ");
  });
}

// The answers to a read of +CREG and +CGREG stay whole.
TEST_F(ModemShapes, TheAnswerToARegistrationReadStaysWhole) {
  const struct {
    const char* stream;
    uint16_t cmdId;
    int first, second;
  } cases[] = {
      {"\r\n+CREG: 0,1\r\n\r\nOK\r\n", kCreg, 0, 1},
      {"\r\n+CGREG: 2,1,\"8BE3\",\"00002B5D\",3\r\n\r\nOK\r\n", kCgreg, 2, 1},
      {"\r\n+CREG:1,5\r\n\r\nOK\r\n", kCreg, 1, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stream);
    forEachChunking(c.stream, c.cmdId, AT_CMD_READ, [&](const auto& d) {
      ASSERT_EQ(d.size(), 1u);
      EXPECT_EQ(d[0].matched, 1u);
      EXPECT_EQ(d[0].result->resultClass, AT_CLASS_OK);
      EXPECT_EQ(d[0].template block<AtTwoIntBlock>().first, c.first);
      EXPECT_EQ(d[0].template block<AtTwoIntBlock>().second, c.second);
    });
  }
  // An error answer keeps its report-named line with it, as before.
  forEachChunking("\r\n+CREG: 0,1\r\n\r\n+CME ERROR: 10\r\n", kCreg, AT_CMD_READ,
                  [](const auto& d) { ASSERT_EQ(d.size(), 1u); });
}

// When a host hands the dispatch a whole text with a report in front, the
// report whose name has no row is passed over.
TEST_F(ModemShapes, TheDispatchPassesOverALeadingReportThatHasNoRow) {
  static AtResult result;
  std::memset(&result, 0, sizeof result);
  AtRequest pending{};
  pending.cmdId = kCsq;
  pending.cmdType = AT_CMD_ACTION;
  uint32_t matched = 0;
  ASSERT_EQ(Bk_Parse_At_Res_Message(&result, &matched, "\r\n+CIEV: 7,1\r\n\r\n+CSQ: 18,99\r\n\r\nOK\r\n", &pending), 0);
  EXPECT_EQ(matched, 1u);
  EXPECT_EQ(reinterpret_cast<const AtTwoIntBlock*>(result.data)->first, 18);
  // Alone, it still names no row.
  EXPECT_EQ(Bk_Parse_At_Res_Message(&result, &matched, "\r\n+CIEV: 7,1\r\n", &pending), -1);
}

TEST(StandardReports, KnowWhichOfThemAreRows) {
  for (const auto& report : kovra::engine::kStandardReports) {
    EXPECT_EQ(report.isRow, kovra::engine::isRowName(report.name)) << report.name;
  }
}

}  // namespace
