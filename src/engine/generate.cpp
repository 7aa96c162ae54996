// Turns a request record into an AT command line, plus the small send-side
// helpers the host calls around a command.
#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/commands/shapes.h"
#include "kovra/at_blocks.h"
#include "kovra/engine.h"

namespace {

constexpr const char* kStatusErrorMessage = "ERROR:The Status is PROCESS_STATUS_ERROR!";
constexpr char kCtrlZ = 0x1A;
constexpr char kEsc = 0x1B;

constexpr uint16_t kCmgs = 0x0108;
constexpr uint16_t kCmgw = 0x010a;

const char* suffixOf(uint8_t cmdType) {
  switch (cmdType) {
    case AT_CMD_ACTION: return "";
    case AT_CMD_SET: return "=";
    case AT_CMD_READ: return "?";
    case AT_CMD_TEST: return "=?";
    default: return nullptr;
  }
}

// A parameter text may come from a user: a line end, Ctrl-Z or ESC inside it
// would end the command early or smuggle in a second one.
bool holdsControlCharacter(const char* text) {
  for (const char* p = text; *p != '\0'; ++p) {
    if (static_cast<unsigned char>(*p) < 0x20) return true;
  }
  return false;
}

}  // namespace

extern "C" int Bk_Generate_At_Cmd_Line(char* line, const AtRequest* request) {
  if (line == nullptr || request == nullptr) return -1;
  uint32_t index = 0;
  if (Find_Cmd_By_ID(&index, request->cmdId) != 0) return -1;
  const AtCmdEntry& row = AtCmdTable[index];
  const char* suffix = suffixOf(request->cmdType);
  if (suffix == nullptr || row.make == nullptr) return -1;

  AtLineScratch scratch;
  std::memset(&scratch, 0, sizeof scratch);
  std::memcpy(scratch.prefix, "AT", 2);
  std::memcpy(scratch.name, row.name, strnlen(row.name, sizeof scratch.name - 1));
  std::memcpy(scratch.suffix, suffix, std::strlen(suffix));
  // A make function that declines its input still yields a line with an empty
  // parameter part; only an unsafe text refuses the line.
  if (row.make(reinterpret_cast<char*>(&scratch), request) == kovra::cmd::kUnsafeText) return -1;
  scratch.paras[sizeof scratch.paras - 1] = '\0';
  if (holdsControlCharacter(scratch.paras)) return -1;

  std::snprintf(line, AT_LINE_SIZE, "%s%s%s%s\r", scratch.prefix, scratch.name, scratch.suffix, scratch.paras);
  return 0;
}

extern "C" int BK_AT_GetCurrentStatus(int processStatus, int cmdId) {
  if (processStatus != 0 && processStatus != 1) {
    std::puts(kStatusErrorMessage);
    return 3;
  }
  return (cmdId == kCmgs || cmdId == kCmgw) ? 2 : 1;
}

extern "C" int BK_AT_SetSecondSend_Content(char* out, const AtRequest* request) {
  if (out == nullptr || request == nullptr) return -1;
  const char* pdu = nullptr;
  std::size_t pduSize = 0;
  AtCmgsParams cmgs;
  AtCmgwParams cmgw;
  if (request->cmdId == kCmgs) {
    std::memcpy(&cmgs, request->params, sizeof cmgs);
    pdu = cmgs.pdu;
    pduSize = sizeof cmgs.pdu;
  } else if (request->cmdId == kCmgw) {
    std::memcpy(&cmgw, request->params, sizeof cmgw);
    pdu = cmgw.pdu;
    pduSize = sizeof cmgw.pdu;
  } else {
    return -1;  // not a two-stage command: nothing to send
  }
  const std::size_t len = strnlen(pdu, pduSize);
  // Ctrl-Z inside the text would send the message early, ESC would cancel it.
  if (std::memchr(pdu, kCtrlZ, len) != nullptr || std::memchr(pdu, kEsc, len) != nullptr) return -1;
  std::memset(out, 0, AT_SECOND_SEND_SIZE);
  std::memcpy(out, pdu, len);
  out[len] = kCtrlZ;
  out[len + 1] = '\0';
  return static_cast<int>(len);
}

extern "C" int BK_SPECIAL_SYN_CMD_FILTER(const AtRequest* request) {
  return (request != nullptr && request->cmdId == kCmgw) ? 0 : -1;
}

extern "C" double BK_AT_GetOverTimer_Interval(int cmdId) {
  switch (cmdId) {
    case 0x0001: return 2147483647.0;  // the empty command waits for ever
    case 0x0106:                       // +CMGL
    case 0x0108: return 52.0;          // +CMGS
    case 0x0401: return 95.0;          // D
    case 0x0517: return 200.0;         // +COPS searches the networks
    case 0x0701: return 7.0;           // +CSQ
    default: return 27.0;
  }
}

extern "C" void PreProc_At_Add_Queue(uint32_t list[AT_START_QUEUE_SIZE], uint32_t* count) {
  if (list == nullptr || count == nullptr) return;
  std::memset(list, 0, sizeof(uint32_t) * AT_START_QUEUE_SIZE);
  list[0] = 0x0701;  // +CSQ
  list[1] = 0x0536;  // +YCSPOWER
  list[2] = 0x0111;  // +CIMI
  *count = 3;
}
