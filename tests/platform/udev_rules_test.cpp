// The shipped udev rules against the device table they are made from: every
// port of every row has its line, and no line names a device the table does
// not have.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Both paths climb two levels from the test data directory, so the tests read the table and the
// rules in the data directory there, not text embedded here.
const std::string kTablePath = std::string(KOVRA_TEST_DATA_DIR) + "/../../data/devices/supported-devices.tsv";
const std::string kRulesPath = std::string(KOVRA_TEST_DATA_DIR) + "/../../data/udev/90-kovra.rules";

// Returns a value, so it can't use ASSERT: a file that fails to open records a failure, gives ""
// and lets the test run on.
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << path;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Two separators in a row give an empty field between them, but getline yields nothing after a
// separator that ends the line: "a\tb\t" gives two fields, not three. A row whose last column is
// empty therefore comes out one field short.
std::vector<std::string> split(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, separator);) fields.push_back(field);
  return fields;
}

// vendor, product, interface number, port name: as udev prints the numbers.
using PortLine = std::tuple<std::string, std::string, std::string, std::string>;

// Base 16 lets stoul take a "0x" prefix, and %lx prints lower case, so the table may write numbers
// in its own style. The width is a minimum: "0x00ff" with width 4 gives "00ff", and a longer
// number keeps its digits. Text that doesn't start with a hex number throws.
std::string udevHex(const std::string& text, int width) {
  char out[16];
  std::snprintf(out, sizeof out, "%0*lx", width, std::stoul(text, nullptr, 16));
  return out;
}

// Columns 0 and 1 are vendor and product, and columns 3 to 6 hold the interface numbers of the
// four names in this order. Column 2 is not compared.
std::set<PortLine> portsOfTable(const std::string& table) {
  const char* const names[] = {"modem", "diag", "at.0", "vousb"};
  std::set<PortLine> ports;
  std::stringstream in(table);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const auto f = split(line, '\t');
    // A row of the wrong width is reported and then skipped, as the loop below indexes up to f[6].
    EXPECT_EQ(f.size(), 7u) << line;
    if (f.size() != 7) continue;
    for (int i = 0; i < 4; ++i) {
      if (f[3 + i] == "-") continue;
      // The row "0x1c0de 0x00ff maker 00 - 02 -" gives two ports: (1c0de, 00ff, 00, modem) and
      // (1c0de, 00ff, 02, at.0).
      ports.emplace(udevHex(f[0], 4), udevHex(f[1], 4), udevHex(f[3 + i], 2), names[i]);
    }
  }
  return ports;
}

// The text between KEY and the next double quote; "" when the key is absent.
std::string valueOf(const std::string& line, const std::string& key) {
  const size_t at = line.find(key);
  if (at == std::string::npos) return "";
  // Callers put the operator and the opening quote into the key, so the value starts right behind
  // it.
  const size_t start = at + key.size();
  const size_t end = line.find('"', start);
  return end == std::string::npos ? "" : line.substr(start, end - start);
}

// Takes the numbers as written, without udevHex: a rule compares text, so an unpadded number has
// to show up as a difference.
std::set<PortLine> portsOfRules(const std::string& rules) {
  std::set<PortLine> ports;
  std::stringstream in(rules);
  for (std::string line; std::getline(in, line);) {
    // The single = picks assignments. A line that tests the name with == has a second = where this
    // key wants the quote, so it is not a naming line.
    const std::string name = valueOf(line, "ENV{KOVRA_PORT_NAME}=\"");
    if (name.empty()) continue;  // not a naming line
    // A naming line that lacks one of these matches gets "" in that place. udevHex pads to at
    // least two digits, so such a port can't equal one of the table and is reported.
    ports.emplace(valueOf(line, "ENV{ID_VENDOR_ID}==\""), valueOf(line, "ENV{ID_MODEL_ID}==\""),
                  valueOf(line, "ENV{ID_USB_INTERFACE_NUM}==\""), name);
  }
  return ports;
}

std::string describe(const PortLine& p) {
  return std::get<0>(p) + ":" + std::get<1>(p) + " interface " + std::get<2>(p) + " " + std::get<3>(p);
}

