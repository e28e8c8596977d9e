// The shared corners of an octree: each distinct corner one index, in the
// order cells first use it, while only the corners a later cell may share are
// kept.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/OrthantScan.h"
#include "core/VolumeCornerNumbering.h"
#include "tests/support/Cases.h"

namespace {

using quadmesh::Orthant;
using quadmesh::VolumeCornerNumbering;
using test_support::PrintTo;

struct RandomVolume {
  const char* name;
  int k;       // a cube of side 2^k
  int values;  // 0 (void) among them
  int block;   // voxels of one value in cubes of this side
  std::uint32_t seed;
};

// Random values in blocks, as the scan reads them.
struct BlockVolume {
  int k;
  int block;
  std::vector<int> values;  // one a block
  int DomainLevel() const { return k; }
  int ValueAt(const quadmesh::Point<3>& p) const {
    const int blocks = (1 << k) / block;
    return values[static_cast<std::size_t>(((p[2] / block) * blocks + p[1] / block) * blocks +
                                           p[0] / block)];
  }
};

BlockVolume Make(const RandomVolume& v) {
  BlockVolume volume{v.k, v.block, {}};
  const int blocks = (1 << v.k) / v.block;
  std::uint32_t state = v.seed;
  for (int i = 0; i < blocks * blocks * blocks; ++i) {
    state = state * 1664525u + 1013904223u;  // the C library's LCG: the same on every machine
    volume.values.push_back(static_cast<int>((state >> 16) % static_cast<std::uint32_t>(v.values)));
  }
  return volume;
}

class VolumeCornerNumberingOnVolumes : public ::testing::TestWithParam<RandomVolume> {};

// Against a map that never forgets: the same index for every corner of every
// cell; and the corners kept stay a thin frontier, a few times side^2, not
// the cube's (side + 1)^3.
TEST_P(VolumeCornerNumberingOnVolumes, NumbersLikeAMapThatForgetsNothing) {
  const RandomVolume& v = GetParam();
  const BlockVolume volume = Make(v);
  VolumeCornerNumbering numbering(v.k);
  std::map<VolumeCornerNumbering::Corner, std::int64_t> reference;
  std::size_t most_live = 0;
  quadmesh::ScanOrthants<3>(
      volume,
      [&](const Orthant<3>& cell, int) {
        numbering.StartCell(cell);
        for (int i = 0; i < 8; ++i) {
          VolumeCornerNumbering::Corner corner;
          for (std::size_t axis = 0; axis < 3; ++axis)
            corner[axis] = cell.first[axis] + ((i >> axis) & 1) * cell.Side();
          const auto [it, inserted] = reference.emplace(corner, std::ssize(reference));
          const auto numbered = numbering.Number(corner);
          ASSERT_EQ(numbered.index, it->second)
              << "corner (" << corner[0] << ", " << corner[1] << ", " << corner[2] << ")";
          ASSERT_EQ(numbered.first_use, inserted);
        }
        most_live = std::max(most_live, numbering.Live());
      },
      [](std::int64_t) {});
  EXPECT_EQ(numbering.Count(), std::ssize(reference));
  const std::size_t side = std::size_t{1} << v.k;
  EXPECT_LE(most_live, 8 * side * side) << "of " << reference.size();
}

// In half voxels, a conforming cut's points on the cells' surfaces too: the
// faces' centres (between the voxels' corners for a cell of side 1) are
// shared by the two cells of a face and must be kept until the second comes.
TEST_P(VolumeCornerNumberingOnVolumes, NumbersFaceCentresInHalfVoxels) {
  const RandomVolume& v = GetParam();
  const BlockVolume volume = Make(v);
  VolumeCornerNumbering numbering(v.k, 1);
  std::map<VolumeCornerNumbering::Corner, std::int64_t> reference;
  quadmesh::ScanOrthants<3>(
      volume,
      [&](const Orthant<3>& cell, int) {
        numbering.StartCell(cell);
        for (int face = 0; face < 6; ++face) {
          VolumeCornerNumbering::Corner centre;
          for (int axis = 0; axis < 3; ++axis)
            centre[axis] = 2 * std::int64_t{cell.first[axis]} +
                           (axis == face / 2 ? 2 * (face & 1) : 1) * cell.Side();
          const auto [it, inserted] = reference.emplace(centre, std::ssize(reference));
          const auto numbered = numbering.Number(centre);
          ASSERT_EQ(numbered.index, it->second)
              << "centre (" << centre[0] << ", " << centre[1] << ", " << centre[2] << ")";
          ASSERT_EQ(numbered.first_use, inserted);
        }
      },
      [](std::int64_t) {});
  EXPECT_EQ(numbering.Count(), std::ssize(reference));
}

INSTANTIATE_TEST_SUITE_P(Volumes, VolumeCornerNumberingOnVolumes,
                         ::testing::Values(RandomVolume{"one_cube", 1, 2, 1, 1},
                                           RandomVolume{"merges_of_every_size", 4, 3, 1, 2},
                                           RandomVolume{"void_holes", 5, 2, 2, 3},
                                           RandomVolume{"big_cells_beside_small_ones", 6, 2, 8, 4},
                                           RandomVolume{"almost_every_voxel_a_cell", 6, 8, 1, 5},
                                           RandomVolume{"all_void", 5, 1, 1, 6}),
                         test_support::CaseName{});

// The one cell of a uniform cube has the cube's corners, whatever its side.
TEST(VolumeCornerNumbering, OneCellOfTheWholeLargestCube) {
  VolumeCornerNumbering numbering(16);
  const std::int64_t side = 65536;
  numbering.StartCell({{0, 0, 0}, 16});
  EXPECT_EQ(numbering.Number({0, 0, side}).index, 0);
  EXPECT_EQ(numbering.Number({side, side, side}).index, 1);
  EXPECT_EQ(numbering.Number({side, 0, 0}).index, 2);
  EXPECT_FALSE(numbering.Number({0, 0, side}).first_use);
  EXPECT_EQ(numbering.Find({side, side, side}), 1);
  EXPECT_EQ(numbering.Find({side, side, 0}), -1);
}

// Its forgetting is only right in the scan's order: a cell from a block
// already finished must not pass as a new corner silently.
TEST(VolumeCornerNumbering, RefusesACellOutOfTheScansOrder) {
  VolumeCornerNumbering numbering(2);
  numbering.StartCell({{2, 2, 2}, 0});  // a voxel of the last octant, written late
  EXPECT_THROW(numbering.StartCell({{0, 0, 0}, 0}), std::logic_error);
}

}  // namespace
