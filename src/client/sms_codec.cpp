// Our own codec rather than Debian's libgammu: its PDU functions come only
// with its whole phone stack, and its GPL-2 would bind every program that
// links libkovra.
#include "client/sms_codec.h"

#include <algorithm>
#include <span>

namespace kovra::client {
namespace {

using Octets = std::span<const uint8_t>;

// ---- The default alphabet ------------------------------------------------

// Septet to code point. 0x1B is the escape to the table below; alone at the
// end of a text it reads as a space.
constexpr char32_t kGsmBasic[128] = {
    U'@',      U'\u00A3', U'$',      U'\u00A5', U'\u00E8', U'\u00E9', U'\u00F9', U'\u00EC',  // 0x00
    U'\u00F2', U'\u00C7', U'\n',     U'\u00D8', U'\u00F8', U'\r',     U'\u00C5', U'\u00E5',  // 0x08
    U'\u0394', U'_',      U'\u03A6', U'\u0393', U'\u039B', U'\u03A9', U'\u03A0', U'\u03A8',  // 0x10
    U'\u03A3', U'\u0398', U'\u039E', U' ',      U'\u00C6', U'\u00E6', U'\u00DF', U'\u00C9',  // 0x18
    U' ',      U'!',      U'"',      U'#',      U'\u00A4', U'%',      U'&',      U'\'',      // 0x20
    U'(',      U')',      U'*',      U'+',      U',',      U'-',      U'.',      U'/',       // 0x28
    U'0',      U'1',      U'2',      U'3',      U'4',      U'5',      U'6',      U'7',       // 0x30
    U'8',      U'9',      U':',      U';',      U'<',      U'=',      U'>',      U'?',       // 0x38
    U'\u00A1', U'A',      U'B',      U'C',      U'D',      U'E',      U'F',      U'G',       // 0x40
    U'H',      U'I',      U'J',      U'K',      U'L',      U'M',      U'N',      U'O',       // 0x48
    U'P',      U'Q',      U'R',      U'S',      U'T',      U'U',      U'V',      U'W',       // 0x50
    U'X',      U'Y',      U'Z',      U'\u00C4', U'\u00D6', U'\u00D1', U'\u00DC', U'\u00A7',  // 0x58
    U'\u00BF', U'a',      U'b',      U'c',      U'd',      U'e',      U'f',      U'g',       // 0x60
    U'h',      U'i',      U'j',      U'k',      U'l',      U'm',      U'n',      U'o',       // 0x68
    U'p',      U'q',      U'r',      U's',      U't',      U'u',      U'v',      U'w',       // 0x70
    U'x',      U'y',      U'z',      U'\u00E4', U'\u00F6', U'\u00F1', U'\u00FC', U'\u00E0',  // 0x78
};

constexpr uint8_t kGsmEscape = 0x1B;

struct EscapedChar {
  uint8_t septet;  // the one after 0x1B
  char32_t codePoint;
};
constexpr EscapedChar kGsmExtension[] = {
    {0x0A, U'\f'}, {0x14, U'^'}, {0x28, U'{'}, {0x29, U'}'}, {0x2F, U'\\'},
    {0x3C, U'['},  {0x3D, U'~'}, {0x3E, U']'}, {0x40, U'|'}, {0x65, U'\u20AC'},
};

// The septets of one character (one, or the escape and one), or none.
int toGsm(char32_t c, uint8_t out[2]) {
  for (uint8_t s = 0; s < 128; ++s) {
    if (s != kGsmEscape && kGsmBasic[s] == c) {
      out[0] = s;
      return 1;
    }
  }
  for (const EscapedChar& e : kGsmExtension) {
    if (e.codePoint == c) {
      out[0] = kGsmEscape;
      out[1] = e.septet;
      return 2;
    }
  }
  return 0;
}

bool inDefaultAlphabet(char32_t c) {
  uint8_t septets[2];
  return toGsm(c, septets) > 0;
}

// ---- UTF-8 and UTF-16 ------------------------------------------------------

constexpr char32_t kReplacement = 0xFFFD;

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The well-formed code point at text[i] (no overlong form, no surrogate),
// moving i past it; none, i left alone, when there is none.
std::optional<char32_t> nextCodePoint(std::string_view text, size_t& i) {
  const auto lead = static_cast<uint8_t>(text[i]);
  size_t more = 0;
  char32_t c = lead;
  char32_t least = 0;
  if (lead >= 0x80) {
    if ((lead & 0xE0) == 0xC0) {
      more = 1;
      c = lead & 0x1F;
      least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      more = 2;
      c = lead & 0x0F;
      least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      more = 3;
      c = lead & 0x07;
      least = 0x10000;
    } else {
      return std::nullopt;
    }
  }
  if (text.size() - i - 1 < more) return std::nullopt;
  for (size_t k = 1; k <= more; ++k) {
    const auto next = static_cast<uint8_t>(text[i + k]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (next & 0x3F);
  }
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return std::nullopt;
  i += 1 + more;
  return c;
}

std::optional<std::u32string> fromUtf8(std::string_view text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    const auto c = nextCodePoint(text, i);
    if (!c) return std::nullopt;
    out += *c;
  }
  return out;
}

// Big-endian UTF-16 to UTF-8; a lone surrogate or an odd last octet is U+FFFD.
std::string ucs2ToUtf8(Octets data) {
  std::string out;
  size_t i = 0;
  while (i + 1 < data.size()) {
    char32_t unit = (data[i] << 8) | data[i + 1];
    i += 2;
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < data.size()) {
      const char32_t low = (data[i] << 8) | data[i + 1];
      if (low >= 0xDC00 && low < 0xE000) {
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    appendUtf8(out, unit >= 0xD800 && unit < 0xE000 ? kReplacement : unit);
  }
  if (i < data.size()) appendUtf8(out, kReplacement);
  return out;
}

void appendUtf16(std::vector<uint8_t>& out, char32_t c) {
  auto unit = [&out](char32_t u) {
    out.push_back(static_cast<uint8_t>(u >> 8));
    out.push_back(static_cast<uint8_t>(u & 0xFF));
  };
  if (c < 0x10000) {
    unit(c);
  } else {
    unit(0xD800 + ((c - 0x10000) >> 10));
    unit(0xDC00 + ((c - 0x10000) & 0x3FF));
  }
}

// ---- Hexadecimal -------------------------------------------------------------

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<std::vector<uint8_t>> fromHex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> out;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int high = hexDigit(hex[i]);
    const int low = hexDigit(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<uint8_t>(high << 4 | low));
  }
  return out;
}

void appendHex(std::string& out, Octets data) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (uint8_t b : data) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
}

