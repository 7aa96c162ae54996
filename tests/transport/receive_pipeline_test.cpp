// The receive pipeline: chunks in, responses out. Edge cases first, then the
// open cases and their chosen behaviour, then the randomized differential
// tests against the engine's stateless framing and the plain reading of the
// steps (plain_pipeline.h).
#include "transport/receive_pipeline.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/real_responses.h"
#include "kovra/engine.h"
#include "kovra/hostfw.h"
#include "transport/framer.h"
#include "transport/plain_pipeline.h"

namespace kovra {
namespace {

using namespace std::string_literals;

// Feeds byte chunks to a receive pipeline and checks the texts it delivers, the bytes it still
// holds and the state of a split list. Table cases and single tests state the expected texts
// outright, while the randomized tests take theirs from the engine's own search functions or from
// a second pipeline fed the same chunks. A recording router collects what is delivered, and a null
// router is used where only the buffer matters. The settings that decide the end marks sit in one
// shared manager, so they are set before the chunks they apply to and put back around each test.
constexpr std::string_view kSubstitute = "\r\n+YUSIMR: 2\r\n";

// Keeps a copy of every text: the text itself is valid only during the call.
class Recorder : public LogicRouter {
 public:
  // The length search is bounded, so a text that lacks its NUL is reported as a failure and not
  // read past the buffer size. The text is not recorded then, and comparisons of the list after it
  // will differ as well.
  void Receive(const char* text) override {
    const std::size_t n = strnlen(text, AT_RECV_BUFFER_SIZE);
    if (n == AT_RECV_BUFFER_SIZE) {
      ADD_FAILURE() << "a text without a NUL within the buffer size";
      return;
    }
    texts.emplace_back(text, n);
  }
  std::vector<std::string> texts;
};

// The size comes from the string and not from a search for NUL, so a chunk with a NUL inside
// reaches the pipeline whole and the cut at that byte is the pipeline's own doing.
void feed(ReceivePipeline& p, const std::string& chunk, LogicRouter* router) {
  p.On_Recieve_SIO(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size(), router);
}

// Builds a fresh settings object each time, so a false argument leaves its key out altogether and
// nothing carries over from the call before. The manager is shared, so every pipeline alive at
// that moment is affected.
void useSettings(bool icera, bool ussd) {
  Value s = Value::object();
  if (icera) s["Main"]["DeviceType"] = "Icera";
  if (ussd) s["USSD"]["USSD_ProcessCUSDAsEndFlag"] = true;
  ConfigManager::sharedConfigManager()->setSettings(s);
}

// Resets on both sides: before, so that a test starts from known end marks, and after, so that a
// test that changed the shared settings leaves nothing behind for other tests in the same process.
class ReceivePipelineTest : public testing::Test {
 protected:
  void SetUp() override { useSettings(false, false); }
  void TearDown() override { useSettings(false, false); }
};

// ------------------------------------------------------------ edge cases

struct Step {
  std::string chunk;
  std::vector<std::string> delivered;  // by this chunk
};

// One pipeline takes all steps of a case, so a later step sees the buffer and the saved head the
// earlier ones left. The last three fields are checked once, after the final step.
struct Case {
  const char* what;
  bool substitute;
  std::vector<Step> steps;
  std::string rest;  // the buffer at the end
  bool split;
  std::string head;  // the saved head at the end
};

// Two sums help in reading the table. "+YDONR: 1" with its CR LF is 11 bytes, and 2 more are
// counted for the CR LF in front; that makes 13, the whole text, so the substitute takes its
// place. In the first split list the list tag stands at 2 and the report at 16, so 16 - 2 = 14
// bytes are saved as the head, which ends after "AB", and the lifted report keeps the CR LF in
// front of it.
TEST_F(ReceivePipelineTest, EdgeCases) {
  const Case cases[] = {
      {"a response split over two chunks waits for its end",
       true,
       {{"\r\n+CSQ: 20,99\r\n", {}}, {"\r\nOK\r\n", {"\r\n+CSQ: 20,99\r\n\r\nOK\r\n"}}},
       "", false, ""},
      {"two responses in one chunk go in order",
       true,
       {{"\r\nOK\r\n\r\n+CMTI: \"SM\",3\r\n", {"\r\nOK\r\n", "\r\n+CMTI: \"SM\",3\r\n"}}},
       "", false, ""},
      {"an end mark cut by the reads is found when its last byte comes",
       true,
       {{"\r\n+CSQ: 20,99\r\n\r\nO", {}}, {"K\r", {}}, {"\n\r\nRI", {"\r\n+CSQ: 20,99\r\n\r\nOK\r\n"}}},
       "\r\nRI", false, ""},
      {"the echo goes once its line has ended",
       true,
       {{"AT+CS", {}}, {"Q\r\r\n+CSQ: 20,99\r\n\r\nOK\r\n", {"\r\n+CSQ: 20,99\r\n\r\nOK\r\n"}}},
       "", false, ""},
      {"an end mark inside quotes ends nothing",
       true,
       {{"\r\n+CMGR: 1,\"OK\r\n", {}}, {"\"\r\n\r\nOK\r\n", {"\r\n+CMGR: 1,\"OK\r\n\"\r\n\r\nOK\r\n"}}},
       "", false, ""},
      {"+YDONR alone: the report, then the substitute",
       true,
       {{"\r\n+YDONR: 1\r\n", {"+YDONR: 1\r\n", "\r\n+YUSIMR: 2\r\n"}}},
       "", false, ""},
      {"+YDONR alone without a substitute: the report only",
       false,
       {{"\r\n+YDONR: 1\r\n", {"+YDONR: 1\r\n"}}},
       "", false, ""},
      {"+YPASR before OK: the report, then the answer",
       true,
       {{"\r\n+YPASR: 3\r\n\r\nOK\r\n", {"+YPASR: 3\r\n", "\r\nOK\r\n"}}},
       "", false, ""},
      {"a list interrupted by +YPSTM: the report at once, the list whole later",
       true,
       {{"\r\n+CMGL: 1\r\nAB\r\n+YPSTM: 1\r\n", {"\r\n+YPSTM: 1\r\n"}},
        {"\r\n+CMGL: 2\r\nCD\r\n\r\nOK\r\n", {"\r\n+CMGL: 1\r\nAB\r\n+CMGL: 2\r\nCD\r\n\r\nOK\r\n"}}},
       "", false, ""},
      {"a list interrupted twice: the second split is cut in the joined text",
       true,
       {{"\r\n+CMGL: 1\r\nAB\r\n+YPSTM: 1\r\n", {"\r\n+YPSTM: 1\r\n"}},
        {"\r\n+CMGL: 2\r\nCD\r\n+YPSTM: 2\r\n", {"\r\n+YPSTM: 2\r\n"}},
        {"\r\n+CMGL: 3\r\nEF\r\n\r\nOK\r\n",
         {"\r\n+CMGL: 1\r\nAB\r\n+CMGL: 2\r\nCD\r\n+CMGL: 3\r\nEF\r\n\r\nOK\r\n"}}},
       "", false, ""},
      {"the rest of a split list without a list tag goes alone; the head stays",
       true,
       {{"\r\n+CMGL: 1\r\nAB\r\n+YPSTM: 1\r\n", {"\r\n+YPSTM: 1\r\n"}},
        {"\r\nCD\r\n\r\nOK\r\n", {"\r\nCD\r\n\r\nOK\r\n"}}},
       "", true, "\r\n+CMGL: 1\r\nAB"},
      {"a NUL byte ends the chunk",
       true,
       {{"\r\nOK\r\n\0\r\nRING\r\n"s, {"\r\nOK\r\n"}}, {"\r\nRI\0NG"s, {}}},
       "\r\nRI", false, ""},
      {"a multi-line report takes the rest of the buffer",
       true,
       {{"\r\n+CMT: ,23\r\n0791\r\n\r\nOK\r\n", {"\r\n+CMT: ,23\r\n0791\r\n\r\nOK\r\n"}}},
       "", false, ""},
      {"a standard report in front of an answer goes alone",
       true,
       {{"\r\n+CIEV: 7,1\r\n\r\n+CSQ: 20,99\r\n\r\nOK\r\n", {"\r\n+CIEV: 7,1\r\n", "\r\n+CSQ: 20,99\r\n\r\nOK\r\n"}}},
       "", false, ""},
      {"the prompt ends without a line end",
       true,
       {{"AT+CMGS=25\r\r\n> ", {"\r\n> "}}},
       "", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty view stands for no substitute: a buffer used up by reports alone is then simply
    // left empty.
    ReceivePipeline p(c.substitute ? kSubstitute : std::string_view());
    Recorder router;
    for (const auto& step : c.steps) {
      // Cleared per step, so that a response delivered one chunk too early or too late fails at
      // that step, although the texts of the whole case would be the same.
      router.texts.clear();
      feed(p, step.chunk, &router);
      EXPECT_EQ(router.texts, step.delivered) << "after " << testing::PrintToString(step.chunk);
    }
    EXPECT_EQ(p.receiveBuffer(), c.rest);
    EXPECT_EQ(p.listIsSplit(), c.split);
    EXPECT_EQ(p.savedHead(), c.head);
    // The count has to match the saved text, because a rejoin puts the new bytes behind the head
    // at that offset.
    EXPECT_EQ(p.savedBytes(), static_cast<int>(c.head.size()));
  }
}

// The answer, the report and the unfinished tail are 6, 13 and 4 bytes. The report is cut out
// first and the answer consumed next, so the 4 bytes of the tail must remain just as they would
// with a router.
TEST_F(ReceivePipelineTest, WithoutARouterTheTextIsStillConsumed) {
  ReceivePipeline p(kSubstitute);
  feed(p, "\r\nOK\r\n\r\n+YDONR: 1\r\n\r\nRI", nullptr);
  EXPECT_STREQ(p.receiveBuffer(), "\r\nRI");
}

TEST_F(ReceivePipelineTest, AResponseLongerThanTheBufferGoesOutInPiecesAndThePortGoesOn) {
  ReceivePipeline p(kSubstitute);
  Recorder router;
  // Six bytes short of full, its NUL counted.
  const std::string text = "\r\n" + std::string(AT_RECV_BUFFER_SIZE - 1 - 6 - 2, '7');
  feed(p, text, &router);
  feed(p, "\r\nOK\r\n", &router);  // fills it exactly
  ASSERT_EQ(router.texts.size(), 1u);
  EXPECT_EQ(router.texts[0], text + "\r\nOK\r\n");

  // One byte too many: the held text could never end, so it is handed over
  // as it stands, and the chunk starts afresh; nothing is lost or stuck.
  router.texts.clear();
  feed(p, text, &router);
  feed(p, "\r\nOK\r\nX", &router);
  EXPECT_EQ(router.texts, (std::vector<std::string>{text, "\r\nOK\r\n"}));
  EXPECT_STREQ(p.receiveBuffer(), "X");
  feed(p, "\r\n\r\nOK\r\n", &router);
  EXPECT_EQ(router.texts.back(), "X\r\n\r\nOK\r\n");

  // A split list's saved head goes first, then the text that followed it.
  router.texts.clear();
  const std::string head = "\r\n+CMGL: 1,1,,39\r\n" + std::string(40000, 'A');
  feed(p, head + "\r\n+YPSTM: 1\r\n", &router);
  ASSERT_TRUE(p.listIsSplit());
  const std::string more(AT_RECV_BUFFER_SIZE - 100, 'B');
  feed(p, more, &router);
  feed(p, std::string(200, 'C'), &router);
  EXPECT_EQ(router.texts, (std::vector<std::string>{"\r\n+YPSTM: 1\r\n", head, more}));
  EXPECT_FALSE(p.listIsSplit());
  EXPECT_EQ(p.receiveBuffer(), std::string(200, 'C'));

  // A chunk longer than the whole buffer is dropped, even into an empty one.
  ReceivePipeline q(kSubstitute);
  feed(q, std::string(AT_RECV_BUFFER_SIZE, 'x'), &router);
  EXPECT_STREQ(q.receiveBuffer(), "");
}

TEST_F(ReceivePipelineTest, ReplacedSettingsChangeTheEndMarksAtTheNextChunk) {
  ReceivePipeline p(kSubstitute);
  Recorder router;
  feed(p, "\r\n+CUSD 1,\"ok\"\r\n", &router);
  EXPECT_TRUE(router.texts.empty());  // "+CUSD " ends nothing for this modem
  useSettings(true, true);
  // An empty chunk adds no bytes but still makes the pipeline look at the text it holds, so the
  // line refused before is now delivered under the new settings.
  feed(p, "", &router);
  EXPECT_EQ(router.texts, (std::vector<std::string>{"\r\n+CUSD 1,\"ok\"\r\n"}));
  // "+CUSD " ends a response only with both settings on. With the second one off the new line
  // stays in the buffer, and the count remains at the one text delivered above.
  useSettings(true, false);
  feed(p, "\r\n+CUSD 1\r\n", &router);
  EXPECT_EQ(router.texts.size(), 1u);
}

// ------------------------------------------------------------ open cases

TEST_F(ReceivePipelineTest, AReportBeforeTheListSplitsNothing) {
  ReceivePipeline p(kSubstitute);
  Recorder router;
  // The report tag stands at 2 and the list tag at 15. A split needs the report behind the list
  // tag, so this report goes out as an ordinary response and the list waits in the buffer for its
  // "OK".
  feed(p, "\r\n+YPSTM: 1\r\n\r\n+CMGL: 1\r\nAB\r\n", &router);
  EXPECT_EQ(router.texts, (std::vector<std::string>{"\r\n+YPSTM: 1\r\n"}));
  EXPECT_FALSE(p.listIsSplit());
  feed(p, "\r\nOK\r\n", &router);
  EXPECT_EQ(router.texts.back(), "\r\n+CMGL: 1\r\nAB\r\n\r\nOK\r\n");
}

TEST_F(ReceivePipelineTest, AHeadThatNoLongerFitsItsListGoesAloneAheadOfIt) {
  ReceivePipeline p(kSubstitute);
  Recorder router;
  // The sizes are chosen so that each part fits the 81920 byte buffer but the joined text does
  // not: the head is 50018 bytes, the rest of the list 35028, and with the NUL that makes 85047.
  const std::string listStart = "\r\n+CMGL: 1,1,,39\r\n" + std::string(50000, 'A');
  feed(p, listStart + "\r\n+YPSTM: 1\r\n", &router);
  ASSERT_TRUE(p.listIsSplit());
  EXPECT_EQ(p.savedHead(), listStart);
  const std::string more = std::string(35000, 'B') + "\r\n";
  feed(p, more, &router);  // no list tag: no rejoin yet
  EXPECT_EQ(p.receiveBuffer(), more);
  // This list tag is what sets off the rejoin. As the joined text has no room, the head is
  // delivered first and the buffer then runs to its own end mark, so the router still gets the
  // list in order, but in two texts.
  feed(p, "+CMGL: 2,1,,39\r\nCD\r\n\r\nOK\r\n", &router);
  EXPECT_EQ(router.texts,
            (std::vector<std::string>{"\r\n+YPSTM: 1\r\n", listStart, more + "+CMGL: 2,1,,39\r\nCD\r\n\r\nOK\r\n"}));
  EXPECT_FALSE(p.listIsSplit());
  EXPECT_STREQ(p.savedHead(), "");
}

TEST_F(ReceivePipelineTest, ReportLinesAndTailsLongerThanAScratchAreaGoWhole) {
  ReceivePipeline p(kSubstitute);
  Recorder router;
  const std::string longLine = "+YPASR: " + std::string(20000, 'x') + "\r\n";
  const std::string longTail = "\r\n" + std::string(20000, 'y') + "\r\n\r\nOK\r\n";
  // The line and the tail are 20010 bytes each. The cut takes the line and the 2 bytes in front of
  // it, 20012 in all, and must leave every byte of the tail for delivery as the answer.
  feed(p, "\r\n" + longLine + longTail, &router);
  EXPECT_EQ(router.texts, (std::vector<std::string>{longLine, longTail}));
  EXPECT_STREQ(p.receiveBuffer(), "");
}

// The cut normally counts 2 bytes in front of the report, and here fewer exist. With none, 13 - 2
// = 11 is the whole text and the substitute follows. With one, 13 - 1 = 12 of the 18 bytes go and
// the 6 bytes of the answer stay.
TEST_F(ReceivePipelineTest, AReportWithinTheFirstTwoBytesTakesOnlyWhatStandsInFront) {
  struct Hole {
    const char* what;
    std::string chunk;
    std::vector<std::string> delivered;
  };
  const Hole holes[] = {
      {"at the very start: nothing in front, nothing else: the substitute follows",
       "+YPASR: 3\r\n",
       {"+YPASR: 3\r\n", "\r\n+YUSIMR: 2\r\n"}},
      {"one byte in front goes with it",
       "\n+YDONR: 1\r\n\r\nOK\r\n",
       {"+YDONR: 1\r\n", "\r\nOK\r\n"}},
  };
  for (const auto& h : holes) {
    SCOPED_TRACE(h.what);
    ReceivePipeline p(kSubstitute);
    Recorder router;
    feed(p, h.chunk, &router);
    EXPECT_EQ(router.texts, h.delivered);
    EXPECT_STREQ(p.receiveBuffer(), "");
  }
}

TEST_F(ReceivePipelineTest, ALiftedTextThatFillsItsAreaGetsNoLineEnd) {
  ReceivePipeline p(kSubstitute);
  std::vector<char> area(AT_RECV_BUFFER_SIZE, '\0');
  // CR LF and a NUL need 3 bytes behind the text: 81918 + 3 is one more than the area holds, while
  // 81917 + 3 fills it exactly. The zeroed area supplies the NUL for the copied text.
  const std::string text = "+YPSTM: " + std::string(AT_RECV_BUFFER_SIZE - 10, 'z');  // 81918 characters
  std::memcpy(area.data(), text.data(), text.size());
  p.autoNotifyOperation(area.data());
  EXPECT_EQ(std::string(area.data()), text);
  area[text.size() - 1] = '\0';  // one shorter: room for CR LF and the NUL
  p.autoNotifyOperation(area.data());
  EXPECT_EQ(std::string(area.data()), text.substr(0, text.size() - 1) + "\r\n");
}

// ------------------------------------------------------ the framer alone

struct Random {
  // A run is fixed by its seed and by the order of the draws. Adding, removing or moving a draw
  // changes everything that follows for that seed, so a seed noted from a failure is only good for
  // the same test code.
  explicit Random(uint32_t seed) : gen(seed) {}
  // Gives 0 to n - 1. n must be at least 1, since 0 - 1 would wrap round to the largest value; the
  // same holds for the list given to pick.
  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(gen); }
  bool chance(double p) { return std::bernoulli_distribution(p)(gen); }
  template <typename T>
  const T& pick(const std::vector<T>& v) { return v[below(v.size())]; }
  std::mt19937 gen;
};

// Whole tags stand next to single characters, so that a mark can also come together from pieces
// added in different rounds, such as "O", "K" and "\r\n". Line ends and quotes are listed twice to
// be drawn more often.
const std::vector<std::string>& framingPieces() {
  static const std::vector<std::string> pieces = {
      "\r\n", "\r\n", "\r", "\n", "\"", "\"", "OK\r\n", "ERROR\r\n", "> ", "+CMTI: ", "+CMT: ", "+CMT:", "+CBM: ",
      "+CCWA: ", "+CUSD: ", "+CUSD ", "+YPDPACT: ", "%IPDPACT: ", "+YDONR:", "+YDONR: ", "+YPASR: ", "+YPSTM: ",
      "+CMGL:", "+CPBR: ", "*TSTGC:", "+CLCC: ", "+CREG: ", "+CREG:", "+CGREG: 1", "+CIEV: ", "+CMTI:", "+CME ERROR:",
      "VOICE NO CARRIER\r\n", "NO CARRIER\r\n", "HANGUP: 1\r\n", "%IGPS_POSITION_IND: ", "RING\r\n", "abc", "12,3",
      "AT", "AT+CSQ\r", "+", "%", "*", ":", " ", "O", "K", "N"};
  return pieces;
}

// The framer against Find_At_Res_End_Flg and Find_Sub_Str, on texts grown by
// random pieces and cut as the pipeline cuts them.
TEST_F(ReceivePipelineTest, FramerAgreesWithTheEngineOnRandomTexts) {
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Random rnd(seed);
    const bool icera = rnd.chance(0.4);
    const bool ussd = rnd.chance(0.5);
    useSettings(icera, ussd);
    // The second flag is set only when both draws are true, just as the engine reads the two
    // settings; otherwise the two sides would look for different end marks.
    const transport::FramingSettings settings{icera, icera && ussd};
    std::vector<char> area(AT_RECV_BUFFER_SIZE, '\0');
    // The framer works on this same area, so the area, the string and the framer must be kept in
    // step: the bytes are changed first and the framer is told afterwards.
    transport::Framer framer(area.data());
    std::string text;
    for (int round = 0; round < 80; ++round) {
      std::string piece;
      const std::size_t pieces = 1 + rnd.below(6);
      for (std::size_t i = 0; i < pieces; ++i) piece += rnd.pick(framingPieces());
      // Keeps at least one zero byte behind the text, which the engine's searches need in order to
      // stop.
      if (text.size() + piece.size() + 1 >= area.size()) break;
      std::memcpy(area.data() + text.size(), piece.data(), piece.size());
      text += piece;
      // Takes the new total length, not the number of bytes added.
      framer.grew(text.size());
      ASSERT_EQ(framer.length(), text.size());

      // Turns the engine's pointer into an offset from the start of the area, with null as npos.
      // This also holds for searches begun at a later cursor, because the framer's results are
      // compared as offsets from the start too.
      auto expectAt = [&](const char* found, std::size_t got, const char* what) {
        const std::size_t want =
            found == nullptr ? transport::Framer::npos : static_cast<std::size_t>(found - area.data());
        EXPECT_EQ(got, want) << what << " in " << testing::PrintToString(text);
      };
      expectAt(Find_Sub_Str(area.data(), "\r\n"), framer.firstLineEnd(0), "line end");
      // The framer numbers both tag tables in one row: 0 to 4 are the report tags, and 5 onwards
      // the list tags, so index 5 is entry 0 of the second table.
      for (std::size_t i = 0; i < transport::Framer::kTagCount; ++i) {
        const char* tag = i < 5 ? transport::AtAutoNotifyFlgTab[i] : transport::AtLongResponseFlgTab[i - 5];
        expectAt(Find_Sub_Str(area.data(), tag), framer.firstTag(i), tag);
      }
      // Every response from the start, as the delivery loop walks them.
      std::size_t cursor = 0;
      for (;;) {
        const char* end = Find_At_Res_End_Flg(area.data() + cursor);
        const std::size_t got = framer.endOfResponse(cursor, settings);
        expectAt(end, got, "end of response");
        // Stops on a mismatch as well, because the framer's result becomes the next cursor and
        // npos would point far outside the area.
        if (end == nullptr || HasFailure()) break;
        cursor = got;
      }
      if (HasFailure()) return;
      // Cut off what the loop delivered, or sometimes rewrite from a point
      // inside, as the "+YDONR:" step does.
      if (cursor > 0 && rnd.chance(0.7)) {
        text.erase(0, cursor);
        // The string is already shortened, so its size plus 1 is the remainder with its NUL. The
        // ranges may overlap, hence memmove; the stale bytes behind the remainder are then zeroed.
        std::memmove(area.data(), area.data() + cursor, text.size() + 1);
        std::memset(area.data() + text.size(), 0, cursor);
        framer.droppedFront(cursor);
      } else if (!text.empty() && rnd.chance(0.2)) {
        const std::size_t from = rnd.below(text.size());
        bool inside = false;
        // Works out whether the cut lies inside quotes by flipping at each quote in front of it.
        // The framer is handed this state along with the position from which the text is new.
        for (std::size_t i = 0; i < from; ++i) inside = text[i] == '"' ? !inside : inside;
        // Drops between none and all of the bytes from the cut on. With 10 bytes and a cut at 4
        // the tail starts anywhere from 4 to 10, where 10 leaves it empty.
        const std::string tail = text.substr(from + rnd.below(text.size() - from + 1));
        text = text.substr(0, from) + tail;
        std::memset(area.data(), 0, area.size());
        std::memcpy(area.data(), text.data(), text.size());
        framer.rewritten(from, inside, text.size());
      }
    }
  }
}

// ----------------------------------------------- against the plain reading

struct Recorded {
  std::string command;
  std::string stream;
};

// The recorded answers as a port delivers them. Read here with the fixture's
// own shaping, without the request look-up (that needs the command table,
// which this suite does not link).
const std::vector<Recorded>& realResponses() {
  // The file is read once, at the first call, and kept for all seeds. If it cannot be opened the
  // list is simply empty, which the size check in the random stream test turns into a failure.
  static const auto rows = [] {
    std::vector<Recorded> out;
    std::ifstream in(std::string(KOVRA_TEST_DATA_DIR) + "/real-responses.tsv");
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
      std::vector<std::string> cols;
      std::stringstream ss(line);
      std::string col;
      while (std::getline(ss, col, '\t')) cols.push_back(col);
      // The columns used are 1 to 3, so shorter rows are passed over. A row that ends right after
      // its third tab yields only three columns and is passed over too.
      if (cols.size() >= 4) out.push_back({cols[1], test::streamFor(cols[3], test::unescape(cols[2]))});
    }
    return out;
  }();
  return rows;
}

