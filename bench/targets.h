// A benchmark's targets: ratios of two measurements of the same run, so that
// the machine's speed cancels out, each printed with PASS or FAIL.
#pragma once

#include <cstdio>
#include <initializer_list>

namespace kovra::bench {

struct RatioTarget {
  const char* what;
  double ratio;  // negative when a measurement is missing: a failure
  double bound;
  bool atMost;
};

// The number of targets missed.
inline int judge(std::initializer_list<RatioTarget> targets, int width, int decimals) {
  int failures = 0;
  std::printf("\n");
  for (const auto& t : targets) {
    const bool pass = t.ratio >= 0 && (t.atMost ? t.ratio <= t.bound : t.ratio >= t.bound);
    failures += pass ? 0 : 1;
    std::printf("%s  %-*s %.*f\n", pass ? "PASS" : "FAIL", width, t.what, decimals, t.ratio);
  }
  return failures;
}

}  // namespace kovra::bench
