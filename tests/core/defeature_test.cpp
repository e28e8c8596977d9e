// Small regions filled: drawn cases spelled out pixel by pixel, then random
// pictures and volumes against a breadth-first flood fill written here, and
// the octree mesher reading the filled volume.
#include "core/Defeature.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/VolumeMesher.h"
#include "tests/support/Cases.h"
#include "tests/support/Volumes.h"

namespace {

using quadmesh::DefeatureRequest;
using quadmesh::DefeatureSummary;
using quadmesh::GridSize;
using test_support::PrintTo;

// A grid of values, x fastest, then y, then z.
struct Grid {
  GridSize size{};
  std::vector<std::uint32_t> values;

  std::uint32_t At(std::int64_t x, std::int64_t y, std::int64_t z) const {
    return values[static_cast<std::size_t>(x + size[0] * (y + size[1] * z))];
  }
};

// Rows of characters: '.' is void (0), 'a' is 1, 'b' 2 and so on.
Grid Drawn(const std::vector<std::string>& rows) {
  Grid grid{{static_cast<std::int64_t>(rows[0].size()), static_cast<std::int64_t>(rows.size()), 1},
            {}};
  for (const std::string& row : rows)
    for (char c : row)
      grid.values.push_back(c == '.' ? 0 : static_cast<std::uint32_t>(c - 'a' + 1));
  return grid;
}

std::vector<std::string> Rows(const Grid& grid) {
  std::vector<std::string> rows;
  for (std::int64_t y = 0; y < grid.size[1]; ++y) {
    std::string row;
    for (std::int64_t x = 0; x < grid.size[0]; ++x) {
      const std::uint32_t v = grid.At(x, y, 0);
      row += v == 0 ? '.' : static_cast<char>('a' + v - 1);
    }
    rows.push_back(row);
  }
  return rows;
}

Grid Filled(const Grid& grid, const DefeatureRequest& request, DefeatureSummary& summary) {
  const auto value = [&](std::int64_t x, std::int64_t y, std::int64_t z) {
    return grid.At(x, y, z);
  };
  return {grid.size, quadmesh::Defeatured(value, grid.size, request, summary)};
}

// The same rule by another road: each region found by a breadth-first flood
// fill from its first element, its outer faces' values tallied in a map.
Grid FloodFilled(const Grid& grid, const DefeatureRequest& request, DefeatureSummary& summary) {
  const GridSize& n = grid.size;
  const std::int64_t count = n[0] * n[1] * n[2];
  std::vector<std::int64_t> region(static_cast<std::size_t>(count), -1);
  Grid out = grid;
  const auto neighbours = [&](std::int64_t i) {
    const std::int64_t x = i % n[0], y = i / n[0] % n[1], z = i / (n[0] * n[1]);
    std::vector<std::int64_t> around;
    const std::array<std::array<std::int64_t, 3>, 6> steps{
        {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}}};
    for (const auto& s : steps) {
      const std::int64_t u = x + s[0], v = y + s[1], w = z + s[2];
      if (u >= 0 && u < n[0] && v >= 0 && v < n[1] && w >= 0 && w < n[2])
        around.push_back(u + n[0] * (v + n[1] * w));
    }
    return around;
  };
  const auto on_border = [&](std::int64_t i) {
    const std::int64_t x = i % n[0], y = i / n[0] % n[1], z = i / (n[0] * n[1]);
    return x == 0 || y == 0 || x == n[0] - 1 || y == n[1] - 1 ||
           (n[2] > 1 && (z == 0 || z == n[2] - 1));
  };
  for (std::int64_t start = 0; start < count; ++start) {
    if (region[start] >= 0) continue;
    const std::uint32_t value = grid.values[start];
    std::vector<std::int64_t> members;
    std::deque<std::int64_t> queue{start};
    region[start] = start;
    bool touches_border = false;
    while (!queue.empty()) {
      const std::int64_t i = queue.front();
      queue.pop_front();
      members.push_back(i);
      touches_border = touches_border || on_border(i);
      for (std::int64_t j : neighbours(i))
        if (region[j] < 0 && grid.values[j] == value) {
          region[j] = start;
          queue.push_back(j);
        }
    }
    const bool small = static_cast<std::int64_t>(members.size()) < request.smallest;
    const bool may_fill = value != 0 || (request.fill_void && !touches_border);
    if (!small || !may_fill) continue;
    std::map<std::uint32_t, std::int64_t> faces;
    for (std::int64_t i : members)
      for (std::int64_t j : neighbours(i))
        if (grid.values[j] != value || region[j] != start) ++faces[grid.values[j]];
    if (faces.empty()) continue;
    std::uint32_t best = 0;
    std::int64_t most = -1;
    for (const auto& [v, f] : faces)  // ascending values: the first of the most wins,
      if (f > most || (f == most && best == 0)) best = v, most = f;  // unless void
    if (best == value) continue;
    ++summary.regions;
    summary.changed += static_cast<std::int64_t>(members.size());
    for (std::int64_t i : members) out.values[i] = best;
  }
  return out;
}