// Mostly repeats one entry so that the result resembles a real list, with other kinds mixed in.
// The phone book entry carries an "OK" line end inside quotes, which must not end the response,
// and one report comes without a CR LF in front.
std::string listing(Random& rnd, bool withReports) {
  static const std::vector<std::string> entries = {
      "+CMGL: 1,1,,39\r\n07911326040000F0040B911346610089F60000208062917314080CC8F71D14969741F977FD07\r\n",
      "+CPBR: 3,\"+4912345\",145,\"Name \\\"3\\\", OK\r\n\"\r\n",
      "+CNUM: \"Own\",\"+4912345\",145\r\n",
      "+CLCC: 1,0,0,0,0,\"+4912345\",145\r\n",
      "*TSTGC: 1,\"menu\"\r\n",
  };
  static const std::vector<std::string> reports = {
      "\r\n+YPSTM: 1\r\n", "\r\n+YDONR: 1\r\n", "\r\n+YPASR: 3\r\n", "\r\n+YUSIMR: 2\r\n", "\r\n+YOPERTER: 1\r\n",
      "\r\n+CMTI: \"SM\",2\r\n", "\r\n+CREG: 1\r\n", "+YPSTM: 2\r\n"};
  std::string t = "\r\n";
  const std::string& entry = rnd.pick(entries);
  const std::size_t n = 1 + rnd.below(12);
  for (std::size_t i = 0; i < n; ++i) {
    t += rnd.chance(0.8) ? entry : rnd.pick(entries);
    if (withReports && rnd.chance(0.25)) t += rnd.pick(reports);
  }
  return t + "\r\nOK\r\n";
}

