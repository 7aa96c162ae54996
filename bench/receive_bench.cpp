// Receive-path benchmarks: chunks in, both adjustments, every response out to
// a router. Each target is a ratio of two measurements taken in the same run
// (the pipeline against the plain reading of its steps, or one chunking of a
// listing against another), printed with PASS or FAIL; the program fails when
// a target does.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kovra/engine.h"
#include "kovra/logic_router.h"
#include "mixed_stream.h"
#include "targets.h"
#include "transport/plain_pipeline.h"
#include "transport/receive_pipeline.h"

namespace {

using kovra::bench::mixedStream;

// Both kinds of pipeline get this same text, so that their output can be compared.
constexpr std::string_view kSubstitute = "\r\n+YUSIMR: 2\r\n";

// ------------------------------------------------------------------ inputs

std::string cmglListing(std::size_t bytes) {
  const std::string pdu = "07911326040000F0040B911346610089F60000208062917314080CC8F71D14969741F977FD07";
  const std::string end = "\r\nOK\r\n";
  std::string t = "\r\n";
  // Adds whole entries while the closing OK still fits. For 10240 bytes that makes 107 entries and
  // 10170 bytes; the next entry of 96 bytes would go over. A limit too small for one entry gives
  // just the frame.
  for (int i = 0;; ++i) {
    const std::string entry = "+CMGL: " + std::to_string(i) + ",1,,39\r\n" + pdu + "\r\n";
    if (t.size() + entry.size() + end.size() > bytes) break;
    t += entry;
  }
  return t + end;
}

const std::string& listing(int kilobytes) {
  static std::map<int, std::string> made;
  // An empty string marks a size not made yet; a finished listing at least holds its OK.
  // References into a std::map survive later insertions, so callers may keep theirs while other
  // sizes are added.
  auto& l = made[kilobytes];
  if (l.empty()) l = cmglListing(static_cast<std::size_t>(kilobytes) * 1024);
  return l;
}

// What the host would do with a response: look at it.
class CountingRouter : public kovra::LogicRouter {
 public:
  void Receive(const char* text) override {
    ++texts;
    bytes += std::strlen(text);
    // Mixes in the running byte total, so the order of the lengths counts: texts of 8 and 20 bytes
    // mix in 8 and 28, in the other order 20 and 28.
    hash = hash * 1099511628211u ^ bytes;
  }
  std::size_t texts = 0;
  std::size_t bytes = 0;
  uint64_t hash = 1469598103934665603u;
};

// Cuts the stream into slices of chunk bytes, the last one shorter if need be. The chunk size must
// not be 0, or the position would never advance.
template <typename Pipeline>
void feed(Pipeline& p, const std::string& stream, std::size_t chunk, CountingRouter* router) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(stream.data());
  for (std::size_t at = 0; at < stream.size(); at += chunk) {
    const std::size_t n = std::min(chunk, stream.size() - at);
    // The two classes name their entry point differently. With if constexpr only the branch that
    // fits the type is instantiated, so neither class needs the other's method.
    if constexpr (std::is_same_v<Pipeline, kovra::ReceivePipeline>) {
      p.On_Recieve_SIO(bytes + at, n, router);
    } else {
      p.chunk(bytes + at, n, router);
    }
  }
}

// ------------------------------------------------------------- benchmarks

template <typename Pipeline>
void receive(benchmark::State& state, const std::string& stream, std::size_t chunk) {
  // One pipeline serves all iterations: its construction is not timed, and whatever it still holds
  // at the end of a pass goes into the next.
  Pipeline p(kSubstitute);
  CountingRouter router;
  for (auto _ : state) {
    feed(p, stream, chunk, &router);
    benchmark::DoNotOptimize(router.texts);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}

void BM_MixedStream(benchmark::State& state) {
  receive<kovra::ReceivePipeline>(state, mixedStream(), static_cast<std::size_t>(state.range(0)));
}
void BM_MixedStreamPlain(benchmark::State& state) {
  receive<kovra::test::PlainPipeline>(state, mixedStream(), static_cast<std::size_t>(state.range(0)));
}
// range(0): kilobytes, range(1): chunk size (0: the whole listing at once)
void BM_Listing(benchmark::State& state) {
  const std::string& l = listing(static_cast<int>(state.range(0)));
  const auto chunk = static_cast<std::size_t>(state.range(1));
  // 0 has to be replaced by the listing's size here, since feed cannot work with a chunk size of
  // 0.
  receive<kovra::ReceivePipeline>(state, l, chunk == 0 ? l.size() : chunk);
}
// Passes the chunk size on unchanged, so unlike BM_Listing it must not be registered with 0.
void BM_ListingPlain(benchmark::State& state) {
  const std::string& l = listing(static_cast<int>(state.range(0)));
  receive<kovra::test::PlainPipeline>(state, l, static_cast<std::size_t>(state.range(1)));
}

// The machine is shared: every measurement that a target uses is taken five
// times and judged by its median.
constexpr int kRepetitions = 5;
// With aggregates only, the collector is handed the median and the other statistics instead of the
// five single runs.
BENCHMARK(BM_MixedStream)->Arg(64)->Arg(1024)->Repetitions(kRepetitions)->DisplayAggregatesOnly();
BENCHMARK(BM_MixedStreamPlain)->Arg(64)->Arg(1024)->Repetitions(kRepetitions)->DisplayAggregatesOnly();
// The four sizes in 64-byte chunks show whether the cost per byte grows with the length of the
// listing; {78, 0} is the divisor of the third target.
BENCHMARK(BM_Listing)
    ->Args({10, 64})
    ->Args({20, 64})
    ->Args({40, 64})
    ->Args({78, 64})
    ->Args({78, 0})
    ->Repetitions(kRepetitions)
    ->DisplayAggregatesOnly();
// Run once only, because no target uses it; main just prints its figures.
BENCHMARK(BM_ListingPlain)->Args({10, 64})->Args({78, 64});

// Keeps the time per iteration of every benchmark, by name: the median of
// its repetitions, or its one run.
class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      // Built from function and arguments alone, so that BM_MixedStream/64/repeats:5_median is
      // stored as BM_MixedStream/64, the name main looks up.
      std::string name = r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args);
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        // The reported time is in the benchmark's unit, by default nanoseconds. A benchmark
        // registered with another unit would need another factor here.
        seconds[name] = r.GetAdjustedRealTime() * 1e-9;
      } else if (r.run_type == Run::RT_Iteration && r.repetitions <= 1) {
        seconds[name] = r.GetAdjustedRealTime() * 1e-9;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;  // per iteration
};