// What differs, one text per port: "missing ..." or "not in the table ...".
std::vector<std::string> differences(const std::string& table, const std::string& rules) {
  const auto wanted = portsOfTable(table);
  const auto have = portsOfRules(rules);
  std::vector<std::string> out;
  // Missing ports come first, then surplus ones, each group in the order of the set. The expected
  // lists below depend on it.
  for (const auto& p : wanted) {
    if (have.count(p) == 0) out.push_back("missing " + describe(p));
  }
  for (const auto& p : have) {
    if (wanted.count(p) == 0) out.push_back("not in the table " + describe(p));
  }
  return out;
}

TEST(UdevRules, EveryPortOfTheTableHasItsLineAndNoOther) {
  const std::string table = readFile(kTablePath);
  const std::string rules = readFile(kRulesPath);
  // 46 * 4 + 10 * 3 = 214. Without this count two empty files would agree with each other and
  // pass. A port listed twice lowers the number too, as the set keeps one.
  EXPECT_EQ(portsOfTable(table).size(), 46u * 4 + 10u * 3);
  for (const auto& difference : differences(table, rules)) ADD_FAILURE() << difference;
}

// Proves that the comparison can fail. The cases append to the shipped texts and expect the
// addition alone, so the shipped files must agree first. The appended text has no newline in
// front, so each file has to end with one.
TEST(UdevRules, TheCheckCatchesATableAndRulesThatDrifted) {
  const std::string table = readFile(kTablePath);
  const std::string rules = readFile(kRulesPath);
  struct Case {
    const char* what;
    std::string table, rules;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"a modem added to the table only", table + "0x1c0de\t0x00ff\tmaker\t00\t-\t02\t-\n", rules,
       {"missing 1c0de:00ff interface 00 modem", "missing 1c0de:00ff interface 02 at.0"}},
      {"a modem added to the rules only", table,
       rules + "ENV{ID_VENDOR_ID}==\"1c0de\", ENV{ID_MODEL_ID}==\"00ff\", ENV{ID_USB_INTERFACE_NUM}==\"02\", "
               "ENV{KOVRA_PORT_NAME}=\"at.0\"\n",
       {"not in the table 1c0de:00ff interface 02 at.0"}},
      {"a number written unlike udev's (no leading zeros)", table,
       rules + "ENV{ID_VENDOR_ID}==\"1c0de\", ENV{ID_MODEL_ID}==\"1\", ENV{ID_USB_INTERFACE_NUM}==\"2\", "
               "ENV{KOVRA_PORT_NAME}=\"at.0\"\n",
       {"not in the table 1c0de:1 interface 2 at.0"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(differences(c.table, c.rules), c.expected) << c.what;
  }
}

TEST(UdevRules, StandAloneAndLinkEveryNamedPort) {
  const std::string rules = readFile(kRulesPath);
  const char* const lines[] = {
      "SUBSYSTEMS==\"usb\", IMPORT{builtin}=\"usb_id\"",
      "ENV{KOVRA_PORT_NAME}==\"modem*\", SYMLINK+=\"cu.KVRUSBModem_%n\"",
      "ENV{KOVRA_PORT_NAME}==\"diag*\", SYMLINK+=\"cu.KVRUSBDiagPort_%n\"",
      "ENV{KOVRA_PORT_NAME}==\"at.*\", SYMLINK+=\"cu.KVRUSBATPort_%n\"",
      "ENV{KOVRA_PORT_NAME}==\"vousb*\", SYMLINK+=\"cu.KVRUSBVoUSB_%n\"",
  };
  // The added newline ties the match to the end of a line: a rule with something appended no
  // longer counts.
  for (const char* line : lines) EXPECT_NE(rules.find(std::string(line) + "\n"), std::string::npos) << line;
  // Every jump lands on a label of the file.
  std::stringstream in(rules);
  for (std::string line; std::getline(in, line);) {
    const std::string target = valueOf(line, "GOTO=\"");
    if (!target.empty()) {
      // The closing quote belongs to the search, so a label that merely starts with the target's
      // name doesn't satisfy the jump.
      EXPECT_NE(rules.find("LABEL=\"" + target + "\""), std::string::npos) << line;
    }
  }
}

}  // namespace
