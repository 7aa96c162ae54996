/*
 * Checks the command table and the two lookups that turn an id or a name into a row index. The
 * indexes are pinned because callers use them to reach a row directly, so inserting or moving a
 * row shows up here.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "kovra/engine.h"

namespace {

TEST(Table, HoldsEveryRowOnce) {
  std::set<uint16_t> ids;
  int withoutMake = 0;
  for (const auto& row : AtCmdTable) {
    // insert reports false in second when the id is already in the set, which is how a duplicate
    // row is found.
    EXPECT_TRUE(ids.insert(row.id).second) << std::hex << row.id;
    EXPECT_NE(row.id & 0xFF, 0) << "no row uses low byte 0";
    EXPECT_NE(row.parse, nullptr) << row.name;
    EXPECT_LT(std::strlen(row.name), 19u) << row.name;
    // A row may lack make but not parse.
    if (row.make == nullptr) ++withoutMake;
  }
  EXPECT_EQ(withoutMake, 31);
}

TEST(Table, SharedRowsShareTheirFunctions) {
  uint32_t roam = 0, iroaming = 0;
  ASSERT_EQ(Find_Cmd_By_ID(&roam, 0x053e), 0);
  ASSERT_EQ(Find_Cmd_By_ID(&iroaming, 0x0548), 0);
  EXPECT_EQ(AtCmdTable[roam].make, AtCmdTable[iroaming].make);
  EXPECT_EQ(AtCmdTable[roam].parse, AtCmdTable[iroaming].parse);
}

TEST(Lookup, ById) {
  const struct {
    uint16_t id;
    int rc;
    uint32_t index;
  } cases[] = {{0x0701, 0, 91}, {0x0001, 0, 0}, {0x0547, 0, 206}, {0x0619, 0, 149}, {0x0000, -1, 0}, {0x0100, -1, 0}};
  for (const auto& c : cases) {
    // The odd start value shows that a failed lookup leaves the caller's index untouched.
    uint32_t index = 12345;
    EXPECT_EQ(Find_Cmd_By_ID(&index, c.id), c.rc) << std::hex << c.id;
    EXPECT_EQ(index, c.rc == 0 ? c.index : 12345u) << std::hex << c.id;
  }
  EXPECT_EQ(Find_Cmd_By_ID(nullptr, 0x0701), -1);
}

TEST(Lookup, ByNameTakesTheWholeTextAndTheFirstMatch) {
  // The comparison is exact and minds case, so "+csq" and "+CSQ:" fail, while an empty name finds
  // row 0.
  const struct {
    const char* name;
    int rc;
    uint32_t index;
  } cases[] = {{"*TSTCR", 0, 148}, {"+CSQ", 0, 91}, {"", 0, 0}, {"+csq", -1, 0}, {"+CSQ:", -1, 0}, {"H E1", 0, 42}};
  for (const auto& c : cases) {
    uint32_t index = 12345;
    EXPECT_EQ(Find_Cmd_By_Name(&index, c.name), c.rc) << c.name;
    if (c.rc == 0) {
      EXPECT_EQ(index, c.index) << c.name;
    }
  }
  uint32_t index = 0;
  EXPECT_EQ(Find_Cmd_By_Name(nullptr, "+CSQ"), -1);
  EXPECT_EQ(Find_Cmd_By_Name(&index, nullptr), -1);
  EXPECT_EQ(initCommonModule(), 1);
}

}  // namespace