// Both readings hand over the same texts for the mixed stream.
bool sameTexts(std::size_t chunk) {
  CountingRouter fast, plain;
  kovra::ReceivePipeline f(kSubstitute);
  kovra::test::PlainPipeline p(kSubstitute);
  feed(f, mixedStream(), chunk, &fast);
  feed(p, mixedStream(), chunk, &plain);
  // Asking for at least one text keeps two pipelines that deliver nothing from counting as equal.
  return fast.texts > 0 && fast.texts == plain.texts && fast.bytes == plain.bytes && fast.hash == plain.hash;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();

  const auto& s = collector.seconds;
  // A missing measurement reads as -1; ratio passes that on, and judge counts it as a miss.
  auto at = [&](const std::string& name) { return s.count(name) != 0 ? s.at(name) : -1.0; };
  auto ratio = [&](const char* a, const char* b) {
    return at(a) > 0 && at(b) > 0 ? at(a) / at(b) : -1.0;
  };
  int failures = kovra::bench::judge(
      {
          {"plain reading / pipeline, 1 MB mixed stream in 64-byte chunks (at least 8)",
           ratio("BM_MixedStreamPlain/64", "BM_MixedStream/64"), 8.0, false},
          {"plain reading / pipeline, 1 MB mixed stream in 1024-byte chunks (at least 8)",
           ratio("BM_MixedStreamPlain/1024", "BM_MixedStream/1024"), 8.0, false},
          {"78 KB +CMGL listing, 64-byte chunks / one chunk (at most 1.5)",
           ratio("BM_Listing/78/64", "BM_Listing/78/0"), 1.5, true},
      },
      80, 2);
  // Runs after the benchmarks and on fresh pipelines, so it neither disturbs the timing nor
  // depends on which benchmarks were selected. Each chunk size that differs adds one failure.
  for (const std::size_t chunk : {std::size_t{64}, std::size_t{1024}}) {
    const bool same = sameTexts(chunk);
    failures += same ? 0 : 1;
    std::printf("%s  %-80s\n", same ? "PASS" : "FAIL",
                chunk == 64 ? "pipeline and plain reading hand over the same texts, 64-byte chunks"
                            : "pipeline and plain reading hand over the same texts, 1024-byte chunks");
  }

  std::printf("\n");
  // Megabytes of 10^6 bytes: the stream is about 1.05 of them, so 5 ms per pass prints as roughly
  // 210 MB/s.
  const double mb = static_cast<double>(mixedStream().size()) / 1e6;
  for (const char* chunk : {"64", "1024"}) {
    const double fast = at(std::string("BM_MixedStream/") + chunk);
    const double plain = at(std::string("BM_MixedStreamPlain/") + chunk);
    std::printf("mixed stream, %4s-byte chunks: pipeline %7.1f MB/s, plain reading %7.1f MB/s\n", chunk,
                fast > 0 ? mb / fast : 0.0, plain > 0 ? mb / plain : 0.0);
  }
  for (const int kb : {10, 20, 40, 78}) {
    const double t = at("BM_Listing/" + std::to_string(kb) + "/64");
    // Divides by the real length, not the nominal one: 20 us for the 10 KB listing is 20000 ns
    // over 10170 bytes, or 1.97 ns per byte.
    std::printf("+CMGL listing of %2d KB in 64-byte chunks: %6.2f ns per byte", kb,
                t > 0 ? t * 1e9 / static_cast<double>(listing(kb).size()) : 0.0);
    const double plain = at("BM_ListingPlain/" + std::to_string(kb) + "/64");
    // Only 10 and 78 KB have a plain measurement; the other sizes read as -1 and the bracket is
    // left out.
    if (plain > 0) std::printf(" (plain reading %.1f)", plain * 1e9 / static_cast<double>(listing(kb).size()));
    std::printf("\n");
  }
  const double whole = at("BM_Listing/78/0");
  std::printf("+CMGL listing of 78 KB in one chunk:       %6.2f ns per byte\n",
              whole > 0 ? whole * 1e9 / static_cast<double>(listing(78).size()) : 0.0);
  return failures == 0 ? 0 : 1;
}
