// The counting walk's record of each leaf's split faces and edge midpoints,
// read back by the writing walk: every one of the 18 flags must come back on
// its own face or edge, leaf after leaf, and the record must say when it has
// run out rather than hand back stale flags.
#include <gtest/gtest.h>

#include <vector>

#include "core/SurroundingsMemo.h"

namespace {

using quadmesh::LeafSurroundings;
using quadmesh::SurroundingsMemo;

// Each face and each edge alone, all of them, and none.
std::vector<LeafSurroundings> OneFlagEach() {
  std::vector<LeafSurroundings> list;
  for (int face = 0; face < 6; ++face) {
    LeafSurroundings around;
    around.split[face] = true;
    list.push_back(around);
  }
  for (int edge = 0; edge < 12; ++edge) {
    LeafSurroundings around;
    around.midpoint[edge] = true;
    list.push_back(around);
  }
  LeafSurroundings all;
  all.split.fill(true);
  all.midpoint.fill(true);
  list.push_back(all);
  list.push_back(LeafSurroundings{});
  return list;
}

TEST(SurroundingsMemo, GivesBackEachLeafsFlagsInOrder) {
  SurroundingsMemo memo;
  const std::vector<LeafSurroundings> recorded = OneFlagEach();
  for (const LeafSurroundings& around : recorded) memo.Record(around);
  for (const LeafSurroundings& expected : recorded) {
    LeafSurroundings read;
    read.split.fill(true);  // stale flags from the leaf before must go
    read.midpoint.fill(true);
    ASSERT_TRUE(memo.Replay(read));
    EXPECT_EQ(read.split, expected.split);
    EXPECT_EQ(read.midpoint, expected.midpoint);
  }
}

TEST(SurroundingsMemo, SaysWhenItHasRunOut) {
  SurroundingsMemo memo;
  LeafSurroundings around;
  EXPECT_FALSE(memo.Replay(around));
  memo.Record(around);
  EXPECT_TRUE(memo.Replay(around));
  EXPECT_FALSE(memo.Replay(around));
}

}  // namespace
