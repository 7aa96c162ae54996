// SMS PDUs as the modem lists and takes them in PDU mode (+CMGF=0): the
// hexadecimal text with its leading service-centre part. Decoding reads
// SMS-DELIVER, SMS-SUBMIT and SMS-STATUS-REPORT; encoding makes SMS-SUBMITs,
// split into concatenated parts when the text does not fit one message.
// Bad input never throws and never reads out of bounds: a PDU that cannot be
// read gives no message, and a text that cannot be decoded is kept raw.
#ifndef KOVRA_CLIENT_SMS_CODEC_H
#define KOVRA_CLIENT_SMS_CODEC_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovra::client {

enum class SmsKind { kDeliver, kSubmit, kStatusReport };
enum class SmsAlphabet { kDefault7Bit, kEightBit, kUcs2 };

// The part of a long message this PDU carries (its concatenation header,
// 8-bit or 16-bit reference).
struct SmsPart {
  int reference = 0;
  int count = 1;   // parts in all
  int number = 1;  // this one's, from 1
};

struct SmsMessage {
  SmsKind kind = SmsKind::kDeliver;
  std::string smsc;     // "+4917..." or digits as they stand; empty when none
  std::string address;  // the sender of a DELIVER, the destination of a SUBMIT, the recipient of a report
  // The service-centre time stamp of a DELIVER (and of a report) as
  // "2026-01-31 14:05:09 +01:00"; empty for a SUBMIT.
  std::string timestamp;
  SmsAlphabet alphabet = SmsAlphabet::kDefault7Bit;
  std::string text;  // UTF-8; for 8-bit data, the octets in hexadecimal
  std::optional<SmsPart> part;
  int messageReference = -1;  // of a SUBMIT or a status report
  int status = -1;            // a status report's TP-ST
  bool statusReportRequested = false;
};

// The message in a hexadecimal PDU, or none when it is not one (odd length,
// not hexadecimal, cut short, fields that point past its end).
std::optional<SmsMessage> decodePdu(std::string_view hex);

// One SMS-SUBMIT ready for +CMGS: the PDU in hexadecimal, with an empty
// service-centre part ("00": the SIM's own centre), and the TPDU length
// that +CMGS=<length> takes.
struct SubmitPdu {
  std::string hex;
  int tpduLength = 0;
};

struct SubmitOptions {
  bool statusReport = false;
  // The reference of the concatenation header when the text needs several
  // parts; the caller keeps it changing from one long message to the next.
  uint8_t reference = 0;
  // At most this many parts; a longer text is refused (no PDUs).
  int maxParts = 16;
};

// The text in the default alphabet when every character is in it (its
// escape extension included), else in UCS2; one PDU when it fits (160
// septets, 70 UCS2 characters), else parts of 153 septets or 67 characters,
// never splitting an escape pair or a surrogate pair. Empty when the address
// is not a phone number, the text is not UTF-8, or it needs more parts than
// allowed.
std::vector<SubmitPdu> encodeSubmit(std::string_view address, std::string_view text, const SubmitOptions& options = {});

// Whether every character of the UTF-8 text is in the default alphabet.
bool fitsDefaultAlphabet(std::string_view text);

// The text of a USSD string as +CUSD gives it with its data coding scheme:
// 15 (and the other default-alphabet schemes) as packed septets in
// hexadecimal, 72 as UCS2 in hexadecimal; none when it cannot be read.
// A string that is not hexadecimal is the text itself (modems in IRA mode).
std::optional<std::string> decodeUssd(std::string_view text, int dcs);

// UCS2 in hexadecimal (four digits a character, surrogate pairs joined)
// to UTF-8 and back, as the phonebook and USSD use them with +CSCS="UCS2".
std::optional<std::string> ucs2HexToUtf8(std::string_view hex);
std::string utf8ToUcs2Hex(std::string_view text);

}  // namespace kovra::client

#endif
