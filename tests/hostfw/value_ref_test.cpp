#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "kovra/value_ref.h"

namespace {

using kovra::Value;

TEST(ValueRef, NullIsLeftAlone) {
  EXPECT_EQ(CFQRetain(nullptr), nullptr);
  CFQRelease(nullptr);
  EXPECT_EQ(kovra::referenceCount(nullptr), 0);
  EXPECT_TRUE(kovra::valueOf(nullptr).is_null());
}

// The box lives while any reference does and goes with the last; under the
// address sanitizer a missed free shows as a leak and an early one as a use
// after free.
TEST(ValueRef, TheLastReleaseFreesTheBox) {
  KovraValue* box = kovra::makeValueRef(Value{{"locationID", 0x14100000}});
  EXPECT_EQ(kovra::referenceCount(box), 1);
  EXPECT_EQ(CFQRetain(box), box);
  EXPECT_EQ(CFQRetain(box), box);
  EXPECT_EQ(kovra::referenceCount(box), 3);
  CFQRelease(box);
  CFQRelease(box);
  EXPECT_EQ(kovra::referenceCount(box), 1);
  EXPECT_EQ(kovra::valueOf(box)["locationID"], 0x14100000);
  CFQRelease(box);
}

TEST(ValueRef, ThreadsShareABox) {
  KovraValue* box = kovra::makeValueRef(Value("modem"));
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    CFQRetain(box);  // each thread's own reference, given back when it ends
    threads.emplace_back([box] {
      for (int i = 0; i < 1000; ++i) {
        CFQRelease(CFQRetain(box));
        ASSERT_EQ(kovra::valueOf(box), "modem");
      }
      CFQRelease(box);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(kovra::referenceCount(box), 1);
  CFQRelease(box);
}

}  // namespace
