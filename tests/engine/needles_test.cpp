// Searching many needles in one walk must answer exactly as one quote-aware
// search per needle does.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/needles.h"
#include "kovra/engine.h"

namespace {

using kovra::engine::NeedleSet;

TEST(NeedleSet, AgreesWithOneSearchPerNeedle) {
  // The needles overlap on purpose: RING begins RINGBACK, and NO CARRIER ends VOICE NO CARRIER. In
  // "VOICE NO CARRIER" the walk must report the long one at 0 and the short one at 6.
  const NeedleSet set{"OK", "RING", "RINGBACK", "NO CARRIER", "VOICE NO CARRIER", "+CMT: ", "> "};
  // Results come back by position, so this list must keep the order of the set above.
  const char* needles[] = {"OK", "RING", "RINGBACK", "NO CARRIER", "VOICE NO CARRIER", "+CMT: ", "> "};
  const char* pieces[] = {"OK", "O", "K", "\"", "RING", "BACK", "NO ", "CARRIER", "VOICE ", "+CMT: ", "+CMT",
                          "> ", ">", " ", "x", "\r\n"};
  std::mt19937 rng(7);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int n = std::uniform_int_distribution<int>(0, 10)(rng);
    for (int i = 0; i < n; ++i) text += pieces[std::uniform_int_distribution<size_t>(0, std::size(pieces) - 1)(rng)];
    // Left uninitialised: firstOfEach has to fill every slot, with null for a needle that is not
    // found.
    const char* first[std::size(needles)];
    set.firstOfEach(text.c_str(), first);
    const char* any = nullptr;
    for (size_t i = 0; i < std::size(needles); ++i) {
      const char* expected = Find_Sub_Str(text.c_str(), needles[i]);
      ASSERT_EQ(first[i], expected) << needles[i] << " in " << ::testing::PrintToString(text);
      // The smallest non-null result is what firstOfAny must return.
      if (expected != nullptr && (any == nullptr || expected < any)) any = expected;
    }
    ASSERT_EQ(set.firstOfAny(text.c_str()), any) << ::testing::PrintToString(text);
  }
}

}  // namespace
