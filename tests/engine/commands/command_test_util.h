// Helpers for the command-group tests: build a request around a parameter
// block, run a make function, and run a parse function on parameter text as
// the dispatch hands it over.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "kovra/at_blocks.h"
#include "kovra/engine.h"
#include "kovra/hostfw.h"

namespace kovra::test {

inline constexpr uint8_t kAction = AT_CMD_ACTION;
inline constexpr uint8_t kSet = AT_CMD_SET;
inline constexpr uint8_t kRead = AT_CMD_READ;
inline constexpr uint8_t kTest = AT_CMD_TEST;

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

// The parameter text a make function writes into a zeroed line scratch.
inline std::string makeText(AtMakeFn make, const AtRequest& req) {
  auto scratch = std::make_unique<AtLineScratch>();
  std::memset(scratch.get(), 0, sizeof(AtLineScratch));
  make(reinterpret_cast<char*>(scratch.get()), &req);
  return std::string(scratch->paras, strnlen(scratch->paras, sizeof scratch->paras));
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

}  // namespace kovra::test