// ---- Septet packing ----------------------------------------------------------

// The first `count` septets packed in `data`; the caller has checked that
// they fit.
std::vector<uint8_t> unpackSeptets(Octets data, size_t count) {
  std::vector<uint8_t> out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const size_t bit = i * 7;
    const size_t at = bit / 8;
    const unsigned shift = bit % 8;
    unsigned value = data[at] >> shift;
    if (shift > 1 && at + 1 < data.size()) value |= data[at + 1] << (8 - shift);
    out.push_back(static_cast<uint8_t>(value & 0x7F));
  }
  return out;
}

// The header's octets, then the septets from the next septet boundary.
std::vector<uint8_t> packSeptets(Octets header, const std::vector<uint8_t>& septets, size_t* septetCount) {
  const size_t headerSeptets = (header.size() * 8 + 6) / 7;
  const size_t total = headerSeptets + septets.size();
  std::vector<uint8_t> out((total * 7 + 7) / 8, 0);
  std::copy(header.begin(), header.end(), out.begin());
  for (size_t i = 0; i < septets.size(); ++i) {
    const size_t bit = (headerSeptets + i) * 7;
    const unsigned shift = bit % 8;
    out[bit / 8] |= static_cast<uint8_t>(septets[i] << shift);
    if (shift > 1) out[bit / 8 + 1] |= static_cast<uint8_t>(septets[i] >> (8 - shift));
  }
  *septetCount = total;
  return out;
}

