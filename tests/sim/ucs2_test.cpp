/*
 * Checks the conversion between UTF-8 and UCS-2 hex in both directions, and what each direction
 * does with malformed input.
 */
#include <gtest/gtest.h>

#include "sim/ucs2.h"

namespace {

TEST(Ucs2, TextsAndTheirUnits) {
  struct Case {
    const char* what;
    const char* utf8;
    const char* hex;
  };
  const Case cases[] = {
      {"ASCII", "Hi", "00480069"},
      {"two-byte character", "é", "00E9"},
      {"three-byte character", "€", "20AC"},
      {"beyond the basic plane: a surrogate pair", "\xF0\x9F\x98\x80", "D83DDE00"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kovra::sim::toUcs2Hex(c.utf8), c.hex) << c.what;
    EXPECT_EQ(kovra::sim::fromUcs2Hex(c.hex), std::string(c.utf8)) << c.what;
  }
  EXPECT_EQ(kovra::sim::fromUcs2Hex("00e9"), "é");  // lower-case digits
}

TEST(Ucs2, BytesThatAreNotUtf8BecomeTheReplacement) {
  // A byte no sequence starts with, a cut-off sequence, an overlong NUL and an encoded surrogate
  // each yield a single FFFD.
  for (const char* bad : {"\xFF", "\xC3", "\xC0\x80", "\xED\xA0\x80"}) {
    EXPECT_EQ(kovra::sim::toUcs2Hex(bad), "FFFD") << kovra::sim::toUcs2Hex(bad);
  }
}

TEST(Ucs2, MalformedHexIsRefused) {
  // Three digits make no whole unit, G is no hex digit, and a surrogate needs its other half.
  for (const char* bad : {"004", "00G1", "D83D", "DE00", "D83D0041", "Bob"}) {
    EXPECT_FALSE(kovra::sim::fromUcs2Hex(bad)) << bad;
  }
}

}  // namespace
