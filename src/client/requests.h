// The request records the client sends: one builder per form, the rows it
// uses by name, and the bounded copy into a block's text field. Nothing here
// writes AT text; the engine makes every line from these records.
#ifndef KOVRA_CLIENT_REQUESTS_H
#define KOVRA_CLIENT_REQUESTS_H

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "kovra/at_blocks.h"
#include "kovra/engine.h"

namespace kovra::client {

// The rows of src/engine/table.cpp the client uses.
namespace row {
inline constexpr uint16_t kNull = 0x0001;
inline constexpr uint16_t kCscs = 0x0003;
inline constexpr uint16_t kSysinfo = 0x0009;
inline constexpr uint16_t kCpms = 0x0103;
inline constexpr uint16_t kCmgf = 0x0104;
inline constexpr uint16_t kCmgl = 0x0106;
inline constexpr uint16_t kCmgr = 0x0107;
inline constexpr uint16_t kCmgs = 0x0108;
inline constexpr uint16_t kCmgd = 0x010b;
inline constexpr uint16_t kCnmi = 0x010e;
inline constexpr uint16_t kCmti = 0x0110;
inline constexpr uint16_t kCimi = 0x0111;
inline constexpr uint16_t kCpbs = 0x0201;
inline constexpr uint16_t kCpbr = 0x0202;
inline constexpr uint16_t kCpbf = 0x0203;
inline constexpr uint16_t kCpbw = 0x0204;
inline constexpr uint16_t kCpin = 0x0301;
inline constexpr uint16_t kCpwd = 0x0302;
inline constexpr uint16_t kCgdcont = 0x0303;
inline constexpr uint16_t kRing = 0x0407;
inline constexpr uint16_t kCallEndFirst = 0x0408;  // HANGUP ... VOICE CONNECT: the call-end reports
inline constexpr uint16_t kCallEndLast = 0x040e;
inline constexpr uint16_t kClip = 0x0513;
inline constexpr uint16_t kCops = 0x0517;
inline constexpr uint16_t kCusd = 0x0525;
inline constexpr uint16_t kCsq = 0x0701;
inline constexpr uint16_t kGmr = 0x0702;
inline constexpr uint16_t kCgsn = 0x0704;
inline constexpr uint16_t kYpinpuk = 0x0705;
inline constexpr uint16_t kCgmm = 0x0708;
inline constexpr uint16_t kCnum = 0x070a;
inline constexpr uint16_t kCgmi = 0x070c;
inline constexpr uint16_t kCreg = 0x0802;
inline constexpr uint16_t kCmee = 0x0807;
}  // namespace row

// A request of a form that carries no block.
inline std::unique_ptr<AtRequest> bare(uint16_t cmdId, int cmdType) {
  auto req = std::make_unique<AtRequest>();
  req->cmdId = cmdId;
  req->cmdType = static_cast<uint8_t>(cmdType);
  return req;
}

// A request with its parameter block; the make functions check paramLen.
template <class Block>
std::unique_ptr<AtRequest> withBlock(uint16_t cmdId, int cmdType, const Block& block) {
  static_assert(std::is_trivially_copyable_v<Block> && sizeof(Block) <= AT_PARAMS_SIZE);
  auto req = bare(cmdId, cmdType);
  std::memcpy(req->params, &block, sizeof block);
  req->paramLen = static_cast<uint16_t>(sizeof block);
  return req;
}

inline std::unique_ptr<AtRequest> setInt(uint16_t cmdId, int value) {
  return withBlock(cmdId, AT_CMD_SET, AtIntBlock{value});
}

// Copies a text into a block's field, cut to leave its NUL; false when it
// had to be cut (the caller refuses such a text rather than send half).
template <std::size_t N>
bool copyField(char (&field)[N], std::string_view text) {
  const std::size_t n = text.size() < N ? text.size() : N - 1;
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
  return n == text.size();
}

// A text field of a result block, never read past its array.
template <std::size_t N>
std::string fieldText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

// The block of a result, copied out (data has no alignment of its own; the
// listings are too large for the stack).
template <class Block>
std::unique_ptr<Block> blockOf(const AtResult& record) {
  static_assert(std::is_trivially_copyable_v<Block> && sizeof(Block) <= AT_DATA_SIZE);
  auto block = std::make_unique<Block>();
  std::memcpy(block.get(), record.data, sizeof(Block));
  return block;
}

}  // namespace kovra::client

#endif