std::string gsmToUtf8(const std::vector<uint8_t>& septets, size_t from = 0) {
  std::string out;
  for (size_t i = from; i < septets.size(); ++i) {
    const uint8_t s = septets[i];
    if (s != kGsmEscape) {
      appendUtf8(out, kGsmBasic[s]);
      continue;
    }
    if (++i == septets.size()) {
      appendUtf8(out, U' ');
      break;
    }
    char32_t c = kGsmBasic[septets[i]];
    for (const EscapedChar& e : kGsmExtension) {
      if (e.septet == septets[i]) c = e.codePoint;
    }
    appendUtf8(out, c);
  }
  return out;
}

// ---- Reading a PDU -------------------------------------------------------------

// Hands out the octets of a PDU front to back and refuses to run past its end.
class Reader {
 public:
  explicit Reader(Octets data) : data_(data) {}
  bool octet(uint8_t& out) {
    if (pos_ >= data_.size()) return false;
    out = data_[pos_++];
    return true;
  }
  bool octets(size_t n, Octets& out) {
    if (n > data_.size() - pos_) return false;
    out = data_.subspan(pos_, n);
    pos_ += n;
    return true;
  }

 private:
  Octets data_;
  size_t pos_ = 0;
};

// Semi-octet digits, low nibble first; F is the filler.
std::string bcdNumber(uint8_t type, Octets digits, size_t maxDigits) {
  static constexpr char kDigits[] = "0123456789*#abc";
  std::string out;
  if ((type & 0x70) == 0x10) out += '+';  // international
  for (size_t i = 0; i < digits.size() * 2 && i < maxDigits; ++i) {
    const unsigned nibble = i % 2 == 0 ? digits[i / 2] & 0x0F : digits[i / 2] >> 4;
    if (nibble != 0x0F) out += kDigits[nibble];
  }
  return out;
}

bool readAddress(Reader& r, std::string& out) {
  uint8_t semiOctets = 0;
  uint8_t type = 0;
  Octets value;
  if (!r.octet(semiOctets) || !r.octet(type) || !r.octets((semiOctets + 1u) / 2, value)) return false;
  if ((type & 0x70) == 0x50) {
    out = gsmToUtf8(unpackSeptets(value, semiOctets * 4u / 7));  // alphanumeric sender
  } else {
    out = bcdNumber(type, value, semiOctets);
  }
  return true;
}

std::string twoDigits(int n) { return {static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)}; }

// "2026-01-31 14:05:09 +01:00"; empty when a field is not decimal. Each
// octet holds two digits, the first in the low nibble; the zone counts
// quarter hours and its first digit carries the sign.
bool readTimestamp(Reader& r, std::string& out) {
  Octets t;
  if (!r.octets(7, t)) return false;
  int field[7];
  for (int i = 0; i < 7; ++i) {
    const int tens = i == 6 ? t[i] & 0x07 : t[i] & 0x0F;
    const int units = t[i] >> 4;
    if (tens > 9 || units > 9) return true;
    field[i] = tens * 10 + units;
  }
  const bool west = (t[6] & 0x08) != 0;
  out = "20" + twoDigits(field[0]) + '-' + twoDigits(field[1]) + '-' + twoDigits(field[2]) + ' ' +
        twoDigits(field[3]) + ':' + twoDigits(field[4]) + ':' + twoDigits(field[5]) + ' ' + (west ? '-' : '+') +
        twoDigits(field[6] / 4) + ':' + twoDigits(field[6] % 4 * 15);
  return true;
}

enum class Coding { kSeptets, kOctets, kUcs2 };

// The alphabet of an SMS data coding scheme. Compressed text and reserved
// alphabets cannot be read as text, so they stay octets.
Coding smsCoding(uint8_t dcs) {
  if (dcs < 0x80) {
    if (dcs & 0x20) return Coding::kOctets;
    switch ((dcs >> 2) & 0x03) {
      case 0: return Coding::kSeptets;
      case 2: return Coding::kUcs2;
      default: return Coding::kOctets;
    }
  }
  if (dcs >= 0xF0) return (dcs & 0x04) ? Coding::kOctets : Coding::kSeptets;
  if (dcs >= 0xE0) return Coding::kUcs2;
  return Coding::kSeptets;  // message waiting groups and reserved ones
}

