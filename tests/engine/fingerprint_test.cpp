// The engine's behaviour on a large generated corpus, held against
// fingerprints recorded before the engine learnt the shapes of real modems'
// answers that it used to lose (a name with no blank after its colon, a list
// wrapped onto a second line, bracket groups with no comma between them,
// message headers without an alpha field, a report in front of an answer).
// On every answer without those shapes, framing (in chunks, as the transport
// feeds it), delivery and dispatch must give exactly what they gave then.
//
// To record the fingerprints anew (only ever from an engine whose behaviour
// is to be kept): KOVRA_RECORD_FINGERPRINTS=path ./fingerprint_test
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/real_responses.h"
#include "kovra/engine.h"
#include "kovra/hostfw.h"

namespace {

using kovra::test::RealResponse;

struct Case {
  std::string text;
  AtRequest request{};
};

// ---- the corpus ----

class Rng {
 public:
  explicit Rng(uint32_t seed) : gen_(seed) {}
  // std::mt19937's sequence is fixed by the standard; its distributions are not.
  uint32_t below(uint32_t n) { return n == 0 ? 0 : static_cast<uint32_t>(gen_() % n); }
  bool chance(uint32_t percent) { return below(100) < percent; }
  template <typename T, size_t N>
  const T& pick(const T (&items)[N]) {
    return items[below(N)];
  }

 private:
  std::mt19937 gen_;
};

std::string field(Rng& rng) {
  static const char* const texts[] = {"Net A", "internet", "SM", "ME", "REC UNREAD", "+31612345678",
                                      "12:30:45", "a,b", "x y", "CMNET", "0123ABCD", ""};
  switch (rng.below(9)) {
    case 0:
    case 1:
    case 2: return std::to_string(rng.below(rng.chance(80) ? 10 : 70000));
    case 3: return "\"" + std::string(rng.pick(texts)) + "\"";
    case 4: return "";
    case 5: return "(" + std::to_string(rng.below(5)) + "-" + std::to_string(rng.below(9)) + ")";
    case 6: return "(" + std::to_string(rng.below(4)) + ",\"" + rng.pick(texts) + "\"," + std::to_string(rng.below(9)) + ")";
    case 7: return "3FFFFFFF";
    default: return std::string(rng.pick(texts));
  }
}

std::string fields(Rng& rng) {
  std::string out = field(rng);
  for (uint32_t n = rng.below(6); n > 0; --n) out += "," + field(rng);
  return out;
}

// One answer or report of a random row, in the forms modems send: named
// lines (one or a listing), a data line under a header, a bare answer, a
// final result alone.
std::string generatedAnswer(Rng& rng, std::string* name) {
  const AtCmdEntry& row = AtCmdTable[rng.below(AT_CMD_TABLE_SIZE)];
  *name = row.name;
  static const char* const finals[] = {"OK", "ERROR", "+CME ERROR: 10", "+CMS ERROR: 500", "NO CARRIER", "BUSY"};
  static const char* const bare[] = {"123456789012345", "Modem mode", "RING", "0", "Manufacturer X"};
  std::string text;
  const uint32_t form = rng.below(10);
  if (form == 0) return "\r\n" + std::string(rng.pick(finals)) + "\r\n";
  if (form == 1) {
    text = "\r\n" + std::string(rng.pick(bare)) + "\r\n";
  } else if (row.name[0] != '\0') {
    const uint32_t lines = form == 2 ? 2 + rng.below(3) : 1;
    for (uint32_t i = 0; i < lines; ++i) {
      text += (i == 0 ? "\r\n" : "") + std::string(row.name) + ": " + fields(rng) + "\r\n";
      if (form == 3) text += "0891683108200805F0040D91683165\r\n";  // a PDU under its header
    }
  } else {
    text = "\r\n" + fields(rng) + "\r\n";
  }
  if (rng.chance(75)) text += "\r\n" + std::string(rng.pick(finals)) + "\r\n";
  return text;
}

AtRequest requestFor(Rng& rng, const std::string& name) {
  AtRequest r{};
  uint32_t index = 0;
  if (rng.chance(60) && !name.empty() && Find_Cmd_By_Name(&index, name.c_str()) == 0) {
    r.cmdId = AtCmdTable[index].id;
  } else {
    r.cmdId = AtCmdTable[rng.below(AT_CMD_TABLE_SIZE)].id;
  }
  r.cmdType = static_cast<uint8_t>(rng.below(4));
  r.source = rng.below(3);
  r.tag = static_cast<uint8_t>(rng.below(256));
  return r;
}

std::vector<Case> corpus() {
  const auto real = kovra::test::loadRealResponses(std::string(KOVRA_TEST_DATA_DIR) + "/real-responses.tsv");
  std::vector<Case> cases;
  for (const RealResponse& r : real) {
    Case c;
    c.text = r.stream;
    c.request.cmdId = r.cmdId;
    c.request.cmdType = r.cmdType;
    cases.push_back(c);
  }
  Rng rng(20261224);
  for (int i = 0; i < 4000; ++i) {
    Case c;
    std::string name;
    const uint32_t parts = 1 + rng.below(3);
    for (uint32_t p = 0; p < parts; ++p) {
      if (rng.chance(30) && !real.empty()) {
        const RealResponse& r = real[rng.below(static_cast<uint32_t>(real.size()))];
        c.text += r.stream;
        if (p == 0) name = r.command.substr(0, r.command.find_first_of("=?: "));
      } else {
        std::string n;
        c.text += generatedAnswer(rng, &n);
        if (p == 0) name = n;
      }
    }
    if (rng.chance(10)) c.text = "AT" + name + "\r" + c.text;  // the echo of the command line
    c.request = requestFor(rng, name);
    cases.push_back(std::move(c));
  }
  return cases;
}

// ---- the shapes whose handling was mended ----

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find("\r\n", at);
    const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!line.empty()) lines.push_back(line);
    if (end == std::string::npos) break;
    at = end + 2;
  }
  return lines;
}

