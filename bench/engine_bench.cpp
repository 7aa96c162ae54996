// Engine benchmarks. Each target is a ratio of two measurements taken in the
// same run, so that the machine's speed cancels out; the program prints each
// ratio with PASS or FAIL, and the plain figures of the reported benchmarks.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/framing_oracle.h"
#include "kovra/at_blocks.h"
#include "kovra/engine.h"
#include "mixed_stream.h"
#include "targets.h"

namespace {

using kovra::bench::cmglEntries;
using kovra::bench::mixedStream;
using kovra::bench::operatorList;

// ------------------------------------------------------------------ inputs

const std::string kShortCsq = "\r\n+CSQ: 20,99\r\n\r\nOK\r\n";

// 80 KB of phonebook lines: nothing in it ends a response.
const std::string& noEndMarkText() {
  // Built once, on first use, and then kept, so the cost of building stays out of the timed loops
  // and pointers taken with c_str() stay valid.
  static const std::string text = [] {
    std::string t;
    // The loop stops at the first size of 81856 or more. A line here is at most 44 bytes long, so
    // the text ends below 81920 bytes, without a cut line.
    for (int i = 1; t.size() < 80 * 1024 - 64; ++i) {
      t += "+CPBR: " + std::to_string(i) + ",\"+4912345" + std::to_string(i) + "\",145,\"Name " + std::to_string(i) +
           "\"\r\n";
    }
    return t;
  }();
  return text;
}

std::string phonebookListing(int n) {
  std::string t = "\r\n";
  for (int i = 1; i <= n; ++i) {
    t += "+YCPBR: " + std::to_string(i) + ",\"+4912345" + std::to_string(i) + "\",\"Name " + std::to_string(i) +
         "\",\"\",\"\",\"user" + std::to_string(i) + "@example.org\"\r\n";
  }
  return t + "\r\nOK\r\n";
}

// ------------------------------------------------------------- benchmarks

struct Heap {
  std::unique_ptr<AtResult> result = std::make_unique<AtResult>();
  AtRequest request{};
};

// Request and result are set up before the timed loop, so only the parse is measured. The result
// is not cleared between iterations: each parse writes over what the one before it left.
void parseOnce(benchmark::State& state, const std::string& text, uint16_t cmdId, uint8_t cmdType) {
  Heap h;
  h.request.cmdId = cmdId;
  h.request.cmdType = cmdType;
  h.result->cmdType = cmdType;
  uint32_t matched = 0;
  for (auto _ : state) {
    // Using the return value keeps the compiler from dropping the call.
    benchmark::DoNotOptimize(Bk_Parse_At_Res_Message(h.result.get(), &matched, text.c_str(), &h.request));
  }
}

void BM_ParseShortCsq(benchmark::State& state) { parseOnce(state, kShortCsq, 0x0701, AT_CMD_ACTION); }

// The engine's nominal working storage: one ParsedResponse, one line area, one entry list.
void BM_ClearNominalStorage(benchmark::State& state) {
  constexpr std::size_t size = sizeof(ParsedResponse) + AT_RECV_BUFFER_SIZE + sizeof(AtEntryList);
  std::unique_ptr<char[]> storage(new char[size]);
  for (auto _ : state) {
    std::memset(storage.get(), 0, size);
    // A compiler barrier: with nothing reading the zeros, the repeated fills could otherwise be
    // removed and the ratio in main would lose its divisor.
    benchmark::ClobberMemory();
  }
}

// With no end mark to stop at, the search cannot return early, so this measures its cost over the
// whole text.
void BM_FindEndNoMark(benchmark::State& state) {
  const char* text = noEndMarkText().c_str();
  for (auto _ : state) benchmark::DoNotOptimize(Find_At_Res_End_Flg(text));
}

// Must use the same text and flags as the agreement check in main, or the ratio would rest on
// readings that were not compared.
void BM_FindEndNoMarkPlain(benchmark::State& state) {
  const char* text = noEndMarkText().c_str();
  for (auto _ : state) benchmark::DoNotOptimize(kovra::test::oracleEndOfResponse(text, false, false));
}

void generate(benchmark::State& state, const AtRequest& req) {
  char line[AT_LINE_SIZE];
  for (auto _ : state) benchmark::DoNotOptimize(Bk_Generate_At_Cmd_Line(line, &req));
}

void BM_GenerateShortLine(benchmark::State& state) {
  AtRequest req{};
  req.cmdId = 0x0701;
  req.cmdType = AT_CMD_ACTION;
  generate(state, req);
}

void BM_GenerateLongLine(benchmark::State& state) {
  AtRequest req{};
  req.cmdId = 0x0525;  // +CUSD carries the host's whole text
  req.cmdType = AT_CMD_SET;
  std::string text = "1,\"";
  text += std::string(4000, 'A');
  text += "\",15";
  // The text is 3 + 4000 + 4 = 4007 characters, 4008 with its NUL, which stays within the 4096
  // bytes of the +CUSD text block.
  std::memcpy(req.params, text.c_str(), text.size() + 1);
  req.paramLen = static_cast<uint16_t>(text.size() + 1);
  generate(state, req);
}

// The three listing parses enter no target; their times only appear in the printed table.
void BM_ParseCmgl300(benchmark::State& state) { parseOnce(state, cmglEntries(300), 0x0106, AT_CMD_SET); }
void BM_ParseYcpbr300(benchmark::State& state) { parseOnce(state, phonebookListing(300), 0x0206, AT_CMD_SET); }
void BM_ParseCops100(benchmark::State& state) { parseOnce(state, operatorList(100), 0x0517, AT_CMD_TEST); }

void BM_FrameMixedStream(benchmark::State& state) {
  const std::string& stream = mixedStream();
  const auto chunkSize = static_cast<std::size_t>(state.range(0));
  std::unique_ptr<char[]> buffer(new char[AT_RECV_BUFFER_SIZE]);
  // One byte more than a chunk, for the NUL that turns each slice into the C string the engine
  // takes.
  std::vector<char> chunk(chunkSize + 1);
  for (auto _ : state) {
    // Each pass starts with an empty buffer, so an unfinished tail of the last pass cannot change
    // the work of this one.
    buffer[0] = '\0';
    std::size_t responses = 0;
    for (std::size_t at = 0; at < stream.size(); at += chunkSize) {
      const std::size_t n = std::min(chunkSize, stream.size() - at);
      std::memcpy(chunk.data(), stream.data() + at, n);
      chunk[n] = '\0';
      uint32_t complete = 0;
      // A non-zero return drops all that was buffered, and the pass goes on with the next chunk.
      if (Bk_PreProcess_SIO_Rdata(buffer.get(), &complete, chunk.data()) != 0) buffer[0] = '\0';
      // One chunk can complete several responses, so cutting goes on until no end mark is left.
      while (const char* end = Find_At_Res_End_Flg(buffer.get())) {
        ++responses;
        // The end pointer is just past the response. The rest moves to the front with its NUL;
        // source and target can overlap, hence memmove.
        std::memmove(buffer.get(), end, std::strlen(end) + 1);
      }
    }
    benchmark::DoNotOptimize(responses);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}

BENCHMARK(BM_ParseShortCsq);
BENCHMARK(BM_ClearNominalStorage);
BENCHMARK(BM_FindEndNoMark);
BENCHMARK(BM_FindEndNoMarkPlain);
BENCHMARK(BM_GenerateShortLine);
BENCHMARK(BM_GenerateLongLine);
BENCHMARK(BM_ParseCmgl300);
BENCHMARK(BM_ParseYcpbr300);
BENCHMARK(BM_ParseCops100);
// The argument is the chunk size and becomes part of the name, as in BM_FrameMixedStream/64.
BENCHMARK(BM_FrameMixedStream)->Arg(64)->Arg(1024);

// Keeps the time per iteration of every run, by name.
class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) seconds[r.benchmark_name()] = r.GetAdjustedRealTime();
    // Without the call to the base class the usual table would not be printed.
    ConsoleReporter::ReportRuns(runs);
  }
  // Values are in the time unit of the run, nanoseconds by default. The ratios need only that both
  // sides share one unit.
  std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();

  // Checked outside the timing, so that a search that is quick but wrong fails the program. The
  // pointers can be compared because both calls read the same static text.
  const bool sameResult =
      Find_At_Res_End_Flg(noEndMarkText().c_str()) == kovra::test::oracleEndOfResponse(noEndMarkText().c_str(), false, false);
  const auto& s = collector.seconds;
  // Gives -1 when either measurement is absent, for instance filtered out on the command line;
  // judge counts that as a miss.
  auto ratio = [&](const char* a, const char* b) {
    return s.count(a) && s.count(b) && s.at(b) > 0 ? s.at(a) / s.at(b) : -1.0;
  };
  // For example, 2 us for the parse against 50 us for the clearing gives 0.04, which passes the
  // bound of 0.05.
  int failures = kovra::bench::judge(
      {
          {"short +CSQ parse / clearing 1 MB of working storage (at most 1/20)",
           ratio("BM_ParseShortCsq", "BM_ClearNominalStorage"), 1.0 / 20, true},
          {"plain 52-search framing / framing, 80 KB without end mark (at least 10)",
           ratio("BM_FindEndNoMarkPlain", "BM_FindEndNoMark"), 10.0, false},
      },
      75, 4);
  std::printf("%s  %-75s\n", sameResult ? "PASS" : "FAIL", "framing and the plain reading agree on the 80 KB text");
  failures += sameResult ? 0 : 1;
  return failures == 0 ? 0 : 1;
}
