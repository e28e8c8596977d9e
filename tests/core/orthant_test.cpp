// The tree kernel for D = 2 and D = 3: Morton codes and keys, children and
// parents, neighbours across faces, and the scan of a small octree against a
// brute force.
#include "core/Orthant.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/FaceNeighbours.h"
#include "core/OrthantScan.h"

namespace {

using quadmesh::Orthant;
using quadmesh::Point;

// Codes worked out bit by bit: x in the lowest bit, then y (then z). The 2-D
// codes are those the files' cell order was always sorted by.
TEST(MortonCode, InterleavesTheAxesXLowest) {
  const std::pair<Point<2>, std::uint64_t> flat[] = {{{0, 0}, 0},
                                                     {{1, 0}, 1},
                                                     {{0, 1}, 2},
                                                     {{1, 1}, 3},
                                                     {{1, 2}, 9},
                                                     {{6, 1}, 22},
                                                     {{3, 5}, 39},
                                                     {{65535, 0}, 0x55555555ull},
                                                     {{65535, 65535}, 0xFFFFFFFFull}};
  for (const auto& [p, code] : flat) {
    EXPECT_EQ(quadmesh::MortonCode<2>(p), code) << p[0] << "," << p[1];
    EXPECT_EQ(quadmesh::MortonPoint<2>(code), p) << code;
  }
  const std::pair<Point<3>, std::uint64_t> solid[] = {{{1, 0, 0}, 1},
                                                      {{0, 1, 0}, 2},
                                                      {{0, 0, 1}, 4},
                                                      {{1, 1, 1}, 7},
                                                      {{2, 0, 0}, 8},
                                                      {{3, 1, 2}, 43},
                                                      {{5, 3, 6}, 371},
                                                      {{0, 0, 65535}, 0x924924924924ull},
                                                      {{65535, 65535, 65535}, 0xFFFFFFFFFFFFull}};
  for (const auto& [p, code] : solid) {
    EXPECT_EQ(quadmesh::MortonCode<3>(p), code) << p[0] << "," << p[1] << "," << p[2];
    EXPECT_EQ(quadmesh::MortonPoint<3>(code), p) << code;
  }
}

// Every point of a small domain, and points along each axis up to the largest
// coordinate, come back from their codes.
template <int D>
void ExpectRoundTrips() {
  for (std::uint64_t code = 0; code < quadmesh::BlockVolume<D>(3); ++code)
    EXPECT_EQ(quadmesh::MortonCode<D>(quadmesh::MortonPoint<D>(code)), code);
  for (int axis = 0; axis < D; ++axis)
    for (std::int32_t v = 1; v < (1 << quadmesh::kMaxLevel); v = 3 * v + 1) {
      Point<D> p{};
      p[axis] = v;
      p[(axis + 1) % D] = (1 << quadmesh::kMaxLevel) - 1 - v;
      EXPECT_EQ(quadmesh::MortonPoint<D>(quadmesh::MortonCode<D>(p)), p) << axis << " " << v;
    }
}

TEST(MortonCode, RoundTrips) {
  ExpectRoundTrips<2>();
  ExpectRoundTrips<3>();
}

// The blocks of a domain in the scan's own walk: entered (pre-order) and
// finished (post-order), children in the order of Child.
template <int D>
void Walk(const Orthant<D>& o, std::vector<Orthant<D>>& entered,
          std::vector<Orthant<D>>& finished) {
  entered.push_back(o);
  if (o.level > 0)
    for (int i = 0; i < Orthant<D>::kChildren; ++i) Walk(quadmesh::Child(o, i), entered, finished);
  finished.push_back(o);
}

// Sorted block keys are the order the scan enters blocks in (smaller first of
// those at one point), sorted finish keys the order it finishes them in; a key
// names its block.
template <int D>
void ExpectKeysFollowTheWalk(int domain_level) {
  std::vector<Orthant<D>> entered, finished;
  Walk(Orthant<D>{Point<D>{}, domain_level}, entered, finished);
  for (std::size_t i = 0; i < entered.size(); ++i) {
    const std::uint64_t key = quadmesh::KeyOf(entered[i]);
    EXPECT_EQ(quadmesh::OrthantOfKey<D>(key), entered[i]);
    if (i == 0) continue;
    const std::uint64_t before = quadmesh::KeyOf(entered[i - 1]);
    if (entered[i - 1].first == entered[i].first)
      EXPECT_GT(before, key) << i;  // a child entered at its parent's first point
    else
      EXPECT_LT(before, key) << i;
  }
  const auto finish = [](const Orthant<D>& o) {
    return quadmesh::FinishKey<D>(quadmesh::MortonCode<D>(o.first), o.level);
  };
  for (std::size_t i = 1; i < finished.size(); ++i)
    EXPECT_LT(finish(finished[i - 1]), finish(finished[i])) << i;
}

TEST(BlockKeys, FollowTheScansWalk) {
  ExpectKeysFollowTheWalk<2>(4);
  ExpectKeysFollowTheWalk<3>(3);
}

// Keys as the 2-D files have always been ordered by: code above five bits of level.
TEST(BlockKeys, TwoDimensionalKeysKeepTheirLayout) {
  EXPECT_EQ(quadmesh::KeyOf(Orthant<2>{{2, 4}, 1}), (std::uint64_t{0b100100} << 5) | 1);
  EXPECT_EQ(quadmesh::FinishKey<2>(0b100100, 1), (std::uint64_t{0b100111} << 5) | 1);
  EXPECT_EQ(quadmesh::FinishKey<2>(0, quadmesh::kMaxLevel),
            (std::uint64_t{0xFFFFFFFF} << 5) | quadmesh::kMaxLevel);
  EXPECT_EQ(quadmesh::AlignCode<2>(39, 1), 36u);
}

TEST(Children, ComeXFastestAndTileTheirParent) {
  const Orthant<2> square{{4, 8}, 2};
  const Point<2> quadrants[4] = {{4, 8}, {6, 8}, {4, 10}, {6, 10}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(quadmesh::Child(square, i), (Orthant<2>{quadrants[i], 1})) << i;
    EXPECT_EQ(quadmesh::Parent(quadmesh::Child(square, i)), square) << i;
  }
  const Orthant<3> cube{{0, 4, 8}, 2};
  std::set<std::uint64_t> points;
  for (int i = 0; i < 8; ++i) {
    const Orthant<3> child = quadmesh::Child(cube, i);
    EXPECT_EQ(quadmesh::Parent(child), cube) << i;
    for (int axis = 0; axis < 3; ++axis)
      EXPECT_EQ(child.first[axis], cube.first[axis] + ((i >> axis) & 1) * 2) << i;
    for (std::int32_t z = 0; z < 2; ++z)
      for (std::int32_t y = 0; y < 2; ++y)
        for (std::int32_t x = 0; x < 2; ++x) {
          const Point<3> p{child.first[0] + x, child.first[1] + y, child.first[2] + z};
          EXPECT_TRUE(quadmesh::Contains(cube, p));
          EXPECT_EQ(quadmesh::BlockAround<3>(p, 1), child);
          points.insert(quadmesh::MortonCode<3>(p));
        }
  }
  EXPECT_EQ(points.size(), 64u);
}

struct FaceCase {
  const char* name;
  Orthant<2> cell;
  int face;
  Point<2> across;                 // the first point of the equal block across
  std::array<Point<2>, 2> probes;  // the first point across each half of the face
};

void PrintTo(const FaceCase& c, std::ostream* out) { *out << c.name; }

class Faces2 : public ::testing::TestWithParam<FaceCase> {};

TEST_P(Faces2, NameTheBlockAndThePointsAcross) {
  const FaceCase& c = GetParam();
  EXPECT_EQ(quadmesh::Across(c.cell, c.face), (Orthant<2>{c.across, c.cell.level}));
  EXPECT_EQ(quadmesh::HalfFaceProbes(c.cell, c.face), c.probes);
  std::vector<Point<2>> points;
  quadmesh::ForEachPointAcross(c.cell, c.face, [&](const Point<2>& p) { points.push_back(p); });
  ASSERT_EQ(points.size(), static_cast<std::size_t>(c.cell.Side()));
  EXPECT_EQ(points.front(), c.probes[0]);
  EXPECT_EQ(points[points.size() / 2], c.probes[1]);
  // Every point across is next to the cell and inside the block across.
  for (const Point<2>& p : points) {
    EXPECT_TRUE(quadmesh::Contains(quadmesh::Across(c.cell, c.face), p));
    EXPECT_FALSE(quadmesh::Contains(c.cell, p));
  }
}

// A cell of side 4 at (4, 8), and one on the domain's upper left corner, whose
// left and top neighbours lie outside it.
INSTANTIATE_TEST_SUITE_P(
    Cells, Faces2,
    ::testing::Values(FaceCase{"left", {{4, 8}, 2}, 0, {0, 8}, {{{3, 8}, {3, 10}}}},
                      FaceCase{"right", {{4, 8}, 2}, 1, {8, 8}, {{{8, 8}, {8, 10}}}},
                      FaceCase{"top", {{4, 8}, 2}, 2, {4, 4}, {{{4, 7}, {6, 7}}}},
                      FaceCase{"bottom", {{4, 8}, 2}, 3, {4, 12}, {{{4, 12}, {6, 12}}}},
                      FaceCase{"left_of_the_domain", {{0, 0}, 1}, 0, {-2, 0}, {{{-1, 0}, {-1, 1}}}},
                      FaceCase{"top_of_the_domain", {{0, 0}, 1}, 2, {0, -2}, {{{0, -1}, {1, -1}}}}),
    [](const ::testing::TestParamInfo<FaceCase>& info) { return std::string(info.param.name); });

TEST(Faces3, WalkTheSquareAcrossFirstTangentFastest) {
  const Orthant<3> cube{{2, 2, 2}, 1};
  std::vector<Point<3>> back, bottom;
  quadmesh::ForEachPointAcross(cube, 5, [&](const Point<3>& p) { back.push_back(p); });
  quadmesh::ForEachPointAcross(cube, 2, [&](const Point<3>& p) { bottom.push_back(p); });
  EXPECT_EQ(back, (std::vector<Point<3>>{{2, 2, 4}, {3, 2, 4}, {2, 3, 4}, {3, 3, 4}}));
  EXPECT_EQ(bottom, (std::vector<Point<3>>{{2, 1, 2}, {3, 1, 2}, {2, 1, 3}, {3, 1, 3}}));
  EXPECT_EQ(quadmesh::Across(cube, 4), (Orthant<3>{{2, 2, 0}, 1}));
  const Orthant<3> big{{0, 0, 0}, 2};
  EXPECT_EQ(quadmesh::HalfFaceProbes(big, 1),
            (std::array<Point<3>, 4>{{{4, 0, 0}, {4, 2, 0}, {4, 0, 2}, {4, 2, 2}}}));
}

// A few points across a cell of side 4 at (4, 4) with the levels of the
// leaves holding them; every other point is void or outside.
struct SmallerCase {
  const char* name;
  int face;
  std::map<Point<2>, int> levels;
  bool smaller;
};

TEST(SmallerAcross, LooksAtTheFirstPointAcrossEachHalf) {
  const SmallerCase cases[] = {
      {"equal_leaf_across", 1, {{{8, 4}, 2}, {{8, 6}, 2}}, false},
      {"larger_leaf_across", 1, {{{8, 4}, 3}, {{8, 6}, 3}}, false},
      {"split_in_the_first_half", 1, {{{8, 4}, 1}, {{8, 6}, 2}}, true},
      {"split_in_the_second_half", 2, {{{4, 3}, 2}, {{6, 3}, 0}}, true},
      {"void_at_both_probes", 0, {{{3, 5}, 0}, {{3, 7}, 1}}, false},
      {"nothing_across", 3, {}, false},
  };
  const Orthant<2> cell{{4, 4}, 2};
  for (const SmallerCase& c : cases) {
    const auto level_at = [&](const Point<2>& p) -> std::optional<int> {
      const auto it = c.levels.find(p);
      if (it == c.levels.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(quadmesh::SmallerAcross(cell, c.face, level_at), c.smaller) << c.name;
  }
  // A single point has no smaller neighbour, whatever lies across.
  const auto tiny = [](const Point<2>&) -> std::optional<int> { return 0; };
  EXPECT_FALSE(quadmesh::SmallerAcross(Orthant<2>{{1, 1}, 0}, 0, tiny));
}

// A 4 x 4 x 4 label volume: 0 is void.
struct Volume {
  std::array<int, 64> labels{};
  int DomainLevel() const { return 2; }
  int ValueAt(const Point<3>& p) const { return labels[Index(p)]; }
  static std::size_t Index(const Point<3>& p) {
    return static_cast<std::size_t>(p[0] + 4 * p[1] + 16 * p[2]);
  }
};

struct VolumeCase {
  const char* name;
  int (*label)(int x, int y, int z);
  int largest_level;
  std::int64_t cells;  // counted by hand
};

void PrintTo(const VolumeCase& c, std::ostream* out) { *out << c.name; }

Volume Make(const VolumeCase& c) {
  Volume v;
  for (int z = 0; z < 4; ++z)
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) v.labels[Volume::Index({x, y, z})] = c.label(x, y, z);
  return v;
}

// The value of a block all of one non-void value, else none.
std::optional<int> Uniform(const Volume& v, const Orthant<3>& o) {
  const int first = v.ValueAt(o.first);
  if (first <= 0) return std::nullopt;
  for (std::int32_t z = 0; z < o.Side(); ++z)
    for (std::int32_t y = 0; y < o.Side(); ++y)
      for (std::int32_t x = 0; x < o.Side(); ++x)
        if (v.ValueAt({o.first[0] + x, o.first[1] + y, o.first[2] + z}) != first)
          return std::nullopt;
  return first;
}

// Every aligned cube of every size that is uniform, no larger than allowed,
// and whose parent is not (or is too large, or is beyond the domain).
std::set<std::pair<std::uint64_t, int>> BruteForceLeaves(const Volume& v, int largest_level) {
  std::set<std::pair<std::uint64_t, int>> leaves;
  for (int level = 0; level <= std::min(largest_level, v.DomainLevel()); ++level)
    for (std::int32_t z = 0; z < 4; z += 1 << level)
      for (std::int32_t y = 0; y < 4; y += 1 << level)
        for (std::int32_t x = 0; x < 4; x += 1 << level) {
          const Orthant<3> o{{x, y, z}, level};
          const std::optional<int> value = Uniform(v, o);
          if (!value) continue;
          const bool parent_merges = level < v.DomainLevel() && level < largest_level &&
                                     Uniform(v, quadmesh::Parent(o)).has_value();
          if (!parent_merges) leaves.insert({quadmesh::KeyOf(o), *value});
        }
  return leaves;
}

class OctreeScan : public ::testing::TestWithParam<VolumeCase> {};

TEST_P(OctreeScan, FindsTheLeavesABruteForceFinds) {
  const VolumeCase& c = GetParam();
  const Volume volume = Make(c);
  std::vector<std::pair<Orthant<3>, int>> cells;
  quadmesh::OrthantScanOptions options;
  options.largest_level = c.largest_level;
  const quadmesh::OrthantScanTotals totals = quadmesh::ScanOrthants<3>(
      volume, [&](const Orthant<3>& o, int value) { cells.emplace_back(o, value); },
      [](std::int64_t) {}, options);
  EXPECT_EQ(totals.points_visited, 64);
  EXPECT_EQ(totals.cells, c.cells);
  ASSERT_EQ(cells.size(), static_cast<std::size_t>(c.cells));

  std::set<std::pair<std::uint64_t, int>> found;
  for (const auto& [o, value] : cells) found.insert({quadmesh::KeyOf(o), value});
  EXPECT_EQ(found, BruteForceLeaves(volume, c.largest_level));

  // The leaves tile exactly the non-void voxels, each of its leaf's value.
  std::array<int, 64> covered{};
  for (const auto& [o, value] : cells)
    for (std::int32_t z = 0; z < o.Side(); ++z)
      for (std::int32_t y = 0; y < o.Side(); ++y)
        for (std::int32_t x = 0; x < o.Side(); ++x) {
          const Point<3> p{o.first[0] + x, o.first[1] + y, o.first[2] + z};
          ++covered[Volume::Index(p)];
          EXPECT_EQ(volume.ValueAt(p), value);
        }
  for (std::size_t i = 0; i < 64; ++i) EXPECT_EQ(covered[i], volume.labels[i] > 0 ? 1 : 0) << i;

  // Cells come when their parent is finished: parents in post-order.
  for (std::size_t i = 1; i < cells.size(); ++i) {
    const auto parent_finish = [&](std::size_t k) {
      const Orthant<3> parent = quadmesh::Parent(cells[k].first);
      return quadmesh::FinishKey<3>(quadmesh::MortonCode<3>(parent.first), parent.level);
    };
    EXPECT_LE(parent_finish(i - 1), parent_finish(i)) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, OctreeScan,
    ::testing::Values(
        VolumeCase{"uniform", [](int, int, int) { return 5; }, quadmesh::kMaxLevel, 1},
        // Its block of side 2 splits into 8 voxels; the 7 others stay whole.
        VolumeCase{"one_odd_voxel",
                   [](int x, int y, int z) { return x == 3 && y == 1 && z == 2 ? 2 : 1; },
                   quadmesh::kMaxLevel, 15},
        VolumeCase{"two_halves", [](int x, int, int) { return x < 2 ? 1 : 2; }, quadmesh::kMaxLevel,
                   8},
        // A void column along z: two blocks of side 2 keep 6 voxels each.
        VolumeCase{"void_column", [](int x, int y, int) { return x == 0 && y == 0 ? 0 : 1; },
                   quadmesh::kMaxLevel, 18},
        VolumeCase{"all_void", [](int, int, int) { return 0; }, quadmesh::kMaxLevel, 0},
        VolumeCase{"uniform_no_block_above_side_2", [](int, int, int) { return 5; }, 1, 8},
        VolumeCase{"uniform_single_voxels", [](int, int, int) { return 5; }, 0, 64}),
    [](const ::testing::TestParamInfo<VolumeCase>& info) { return std::string(info.param.name); });

}  // namespace