// Of ten draws on average four add a recorded answer, three a listing, two a fixed fragment and
// one junk. Whole items are appended, so the result usually runs somewhat past the target.
std::string randomStream(Random& rnd, std::size_t target) {
  static const std::vector<std::string> others = {
      "\r\n+YDONR: 1\r\n", "\r\n+YPASR: 3\r\n\r\nOK\r\n", "+YPASR: 2\r\n", "\r\n+CMT: ,23\r\n0791849748\r\n",
      "\r\n> ", "\r\n+CUSD 1,\"done\"\r\n", "\r\n%IPDPACT: 1,1\r\n", "\r\n+CUSD: 0,\"x\",15\r\n", "\r\n+CCWA: 1,1\r\n",
      "\r\nRING\r\n", "\r\n+CME ERROR: 10\r\n", "\"", "\r\nOK\r\n", "AT+CMGL=4\r"};
  std::string s;
  while (s.size() < target) {
    const std::size_t kind = rnd.below(10);
    if (kind < 4) {
      const auto& row = rnd.pick(realResponses());
      if (rnd.chance(0.3)) s += "AT" + row.command + "\r";
      s += row.stream;
    } else if (kind < 7) {
      if (rnd.chance(0.5)) s += "AT+CMGL=4\r";
      s += listing(rnd, true);
    } else if (kind < 9) {
      s += rnd.pick(others);
    } else {
      // Junk: letters, quotes, line ends.
      static const char junk[] = "ABCOK\r\n\"+: ,>%*RING";
      // The last index is left out because it is the NUL that closes the literal; NUL bytes are
      // put in later, chunk by chunk.
      const std::size_t n = 1 + rnd.below(40);
      for (std::size_t i = 0; i < n; ++i) s += junk[rnd.below(sizeof junk - 1)];
    }
  }
  return s;
}

