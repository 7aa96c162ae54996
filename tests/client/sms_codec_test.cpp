#include "client/sms_codec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

namespace kovra::client {
namespace {

// The response column of a row of real-responses.tsv, its escapes undone.
std::string responseOfRow(const std::string& id) {
  std::ifstream in(KOVRA_TEST_DATA_DIR "/real-responses.tsv");
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::istringstream columns(line);
    for (std::string field; std::getline(columns, field, '\t');) fields.push_back(field);
    if (fields.size() < 3 || fields[0] != id) continue;
    std::string out;
    const std::string& escaped = fields[2];
    for (size_t i = 0; i < escaped.size(); ++i) {
      if (escaped[i] != '\\' || i + 1 == escaped.size()) {
        out += escaped[i];
        continue;
      }
      const char c = escaped[++i];
      if (c == 'r') out += '\r';
      else if (c == 'n') out += '\n';
      else if (c == 't') out += '\t';
      else if (c == 'x' && i + 2 < escaped.size()) {
        out += static_cast<char>(std::stoi(escaped.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        out += c;
      }
    }
    return out;
  }
  ADD_FAILURE() << "no row " << id;
  return {};
}

// The PDU lines of a row: what is left of its words once the echo, the
// +CMGL/+CMGR/+CDS headers and the final result are set aside.
std::vector<std::string> pdusOfRow(const std::string& id) {
  std::vector<std::string> pdus;
  std::string word;
  for (char c : responseOfRow(id) + '\n') {
    if (c != '\r' && c != '\n' && c != ' ') {
      word += c;
      continue;
    }
    if (word.size() >= 20 && word[0] != '+') pdus.push_back(word);
    word.clear();
  }
  return pdus;
}

// Whether the text is UTF-8: only then does it survive the trip through
// UCS2, where bytes that are not become U+FFFD.
bool isUtf8(const std::string& text) { return ucs2HexToUtf8(utf8ToUcs2Hex(text)) == text; }

struct Expected {
  const char* what;
  std::string pdu;
  SmsKind kind;
  const char* smsc;
  const char* address;
  const char* timestamp;
  SmsAlphabet alphabet;
  std::string text;
  std::optional<SmsPart> part;
  int messageReference;
  int status;
};

void expectMessage(const Expected& e) {
  SCOPED_TRACE(e.what);
  const auto m = decodePdu(e.pdu);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->kind, e.kind);
  EXPECT_EQ(m->smsc, e.smsc);
  EXPECT_EQ(m->address, e.address);
  EXPECT_EQ(m->timestamp, e.timestamp);
  EXPECT_EQ(m->alphabet, e.alphabet);
  EXPECT_EQ(m->text, e.text);
  ASSERT_EQ(m->part.has_value(), e.part.has_value());
  if (m->part) {
    EXPECT_EQ(m->part->reference, e.part->reference);
    EXPECT_EQ(m->part->count, e.part->count);
    EXPECT_EQ(m->part->number, e.part->number);
  }
  EXPECT_EQ(m->messageReference, e.messageReference);
  EXPECT_EQ(m->status, e.status);
}

constexpr auto kDeliver = SmsKind::kDeliver;
constexpr auto kSubmit = SmsKind::kSubmit;
constexpr auto kReport = SmsKind::kStatusReport;
constexpr auto k7Bit = SmsAlphabet::kDefault7Bit;
constexpr auto k8Bit = SmsAlphabet::kEightBit;
constexpr auto kUcs2 = SmsAlphabet::kUcs2;

struct RealRow {
  const char* row;
  SmsKind kind;
  const char* smsc;
  const char* address;
  const char* timestamp;
  SmsAlphabet alphabet;
  const char* text;
  std::optional<SmsPart> part;
  int messageReference;
  int status;
};

const RealRow kRealRows[] = {
    {"mm-038", kDeliver, "+34607003110", "22167", "2013-03-19 16:19:13 +01:00", k7Bit,
     "Bienvenido a Vodafone. Gracias por elegirnos. Recuerda que puedes gestionar todos tus servicios de forma "
     "rapida y comoda en \"Mi Vodafone\" www.mivf.es",
     {}, -1, -1},
    {"mm-041", kDeliver, "+34607003110", "22167", "2013-03-19 16:19:13 +01:00", k7Bit,
     "Bienvenido a Vodafone. Gracias por elegirnos. Recuerda que puedes gestionar todos tus servicios de forma "
     "rapida y comoda en \"Mi Vodafone\" www.mivf.es",
     {}, -1, -1},
    {"mm-042", kDeliver, "+16363848829", "+16122001127", "2015-09-15 14:46:22 -05:00", k7Bit,
     "Darmok! Darmok and Jalad at Tanagra", {}, -1, -1},
    {"mm-043", kReport, "+34656000311", "639335936", "2012-09-11 07:40:36 +02:00", k7Bit, "", {}, 90, 0x30},
    // A 16-bit reference; the text starts after the header's fill bit.
    {"mm-044", kDeliver, "+31653131316", "1002", "2011-06-29 23:32:19 +02:00", k7Bit,
     "Welkom, bel om uw Voicemail te beluisteren naar +31612001233 (PrePay: *100*1233#). Voicemail ontvangen is "
     "altijd gratis. Voor gebruik van mobiel interne",
     SmsPart{16, 2, 1}, -1, -1},
    {"gm-124", kDeliver, "+358405202000", "+358456709855", "2006-09-06 18:46:31 +02:00", k7Bit, "Test", {}, -1,
     -1},
    {"gm-125", kReport, "+420602909909", "602396602", "2012-02-14 10:55:45 +01:00", k7Bit, "", {}, 180, 0},
    // Octets after the user data are left alone.
    {"gm-126", kDeliver, "+34632100111", "9494", "2012-08-07 10:52:03 +01:00", k7Bit,
     "llamada perdida de: +34617653167 on 07/08  at  11:19.", {}, -1, -1},
    // 8-bit class 1, the user data all header (a picture element).
    {"gm-127", kDeliver, "+351911616161", "+351916165705", "2004-02-13 10:46:54 +00:00", k8Bit, "", {}, -1,
     -1},
};

TEST(SmsCodec, DecodesRealPdus) {
  for (const RealRow& row : kRealRows) {
    const std::vector<std::string> pdus = pdusOfRow(row.row);
    ASSERT_FALSE(pdus.empty()) << row.row;
    for (const std::string& pdu : pdus) {
      expectMessage({row.row, pdu, row.kind, row.smsc, row.address, row.timestamp, row.alphabet, row.text,
                     row.part, row.messageReference, row.status});
    }
  }
  // An odd number of digits (mm-039, mm-040, the last one also cut), and
  // characters that are not digits at all (gm-128).
  for (const char* row : {"mm-039", "mm-040", "gm-128"}) {
    const std::vector<std::string> pdus = pdusOfRow(row);
    ASSERT_FALSE(pdus.empty()) << row;
    for (const std::string& pdu : pdus) EXPECT_FALSE(decodePdu(pdu)) << row << ": " << pdu;
  }
}

// Without a service centre, from "123", at 2026-01-12 14:05:00 +01:00.
const std::string kStamp = "62102141500040";
const char* const kWhen = "2026-01-12 14:05:00 +01:00";

std::string deliver(const std::string& firstOctet, const std::string& dcs, const std::string& userData) {
  return "00" + firstOctet + "038121F300" + dcs + kStamp + userData;
}

TEST(SmsCodec, DecodesMadeUpPdus) {
  const Expected cases[] = {
      {"the classic DELIVER: its zone octet 08 is a sign on zero quarters",
       "07911326040000F0040B911346610089F60000208062917314080CC8F71D14969741F977FD07", kDeliver,
       "+31624000000", "+31641600986", "2002-08-26 19:37:41 -00:00", k7Bit, "How are you?", {}, -1, -1},
      {"a zone west of Greenwich with minutes", "0004038121F300006210214150004902C834", kDeliver, "", "123",
       "2026-01-12 14:05:00 -03:30", k7Bit, "Hi", {}, -1, -1},
      {"an alphanumeric sender", "000409D0CBB75D1E060000" + kStamp + "02C834", kDeliver, "", "Kovra", kWhen,
       k7Bit, "Hi", {}, -1, -1},
      {"escapes: the euro, an unknown one, a lone one at the end", deliver("04", "00", "069BF22688DF00"),
       kDeliver, "", "123", kWhen, k7Bit, "\u20ACAx ", {}, -1, -1},
      {"UCS2 with a surrogate pair and a lone surrogate", deliver("04", "08", "0A0416D83DDE00D8000041"),
       kDeliver, "", "123", kWhen, kUcs2, "\u0416\U0001F600\uFFFDA", {}, -1, -1},
      {"an 8-bit reference, the text after one fill bit", deliver("44", "00", "090500032A03029069"), kDeliver,
       "", "123", kWhen, k7Bit, "Hi", SmsPart{42, 3, 2}, -1, -1},
      {"an unknown element passed over", deliver("44", "04", "0E0B05041234567800032A0201C834"), kDeliver, "",
       "123", kWhen, k8Bit, "C834", SmsPart{42, 2, 1}, -1, -1},
      {"a part numbered 0 is no part", deliver("44", "04", "07050003010200C8"), kDeliver, "", "123", kWhen,
       k8Bit, "C8", {}, -1, -1},
      {"a relative validity period", "0011000B916407281553F80000AA0AE8329BFD4697D9EC37", kSubmit, "",
       "+46708251358", "", k7Bit, "hellohello", {}, 0, -1},
      {"an enhanced validity period", "000907038121F3000001000000000000" "02C834", kSubmit, "", "123", "",
       k7Bit, "Hi", {}, 7, -1},
      {"an absolute validity period and a report asked for", "003907038121F30000" + kStamp + "02C834", kSubmit,
       "", "123", "", k7Bit, "Hi", {}, 7, -1},
  };
  for (const Expected& e : cases) expectMessage(e);
  EXPECT_TRUE(decodePdu("003907038121F30000" + kStamp + "02C834")->statusReportRequested);
  EXPECT_FALSE(decodePdu("000907038121F3000001000000000000" "02C834")->statusReportRequested);
}

// One user data, 02 C834, read as each scheme's alphabet says.
TEST(SmsCodec, ReadsTheAlphabetOfEachCodingGroup) {
  struct Case {
    int dcs;
    SmsAlphabet alphabet;
    const char* text;
  };
  const Case cases[] = {
      {0x00, k7Bit, "Hi"},  {0x04, k8Bit, "C834"}, {0x08, kUcs2, "\uC834"}, {0x10, k7Bit, "Hi"},
      {0x15, k8Bit, "C834"}, {0x1A, kUcs2, "\uC834"}, {0x24, k8Bit, "C834"},  // compressed
      {0x48, kUcs2, "\uC834"}, {0xC0, k7Bit, "Hi"}, {0xD8, k7Bit, "Hi"},   {0xE0, kUcs2, "\uC834"},
      {0xE8, kUcs2, "\uC834"}, {0xF0, k7Bit, "Hi"}, {0xF4, k8Bit, "C834"},  {0xF6, k8Bit, "C834"},
  };
  for (const Case& c : cases) {
    char dcs[3];
    std::snprintf(dcs, sizeof dcs, "%02X", c.dcs);
    const auto m = decodePdu(deliver("04", dcs, "02C834"));
    ASSERT_TRUE(m) << dcs;
    EXPECT_EQ(m->alphabet, c.alphabet) << dcs;
    EXPECT_EQ(m->text, c.text) << dcs;
  }
}

TEST(SmsCodec, RefusesMalformedPdus) {
  const std::string good = "0791534850020200040C9153486507895500006090608164138004D4F29C0E";
  ASSERT_TRUE(decodePdu(good));
  const struct {
    const char* what;
    std::string pdu;
  } cases[] = {
      {"empty", ""},
      {"an odd number of digits", good.substr(0, good.size() - 1)},
      {"not hexadecimal", "07915348500202G0040C9153486507895500006090608164138004D4F29C0E"},
      {"no message after the centre", "0791534850020200"},
      {"a centre longer than the PDU", "0F915348"},
      {"the reserved message type", "0003038121F30000" + kStamp + "02C834"},
      {"a user data length beyond the data", deliver("04", "00", "05D4F29C0E")},
      {"a header longer than the user data", deliver("44", "04", "03050003")},
      {"a header longer than the septets", deliver("44", "00", "060500032A0302")},
      {"an element past the header", deliver("44", "04", "0403000301")},
  };
  for (const auto& c : cases) EXPECT_FALSE(decodePdu(c.pdu)) << c.what;
}

// Every PDU cut anywhere, and a few hundred with digits changed at random:
// nothing is read past the end (the sanitizer builds watch), and a PDU whose
// fields end where it ends is unreadable once cut.
TEST(SmsCodec, SurvivesCutAndDamagedPdus) {
  struct Fixture {
    std::string pdu;
    bool endsWithItsFields;
  };
  std::vector<Fixture> fixtures = {
      {"07911326040000F0040B911346610089F60000208062917314080CC8F71D14969741F977FD07", true},
      {"000409D0CBB75D1E060000" + kStamp + "02C834", true},
      {deliver("04", "08", "0A0416D83DDE00D8000041"), true},
      {deliver("44", "00", "090500032A03029069"), true},
      {"003907038121F30000" + kStamp + "02C834", true},
  };
  for (const char* row : {"mm-038", "mm-042", "mm-043", "mm-044", "gm-124", "gm-125", "gm-127"}) {
    fixtures.push_back({pdusOfRow(row).at(0), true});
  }
  fixtures.push_back({pdusOfRow("gm-126").at(0), false});

  std::mt19937 random(20260131);
  const char kDigits[] = "0123456789ABCDEF";
  for (const Fixture& f : fixtures) {
    ASSERT_TRUE(decodePdu(f.pdu)) << f.pdu;
    for (size_t length = 0; length < f.pdu.size(); ++length) {
      const auto m = decodePdu(f.pdu.substr(0, length));
      if (length % 2 == 1 || f.endsWithItsFields) {
        EXPECT_FALSE(m) << f.pdu.substr(0, length);
      }
    }
    for (int round = 0; round < 40; ++round) {
      std::string damaged = f.pdu;
      for (int flips = 1 + static_cast<int>(random() % 3); flips > 0; --flips) {
        damaged[random() % damaged.size()] = kDigits[random() % 16];
      }
      const auto m = decodePdu(damaged);
      if (m && m->alphabet != k8Bit) {
        EXPECT_TRUE(isUtf8(m->text)) << damaged;
      }
    }
  }
}

// The packing of known texts to "123", everything after the address.
TEST(SmsCodec, EncodesKnownTexts) {
  const struct {
    const char* text;
    const char* afterAddress;  // PID, DCS, UDL, user data
  } cases[] = {
      {"hellohello", "00000AE8329BFD4697D9EC37"},
      {"@\u00A3$\u00A5", "00000480806000"},
      {"\u0394\u03A6\u0393\u039B\u03A9\u03A0\u03A8\u03A3\u0398\u039E", "00000A10C98452B15C30190D"},
      {"\u00A4\u00A1\u00A7\u00BF\u00E0", "00000524E017FC07"},
      {"\u00C4\u00D6\u00D1\u00DC\u00E4\u00F6\u00F1\u00FC", "0000085B6ED7BBE7F7FD"},
      {"^{}\\[~]|\u20AC", "0000121BCA06B5496D5E1BDEA6B7F16D809B32"},
      {"\u0416\U0001F600", "0008060416D83DDE00"},
      {"", "000000"},
  };
  for (const auto& c : cases) {
    const auto pdus = encodeSubmit("123", c.text);
    ASSERT_EQ(pdus.size(), 1u) << c.text;
    EXPECT_EQ(pdus[0].hex, std::string("000100038121F3") + c.afterAddress) << c.text;
    EXPECT_EQ(pdus[0].tpduLength, static_cast<int>(pdus[0].hex.size() / 2 - 1)) << c.text;
  }
  EXPECT_EQ(encodeSubmit("+4915", "hellohello", {.statusReport = true})[0].hex,
            "0021000491945100000AE8329BFD4697D9EC37");
}

TEST(SmsCodec, WritesThePartHeader) {
  const SubmitOptions options{.reference = 0x2A};
  const auto septets = encodeSubmit("123", std::string(161, 'a'), options);
  ASSERT_EQ(septets.size(), 2u);
  // 160 septets: the header, one fill bit, then 'a' from bit 49.
  EXPECT_EQ(septets[0].hex.substr(0, 34), "004100038121F30000A00500032A0201C2");
  EXPECT_EQ(septets[1].hex.substr(0, 32), "004100038121F300000F0500032A0202");

  std::string cyrillic;
  for (int i = 0; i < 71; ++i) cyrillic += "\u0416";
  const auto ucs2 = encodeSubmit("123", cyrillic, options);
  ASSERT_EQ(ucs2.size(), 2u);
  EXPECT_EQ(ucs2[0].hex.substr(0, 36), "004100038121F300088C0500032A02010416");
  EXPECT_EQ(ucs2[1].hex.substr(0, 32), "004100038121F300080E0500032A0202");
}

std::string repeat(const char* s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(SmsCodec, RoundTripsThroughSubmit) {
  struct Case {
    const char* what;
    std::string text;
    SmsAlphabet alphabet;
    size_t parts;
    std::string firstPart;  // when split
  };
  const Case cases[] = {
      {"escapes", "Price: 5\u20AC [ok] {x} ~|^\\", k7Bit, 1, ""},
      {"line ends and Greek", "Line\r\nnext \u0394\u03A3 \u00E9", k7Bit, 1, ""},
      {"Cyrillic", "\u041F\u0440\u0438\u0432\u0435\u0442, \u043C\u0438\u0440", kUcs2, 1, ""},
      {"emoji", "Hi \U0001F600 there \U0001F44D", kUcs2, 1, ""},
      {"160 septets fit one", std::string(160, 'a'), k7Bit, 1, ""},
      {"161 septets take two", std::string(161, 'a'), k7Bit, 2, std::string(153, 'a')},
      {"80 euros are 160 septets", repeat("\u20AC", 80), k7Bit, 1, ""},
      {"an escape pair stays whole", std::string(152, 'a') + repeat("\u20AC", 5), k7Bit, 2, std::string(152, 'a')},
      {"three parts", std::string(307, 'b'), k7Bit, 3, std::string(153, 'b')},
      {"70 UCS2 characters fit one", repeat("\u0416", 70), kUcs2, 1, ""},
      {"71 take two", repeat("\u0416", 71), kUcs2, 2, repeat("\u0416", 67)},
      {"a surrogate pair stays whole", repeat("\u0416", 66) + repeat("\U0001F600", 3), kUcs2, 2,
       repeat("\u0416", 66)},
      {"empty", "", k7Bit, 1, ""},
  };
  for (const char* address : {"+4915112345678", "015112345678"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      const auto pdus = encodeSubmit(address, c.text, {.reference = 0x2A});
      ASSERT_EQ(pdus.size(), c.parts);
      std::string joined;
      for (size_t i = 0; i < pdus.size(); ++i) {
        EXPECT_EQ(pdus[i].tpduLength, static_cast<int>(pdus[i].hex.size() / 2 - 1));
        const auto m = decodePdu(pdus[i].hex);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->kind, kSubmit);
        EXPECT_EQ(m->smsc, "");
        EXPECT_EQ(m->address, address);
        EXPECT_EQ(m->alphabet, c.alphabet);
        EXPECT_FALSE(m->statusReportRequested);
        ASSERT_EQ(m->part.has_value(), c.parts > 1);
        if (m->part) {
          EXPECT_EQ(m->part->reference, 0x2A);
          EXPECT_EQ(m->part->count, static_cast<int>(c.parts));
          EXPECT_EQ(m->part->number, static_cast<int>(i + 1));
        }
        if (i == 0 && c.parts > 1) {
          EXPECT_EQ(m->text, c.firstPart);
        }
        joined += m->text;
      }
      EXPECT_EQ(joined, c.text);
    }
  }
}

TEST(SmsCodec, RefusesWhatItCannotSend) {
  const std::string threeParts(307, 'b');
  EXPECT_TRUE(encodeSubmit("123", threeParts, {.maxParts = 2}).empty());
  EXPECT_EQ(encodeSubmit("123", threeParts, {.maxParts = 3}).size(), 3u);
  for (const char* address : {"", "+", "++49", "12a4", "+49 151", "0049-151", "123456789012345678901"}) {
    EXPECT_TRUE(encodeSubmit(address, "hi").empty()) << address;
  }
  EXPECT_EQ(encodeSubmit("12345678901234567890", "hi").size(), 1u);
  for (const char* text : {"\xC3", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "ok\xFF", "\x80"}) {
    EXPECT_TRUE(encodeSubmit("123", text).empty()) << text;
    EXPECT_FALSE(fitsDefaultAlphabet(text)) << text;
  }
}

TEST(SmsCodec, KnowsTheDefaultAlphabet) {
  EXPECT_TRUE(fitsDefaultAlphabet(""));
  EXPECT_TRUE(fitsDefaultAlphabet("Price: 5\u20AC [ok] @\u00A3\u00A5\u00E8\u00C7\u00DF\u00BF\u00E0\f"));
  EXPECT_FALSE(fitsDefaultAlphabet("\u00E7"));  // only the capital is in it
  EXPECT_FALSE(fitsDefaultAlphabet("\u0416"));
  EXPECT_FALSE(fitsDefaultAlphabet("`"));
  EXPECT_FALSE(fitsDefaultAlphabet("\U0001F600"));
}

TEST(SmsCodec, DecodesUssd) {
  const struct {
    const char* what;
    const char* text;
    int dcs;
    std::optional<std::string> expected;
  } cases[] = {
      {"gm-118: packed, no scheme given",
       "49B41C74ACD3D16171D90D66666666666666666666B45CAC76C3CD6CB41B2D060389CB74F9FE4C07DD5CB91AA85897BF1B", 0,
       "Ihr Guthaben\u00BFL\u03983fL\u03983fL\u039834915783647410 betr\u00E4gt 7.95 Euro"},
      {"gm-119: packed, its CR padding dropped",
       "49B41C74ACD3D16171D90D32FBE52072BA0C72CA5DB45CAC76C3CD6CB41B2D060389CB74F9FE4C07D55C371CA85897BF1B", 15,
       "Ihr Guthaben f\u00FCr die Nr.4915783647410 betr\u00E4gt 5.78 Euro"},
      {"gm-120: the text itself", "Kontostand: 3.00 EUR Bitte w{hlen Sie: 1 Konto aufladen 2 CallNow Transfer", 15,
       "Kontostand: 3.00 EUR Bitte w{hlen Sie: 1 Konto aufladen 2 CallNow Transfer"},
      {"gm-121: UCS2",
       "0414043B044F00200441043F044004300432043A04380020043E002004310430043B0430043D044104350020043D043004310435"
       "04400438044204350020002A0031003000350023002E002004230441043B0443043304300020043104350441043F043B04300442"
       "043D0430002E",
       72, "Для справки о балансе наберите *105#. Услуга бесплатна."},
      {"gm-122: UCS2 from a modem that keeps the default scheme",
       "00480061007600690020006B0065007200650074003A0020003000460074002E002000460065006C007400F6006C007400F60074"
       "007400200065006700790065006E006C00650067003A0020003700370037003700460074002C002800650062006200F6006C0020"
       "007600E0007300E00072006C00E000730072006100200069007300200066006F0072006400EC007400680061007400F2003A0020"
       "0037003700370037004600740029002E0020004400EC006A00630073006F006D00610067003A002000420065006E0063007300F2"
       "00200041002E00200055006A002000540065006C0065006B006F006D002000F6006E006B00690073007A006F006C006700E0006C"
       "00F2003A0020002A0031003100310023",
       15,
       "Havi keret: 0Ft. Feltöltött egyenleg: 7777Ft,(ebböl vàsàrlàsra is fordìthatò: 7777Ft). "
       "Dìjcsomag: Bencsò A. Uj Telekom önkiszolgàlò: *111#"},
      {"hellohello", "E8329BFD4697D9EC37", 15, "hellohello"},
      {"a language group", "E8329BFD4697D9EC37", 0x01, "hellohello"},
      {"seven spare bits are a CR, not an '@'", "41E19058341E1B", 15, "ABCDEFG"},
      {"8-bit data is not text", "C834", 0x44, std::nullopt},
      {"UCS2 cut inside a character", "004100", 72, std::nullopt},
      {"a scheme that is not one", "C834", 256, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeUssd(c.text, c.dcs), c.expected) << c.what;
}

TEST(SmsCodec, DecodesUssdWithItsLanguageBeforeUcs2) {
  // gm-123: "ar" in two septets, then UCS2.
  const auto text = decodeUssd(
      "613906310635064A062F06430020003100300037002E003900330020062F002E0644060C06270644063506440627062D064A0629002000"
      "200032003000310038002D00310031002D003000390000FFFF",
      17);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->substr(0, text->find(' ')), "\u0631\u0635\u064A\u062F\u0643");
  EXPECT_NE(text->find("107.93"), std::string::npos);
}

TEST(SmsCodec, ConvertsUcs2Hex) {
  const struct {
    const char* hex;
    const char* text;
  } cases[] = {
      {"", ""},
      {"0041", "A"},
      {"00E9041620AC", "\u00E9\u0416\u20AC"},
      {"00e9", "\u00E9"},
      {"D83DDE00", "\U0001F600"},
      {"D83D0041", "\uFFFDA"},  // a high surrogate alone
      {"DE00", "\uFFFD"},       // a low one alone
  };
  for (const auto& c : cases) EXPECT_EQ(ucs2HexToUtf8(c.hex), c.text) << c.hex;
  for (const char* bad : {"004", "00G1", "004100", "0041 "}) EXPECT_FALSE(ucs2HexToUtf8(bad)) << bad;

  EXPECT_EQ(utf8ToUcs2Hex("A\U0001F600\u00E9"), "0041D83DDE0000E9");
  EXPECT_EQ(utf8ToUcs2Hex("\xFF" "A\xE2\x82"), "FFFD0041FFFDFFFD");  // bytes that are not UTF-8
}

}  // namespace
}  // namespace kovra::client