SmsAlphabet alphabetOf(Coding c) {
  switch (c) {
    case Coding::kSeptets: return SmsAlphabet::kDefault7Bit;
    case Coding::kUcs2: return SmsAlphabet::kUcs2;
    default: return SmsAlphabet::kEightBit;
  }
}

// Information elements of the user-data header; only the concatenation
// ones matter here.
bool readHeader(Octets header, SmsMessage& m) {
  size_t i = 0;
  while (i < header.size()) {
    if (header.size() - i < 2) return false;
    const uint8_t id = header[i];
    const size_t length = header[i + 1];
    i += 2;
    if (length > header.size() - i) return false;
    const Octets ie = header.subspan(i, length);
    i += length;
    SmsPart part;
    if (id == 0x00 && length == 3) {
      part = {ie[0], ie[1], ie[2]};
    } else if (id == 0x08 && length == 4) {
      part = {ie[0] << 8 | ie[1], ie[2], ie[3]};
    } else {
      continue;
    }
    if (part.count > 0 && part.number > 0 && part.number <= part.count) m.part = part;
  }
  return true;
}

bool readUserData(Reader& r, uint8_t firstOctet, uint8_t dcs, SmsMessage& m) {
  uint8_t length = 0;
  if (!r.octet(length)) return false;
  const Coding coding = smsCoding(dcs);
  m.alphabet = alphabetOf(coding);
  Octets data;
  if (!r.octets(coding == Coding::kSeptets ? (length * 7u + 7) / 8 : length, data)) return false;
  size_t headerOctets = 0;
  if (firstOctet & 0x40) {
    if (data.empty()) return false;
    headerOctets = data[0] + 1u;
    if (headerOctets > data.size() || !readHeader(data.subspan(1, data[0]), m)) return false;
  }
  switch (coding) {
    case Coding::kSeptets: {
      const size_t headerSeptets = (headerOctets * 8 + 6) / 7;  // the text starts on a septet boundary
      if (headerSeptets > length) return false;
      m.text = gsmToUtf8(unpackSeptets(data, length), headerSeptets);
      break;
    }
    case Coding::kUcs2: m.text = ucs2ToUtf8(data.subspan(headerOctets)); break;
    case Coding::kOctets: appendHex(m.text, data.subspan(headerOctets)); break;
  }
  return true;
}

// TP-VP by the validity-period format 0 to 3: none, enhanced, relative, absolute.
constexpr size_t kValidityLength[4] = {0, 7, 1, 7};

bool readTpdu(Reader& r, SmsMessage& m) {
  uint8_t first = 0;
  if (!r.octet(first)) return false;
  uint8_t octet = 0;
  uint8_t dcs = 0;
  Octets skipped;
  switch (first & 0x03) {
    case 0:
      m.kind = SmsKind::kDeliver;
      return readAddress(r, m.address) && r.octet(octet) /* PID */ && r.octet(dcs) &&
             readTimestamp(r, m.timestamp) && readUserData(r, first, dcs, m);
    case 1:
      m.kind = SmsKind::kSubmit;
      m.statusReportRequested = (first & 0x20) != 0;
      if (!r.octet(octet)) return false;
      m.messageReference = octet;
      return readAddress(r, m.address) && r.octet(octet) && r.octet(dcs) &&
             r.octets(kValidityLength[(first >> 3) & 0x03], skipped) && readUserData(r, first, dcs, m);
    case 2: {
      m.kind = SmsKind::kStatusReport;
      m.statusReportRequested = (first & 0x20) != 0;
      if (!r.octet(octet)) return false;
      m.messageReference = octet;
      std::string discharged;
      if (!readAddress(r, m.address) || !readTimestamp(r, m.timestamp) || !readTimestamp(r, discharged) ||
          !r.octet(octet)) {
        return false;
      }
      m.status = octet;
      return true;
    }
    default: return false;
  }
}

// ---- Making a PDU ------------------------------------------------------------------

constexpr size_t kSingleSeptets = 160;
constexpr size_t kPartSeptets = 153;
constexpr size_t kSingleUcs2 = 70;
constexpr size_t kPartUcs2 = 67;
constexpr size_t kMaxAddressDigits = 20;

