/*
 * Checks the conversions between texts and hexadecimal PDUs directly, with no modem in between.
 * Deliveries are built by deliverPdu or deliverOf and submits are read by parseSubmit; one test
 * passes a parsed submit straight on to deliverOf, which ties both directions together. Expected
 * strings are literals, and where one field matters the test cuts it out by an offset that holds
 * only for the short address used there.
 */
#include <gtest/gtest.h>

#include <array>
#include <chrono>

#include "sim/pdu.h"

namespace {

using kovra::sim::Address;
using kovra::sim::TimeStamp;

TEST(Pdu, DeliverMatchesThePublishedExample) {
  // The widely published SMS-DELIVER of "hellohello" (service centre
  // +27381000015, sender 27838890001 of type C8, sent 99-03-29 15:16:59 +02:00).
  const TimeStamp stamp{99, 3, 29, 15, 16, 59, 8};
  EXPECT_EQ(kovra::sim::deliverPdu({"27381000015", 0x91}, {"27838890001", 0xC8}, stamp, "hellohello"),
            "07917283010010F5040BC87238880900F10000993092516195800AE8329BFD4697D9EC37");
}

TEST(Pdu, DefaultAlphabetTextsPackAsSeptets) {
  struct Case {
    const char* what;
    const char* text;
    const char* userData;  // the length octet and the packed septets
  };
  // The length octet counts septets, not octets: € is 1B 65, two septets that pack to 9B 32.
  const Case cases[] = {
      {"eight septets fill seven octets", "abcdefgh", "0861F1985C369FD1"},
      {"an escaped character takes two septets", "€", "029B32"},
      {"@ is septet zero", "@", "0100"},
      {"a character outside the alphabet becomes ?", "ж", "013F"},
      {"empty", "", "00"},
  };
  for (const Case& c : cases) {
    const std::string pdu = kovra::sim::deliverPdu({}, {"1", 0x81}, TimeStamp{}, c.text);
    // service centre 00, first octet 04, address 01 81 F1, PID, DCS, 7 stamp octets
    EXPECT_EQ(pdu.substr(2 + 2 + 6 + 4 + 14), c.userData) << c.what;
  }
}

TEST(Pdu, LongTextIsCutAt160Septets) {
  const std::string pdu = kovra::sim::deliverPdu({}, {"1", 0x81}, TimeStamp{}, std::string(200, 'a'));
  EXPECT_EQ(pdu.substr(28, 2), "A0");
  EXPECT_EQ(kovra::sim::tpduLength(pdu), 14 + 140);  // header octets, then 160 septets in 140
}

TEST(Pdu, SubmitIsReadAndDeliveredBackWithItsUserData) {
  // SMS-SUBMIT of "hellohello" to +46708251358, relative validity.
  const auto submit = kovra::sim::parseSubmit("0011000B916407281553F80000AA0AE8329BFD4697D9EC37");
  ASSERT_TRUE(submit);
  EXPECT_EQ(submit->destination.digits, "46708251358");
  EXPECT_EQ(submit->destination.type, 0x91);
  EXPECT_EQ(submit->udl, 10);
  EXPECT_EQ(kovra::sim::toHex(submit->userData), "E8329BFD4697D9EC37");
  // The packed text is carried over undecoded, while the submit's reference and its validity
  // period AA have no place in the delivery.
  const std::string deliver =
      kovra::sim::deliverOf({}, {"46708251358", 0x91}, TimeStamp{99, 3, 29, 15, 16, 59, 8}, *submit);
  EXPECT_EQ(deliver, "00040B916407281553F80000993092516195800AE8329BFD4697D9EC37");
}

TEST(Pdu, MalformedSubmitsAreRefused) {
  // In turn: nothing, half an octet, no message after the service centre, a digit that is not
  // hexadecimal, an address cut short, and a first octet 04 whose low bits do not mean submit.
  for (const char* bad : {"", "0", "00", "0G11", "0011000B91640728", "0004000B916407281553F80000AA0A"}) {
    EXPECT_FALSE(kovra::sim::parseSubmit(bad)) << bad;
  }
  EXPECT_EQ(kovra::sim::tpduLength("XYZ"), -1);
  EXPECT_EQ(kovra::sim::tpduLength("07917283010010F5"), 0);
}

TEST(Pdu, StatusReportRequestIsRead) {
  const auto asked = kovra::sim::parseSubmit("0031000B916407281553F80000AA0AE8329BFD4697D9EC37");
  const auto plain = kovra::sim::parseSubmit("0011000B916407281553F80000AA0AE8329BFD4697D9EC37");
  ASSERT_TRUE(asked && plain);
  EXPECT_TRUE(asked->statusReport);
  EXPECT_FALSE(plain->statusReport);
}

TEST(Pdu, TimeStampsAreUtc) {
  using namespace std::chrono;
  struct Case {
    const char* what;
    system_clock::time_point when;
    TimeStamp stamp;
  };
  const Case cases[] = {
      {"the epoch", system_clock::time_point{}, {70, 1, 1, 0, 0, 0, 0}},
      {"a leap day", sys_days{year{2028} / 2 / 29} + hours{13} + minutes{7} + seconds{9}, {28, 2, 29, 13, 7, 9, 0}},
      {"the last second of a year", sys_days{year{2030} / 12 / 31} + hours{23} + minutes{59} + seconds{59},
       {30, 12, 31, 23, 59, 59, 0}},
  };
  for (const Case& c : cases) {
    const TimeStamp got = kovra::sim::timeStampOf(c.when);
    // Arrays compare all seven fields at once; the extra parentheses keep the macro from splitting
    // at their commas.
    EXPECT_EQ((std::array{got.year, got.month, got.day, got.hour, got.minute, got.second, got.quarterHours}),
              (std::array{c.stamp.year, c.stamp.month, c.stamp.day, c.stamp.hour, c.stamp.minute, c.stamp.second,
                          c.stamp.quarterHours}))
        << c.what;
  }
}

// Packed USSD text carries no length, so spare bits could be read as a character. Seven septets
// are 49 of 56 bits, and CR, 0D, moved up one bit gives the last octet 1A. Eight septets fill all
// 56, and one leaves a single spare bit.
TEST(Pdu, UssdPackingPadsSevenSpareBitsWithACarriageReturn) {
  struct Case {
    const char* what;
    const char* text;
    const char* hex;
  };
  const Case cases[] = {
      // Seven septets leave seven bits: the CR fills them instead of a zero "@".
      {"seven septets", "1234567", "31D98C56B3DD1A"},
      {"eight septets fill seven octets", "12345678", "31D98C56B3DD70"},
      {"one septet", "A", "41"},
  };
  for (const Case& c : cases) EXPECT_EQ(kovra::sim::ussdPacked(c.text), c.hex) << c.what;
}

}  // namespace
