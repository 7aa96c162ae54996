// The few SMS PDUs the simulated network makes: an SMS-DELIVER in the 7-bit
// default alphabet, the delivery of a submitted message back to its sender,
// which keeps the submitted user data as it came, and the status report of a
// submitted message; and the packed form of a USSD text.
#ifndef KOVRA_SIM_PDU_H
#define KOVRA_SIM_PDU_H

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kovra::sim {

struct Address {
  std::string digits;  // without the "+"
  uint8_t type = 0x91;  // international, ISDN numbering plan
};

// The service-centre time stamp, as its seven semi-octet fields.
struct TimeStamp {
  int year = 26, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  int quarterHours = 0;  // the zone, in quarters of an hour east of UTC
};

// A moment of the network's clock as its time stamp: UTC, zone 0.
TimeStamp timeStampOf(std::chrono::system_clock::time_point when);

// "+4915..." into an address: a leading "+" makes it international.
Address addressOf(std::string_view number);
std::string numberOf(const Address& address);

// Text in the default alphabet, packed into septets; characters outside the
// basic table (and its escape extension) become "?". At most 160 septets are
// kept: longer texts are cut.
std::string deliverPdu(const Address& smsc, const Address& sender, const TimeStamp& stamp, std::string_view text);

// What the simulated network needs of an SMS-SUBMIT in hexadecimal (with its
// leading service-centre part): the destination and the user data with its
// header flag, coding and length.
struct Submit {
  bool statusReport = false;  // TP-SRR: the sender wants a status report
  Address destination;
  uint8_t dcs = 0;
  bool hasHeader = false;
  uint8_t udl = 0;
  std::string userData;  // raw octets
};
std::optional<Submit> parseSubmit(std::string_view hex);

// The SMS-DELIVER the network makes of a submitted message.
std::string deliverOf(const Address& smsc, const Address& sender, const TimeStamp& stamp, const Submit& submit);

// The SMS-STATUS-REPORT of a submitted message: the reference the modem
// answered +CMGS with, the recipient, when the service centre took it and
// when it was delivered; the status is "received by the recipient".
std::string statusReportPdu(const Address& smsc, int reference, const Address& recipient, const TimeStamp& taken,
                            const TimeStamp& delivered);

// A USSD text packed in the default alphabet, in hexadecimal: septets as in a
// message, with the carriage return that pads seven spare bits, so that
// they do not read as a trailing "@".
std::string ussdPacked(std::string_view text);

// Octets in the TPDU of a hexadecimal PDU: what +CMGL, +CMGR, +CMGS and
// +CMGW count, the service-centre part left out. -1 when it is not a PDU.
int tpduLength(std::string_view hex);

std::string toHex(std::string_view octets);
std::optional<std::string> fromHex(std::string_view hex);

}  // namespace kovra::sim

#endif
