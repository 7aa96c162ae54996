// Which block each command's make function reads and which block its parse
// function writes, by command type: one row per command of the engine's
// table, keyed by command id.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "descriptor.h"

namespace kovra::at {

// The command types a use applies to, as a mask. kReport is a cmdType that is
// none of the four request types: what a fresh record holds when a report
// arrives unasked.
enum : uint8_t {
  kReport = 1u << 0,
  kAction = 1u << 1,
  kSet = 1u << 2,
  kRead = 1u << 3,
  kTest = 1u << 4,
  kRequestTypes = kAction | kSet | kRead | kTest,
  kAnyType = kReport | kRequestTypes,
};

// The mask bit of a cmdType value.
uint8_t typeBit(uint8_t cmdType);

// What else decides the block: the phonebook form of the platform code (code
// 2 has no phonebook form, so no use names it), or the layout that the
// "*TSTGC" parse function announces in stkKind.
enum class When : uint8_t { Always, IceraPhonebook, OtherPhonebook, StkText, StkMenu };

struct Use {
  uint8_t types = 0;  // 0 ends a row's list
  When when = When::Always;
  const BlockDesc& (*block)() = nullptr;  // null: the data is the parameter text
};

struct CommandBlocks {
  uint16_t id;
  const char* name;  // the table row's name, for the reader; checked by the tests
  std::array<Use, 2> params;
  std::array<Use, 4> results;
};

std::span<const CommandBlocks> commandBlocks();
const CommandBlocks* blocksFor(uint16_t id);

// What a parse function leaves in AtResult.data.
struct ResultShape {
  enum class Kind { None, Block, Text } kind = Kind::None;
  const BlockDesc* block = nullptr;
};

// The result of row id's parse function for a record of this cmdType, after
// the call (stkKind as the parse function left it).
ResultShape resultShape(uint16_t id, uint8_t cmdType, int platformCode, uint8_t stkKind);

// The parameter blocks row id's make function reads for this cmdType, the
// usual one first; empty when it reads none.
std::vector<const BlockDesc*> paramBlocks(uint16_t id, uint8_t cmdType, int platformCode);

}  // namespace kovra::at