// Runs one stream through both, chunk by chunk, and compares everything the
// two show after every chunk.
void runBoth(uint32_t seed, const std::string& stream, Random& rnd, bool small) {
  const bool substitute = rnd.chance(0.7);
  bool icera = rnd.chance(0.3);
  bool ussd = rnd.chance(0.5);
  useSettings(icera, ussd);
  ReceivePipeline fast(substitute ? kSubstitute : std::string_view());
  test::PlainPipeline plain(substitute ? kSubstitute : std::string_view());
  Recorder fastOut, plainOut;
  std::size_t at = 0;
  int chunkNo = 0;
  while (at < stream.size()) {
    // With small set, about six chunks in ten are at most 16 bytes, which cuts tags and end marks
    // apart far more often than chunks of up to 1024 bytes do.
    std::size_t n = small && rnd.chance(0.6) ? 1 + rnd.below(16) : 1 + rnd.below(1024);
    n = std::min(n, stream.size() - at);
    std::string chunk = stream.substr(at, n);
    at += n;
    // Both pipelines drop what follows the NUL in this chunk, so the stream goes on with a gap in
    // it.
    if (rnd.chance(0.03)) chunk[rnd.below(chunk.size())] = '\0';
    if (rnd.chance(0.02)) {
      icera = rnd.chance(0.5);
      ussd = rnd.chance(0.5);
      // Changed between chunks and before either pipeline runs, so both see the same settings for
      // the chunk that follows.
      useSettings(icera, ussd);
    }
    ++chunkNo;
    fast.On_Recieve_SIO(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size(), &fastOut);
    plain.chunk(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size(), &plainOut);
    const std::string where = "seed " + std::to_string(seed) + ", chunk " + std::to_string(chunkNo);
    // The recorders are never cleared, so this compares all texts so far. The buffer and the split
    // state are compared as well, which shows a difference at the chunk that causes it and not
    // only once it reaches a delivered text.
    ASSERT_EQ(fastOut.texts, plainOut.texts) << where;
    ASSERT_STREQ(fast.receiveBuffer(), plain.receiveBuffer()) << where;
    ASSERT_EQ(fast.listIsSplit(), plain.listIsSplit()) << where;
    ASSERT_EQ(fast.savedBytes(), plain.savedBytes()) << where;
    ASSERT_STREQ(fast.savedHead(), plain.savedHead()) << where;
  }
}

