// The quadtree core on its own: the square a picture of any size is scanned in.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include "core/Scan.h"
#include "core/SquareView.h"
#include "pictures/TBitmap.h"

namespace {

struct SizeCase {
  std::int64_t width, height;
  int side_exponent;  // 0: no square holds it
};

void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.width << " x " << c.height; }

class PaddedSide : public ::testing::TestWithParam<SizeCase> {};

TEST_P(PaddedSide, IsTheSmallestPowerOfTwoSquareThatHoldsThePicture) {
  const SizeCase& c = GetParam();
  EXPECT_EQ(quadmesh::PaddedSideExponent(c.width, c.height), c.side_exponent)
      << c.width << " x " << c.height;
}

INSTANTIATE_TEST_SUITE_P(Sizes, PaddedSide,
                         ::testing::Values(SizeCase{1, 1, 1}, SizeCase{2, 2, 1}, SizeCase{3, 2, 2},
                                           SizeCase{2, 5, 3}, SizeCase{1000, 800, 10},
                                           SizeCase{1024, 1025, 11}, SizeCase{65536, 1, 16},
                                           SizeCase{65536, 65536, 16}, SizeCase{65537, 1, 0},
                                           SizeCase{0, 4, 0}, SizeCase{4, 0, 0},
                                           SizeCase{-1, 4, 0}));

// Beyond the picture the square is black, and black is empty: a 3 x 1 red
// picture in a 4 x 4 square is three single-pixel cells, in scan order.
TEST(Scan, PaddingIsEmpty) {
  quadmesh::pictures::TBitmap picture = quadmesh::pictures::TBitmap::Blank(3, 1, 0x0000FF);
  std::vector<quadmesh::Leaf> cells;
  const quadmesh::ScanTotals totals = quadmesh::Scan(
      quadmesh::SquareView(picture, 2), [&](const quadmesh::Leaf& leaf) { cells.push_back(leaf); },
      [](std::int64_t) {});
  EXPECT_EQ(totals.pixels_visited, 16);
  ASSERT_EQ(totals.cells, 3);
  ASSERT_EQ(cells.size(), 3u);
  const std::int32_t expected[3][3] = {{0, 0, 1}, {1, 0, 1}, {2, 0, 1}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(cells[i].left, expected[i][0]);
    EXPECT_EQ(cells[i].top, expected[i][1]);
    EXPECT_EQ(cells[i].side, expected[i][2]);
    EXPECT_EQ(cells[i].colour, 0x0000FF);
  }
}

}  // namespace