struct DrawnCase {
  const char* name;
  std::vector<std::string> picture;
  DefeatureRequest request;
  std::vector<std::string> filled;
  std::int64_t regions, changed;
};

class DrawnRegions : public ::testing::TestWithParam<DrawnCase> {};

TEST_P(DrawnRegions, FilledAsDrawn) {
  const DrawnCase& c = GetParam();
  DefeatureSummary summary;
  EXPECT_EQ(Rows(Filled(Drawn(c.picture), c.request, summary)), c.filled);
  EXPECT_EQ(summary.regions, c.regions);
  EXPECT_EQ(summary.changed, c.changed);
}

INSTANTIATE_TEST_SUITE_P(
    defeature_test, DrawnRegions,
    ::testing::Values(
        DrawnCase{"FleckTakesTheMatrix",
                  {"aaaa", "abaa", "aaaa"},
                  {2, false},
                  {"aaaa", "aaaa", "aaaa"},
                  1,
                  1},
        // Two pixels of c: five faces on a, one on b.
        DrawnCase{"MostFacesWin",
                  {"aaaabb", "acccbb", "aaaabb"},
                  {4, false},
                  {"aaaabb", "aaaabb", "aaaabb"},
                  1,
                  3},
        DrawnCase{"RegionOfTheSizeStays",
                  {"aaaa", "abba", "aaaa"},
                  {2, false},
                  {"aaaa", "abba", "aaaa"},
                  0,
                  0},
        DrawnCase{"CornersDoNotJoin",
                  {"aaaa", "abaa", "aaba", "aaaa"},
                  {2, false},
                  {"aaaa", "aaaa", "aaaa", "aaaa"},
                  2,
                  2},
        DrawnCase{
            "PoreKeptUnlessAsked", {"aaa", "a.a", "aaa"}, {2, false}, {"aaa", "a.a", "aaa"}, 0, 0},
        DrawnCase{
            "PoreFilledWhenAsked", {"aaa", "a.a", "aaa"}, {2, true}, {"aaa", "aaa", "aaa"}, 1, 1},
        DrawnCase{"VoidOnTheBorderNeverFilled",
                  {".aa", "aaa", "aaa"},
                  {2, true},
                  {".aa", "aaa", "aaa"},
                  0,
                  0},
        DrawnCase{"FleckInVoidVanishes",
                  {"....", ".a..", "...."},
                  {2, false},
                  {"....", "....", "...."},
                  1,
                  1},
        // c has two faces on a and two on b: the smaller value.
        DrawnCase{
            "TieToTheSmallerValue", {"aaa", "acb", "bbb"}, {2, false}, {"aaa", "aab", "bbb"}, 1, 1},
        // c has two faces on void and two on b: not void.
        DrawnCase{
            "TieAwayFromVoid", {"...", ".cb", "bbb"}, {2, false}, {"...", ".bb", "bbb"}, 1, 1},
        // b and c see each other as they were: each still has three faces on a.
        DrawnCase{"NeighboursAsTheyWere",
                  {"aaaa", "abca", "aaaa"},
                  {2, false},
                  {"aaaa", "aaaa", "aaaa"},
                  2,
                  2},
        DrawnCase{"NothingAroundStays", {"bb", "bb"}, {10, false}, {"bb", "bb"}, 0, 0},
        DrawnCase{"OnePixel", {"c"}, {2, true}, {"c"}, 0, 0},
        DrawnCase{"OneRow", {"aabaacaa"}, {2, false}, {"aaaaaaaa"}, 2, 2},
        DrawnCase{"NoneBelowOne", {"ab", "ba"}, {1, true}, {"ab", "ba"}, 0, 0}),
    test_support::CaseName());

// Random grids of a few values (void among them): blobs of every size.
Grid RandomGrid(GridSize size, int values, unsigned seed) {
  std::mt19937 random(seed);
  Grid grid{size,
            std::vector<std::uint32_t>(static_cast<std::size_t>(size[0] * size[1] * size[2]))};
  std::uniform_int_distribution<int> pick(0, values - 1), coin(0, 3);
  for (std::size_t i = 0; i < grid.values.size(); ++i) {
    // Mostly the left neighbour's value, so regions grow beyond single pixels.
    const bool copy = i > 0 && coin(random) != 0;
    grid.values[i] = copy ? grid.values[i - 1] : static_cast<std::uint32_t>(pick(random));
  }
  return grid;
}