// The destination address field, or empty when it is not a phone number.
std::vector<uint8_t> addressField(std::string_view address) {
  const bool international = !address.empty() && address.front() == '+';
  const std::string_view digits = international ? address.substr(1) : address;
  if (digits.empty() || digits.size() > kMaxAddressDigits) return {};
  std::vector<uint8_t> out = {static_cast<uint8_t>(digits.size()), static_cast<uint8_t>(international ? 0x91 : 0x81)};
  for (size_t i = 0; i < digits.size(); ++i) {
    if (digits[i] < '0' || digits[i] > '9') return {};
    const auto d = static_cast<uint8_t>(digits[i] - '0');
    if (i % 2 == 0) {
      out.push_back(static_cast<uint8_t>(0xF0 | d));
    } else {
      out.back() = static_cast<uint8_t>((out.back() & 0x0F) | d << 4);
    }
  }
  return out;
}

// Where each part ends, given what each character takes (septets or UTF-16
// units), so that no character is split.
std::vector<size_t> partEnds(const std::vector<uint8_t>& widths, size_t single, size_t perPart) {
  size_t total = 0;
  for (uint8_t w : widths) total += w;
  if (total <= single) return {widths.size()};
  std::vector<size_t> ends;
  size_t used = 0;
  for (size_t i = 0; i < widths.size(); ++i) {
    if (used + widths[i] > perPart) {
      ends.push_back(i);
      used = 0;
    }
    used += widths[i];
  }
  ends.push_back(widths.size());
  return ends;
}

}  // namespace

std::optional<SmsMessage> decodePdu(std::string_view hex) {
  const auto bytes = fromHex(hex);
  if (!bytes) return std::nullopt;
  Reader r(*bytes);
  SmsMessage m;
  uint8_t smscLength = 0;
  Octets smsc;
  if (!r.octet(smscLength) || !r.octets(smscLength, smsc)) return std::nullopt;
  if (!smsc.empty()) m.smsc = bcdNumber(smsc[0], smsc.subspan(1), smsc.size() * 2);
  if (!readTpdu(r, m)) return std::nullopt;
  return m;
}

std::vector<SubmitPdu> encodeSubmit(std::string_view address, std::string_view text, const SubmitOptions& options) {
  const std::vector<uint8_t> destination = addressField(address);
  const auto chars = fromUtf8(text);
  if (destination.empty() || !chars) return {};

  // Each character's encoding, and what it takes of a part.
  const bool septets = std::all_of(chars->begin(), chars->end(), inDefaultAlphabet);
  std::vector<std::vector<uint8_t>> encoded;
  std::vector<uint8_t> widths;
  for (char32_t c : *chars) {
    std::vector<uint8_t> units;
    if (septets) {
      uint8_t s[2];
      units.assign(s, s + toGsm(c, s));
      widths.push_back(static_cast<uint8_t>(units.size()));
    } else {
      appendUtf16(units, c);
      widths.push_back(static_cast<uint8_t>(units.size() / 2));
    }
    encoded.push_back(std::move(units));
  }
  const std::vector<size_t> ends =
      septets ? partEnds(widths, kSingleSeptets, kPartSeptets) : partEnds(widths, kSingleUcs2, kPartUcs2);
  // The header numbers parts in one octet.
  if (ends.size() > static_cast<size_t>(std::min(options.maxParts, 255))) return {};

  std::vector<SubmitPdu> pdus;
  size_t begin = 0;
  for (size_t n = 0; n < ends.size(); ++n) {
    std::vector<uint8_t> header;
    if (ends.size() > 1) {
      header = {0x05, 0x00, 0x03, options.reference, static_cast<uint8_t>(ends.size()), static_cast<uint8_t>(n + 1)};
    }
    std::vector<uint8_t> body;
    for (size_t i = begin; i < ends[n]; ++i) body.insert(body.end(), encoded[i].begin(), encoded[i].end());
    begin = ends[n];

    uint8_t first = 0x01;  // SMS-SUBMIT, no validity period
    if (!header.empty()) first |= 0x40;
    if (options.statusReport) first |= 0x20;
    size_t length = 0;
    std::vector<uint8_t> data;
    if (septets) {
      data = packSeptets(header, body, &length);
    } else {
      data = header;
      data.insert(data.end(), body.begin(), body.end());
      length = data.size();
    }
    std::vector<uint8_t> tpdu;
    tpdu.reserve(5 + destination.size() + data.size());
    tpdu.push_back(first);
    tpdu.push_back(0x00);  // the modem sets the message reference
    tpdu.insert(tpdu.end(), destination.begin(), destination.end());
    tpdu.push_back(0x00);                   // PID
    tpdu.push_back(septets ? 0x00 : 0x08);  // DCS
    tpdu.push_back(static_cast<uint8_t>(length));
    tpdu.insert(tpdu.end(), data.begin(), data.end());

    SubmitPdu pdu;
    pdu.hex = "00";  // the SIM's own service centre
    appendHex(pdu.hex, tpdu);
    pdu.tpduLength = static_cast<int>(tpdu.size());
    pdus.push_back(std::move(pdu));
  }
  return pdus;
}