TEST_F(ReceivePipelineTest, AgreesWithThePlainReadingOnRandomStreams) {
  // Guards against a missing or shortened data file, and stops before a draw is made from an empty
  // list.
  ASSERT_GT(realResponses().size(), 100u);
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    Random rnd(seed);
    const std::string stream = randomStream(rnd, 2000 + rnd.below(12000));
    // The same generator goes on to choose the chunk sizes, so one seed fixes both the stream and
    // its cuts. Even seeds use the small chunks.
    runBoth(seed, stream, rnd, seed % 2 == 0);
    if (HasFatalFailure()) return;
  }
}

// Long texts: the buffer near its limit (chunks refused), rejoins that do
// not fit, "+YDONR:" walks over long listings.
TEST_F(ReceivePipelineTest, AgreesWithThePlainReadingNearTheBufferLimit) {
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    Random rnd(1000 + seed);
    const std::size_t reportAt = 30000 + rnd.below(30000);
    // The end lies between 70000 and 99999 on either side of the 81920 byte buffer. Without a
    // report the text can fill it until chunks are refused. With one at 50000 and an end at 95000,
    // a head of about 50000 and a rest of about 45000 each fit, but not together.
    const std::size_t restTo = 70000 + rnd.below(30000);
    std::string stream = "\r\n+CMGL: 1,1,,39\r\n";
    while (stream.size() < reportAt) stream += "07911326040000F0040B9113466100\r\n";
    if (rnd.chance(0.7)) stream += "\r\n+YPSTM: 1\r\n";
    while (stream.size() < restTo) stream += "07911326040000F0040B9113466100\r\n";
    // The filler lines hold no tag, so it takes this second list tag to try the rejoin; the other
    // choice makes the report step search a long text instead.
    stream += rnd.chance(0.5) ? "+CMGL: 2,1,,39\r\nAB\r\n" : "\r\n+YPASR: 1\r\n";
    stream += "\r\nOK\r\n" + randomStream(rnd, 3000);
    runBoth(seed, stream, rnd, false);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace kovra
