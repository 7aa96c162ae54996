// A tiny SMS PDU codec, only as much as the simulated network needs.
#include "sim/pdu.h"

#include <cstddef>
#include <ctime>
#include <vector>

namespace kovra::sim {

namespace {

// Builds and reads SMS PDUs as raw octets in a std::string, with hexadecimal only at the outer
// edge. The builders join a service-centre part, a first octet, an address, time stamps and user
// data in the fixed order the receiver expects, then call toHex. Plain text goes through septetsOf
// and pack, while a submitted message is split by parseSubmit and its user data reused unchanged
// by deliverOf. The functions share no state, so they can be called in any order.
constexpr size_t kMaxSeptets = 160;
constexpr uint8_t kEscape = 0x1B;
constexpr uint8_t kUnknown = 0x3F;  // "?"
constexpr uint8_t kDeliverFirstOctet = 0x04;  // SMS-DELIVER, no more messages waiting
constexpr uint8_t kHeaderFlag = 0x40;
constexpr uint8_t kSubmitType = 0x01;
constexpr uint8_t kStatusReportFlag = 0x20;  // TP-SRR of a submit
constexpr uint8_t kStatusReportFirstOctet = 0x06;  // SMS-STATUS-REPORT, no more messages waiting
constexpr uint8_t kStatusReceived = 0x00;
constexpr uint8_t kCarriageReturn = 0x0D;

// Characters of the default alphabet that are not ASCII at their own code,
// and those reached through the escape: UTF-8 text, then the septet.
struct Mapping {
  const char* utf8;
  uint8_t septet;
  // When set, the character costs two septets, the escape and then the code: "€" becomes 1B 65.
  bool escaped;
};
constexpr Mapping kMappings[] = {
    {"@", 0x00, false},  {"£", 0x01, false}, {"$", 0x02, false}, {"¥", 0x03, false}, {"è", 0x04, false},
    {"é", 0x05, false},  {"ù", 0x06, false}, {"ì", 0x07, false}, {"ò", 0x08, false}, {"Ç", 0x09, false},
    {"Ø", 0x0B, false},  {"ø", 0x0C, false}, {"Å", 0x0E, false}, {"å", 0x0F, false}, {"_", 0x11, false},
    {"Æ", 0x1C, false},  {"æ", 0x1D, false}, {"ß", 0x1E, false}, {"É", 0x1F, false}, {"¤", 0x24, false},
    {"¡", 0x40, false},  {"Ä", 0x5B, false}, {"Ö", 0x5C, false}, {"Ñ", 0x5D, false}, {"Ü", 0x5E, false},
    {"§", 0x5F, false},  {"¿", 0x60, false}, {"ä", 0x7B, false}, {"ö", 0x7C, false}, {"ñ", 0x7D, false},
    {"ü", 0x7E, false},  {"à", 0x7F, false}, {"^", 0x14, true},  {"{", 0x28, true},  {"}", 0x29, true},
    {"\\", 0x2F, true},  {"[", 0x3C, true},  {"~", 0x3D, true},  {"]", 0x3E, true},  {"|", 0x40, true},
    {"€", 0x65, true},
};

// True when a byte can be used as its own septet. An ASCII character left out here needs a row in
// kMappings, or it is sent as "?", as the backquote is.
bool sameAscii(unsigned char c) {
  if (c == '\n' || c == '\r') return true;
  if (c < 0x20 || c >= 0x7F) return false;
  // The ASCII codes the default alphabet gives to other characters.
  return c != '@' && c != '$' && c != '_' && c != '`' && c != '[' && c != '\\' && c != ']' && c != '^' &&
         c != '{' && c != '|' && c != '}' && c != '~';
}

std::vector<uint8_t> septetsOf(std::string_view text) {
  std::vector<uint8_t> out;
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    size_t taken = 1;
    bool mapped = false;
    if (sameAscii(c)) {
      out.push_back(c);
      mapped = true;
    } else {
      for (const Mapping& m : kMappings) {
        const std::string_view utf8(m.utf8);
        // Compares the whole UTF-8 sequence at this position, so a character of several bytes is
        // consumed at once and its later bytes are not looked up alone.
        if (text.substr(i).starts_with(utf8)) {
          if (m.escaped) out.push_back(kEscape);
          out.push_back(m.septet);
          taken = utf8.size();
          mapped = true;
          break;
        }
      }
    }
    if (!mapped) {
      out.push_back(kUnknown);
      // One "?" for a whole UTF-8 sequence, not one per byte.
      while (i + taken < text.size() && (static_cast<unsigned char>(text[i + taken]) & 0xC0) == 0x80) ++taken;
    }
    i += taken;
  }
  // The limit counts septets, escapes included: 160 of them fill 140 octets. If the 160th is an
  // escape, 159 remain.
  if (out.size() > kMaxSeptets) {
    out.resize(kMaxSeptets);
    // An escape with its character cut off would change the next message part.
    if (out.back() == kEscape) out.pop_back();
  }
  return out;
}

std::string pack(const std::vector<uint8_t>& septets) {
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (uint8_t s : septets) {
    // Each septet goes in above the bits still waiting, and full octets leave from the bottom. For
    // "hi", 68 and 69 combine to 34E8, which comes out as E8 34.
    bits |= static_cast<unsigned>(s & 0x7F) << count;
    count += 7;
    while (count >= 8) {
      out.push_back(static_cast<char>(bits & 0xFF));
      bits >>= 8;
      count -= 8;
    }
  }
  // Leftover bits make a last octet whose upper bits are zero.
  if (count > 0) out.push_back(static_cast<char>(bits & 0xFF));
  return out;
}

uint8_t semiOctets(int value) {
  // Two decimal digits with the tens in the low nibble: 26 becomes 0x62. Negative values count as
  // 0, and only the last two digits of larger ones are kept.
  const int v = value < 0 ? 0 : value % 100;
  return static_cast<uint8_t>(((v % 10) << 4) | (v / 10));
}

// Digits two to an octet, low nibble first, an odd count padded with F.
std::string swappedDigits(const std::string& digits) {
  std::string out;
  for (size_t i = 0; i < digits.size(); i += 2) {
    // Expects nothing but decimal digits, which addressOf and parseSubmit ensure. "491" becomes 94
    // F1.
    const int low = digits[i] - '0';
    const int high = i + 1 < digits.size() ? digits[i + 1] - '0' : 0xF;
    out.push_back(static_cast<char>((high << 4) | (low & 0xF)));
  }
  return out;
}

std::string smscPart(const Address& smsc) {
  if (smsc.digits.empty()) return std::string(1, '\0');
  const std::string digits = swappedDigits(smsc.digits);
  // This length counts octets, type octet included, so four digits give 3. The length in
  // addressPart counts digits instead, and the two must not be exchanged. With no digits, the part
  // is a single zero octet.
  std::string out(1, static_cast<char>(digits.size() + 1));
  out.push_back(static_cast<char>(smsc.type));
  return out + digits;
}

std::string addressPart(const Address& a) {
  std::string out(1, static_cast<char>(a.digits.size()));
  out.push_back(static_cast<char>(a.type));
  return out + swappedDigits(a.digits);
}

std::string stampPart(const TimeStamp& t) {
  std::string out;
  for (int field : {t.year, t.month, t.day, t.hour, t.minute, t.second}) {
    out.push_back(static_cast<char>(semiOctets(field)));
  }
  uint8_t zone = semiOctets(t.quarterHours < 0 ? -t.quarterHours : t.quarterHours);
  // The tens digit lies in the low nibble, so its top bit is 0x08: one hour west, -4 quarters,
  // becomes 0x48.
  if (t.quarterHours < 0) zone |= 0x08;  // the sign sits in the first digit's top bit
  out.push_back(static_cast<char>(zone));
  return out;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

TimeStamp timeStampOf(std::chrono::system_clock::time_point when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm utc{};
  gmtime_r(&t, &utc);
  TimeStamp s;
  // tm_year counts from 1900 and tm_mon from 0, so 126 becomes 26 and January becomes 1.
  s.year = utc.tm_year % 100;
  s.month = utc.tm_mon + 1;
  s.day = utc.tm_mday;
  s.hour = utc.tm_hour;
  s.minute = utc.tm_min;
  s.second = utc.tm_sec;
  return s;
}

Address addressOf(std::string_view number) {
  Address a;
  if (number.starts_with('+')) {
    number.remove_prefix(1);
  } else {
    a.type = 0x81;  // unknown type, ISDN numbering plan
  }
  for (char c : number) {
    // Anything but a digit is dropped, so spaces and dashes in a number do no harm to the nibble
    // packing.
    if (c >= '0' && c <= '9') a.digits.push_back(c);
  }
  return a;
}

std::string numberOf(const Address& address) {
  // Tests only the type-of-number bits, so the numbering plan does not matter: 0x91 gets its "+"
  // back, 0x81 does not.
  return (address.type & 0x70) == 0x10 ? "+" + address.digits : address.digits;
}

std::string toHex(std::string_view octets) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(octets.size() * 2);
  for (char c : octets) {
    // Without the cast, an octet from 0x80 up could be negative where char is signed and index
    // outside kDigits.
    const auto b = static_cast<unsigned char>(c);
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0xF]);
  }
  return out;
}