bool fitsDefaultAlphabet(std::string_view text) {
  const auto chars = fromUtf8(text);
  return chars && std::all_of(chars->begin(), chars->end(), inDefaultAlphabet);
}

std::optional<std::string> decodeUssd(std::string_view text, int dcs) {
  const auto bytes = fromHex(text);
  if (!bytes || bytes->empty()) return std::string(text);  // the modem gave the text itself
  if (dcs < 0 || dcs > 0xFF) return std::nullopt;

  // The cell-broadcast schemes: language groups in the default alphabet,
  // 0x11 UCS2 after a two-septet language, general and data groups as for
  // SMS; the reserved ones read as the default alphabet.
  Coding coding = Coding::kSeptets;
  size_t skip = 0;
  if (dcs == 0x11) {
    coding = Coding::kUcs2;
    skip = 2;
  } else if ((dcs >= 0x40 && dcs < 0x80) || (dcs >= 0x90 && dcs < 0xA0)) {
    coding = smsCoding(static_cast<uint8_t>(dcs & 0x3F));
  } else if (dcs >= 0xE0 && dcs < 0xF0) {
    coding = Coding::kOctets;
  } else if (dcs >= 0xF0) {
    coding = smsCoding(static_cast<uint8_t>(dcs));
  }

  // A modem set to +CSCS="UCS2" converts the text and still reports the
  // default alphabet's scheme. Packed text with every other octet zero
  // would be mostly '@', which no network sends.
  if (coding == Coding::kSeptets && bytes->size() % 2 == 0) {
    bool ucs2 = true;
    for (size_t i = 0; i < bytes->size(); i += 2) ucs2 = ucs2 && (*bytes)[i] == 0;
    if (ucs2) coding = Coding::kUcs2;
  }

  switch (coding) {
    case Coding::kSeptets: {
      std::vector<uint8_t> septets = unpackSeptets(*bytes, bytes->size() * 8 / 7);
      // Seven spare bits at the end are a CR, not an '@'.
      if (bytes->size() % 7 == 0 && septets.back() == 0x0D) septets.pop_back();
      return gsmToUtf8(septets);
    }
    case Coding::kUcs2:
      if (bytes->size() < skip || (bytes->size() - skip) % 2 != 0) return std::nullopt;
      return ucs2ToUtf8(Octets(*bytes).subspan(skip));
    default: return std::nullopt;  // data, not text
  }
}

std::optional<std::string> ucs2HexToUtf8(std::string_view hex) {
  const auto bytes = fromHex(hex);
  if (!bytes || bytes->size() % 2 != 0) return std::nullopt;
  return ucs2ToUtf8(*bytes);
}

std::string utf8ToUcs2Hex(std::string_view text) {
  std::vector<uint8_t> units;
  for (size_t i = 0; i < text.size();) {
    auto c = nextCodePoint(text, i);
    if (!c) {
      c = kReplacement;  // one byte at a time, so that the rest survives
      ++i;
    }
    appendUtf16(units, *c);
  }
  std::string out;
  appendHex(out, units);
  return out;
}

}  // namespace kovra::client
