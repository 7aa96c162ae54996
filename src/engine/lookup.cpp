// Lookups over the command table: linear and in table order, because the
// first match wins ("*TSTCR" by name is always 0x0618).
#include <cstring>

#include "kovra/engine.h"

extern "C" int Find_Cmd_By_ID(uint32_t* index, uint16_t id) {
  if (index == nullptr) return -1;
  for (uint32_t i = 0; i < AT_CMD_TABLE_SIZE; ++i) {
    if (AtCmdTable[i].id == id) {
      *index = i;
      return 0;
    }
  }
  return -1;
}

extern "C" int Find_Cmd_By_Name(uint32_t* index, const char* name) {
  if (index == nullptr || name == nullptr) return -1;
  for (uint32_t i = 0; i < AT_CMD_TABLE_SIZE; ++i) {
    if (std::strcmp(AtCmdTable[i].name, name) == 0) {
      *index = i;
      return 0;
    }
  }
  return -1;
}

// Nothing to set up: the table is constant and every call keeps its own state.
extern "C" int initCommonModule(void) { return 1; }