// All or nothing: an odd length or one bad digit gives no result. An empty input gives an empty
// string, so callers that need octets check for that themselves.
std::optional<std::string> fromHex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int high = hexDigit(hex[i]);
    const int low = hexDigit(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>((high << 4) | low));
  }
  return out;
}

std::string deliverPdu(const Address& smsc, const Address& sender, const TimeStamp& stamp, std::string_view text) {
  const std::vector<uint8_t> septets = septetsOf(text);
  std::string pdu = smscPart(smsc);
  pdu.push_back(static_cast<char>(kDeliverFirstOctet));
  pdu += addressPart(sender);
  pdu.push_back('\0');  // protocol identifier
  pdu.push_back('\0');  // default alphabet, no class
  pdu += stampPart(stamp);
  // The length is in septets, not packed octets: 8 characters of one septet each give 8 here and 7
  // octets after it.
  pdu.push_back(static_cast<char>(septets.size()));
  pdu += pack(septets);
  return toHex(pdu);
}

std::optional<Submit> parseSubmit(std::string_view hex) {
  const auto bytes = fromHex(hex);
  if (!bytes) return std::nullopt;
  const std::string& b = *bytes;
  auto at = [&b](size_t i) { return static_cast<uint8_t>(b[i]); };
  size_t pos = 0;
  if (b.empty()) return std::nullopt;
  // Skips the service-centre part, whose first octet counts the octets after it. The next check
  // covers the three octets read without further tests: first octet, message reference and digit
  // count.
  pos = 1 + at(0);
  if (pos + 3 > b.size()) return std::nullopt;
  const uint8_t first = at(pos++);
  if ((first & 0x03) != kSubmitType) return std::nullopt;
  const int validity = (first >> 3) & 0x03;
  ++pos;  // message reference
  Submit s;
  s.statusReport = (first & kStatusReportFlag) != 0;
  s.hasHeader = (first & kHeaderFlag) != 0;
  const size_t digits = at(pos++);
  if (pos >= b.size()) return std::nullopt;
  s.destination.type = at(pos++);
  // The address length counts digits, so 11 digits take 6 octets. The loop stops at the digit
  // count and does not read the filler nibble of an odd number as a digit.
  const size_t octets = (digits + 1) / 2;
  if (pos + octets > b.size()) return std::nullopt;
  for (size_t i = 0; i < digits; ++i) {
    const uint8_t o = at(pos + i / 2);
    const int d = i % 2 == 0 ? (o & 0xF) : (o >> 4);
    if (d > 9) return std::nullopt;
    s.destination.digits.push_back(static_cast<char>('0' + d));
  }
  pos += octets;
  if (pos + 2 > b.size()) return std::nullopt;
  ++pos;  // protocol identifier
  s.dcs = at(pos++);
  // The validity period depends on two bits of the first octet: none for 0, one octet for the
  // relative form 2, seven for 1 and 3. A wrong skip would take a validity octet for the user data
  // length.
  if (validity == 2) pos += 1;
  if (validity == 1 || validity == 3) pos += 7;
  if (pos >= b.size()) return std::nullopt;
  s.udl = at(pos++);
  s.userData = b.substr(pos);
  return s;
}