struct RandomCase {
  const char* name;
  GridSize size;
  int values;
  DefeatureRequest request;
};

class RandomRegions : public ::testing::TestWithParam<RandomCase> {};

TEST_P(RandomRegions, AsTheFloodFillFindsThem) {
  const RandomCase& c = GetParam();
  for (unsigned seed = 1; seed <= 5; ++seed) {
    const Grid grid = RandomGrid(c.size, c.values, seed);
    DefeatureSummary summary, expected_summary;
    const Grid filled = Filled(grid, c.request, summary);
    const Grid expected = FloodFilled(grid, c.request, expected_summary);
    ASSERT_EQ(filled.values, expected.values) << "seed " << seed;
    EXPECT_EQ(summary.regions, expected_summary.regions) << "seed " << seed;
    EXPECT_EQ(summary.changed, expected_summary.changed) << "seed " << seed;
  }
}

INSTANTIATE_TEST_SUITE_P(defeature_test, RandomRegions,
                         ::testing::Values(RandomCase{"Column", {1, 40, 1}, 3, {3, true}},
                                           RandomCase{"Picture", {37, 23, 1}, 4, {4, false}},
                                           RandomCase{
                                               "PictureWithPores", {37, 23, 1}, 3, {6, true}},
                                           RandomCase{"LargeThreshold", {20, 20, 1}, 3, {60, true}},
                                           RandomCase{"Volume", {9, 7, 5}, 3, {5, false}},
                                           RandomCase{"VolumeWithPores", {9, 7, 5}, 3, {4, true}},
                                           RandomCase{"ThinSlab", {12, 12, 2}, 2, {3, true}}),
                         test_support::CaseName());

// A label volume with flecks meshed with defeature: the same mesh as the
// flood-filled volume meshed plainly, and the summary's counts.
TEST(VolumeDefeature, MeshesTheFilledVolume) {
  const GridSize size{10, 9, 8};
  Grid grid{size, {}};
  for (std::int64_t z = 0; z < size[2]; ++z)
    for (std::int64_t y = 0; y < size[1]; ++y)
      for (std::int64_t x = 0; x < size[0]; ++x) {
        const bool fleck = (x * 7 + y * 3 + z * 5) % 23 == 0;  // lone voxels
        const bool pore = x == 4 && y == 4 && (z == 3 || z == 4);
        grid.values.push_back(pore ? 0 : fleck ? 9 : (x < 5 ? 3 : 500));
      }
  const DefeatureRequest request{3, true};
  DefeatureSummary expected_summary;
  const Grid expected = FloodFilled(grid, request, expected_summary);
  ASSERT_GT(expected_summary.regions, 3);

  const auto at = [&](const Grid& g) {
    return [&g](std::int64_t x, std::int64_t y, std::int64_t z) -> std::int64_t {
      return g.At(x, y, z);
    };
  };
  const test_support::PaintedVolume source(size, quadmesh::VoxelKind::kLabel16, at(grid));
  const test_support::PaintedVolume filled(size, quadmesh::VoxelKind::kLabel16, at(expected));
  quadmesh::VolumeRequest plain;
  quadmesh::VolumeRequest defeatured;
  defeatured.defeature = request;
  test_support::RecordingVolumeSink got, want;
  const quadmesh::VolumeSummary summary = MeshVolume(source.Voxels(), defeatured, got);
  MeshVolume(filled.Voxels(), plain, want);
  EXPECT_EQ(summary.defeatured.regions, expected_summary.regions);
  EXPECT_EQ(summary.defeatured.changed, expected_summary.changed);
  ASSERT_EQ(got.cells.size(), want.cells.size());
  for (std::size_t i = 0; i < got.cells.size(); ++i) {
    EXPECT_EQ(got.cells[i].points, want.cells[i].points) << i;
    EXPECT_EQ(got.cells[i].material, want.cells[i].material) << i;
  }
  ASSERT_EQ(got.header.materials.size(), want.header.materials.size());
  for (std::size_t m = 0; m < got.header.materials.size(); ++m) {
    EXPECT_EQ(got.header.materials[m].id, want.header.materials[m].id);
    EXPECT_EQ(got.header.materials[m].cells, want.header.materials[m].cells);
  }
}

}  // namespace
