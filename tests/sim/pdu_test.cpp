/*
 * Checks SMS PDUs written as hexadecimal text, two digits to an octet. Deliver PDUs are built from
 * addresses, a time stamp and a text; a submit PDU is parsed and its packed user data is handed on
 * in a deliver. Expected values are spelled out in full or cut out at fixed offsets.
 */
#include <gtest/gtest.h>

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
  // The euro sign becomes septet 0x1B followed by 0x65; packed low bits first that is 0x1B + (0x65
  // << 7) = 0x329B, stored as octets 9B 32 behind a length of 2.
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
  // The limit counts septets: 160 * 7 / 8 = 140 octets. tpduLength leaves out the service centre
  // octet and counts the user data length, so the header is 1 + 3 + 2 + 7 + 1 = 14.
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
  const std::string deliver =
      kovra::sim::deliverOf({}, {"46708251358", 0x91}, TimeStamp{99, 3, 29, 15, 16, 59, 8}, *submit);
  EXPECT_EQ(deliver, "00040B916407281553F80000993092516195800AE8329BFD4697D9EC37");
}

TEST(Pdu, MalformedSubmitsAreRefused) {
  for (const char* bad : {"", "0", "00", "0G11", "0011000B91640728", "0004000B916407281553F80000AA0A"}) {
    EXPECT_FALSE(kovra::sim::parseSubmit(bad)) << bad;
  }
  EXPECT_EQ(kovra::sim::tpduLength("XYZ"), -1);
  // Here 07 announces the seven service centre octets that follow, so the part behind them is
  // empty and its length is 0, not an error.
  EXPECT_EQ(kovra::sim::tpduLength("07917283010010F5"), 0);
}

}  // namespace
