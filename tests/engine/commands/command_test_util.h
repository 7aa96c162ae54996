// Helpers for the command-group tests: build a request around a parameter
// block, run a make function, check a table of make cases, and run a parse
// function on parameter text as the dispatch hands it over.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/commands/shapes.h"
#include "kovra/at_blocks.h"
#include "kovra/engine.h"
#include "kovra/hostfw.h"

namespace kovra::test {

inline constexpr uint8_t kAction = AT_CMD_ACTION;
inline constexpr uint8_t kSet = AT_CMD_SET;
inline constexpr uint8_t kRead = AT_CMD_READ;
inline constexpr uint8_t kTest = AT_CMD_TEST;
inline constexpr uint8_t kReport = 0;  // what a host typically leaves in cmdType for a report

using kovra::cmd::kUnsafeText;

// Copies text into a block's field; a text as long as the field leaves no NUL.
template <std::size_t N>
void fill(char (&field)[N], const std::string& text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N));
}

// Settings for the length of a test; empty settings again afterwards.
class SettingsScope {
 public:
  explicit SettingsScope(Value settings) { ConfigManager::sharedConfigManager()->setSettings(std::move(settings)); }
  ~SettingsScope() { ConfigManager::sharedConfigManager()->setSettings(Value::object()); }
  SettingsScope(const SettingsScope&) = delete;
  SettingsScope& operator=(const SettingsScope&) = delete;
};

// The platform code for the length of a test.
inline Value platformSettings(int code) { return Value{{"Platform", {{"Code", code}}}}; }

template <class Block>
AtRequest requestWith(uint8_t cmdType, const Block& block, uint16_t paramLen = sizeof(Block)) {
  AtRequest req{};
  req.cmdType = cmdType;
  req.paramLen = paramLen;
  std::memcpy(req.params, &block, sizeof(Block));
  return req;
}

inline AtRequest requestOfType(uint8_t cmdType, uint16_t paramLen = 0) {
  AtRequest req{};
  req.cmdType = cmdType;
  req.paramLen = paramLen;
  return req;
}

// A text field that may legitimately be full, without a NUL.
template <std::size_t N>
std::string textOf(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

// What a make function did with a zeroed line scratch: its return code and
// the parameter text it wrote.
struct MadeLine {
  int rc;
  std::string text;
};

inline MadeLine makeLine(AtMakeFn make, const AtRequest& req) {
  auto scratch = std::make_unique<AtLineScratch>();
  std::memset(scratch.get(), 0, sizeof(AtLineScratch));
  const int rc = make(reinterpret_cast<char*>(scratch.get()), &req);
  return {rc, textOf(scratch->paras)};
}

inline std::string makeText(AtMakeFn make, const AtRequest& req) { return makeLine(make, req).text; }

// One make-function case: the parameter text it must write and, where the
// case is about it, the return code.
struct MakeCase {
  const char* what;
  AtMakeFn make;
  AtRequest req;
  std::string text;
  std::optional<int> rc = std::nullopt;
};

inline void expectMakes(std::span<const MakeCase> cases) {
  for (const MakeCase& c : cases) {
    const MadeLine got = makeLine(c.make, c.req);
    EXPECT_EQ(got.text, c.text) << c.what;
    if (c.rc) {
      EXPECT_EQ(got.rc, *c.rc) << c.what;
    }
  }
}

// A list answer as the dispatch hands it over: the parameters of each line
// (what follows "<name>: "), joined by ";".
inline std::string joined(std::initializer_list<std::string> lines) {
  std::string out;
  for (const std::string& l : lines) out += (out.empty() ? "" : ";") + l;
  return out;
}

// The same for n lines, line(i) giving the parameters of line i (from 1).
template <class Line>
std::string joined(int n, Line line) {
  std::string out;
  for (int i = 1; i <= n; ++i) out += (i > 1 ? ";" : "") + line(i);
  return out;
}

// A result record and a parsed response, on the heap (each is 200 KB).
struct ParseRun {
  std::unique_ptr<AtResult> result = std::make_unique<AtResult>();
  std::unique_ptr<ParsedResponse> response = std::make_unique<ParsedResponse>();

  // Runs parse on the parameter text with the AtResult's cmdType set as given.
  // dataLen starts at a sentinel so that "left as the dispatch filled it"
  // can be told from "set to 0".
  AtResult& run(AtParseFn parse, uint8_t cmdType, const std::string& paras) {
    std::memset(result.get(), 0, sizeof(AtResult));
    std::memset(response.get(), 0, sizeof(ParsedResponse));
    result->cmdType = cmdType;
    result->dataLen = kUntouched;
    std::memcpy(response->strResParas, paras.data(), std::min(paras.size(), sizeof(response->strResParas) - 1));
    parse(result.get(), response.get());
    return *result;
  }

  template <class Block>
  const Block& block() const {
    return *reinterpret_cast<const Block*>(result->data);
  }

  static constexpr uint32_t kUntouched = 0xDEADBEEF;
};

inline constexpr uint32_t kUntouched = ParseRun::kUntouched;

// One parse case whose answer is a run of integers: the dataLen it must
// leave and the integers at the head of the data area (none where the row
// does not act).
struct IntAnswerCase {
  const char* what;
  AtParseFn parse;
  uint8_t cmdType;
  std::string paras;
  uint32_t dataLen;
  std::vector<int32_t> values;
};

inline void expectIntAnswers(std::span<const IntAnswerCase> cases) {
  ParseRun run;
  for (const IntAnswerCase& c : cases) {
    const AtResult& r = run.run(c.parse, c.cmdType, c.paras);
    EXPECT_EQ(r.dataLen, c.dataLen) << c.what;
    std::vector<int32_t> got(c.values.size());
    if (!got.empty()) std::memcpy(got.data(), r.data, got.size() * sizeof(int32_t));
    EXPECT_EQ(got, c.values) << c.what;
  }
}

}  // namespace kovra::test
