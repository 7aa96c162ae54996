/*
 * Checks the command-line tool against the engine it describes. Block descriptors are held against
 * the struct layouts and the public headers, and the mapping from commands to blocks is held
 * against what the engine's parse and make functions really read and write. On top of that, lines
 * are built from field texts and whole transcripts are replayed, with text and JSON output
 * compared. The platform code is a shared setting that the mapping depends on, so tests that need
 * one set it for a scope.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "blocks.h"
#include "commands.h"
#include "escape.h"
#include "fill.h"
#include "kovra/engine.h"
#include "kovra/hostfw.h"
#include "line.h"
#include "mapping.h"
#include "replay.h"

namespace {

using namespace kovra::at;

// The platform code for the length of a scope; empty settings afterwards.
class PlatformCode {
 public:
  // Scopes must not be nested: the destructor leaves empty settings behind and does not bring back
  // an outer code.
  explicit PlatformCode(int code) {
    kovra::ConfigManager::sharedConfigManager()->setSettings({{"Platform", {{"Code", code}}}});
  }
  ~PlatformCode() { kovra::ConfigManager::sharedConfigManager()->setSettings(kovra::Value::object()); }
  PlatformCode(const PlatformCode&) = delete;
  PlatformCode& operator=(const PlatformCode&) = delete;
};

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, which the callers
// rule out before they draw conclusions from the text.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// ----------------------------------------------------------- descriptors

void expectCovers(const BlockDesc& b, std::set<const BlockDesc*>& seen) {
  // Entry blocks can be shared by several lists, so each descriptor is walked once. The set also
  // serves the caller, who compares its size with the list of blocks.
  if (!seen.insert(&b).second) return;
  std::size_t end = 0;
  for (const FieldDesc& f : b.fields) {
    // Fields must follow each other without a gap: after one at offset 0 with size 4 the next has
    // to start at 4. Padding inserted by the compiler would fail here too, so a described struct
    // has to account for each of its bytes.
    EXPECT_EQ(f.offset, end) << b.name << "." << f.name << ": a field is missing before it, or it overlaps";
    end = f.offset + f.size;
    if (f.kind == Kind::TextArray || f.kind == Kind::Int32Array || f.kind == Kind::List) {
      EXPECT_EQ(f.count * f.elemSize, f.size) << b.name << "." << f.name;
    }
    if (f.kind == Kind::List) {
      EXPECT_EQ(f.entry().size, f.elemSize) << b.name << "." << f.name << ": entry descriptor of another size";
      expectCovers(f.entry(), seen);
    }
  }
  // Without this a missing last field would go unnoticed, since no later offset could give it
  // away.
  EXPECT_EQ(end, b.size) << b.name << ": the fields do not reach the end of the struct";
}

TEST(Descriptors, EveryTableCoversItsStructExactly) {
  std::set<const BlockDesc*> seen;
  for (const BlockDesc* b : allBlocks()) expectCovers(*b, seen);
  // Walking the lists can add entry blocks that allBlocks() does not name; the set would then be
  // larger than the list.
  EXPECT_EQ(seen.size(), allBlocks().size()) << "every entry block is in the list as well";
}

// Reads the header sources as text and compares the struct names found with the names described,
// in both directions. The group names are kept by hand, so a new header under blocks/ is covered
// only once it is added here.
TEST(Descriptors, EveryBlockStructOfThePublicHeadersHasOne) {
  std::set<std::string> declared;
  const std::string opening = "typedef struct ";
  std::vector<std::string> headers = {"at_blocks.h"};
  for (const char* group : {"general", "call", "info", "sms", "phonebook", "sim_pdp", "vendor_status", "toolkit",
                            "chipset_net", "wlan", "vendor_settings"}) {
    headers.push_back(std::string("blocks/") + group + ".h");
  }
  for (const std::string& h : headers) {
    const std::string text = readFile(std::string(KOVRA_SOURCE_DIR) + "/include/kovra/" + h);
    ASSERT_FALSE(text.empty()) << h;
    for (auto at = text.find(opening); at != std::string::npos; at = text.find(opening, at + 1)) {
      const auto name = at + opening.size();
      const auto end = text.find(' ', name);
      // Counts a struct only if its name is followed by exactly one space and an opening brace.
      // The form "typedef struct Name {" is thus a rule for the headers: with the brace on the
      // next line the struct would not be seen.
      if (end != std::string::npos && text.compare(end, 2, " {") == 0) declared.insert(text.substr(name, end - name));
    }
  }
  std::set<std::string> described;
  for (const BlockDesc* b : allBlocks()) described.insert(b->name);
  EXPECT_EQ(described, declared);
}

// --------------------------------------------------------------- mapping

TEST(Mapping, OneRowForEveryCommandOfTheTable) {
  // Equal sizes, unique ids and a successful lookup of each id together give one row for each
  // command, with none left over on either side.
  ASSERT_EQ(commandBlocks().size(), std::size_t{AT_CMD_TABLE_SIZE});
  std::set<uint16_t> ids;
  for (const CommandBlocks& row : commandBlocks()) {
    EXPECT_TRUE(ids.insert(row.id).second) << "0x" << std::hex << row.id << " twice";
    uint32_t index = 0;
    ASSERT_EQ(Find_Cmd_By_ID(&index, row.id), 0) << "0x" << std::hex << row.id;
    EXPECT_STREQ(row.name, AtCmdTable[index].name);
  }
}

// Put into dataLen before a parse, so that a function which leaves the field alone can be told
// from one that writes a length.
constexpr uint32_t kUntouched = 0xDEADBEEF;

// Runs every parse function for every cmdType on a short answer and holds the
// dataLen it leaves against the block the mapping names.
void checkParseFunctions(int platformCode) {
  PlatformCode scope(platformCode);
  // These structs are kept on the heap because they are large: a listing alone has a dataLen of
  // 142804 in the replay test below.
  auto res = std::make_unique<AtResult>();
  auto resp = std::make_unique<ParsedResponse>();
  // "21" and "25" are the two toolkit layouts of "*TSTGC"; any other row reads
  // them as a number.
  for (const char* answer : {"21", "25"}) {
    for (const AtCmdEntry& row : AtCmdTable) {
      for (uint8_t cmdType = 0; cmdType <= AT_CMD_TEST; ++cmdType) {
        std::memset(res.get(), 0, sizeof(AtResult));
        std::memset(resp.get(), 0, sizeof(ParsedResponse));
        res->cmdType = cmdType;
        res->dataLen = kUntouched;
        std::strcpy(resp->strResParas, answer);
        // Called without a null check, unlike the make function further down, so each row of the
        // table needs a parse function.
        row.parse(res.get(), resp.get());

        // The shape is asked for after the parse because stkKind, cleared above, is filled in by
        // the parse function and decides between layouts of the same command.
        const ResultShape shape = resultShape(row.id, cmdType, platformCode, res->stkKind);
        const std::string where = std::string(row.name) + " " + cmdTypeName(cmdType) + " platform " +
                                  std::to_string(platformCode) + " answer " + answer;
        switch (shape.kind) {
          case ResultShape::Kind::Block:
            if (row.id == 0x0545) {  // %IPBM: dataLen is the length of its text
              EXPECT_EQ(res->dataLen, std::strlen(answer)) << where;
            } else {
              EXPECT_EQ(res->dataLen, shape.block->size) << where << ": " << shape.block->name;
            }
            break;
          case ResultShape::Kind::Text:
            EXPECT_EQ(res->dataLen, std::strlen(answer)) << where;
            break;
          case ResultShape::Kind::None:
            EXPECT_TRUE(res->dataLen == kUntouched || res->dataLen == 0)
                << where << ": writes " << res->dataLen << " bytes the mapping does not name";
            break;
        }
      }
    }
  }
}

TEST(Mapping, NamesTheBlockEveryParseFunctionWrites) {
  for (int code : {0, 1, 2}) checkParseFunctions(code);
}

// A block with every field the tool can set given the value 1.
std::vector<uint8_t> filledBlock(const BlockDesc& b) {
  // The block starts out zeroed, and "1" is a value that number and text fields both accept. Byte
  // fields, arrays and lists are passed over and stay zero.
  std::vector<uint8_t> data(b.size);
  for (const FieldDesc& f : b.fields) {
    if (f.kind == Kind::Bytes || f.kind == Kind::TextArray || f.kind == Kind::Int32Array || f.kind == Kind::List) {
      continue;
    }
    EXPECT_FALSE(setField(b, data.data(), f.name, "1").has_value()) << b.name << "." << f.name;
  }
  return data;
}

// The parameter text of the line built for a request.
std::string paramsOf(const AtCmdEntry& row, uint8_t cmdType, const std::vector<uint8_t>& block) {
  // Builds the line and strips the command and the CR from it: for a set of +CMGF, "AT+CMGF=1\r"
  // with the head "AT+CMGF=" gives "1". A result that is not such a line comes back as a marked
  // text, which is never empty and so cannot pass for "no parameters".
  auto req = std::make_unique<AtRequest>();
  req->cmdId = row.id;
  req->cmdType = cmdType;
  req->paramLen = static_cast<uint16_t>(block.size());
  std::memcpy(req->params, block.data(), block.size());
  char line[AT_LINE_SIZE] = {};
  EXPECT_EQ(Bk_Generate_At_Cmd_Line(line, req.get()), 0) << row.name;
  const std::string head = std::string("AT") + row.name + (cmdType == AT_CMD_SET    ? "="
                                                           : cmdType == AT_CMD_READ ? "?"
                                                           : cmdType == AT_CMD_TEST ? "=?"
                                                                                    : "");
  const std::string text = line;
  // The head is compared first: it holds at least "AT", so an empty line is turned away before
  // back() is called on it.
  if (text.compare(0, head.size(), head) != 0 || text.back() != '\r') return "(not a line: " + text + ")";
  return text.substr(head.size(), text.size() - head.size() - 1);
}

// Every make function reads the blocks the mapping names, for the command
// types it names, and writes nothing for the others.
TEST(Mapping, NamesTheBlockEveryMakeFunctionReads) {
  for (int code : {0, 1}) {
    PlatformCode scope(code);
    for (const AtCmdEntry& row : AtCmdTable) {
      if (row.make == nullptr) continue;
      // What a type without a block of its own is probed with: the row's usual block.
      std::vector<const BlockDesc*> any;
      // Stops at the first command type that has a block. A row without one is probed with a
      // single integer block instead.
      for (uint8_t t = AT_CMD_ACTION; t <= AT_CMD_TEST && any.empty(); ++t) any = paramBlocks(row.id, t, code);
      const std::vector<uint8_t> probe = any.empty() ? filledBlock(descriptorOf<AtIntBlock>()) : filledBlock(*any[0]);
      for (uint8_t t = AT_CMD_ACTION; t <= AT_CMD_TEST; ++t) {
        const std::string where = std::string(row.name) + " " + cmdTypeName(t) + " platform " + std::to_string(code);
        const auto blocks = paramBlocks(row.id, t, code);
        if (blocks.empty()) {
          // The probe is filled with ones rather than zeros, so a make function that did read the
          // block would be likely to show it in the line.
          EXPECT_EQ(paramsOf(row, t, probe), "") << where;
        }
        // Some types accept more than one block, and each of these forms has to produce parameters
        // by itself.
        for (const BlockDesc* b : blocks) EXPECT_NE(paramsOf(row, t, filledBlock(*b)), "") << where << " " << b->name;
      }
    }
  }
}

// ------------------------------------------------------------------ line

struct LineCase {
  const char* what;
  const char* command;
  const char* type;
  std::vector<std::string> fields;
  int status;
  const char* out;
};

TEST(Line, BuildsTheEnginesLine) {
  // The expected output is the escaped form: "\\r" stands for a printed backslash and r, and the
  // real newline ends the printed line. Two failures are told apart: kExitUsage for arguments that
  // do not fit the command, such as 21 characters for the storage, and kExitRefused for a text
  // holding a quote or line end that would break the AT line.
  const LineCase cases[] = {
      {"no fields", "+CSQ", "read", {}, kExitOk, "AT+CSQ?\\r\n"},
      {"by id", "0x0701", "action", {}, kExitOk, "AT+CSQ\\r\n"},
      {"the empty command", "", "action", {}, kExitOk, "AT\\r\n"},
      {"one integer", "+CMGF", "set", {"value=0"}, kExitOk, "AT+CMGF=0\\r\n"},
      {"a negative integer", "+CLVL", "set", {"value=-3"}, kExitOk, "AT+CLVL=-3\\r\n"},
      {"a quoted text", "+CPBS", "set", {"storage=SM"}, kExitOk, "AT+CPBS=\"SM\"\\r\n"},
      {"texts, an empty one left out", "+CPMS", "set", {"mem1=SM", "mem2=ME"}, kExitOk, "AT+CPMS=\"SM\",\"ME\"\\r\n"},
      {"integers and a text", "+COPS", "set", {"mode=1", "format=2", "oper=46000", "act=2"}, kExitOk,
       "AT+COPS=1,2,\"46000\",2\\r\n"},
      {"a dial string", "D", "action", {"number=*99#"}, kExitOk, "ATD*99#;\\r\n"},
      {"the second form of a row", "*TSTCR", "set", {"first=25", "second=1"}, kExitOk, "AT*TSTCR=25,1\\r\n"},
      {"two stages", "+CMGS", "set", {"length=17", "pdu=0011000B916407281553F80000AA04F4F29C0E"}, kExitOk,
       "AT+CMGS=17\\r\nsecond stage: 0011000B916407281553F80000AA04F4F29C0E\\x1A\n"},
      {"a quote inside a quoted text", "+CPBS", "set", {"storage=S\"M"}, kExitRefused, ""},
      {"a line end inside a text", "+CUSD", "set", {"text=1\\r"}, kExitRefused, ""},
      {"an unknown field", "+CMGF", "set", {"mode=1"}, kExitUsage, ""},
      {"a field without a value", "+CMGF", "set", {"value"}, kExitUsage, ""},
      {"a bad integer", "+CMGF", "set", {"value=1x"}, kExitUsage, ""},
      {"a text too long for its field", "+CPBS", "set", {"storage=" + std::string(21, 'S')}, kExitUsage, ""},
      {"fields for a type that takes none", "+CMGF", "read", {"value=1"}, kExitUsage, ""},
      {"an unknown command", "+CSQX", "action", {}, kExitUsage, ""},
      {"an unknown id", "0x0100", "action", {}, kExitUsage, ""},
      {"an unknown type", "+CSQ", "query", {}, kExitUsage, ""},
      {"a report", "+CMTI", "action", {}, kExitUsage, ""},
  };
  for (const LineCase& c : cases) {
    std::ostringstream out, err;
    const int status = runLine({c.command, c.type, c.fields}, out, err);
    EXPECT_EQ(status, c.status) << c.what << ": " << err.str();
    EXPECT_EQ(out.str(), c.out) << c.what;
    EXPECT_EQ(err.str().empty(), status == kExitOk) << c.what << ": a failure says why, a success says nothing";
  }
}

// ------------------------------------------------------------ transcripts

TEST(Transcript, TheCommandASentLineCarries) {
  struct Case {
    const char* line;
    uint16_t cmdId;
    uint8_t cmdType;
  };
  // The endings decide the type: "=?" is a test although it contains "=", and a line without its
  // CR is still recognised. ATE0 falls to the row of the bare AT, and "ATH E1" is taken by its
  // first command.
  const Case cases[] = {
      {"AT\r", 0x0001, AT_CMD_ACTION},      {"AT+CSQ\r", 0x0701, AT_CMD_ACTION},
      {"AT+CSQ?\r", 0x0701, AT_CMD_READ},   {"AT+CPBR=?", 0x0202, AT_CMD_TEST},
      {"AT+CMGL=4\r", 0x0106, AT_CMD_SET},  {"ATD123;\r", 0x0401, AT_CMD_ACTION},
      {"ATH E1\r", 0x0402, AT_CMD_ACTION},  {"AT+CGREG?\r", 0x0811, AT_CMD_READ},
      {"AT*TSTCR=1,2\r", 0x0618, AT_CMD_SET}, {"ATE0\r", 0x0001, AT_CMD_ACTION},
  };
  for (const Case& c : cases) {
    const auto command = commandOfLine(c.line);
    ASSERT_TRUE(command.has_value()) << escape(c.line);
    EXPECT_EQ(command->cmdId, c.cmdId) << escape(c.line);
    EXPECT_EQ(command->cmdType, c.cmdType) << escape(c.line);
  }
  // Second stages carry no "AT", and the prefix is matched in capitals only, so neither line
  // counts as a command.
  EXPECT_FALSE(commandOfLine("0011000B916407281553F80000AA04F4F29C0E\x1A").has_value()) << "a second stage";
  EXPECT_FALSE(commandOfLine("at+csq\r").has_value());
}

TEST(Transcript, EscapesRoundTripAndBadOnesAreRefused) {
  std::string all;
  // Covers the byte values 1 to 255; zero is left out. Each must survive both forms of escaping.
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  std::string error;
  EXPECT_EQ(unescape(escape(all), &error), all);
  EXPECT_EQ(unescape(escape(all, true), &error), all);
  // In turn an unknown letter, one hexadecimal digit where two are needed, digits that are not
  // hexadecimal, and a backslash with nothing behind it.
  for (const char* bad : {"\\q", "\\x4", "\\xZZ", "ends in \\"}) {
    error.clear();
    EXPECT_FALSE(unescape(bad, &error).has_value()) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

TEST(Transcript, AnUnreadableTranscriptIsAUsageError) {
  // The first transcript goes wrong only in its third line, after a complete command and answer.
  // Output must still be empty, so the whole text has to be read before the replay begins. In the
  // second, the directive is "@ chunks" where "@ chunk" is the known one.
  for (const char* text : {"> AT\\r\n\\r\\nOK\\r\n\\q\n", "@ chunks\n"}) {
    std::istringstream in(text);
    std::ostringstream out, err;
    EXPECT_EQ(runReplay(in, {}, out, err), kExitUsage) << text;
    EXPECT_NE(err.str().find("line "), std::string::npos) << err.str();
    EXPECT_EQ(out.str(), "") << "nothing is replayed from a transcript that cannot be read";
  }
}

// A short session: an echo, a response split inside its parameters, a ring
// between two responses, a listing with a report behind it in the same chunk,
// the prompt and the second stage of a message.
constexpr const char* kSession = R"(# signal
> AT+CSQ\r
AT+CSQ\r\r\n+CSQ: 2
@ chunk
0,99\r\n\r\nOK\r\n
\r\nRING\r\n
> AT+CMGL=4\r
\r\n+CMGL: 2,1,,30\r\n07911326040000F0040B911346610089F60000208062917314480CC8F71D14969741F977FD07\r\n
\r\nOK\r\n\r\n+CMTI: "SM",3\r\n
> AT+CMGS=17\r
\r\n>\x20
> 0011000B916407281553F80000AA04F4F29C0E\x1A
\r\n+CMGS: 45\r\n\r\nOK\r\n
> AT+CPIN?\r
\r\n+CME ERROR: 10\r\n\r\n+CPIN: READY
)";

// For transcripts that can be read: exit status 0 is expected whatever the responses in them say,
// modem errors included. The error stream is handed out only to callers that ask for it.
std::string replayed(const char* transcript, bool json, std::string* err = nullptr) {
  std::istringstream in(transcript);
  std::ostringstream out, errors;
  EXPECT_EQ(runReplay(in, {json}, out, errors), kExitOk);
  if (err != nullptr) *err = errors.str();
  return out.str();
}

TEST(Replay, FramesDispatchesAndDecodesASession) {
  const std::string out = replayed(kSession, false);
  // The fragments follow the session in order. The first answer arrives as "+CSQ: 2" and "0,99"
  // and must be joined to 20 and 99, two integers with a dataLen of 8. The ring and the +CMTI
  // report show matched 0 because they answer no pending command. The last line of the session
  // lacks its closing CR LF and so never completes.
  const char* const expected[] = {
      "# signal\n",
      "> AT+CSQ\\r\n  pending 0x0701 \"+CSQ\" action\n",
      "  echo dropped: AT+CSQ\\r\n",
      ("< \\r\\n+CSQ: 20,99\\r\\n\\r\\nOK\\r\\n\n"
       "  matched 1, cmdId 0x0701 \"+CSQ\", resultClass 1 OK, dataLen 8\n"
       "  AtTwoIntBlock\n    first = 20\n    second = 99\n"),
      "< \\r\\nRING\\r\\n\n  matched 0, cmdId 0x0407 \"RING\", resultClass 1 OK, dataLen 0\n",
      ("  matched 1, cmdId 0x0106 \"+CMGL\", resultClass 1 OK, dataLen 142804\n"
       "  AtCmglResult\n    count = 1\n    messages[0]\n      index = 2\n      stat = 1\n      alpha = \"\"\n"
       "      length = 30\n"
       "      pdu = \"07911326040000F0040B911346610089F60000208062917314480CC8F71D14969741F977FD07\"\n"),
      ("< \\r\\n+CMTI: \"SM\",3\\r\\n\n  matched 0, cmdId 0x0110 \"+CMTI\", resultClass 1 OK, dataLen 16\n"
       "  AtCmtiResult\n    mem = \"SM\"\n    index = 3\n"),
      "< \\r\\n> \n  not dispatched (-1): the message prompt",
      "> 0011000B916407281553F80000AA04F4F29C0E\\x1A\n  not a command line: 0x0108 \"+CMGS\" stays pending\n",
      "  matched 1, cmdId 0x0108 \"+CMGS\", resultClass 1 OK, dataLen 508\n  AtCmgsResult\n    mr = 45\n",
      "  matched 1, cmdId 0x0301 \"+CPIN\", resultClass 4 CME ERROR, dataLen 2\n  text = \"10\"\n",
      "  never completed: \\r\\n+CPIN: READY\n",
  };
  std::size_t from = 0;
  for (const char* part : expected) {
    const std::size_t at = out.find(part, from);
    ASSERT_NE(at, std::string::npos) << "missing, or out of order:\n" << part << "\nin:\n" << out;
    // The next search starts behind the part just found, so a fragment that occurs out of order,
    // or only earlier, counts as missing.
    from = at + std::strlen(part);
  }
  EXPECT_EQ(out.find("messages[1]"), std::string::npos) << "the empty entries behind the last message are left out";
}

TEST(Replay, JsonLinesCarryTheSameDecode) {
  std::string err;
  const std::string out = replayed(kSession, true, &err);
  std::istringstream lines(out);
  std::vector<nlohmann::json> objects;
  for (std::string line; std::getline(lines, line);) {
    ASSERT_NO_THROW(objects.push_back(nlohmann::json::parse(line))) << line;
  }
  // The seven are +CSQ, RING, +CMGL, +CMTI, the prompt, +CMGS and the +CPIN error, in that order;
  // the indexes used below rely on it. The unfinished text at the end gives no object.
  ASSERT_EQ(objects.size(), 7u) << "one object a response:\n" << out;
  for (const auto& o : objects) {
    for (const char* key : {"pending", "response", "result"}) EXPECT_TRUE(o.contains(key)) << key << " in " << o;
  }
  const auto& csq = objects[0];
  // The echo is not part of the response, and the two chunks appear as one text.
  EXPECT_EQ(csq["response"], "\\r\\n+CSQ: 20,99\\r\\n\\r\\nOK\\r\\n");
  EXPECT_EQ(csq["result"], 0);
  EXPECT_EQ(csq["matched"], 1);
  EXPECT_EQ(csq["cmdId"], 0x0701);
  EXPECT_EQ(csq["name"], "+CSQ");
  EXPECT_EQ(csq["resultClass"], AT_CLASS_OK);
  EXPECT_EQ(csq["dataLen"], 8);
  EXPECT_EQ(csq["block"], "AtTwoIntBlock");
  EXPECT_EQ(csq["fields"], (nlohmann::json{{"first", 20}, {"second", 99}}));
  EXPECT_EQ(csq["pending"]["name"], "+CSQ");

  const auto& cmgl = objects[2];
  ASSERT_EQ(cmgl["fields"]["messages"].size(), 1u);
  EXPECT_EQ(cmgl["fields"]["messages"][0]["index"], 2);
  EXPECT_EQ(objects[3]["fields"], (nlohmann::json{{"mem", "SM"}, {"index", 3}}));

  const auto& prompt = objects[4];
  // A prompt is not dispatched, so its result is -1 and the fields that describe a dispatch, such
  // as "matched", are absent rather than empty.
  EXPECT_EQ(prompt["result"], -1);
  EXPECT_EQ(prompt["prompt"], true);
  EXPECT_FALSE(prompt.contains("matched"));
  EXPECT_EQ(objects[6]["text"], "10");

  EXPECT_NE(err.find("echo dropped"), std::string::npos) << "notes go to the error stream";
}

// The shipped example must replay cleanly: every response dispatched but the
// prompt, every block the mapping names actually written, nothing left over.
TEST(Replay, TheExampleSessionRunsCleanly) {
  const std::string session = readFile(std::string(KOVRA_SOURCE_DIR) + "/examples/session.txt");
  ASSERT_FALSE(session.empty());
  std::string err;
  const std::string out = replayed(session.c_str(), false, &err);
  EXPECT_EQ(err, "");
  std::istringstream lines(out);
  int prompts = 0, blocks = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("not dispatched") != std::string::npos) {
      EXPECT_NE(line.find("the message prompt"), std::string::npos) << line;
      ++prompts;
    }
    // A block name is printed on a line of its own, indented by two spaces and beginning with
    // "At"; its fields are indented further and are not counted.
    if (line.rfind("  At", 0) == 0) ++blocks;
    for (const char* trouble : {"never completed", "wrote no block", "no block is known", "not a command line, and"}) {
      EXPECT_EQ(line.find(trouble), std::string::npos) << line;
    }
  }
  // The example is held to exactly one prompt, while the blocks have only a lower bound, so the
  // session can grow by more answers without a change here.
  EXPECT_EQ(prompts, 1);
  EXPECT_GE(blocks, 15) << out;
}

}  // namespace