bool isRow(const std::string& name) {
  uint32_t index = 0;
  return !name.empty() && name.size() < AT_CMD_NAME_SIZE && Find_Cmd_By_Name(&index, name.c_str()) == 0;
}

int commaFields(const std::string& text) {
  int fields = 1;
  bool inside = false;
  for (char c : text) {
    if (c == '"') inside = !inside;
    if (c == ',' && !inside) ++fields;
  }
  return fields;
}

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Whether the text holds one of the shapes: a row's name with no blank after
// its colon; a bracket group continuing a line that ended with a comma;
// ")("; a +CMGL header of three fields or a +CMGR header of two; a standard
// report with another line behind it that is not its own read's answer.
bool hasMendedShape(const std::string& text) {
  static const char* const reports[] = {"+CREG", "+CGREG", "+CEREG", "+C5GREG", "+CIEV", "+CGEV",
                                        "+CRING", "+CSSI", "+CSSU", "+CTZV", "+CTZE"};
  if (text.find(")(") != std::string::npos) return true;
  const auto lines = linesOf(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const size_t colon = line.find(':');
    const std::string name = colon == std::string::npos ? std::string() : line.substr(0, colon);
    if (colon != std::string::npos && Find_Sub_Str(line.c_str(), ": ") == nullptr &&
        Find_Sub_Str(line.c_str(), " = ") == nullptr && isRow(name)) {
      return true;
    }
    if (i > 0 && line[0] == '(' && lines[i - 1].back() == ',') return true;
    const std::string params = colon == std::string::npos ? std::string() : line.substr(colon + 1);
    if (name == "+CMGL" && commaFields(params) == 3) return true;
    if (name == "+CMGR" && commaFields(params) == 2) return true;
    for (const char* report : reports) {
      if (name != report || i + 1 == lines.size()) continue;
      const std::string& next = lines[i + 1];
      const bool ownAnswer = next == "OK" || next == "ERROR" || startsWith(next, "+CME ERROR:") ||
                             startsWith(next, "+CMS ERROR:") || startsWith(next, (name + ":").c_str());
      if (!isRow(name) || !ownAnswer) return true;
    }
  }
  return false;
}

// ---- what the engine does with a case ----

