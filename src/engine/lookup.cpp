// Lookups over the command table. The first row in table order wins
// ("*TSTCR" by name is always 0x0618).
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "kovra/engine.h"

namespace {

// Every response is looked up by its name, so the names are searched through
// a sorted index rather than row by row; of rows sharing a name, only the
// first is indexed, which gives the same answer as the linear search.
struct NameIndex {
  std::array<std::pair<std::string_view, uint32_t>, AT_CMD_TABLE_SIZE> rows{};
  std::size_t size = 0;

  NameIndex() {
    for (uint32_t i = 0; i < AT_CMD_TABLE_SIZE; ++i) {
      rows[size++] = {std::string_view(AtCmdTable[i].name, strnlen(AtCmdTable[i].name, AT_CMD_NAME_SIZE)), i};
    }
    // Stable, so that the first of equal names stays in front.
    std::stable_sort(rows.begin(), rows.begin() + size, [](const auto& a, const auto& b) { return a.first < b.first; });
  }

  int find(std::string_view name, uint32_t* index) const {
    const auto end = rows.begin() + size;
    const auto it = std::lower_bound(rows.begin(), end, name, [](const auto& row, std::string_view n) { return row.first < n; });
    if (it == end || it->first != name) return -1;
    *index = it->second;
    return 0;
  }
};

}  // namespace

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
  static const NameIndex byName;
  return byName.find(name, index);
}

// Nothing to set up: the table is constant and every call keeps its own state.
extern "C" int initCommonModule(void) { return 1; }
