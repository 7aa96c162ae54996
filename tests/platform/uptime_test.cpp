#include "platform/uptime.h"

#include <gtest/gtest.h>

namespace {

using namespace kovra;

TEST(Uptime, DurationsInThePlatformsForm) {
  struct Case {
    const char* what;
    double seconds;
    Duration duration;
  };
  const Case cases[] = {
      {"nothing", 0.0, 0},
      {"before boot reads as nothing", -5.0, 0},
      {"microseconds while they fit", 1.5, -1500000},
      {"the last whole second in microseconds", 2147.0, -2147000000},
      {"milliseconds past that", 2148.0, 2148000},
      {"days in milliseconds", 86400.0 * 20, 1728000000},
      {"a month up: still milliseconds, past what 32 bits hold", 86400.0 * 30, 2592000000},
      {"forever past what 64 bits hold", 1e17, kDurationForever},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(durationOfSeconds(c.seconds), c.duration) << c.what;
    if (c.seconds > 0 && c.duration != kDurationForever) {
      EXPECT_DOUBLE_EQ(durationSeconds(c.duration), c.seconds) << c.what << ": back in seconds";
    }
  }
}

TEST(Uptime, TheClockRunsForward) {
  const double first = upTimeSeconds();
  const double second = upTimeSeconds();
  EXPECT_GT(first, 0.0);
  EXPECT_GE(second, first);
  // The same clock in the platform's form, as coarse as that form is; a
  // machine up for longer than that form holds reads as forever.
  const Duration duration = upTimeDuration();
  if (duration == kDurationForever) {
    EXPECT_GT(upTimeSeconds(), durationSeconds(kDurationForever));
  } else {
    EXPECT_NEAR(durationSeconds(duration), upTimeSeconds(), 1.0);
  }
}

}  // namespace