class Fingerprint {
 public:
  void add(const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) {
      hash_ ^= p[i];
      hash_ *= 0x100000001b3ull;
    }
  }
  void add(int64_t v) { add(&v, sizeof v); }
  uint64_t value() const { return hash_; }

 private:
  uint64_t hash_ = 0xcbf29ce484222325ull;
};

void dispatchInto(Fingerprint& f, const std::string& text, const AtRequest& request) {
  static AtResult result;
  std::memset(&result, 0, sizeof result);
  result.cmdType = request.cmdType;
  uint32_t matched = 7;
  const int rc = Bk_Parse_At_Res_Message(&result, &matched, text.c_str(), &request);
  f.add(rc);
  f.add(matched);
  f.add(result.source);
  f.add(result.tag);
  f.add(result.cmdId);
  f.add(result.cmdType);
  f.add(result.resultClass);
  f.add(result.dataLen);
  f.add(result.stkKind);
  size_t used = sizeof result.data;
  while (used > 0 && result.data[used - 1] == 0) --used;
  f.add(static_cast<int64_t>(used));
  f.add(result.data, used);
}

// The transport's road: chunks into the receive buffer, every complete
// response cut off and dispatched, the rest kept for the next chunk.
void frameInto(Fingerprint& f, const std::string& text, size_t chunkSize, const AtRequest& request) {
  static char buffer[AT_RECV_BUFFER_SIZE];
  std::memset(buffer, 0, sizeof buffer);
  for (size_t at = 0; at < text.size(); at += chunkSize) {
    const std::string chunk = text.substr(at, chunkSize);
    uint32_t endFlag = 9;
    const int rc = Bk_PreProcess_SIO_Rdata(buffer, &endFlag, chunk.c_str());
    f.add(rc);
    f.add(endFlag);
    if (rc != 0 || endFlag != 1) continue;
    const char* cursor = buffer;
    while (const char* end = Find_At_Res_End_Flg(cursor)) {
      const std::string response(cursor, end);
      f.add(static_cast<int64_t>(response.size()));
      dispatchInto(f, response, request);
      cursor = end;
    }
    const std::string rest(cursor);
    std::memset(buffer, 0, sizeof buffer);
    std::memcpy(buffer, rest.c_str(), rest.size() + 1);
  }
  f.add(static_cast<int64_t>(strnlen(buffer, sizeof buffer)));
}

uint64_t fingerprintOf(const Case& c) {
  Fingerprint f;
  for (size_t chunk : {size_t{1}, size_t{7}, size_t{64}, c.text.size() + 1}) frameInto(f, c.text, chunk, c.request);
  dispatchInto(f, c.text, c.request);
  return f.value();
}

std::string hex(uint64_t v) {
  char s[17];
  std::snprintf(s, sizeof s, "%016llx", static_cast<unsigned long long>(v));
  return s;
}

const char* const kFingerprints = KOVRA_TEST_DATA_DIR "/engine-fingerprints.txt";

TEST(Fingerprints, AnswersWithoutTheMendedShapesBehaveAsBefore) {
  kovra::ConfigManager::sharedConfigManager()->setSettings(kovra::Value::object());
  const auto cases = corpus();
  if (const char* record = std::getenv("KOVRA_RECORD_FINGERPRINTS")) {
    std::ofstream out(record);
    for (const Case& c : cases) out << hex(fingerprintOf(c)) << "\n";
    GTEST_SKIP() << "recorded " << cases.size() << " fingerprints in " << record;
  }
  std::ifstream in(kFingerprints);
  ASSERT_TRUE(in) << kFingerprints;
  std::vector<std::string> recorded;
  for (std::string line; std::getline(in, line);) recorded.push_back(line);
  ASSERT_EQ(recorded.size(), cases.size()) << "the corpus and the recording must be made by the same generator";
  size_t compared = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    if (hasMendedShape(cases[i].text)) continue;
    ++compared;
    EXPECT_EQ(hex(fingerprintOf(cases[i])), recorded[i]) << "case " << i << ": " << ::testing::PrintToString(cases[i].text);
  }
  // The shapes are rare in the corpus: nearly all of it must be compared.
  EXPECT_GT(compared, cases.size() * 9 / 10);
}

}  // namespace
