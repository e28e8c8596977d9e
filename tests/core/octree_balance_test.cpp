// The 2:1 balance of an octree against brute force: on small volumes, every
// pair of refined leaves that touch (across a face, an edge or a corner, as the
// kind says) differs in side by at most a factor of two, and the refinement is
// the one a naive fixpoint reaches, so no leaf is split that need not be.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/OctreeBalance.h"
#include "tests/support/LabelVolume.h"

namespace {

using quadmesh::OctreeBalanceKind;
using quadmesh::Orthant;
using quadmesh::Point;
using quadmesh::testing::LabelVolume;

using Leaves = std::vector<std::pair<Orthant<3>, std::int64_t>>;
using LeafSet = std::set<std::pair<std::uint64_t, std::int64_t>>;

// The offsets from a voxel to the voxels its leaf may not be twice smaller
// than: six across the faces, then twelve across the edges, then eight across
// the corners.
std::vector<Point<3>> Offsets(OctreeBalanceKind kind) {
  const int most = kind == OctreeBalanceKind::kFaces   ? 1
                   : kind == OctreeBalanceKind::kEdges ? 2
                                                       : 3;
  std::vector<Point<3>> offsets;
  for (int dz = -1; dz <= 1; ++dz)
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int moved = std::abs(dx) + std::abs(dy) + std::abs(dz);
        if (moved >= 1 && moved <= most) offsets.push_back({dx, dy, dz});
      }
  return offsets;
}

// Which leaf holds each voxel of the cube (-1: void).
std::vector<int> LeafOfVoxel(const LabelVolume& v, const Leaves& leaves) {
  const std::int32_t side = 1 << v.level;
  std::vector<int> owner(static_cast<std::size_t>(side) * side * side, -1);
  for (std::size_t i = 0; i < leaves.size(); ++i) {
    const Orthant<3>& o = leaves[i].first;
    for (std::int32_t z = 0; z < o.Side(); ++z)
      for (std::int32_t y = 0; y < o.Side(); ++y)
        for (std::int32_t x = 0; x < o.Side(); ++x)
          owner[static_cast<std::size_t>(((o.first[2] + z) * side + o.first[1] + y) * side +
                                         o.first[0] + x)] = static_cast<int>(i);
  }
  return owner;
}

// Each leaf that touches a leaf less than half its side, by the voxels.
std::set<int> TooLarge(const LabelVolume& v, const Leaves& leaves, OctreeBalanceKind kind) {
  const std::int32_t side = 1 << v.level;
  const std::vector<int> owner = LeafOfVoxel(v, leaves);
  const auto at = [&](std::int32_t x, std::int32_t y, std::int32_t z) {
    if (x < 0 || y < 0 || z < 0 || x >= side || y >= side || z >= side) return -1;
    return owner[static_cast<std::size_t>((z * side + y) * side + x)];
  };
  std::set<int> large;
  const std::vector<Point<3>> offsets = Offsets(kind);
  for (std::int32_t z = 0; z < side; ++z)
    for (std::int32_t y = 0; y < side; ++y)
      for (std::int32_t x = 0; x < side; ++x) {
        const int a = at(x, y, z);
        if (a < 0) continue;
        for (const Point<3>& d : offsets) {
          const int b = at(x + d[0], y + d[1], z + d[2]);
          if (b >= 0 && leaves[static_cast<std::size_t>(a)].first.level >=
                            leaves[static_cast<std::size_t>(b)].first.level + 2)
            large.insert(a);
        }
      }
  return large;
}

// Splits every leaf too large, all at once, until none is.
Leaves NaiveBalance(const LabelVolume& v, Leaves leaves, OctreeBalanceKind kind) {
  for (;;) {
    const std::set<int> large = TooLarge(v, leaves, kind);
    if (large.empty()) return leaves;
    Leaves next;
    for (std::size_t i = 0; i < leaves.size(); ++i) {
      if (!large.contains(static_cast<int>(i))) {
        next.push_back(leaves[i]);
        continue;
      }
      for (int c = 0; c < Orthant<3>::kChildren; ++c)
        next.emplace_back(quadmesh::Child(leaves[i].first, c), leaves[i].second);
    }
    leaves = std::move(next);
  }
}

LeafSet Keys(const Leaves& leaves) {
  LeafSet keys;
  for (const auto& [o, value] : leaves) keys.insert({quadmesh::KeyOf(o), value});
  return keys;
}

struct BalanceCase {
  const char* name;
  std::function<LabelVolume()> volume;
  int largest_level;
};

void PrintTo(const BalanceCase& c, std::ostream* out) { *out << c.name; }