std::string deliverOf(const Address& smsc, const Address& sender, const TimeStamp& stamp, const Submit& submit) {
  std::string pdu = smscPart(smsc);
  pdu.push_back(static_cast<char>(kDeliverFirstOctet | (submit.hasHeader ? kHeaderFlag : 0)));
  pdu += addressPart(sender);
  pdu.push_back('\0');
  pdu.push_back(static_cast<char>(submit.dcs));
  pdu += stampPart(stamp);
  pdu.push_back(static_cast<char>(submit.udl));
  // The user data is not unpacked, so its header and coding survive. That holds only while dcs,
  // udl and the header flag are passed on with it.
  pdu += submit.userData;
  return toHex(pdu);
}

std::string statusReportPdu(const Address& smsc, int reference, const Address& recipient, const TimeStamp& taken,
                            const TimeStamp& delivered) {
  std::string pdu = smscPart(smsc);
  pdu.push_back(static_cast<char>(kStatusReportFirstOctet));
  // The reference field is one octet, so 256 wraps to 0.
  pdu.push_back(static_cast<char>(reference & 0xFF));
  pdu += addressPart(recipient);
  pdu += stampPart(taken);
  pdu += stampPart(delivered);
  pdu.push_back(static_cast<char>(kStatusReceived));
  return toHex(pdu);
}

std::string ussdPacked(std::string_view text) {
  std::vector<uint8_t> septets = septetsOf(text);
  // Seven septets fill 49 of 56 bits, and the seven zero bits left would read as septet 0x00,
  // which is "@".
  if (septets.size() % 8 == 7) septets.push_back(kCarriageReturn);
  return toHex(pack(septets));
}

int tpduLength(std::string_view hex) {
  const auto bytes = fromHex(hex);
  if (!bytes || bytes->empty()) return -1;
  // The service-centre length octet does not count itself, hence the 1. A PDU of 20 octets that
  // starts with 00 gives 19.
  const size_t smsc = 1 + static_cast<uint8_t>((*bytes)[0]);
  if (smsc > bytes->size()) return -1;
  return static_cast<int>(bytes->size() - smsc);
}

}  // namespace kovra::sim