class OctreeBalanceTest : public ::testing::TestWithParam<BalanceCase> {};

TEST_P(OctreeBalanceTest, IsTheCoarsestBalancedRefinement) {
  const LabelVolume volume = GetParam().volume();
  quadmesh::OrthantScanOptions options;
  options.largest_level = GetParam().largest_level;
  const Leaves leaves = quadmesh::testing::ScanLeaves(volume, options);
  for (OctreeBalanceKind kind :
       {OctreeBalanceKind::kFaces, OctreeBalanceKind::kEdges, OctreeBalanceKind::kCorners}) {
    SCOPED_TRACE(static_cast<int>(kind));
    quadmesh::OctreeBalance<LabelVolume> balance(volume, kind);
    for (const auto& [o, value] : leaves) balance.AddLeaf(o);
    balance.Refine();
    const std::vector<std::uint64_t> splits = balance.SplitBlocksInScanOrder();
    EXPECT_EQ(static_cast<std::int64_t>(splits.size()), balance.Splits());
    quadmesh::OrthantScanOptions refined = options;
    refined.split_blocks = &splits;
    const Leaves balanced = quadmesh::testing::ScanLeaves(volume, refined);

    EXPECT_TRUE(TooLarge(volume, balanced, kind).empty());
    EXPECT_EQ(Keys(balanced), Keys(NaiveBalance(volume, leaves, kind)));
    // The index answers for the refined leaves, and void is none.
    const std::vector<int> owner = LeafOfVoxel(volume, balanced);
    const std::int32_t side = 1 << volume.level;
    for (std::int32_t z = 0; z < side; ++z)
      for (std::int32_t y = 0; y < side; ++y)
        for (std::int32_t x = 0; x < side; ++x) {
          const int leaf = owner[static_cast<std::size_t>((z * side + y) * side + x)];
          const std::optional<int> level = balance.LevelAt({x, y, z});
          ASSERT_EQ(level.has_value(), leaf >= 0) << x << "," << y << "," << z;
          if (level) {
            EXPECT_EQ(*level, balanced[static_cast<std::size_t>(leaf)].first.level);
          }
        }
  }
}

TEST_P(OctreeBalanceTest, SplitsNothingUnasked) {
  const LabelVolume volume = GetParam().volume();
  quadmesh::OctreeBalance<LabelVolume> balance(volume, OctreeBalanceKind::kNone);
  for (const auto& [o, value] : quadmesh::testing::ScanLeaves(volume)) balance.AddLeaf(o);
  balance.Refine();
  EXPECT_EQ(balance.Splits(), 0);
}

LabelVolume OneVoxelIn(std::int64_t side, Point<3> odd) {
  return quadmesh::testing::PaintVolume({side, side, side}, [odd](int x, int y, int z) {
    return Point<3>{x, y, z} == odd ? 2 : 1;
  });
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, OctreeBalanceTest,
    ::testing::Values(
        // One odd voxel at the corner: every level around it splits in turn.
        BalanceCase{"voxel_in_a_corner",
                    [] {
                      return OneVoxelIn(16, {0, 0, 0});
                    },
                    16},
        BalanceCase{"inclusion",
                    [] {
                      return OneVoxelIn(16, {7, 8, 9});
                    },
                    16},
        // Two odd voxels split the large leaves on their own side of a
        // void slab, and nothing across it.
        BalanceCase{"void_between",
                    [] {
                      return quadmesh::testing::PaintVolume({16, 16, 16}, [](int x, int y, int z) {
                        if (x == 8 && y == 0 && z == 0) return 2;
                        if (x == 7 && y == 15 && z == 15) return 2;
                        return x < 8 ? 1 : x < 9 ? 0 : 3;
                      });
                    },
                    16},
        BalanceCase{"random_boxes_with_void",
                    [] {
                      return quadmesh::testing::RandomBoxes({16, 16, 16}, 1, 6, 3, 7);
                    },
                    16},
        BalanceCase{"random_boxes_in_void",
                    [] {
                      return quadmesh::testing::RandomBoxes({16, 16, 16}, 0, 12, 2, 11);
                    },
                    16},
        BalanceCase{"odd_size",
                    [] {
                      return quadmesh::testing::RandomBoxes({13, 6, 9}, 4, 5, 4, 3);
                    },
                    16},
        BalanceCase{"largest_cell",
                    [] {
                      return quadmesh::testing::RandomBoxes({16, 16, 16}, 1, 3, 2, 5);
                    },
                    2}),
    [](const ::testing::TestParamInfo<BalanceCase>& info) { return std::string(info.param.name); });

}  // namespace
