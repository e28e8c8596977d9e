// The octree mesher on volumes painted in memory: its cells against the
// maximal uniform blocks found another way, its shared points, the hexahedra's
// point order, materials and their counts, the largest cell, y_up, every voxel
// kind and layout, progress and the inputs it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/VolumeMesher.h"
#include "tests/support/Cases.h"
#include "tests/support/Volumes.h"

namespace {

using quadmesh::VolumeRequest;
using quadmesh::VoxelKind;
using quadmesh::VoxelSource;
using test_support::PaintedVolume;
using test_support::PrintTo;
using test_support::RecordingVolumeSink;
using test_support::VoxelLayout;

using Triple = std::array<std::int64_t, 3>;

// A cube of the octree: its first voxel, its side and its value.
struct Block {
  Triple first;
  std::int64_t side;
  std::int64_t value;
  auto operator<=>(const Block&) const = default;
};

int SideExponentOf(const Triple& size) {
  int k = 1;
  while ((std::int64_t{1} << k) < std::max({size[0], size[1], size[2]})) ++k;
  return k;
}

// The leaves the octree must have, found without the scan's recursion: a
// pyramid of arrays over the cube, level by level, where a block holds its
// value when its eight halves hold one and the same non-void value (and it is
// no larger than allowed), else -1. A leaf is a block with a value whose
// parent has none.
std::set<Block> PyramidLeaves(const VoxelSource& voxels, int largest_level) {
  const Triple size = voxels.Extent();
  const int k = SideExponentOf(size);
  std::vector<std::vector<std::int64_t>> levels(static_cast<std::size_t>(k) + 1);
  const auto at = [](std::vector<std::int64_t>& level, std::int64_t side, std::int64_t x,
                     std::int64_t y, std::int64_t z) -> std::int64_t& {
    return level[static_cast<std::size_t>((z * side + y) * side + x)];
  };
  std::int64_t side = std::int64_t{1} << k;
  levels[0].resize(static_cast<std::size_t>(side * side * side));
  for (std::int64_t z = 0; z < side; ++z)
    for (std::int64_t y = 0; y < side; ++y)
      for (std::int64_t x = 0; x < side; ++x) {
        const bool inside = x < size[0] && y < size[1] && z < size[2];
        const std::int64_t value = inside ? voxels.At(x, y, z) : 0;
        at(levels[0], side, x, y, z) = value > 0 ? value : -1;
      }
  for (std::size_t level = 1; level <= static_cast<std::size_t>(k); ++level) {
    const std::int64_t below = side;
    side /= 2;
    levels[level].resize(static_cast<std::size_t>(side * side * side));
    for (std::int64_t z = 0; z < side; ++z)
      for (std::int64_t y = 0; y < side; ++y)
        for (std::int64_t x = 0; x < side; ++x) {
          std::set<std::int64_t> halves;
          for (int i = 0; i < 8; ++i)
            halves.insert(at(levels[level - 1], below, 2 * x + (i & 1), 2 * y + (i >> 1 & 1),
                             2 * z + (i >> 2)));
          const bool merges =
              halves.size() == 1 && *halves.begin() > 0 && static_cast<int>(level) <= largest_level;
          at(levels[level], side, x, y, z) = merges ? *halves.begin() : -1;
        }
  }
  std::set<Block> leaves;
  for (int level = 0; level <= k; ++level) {
    const std::int64_t n = std::int64_t{1} << (k - level);
    auto& values = levels[static_cast<std::size_t>(level)];
    for (std::int64_t z = 0; z < n; ++z)
      for (std::int64_t y = 0; y < n; ++y)
        for (std::int64_t x = 0; x < n; ++x) {
          const std::int64_t value = at(values, n, x, y, z);
          if (value < 0) continue;
          if (level < k &&
              at(levels[static_cast<std::size_t>(level) + 1], n / 2, x / 2, y / 2, z / 2) >= 0)
            continue;
          const std::int64_t s = std::int64_t{1} << level;
          leaves.insert({{x * s, y * s, z * s}, s, value});
        }
  }
  return leaves;
}

// The eight corners of a block in VTK's hexahedron order, in the file's half
// voxels: the low-z face counter-clockwise seen from +z, then the one above.
std::array<Triple, 8> VtkCorners(const Triple& low, std::int64_t side) {
  std::array<Triple, 8> corners;
  for (int i = 0; i < 8; ++i) {
    const int dx = (i == 1 || i == 2 || i == 5 || i == 6) ? 1 : 0;
    const int dy = (i % 4 == 2 || i % 4 == 3) ? 1 : 0;
    const int dz = i / 4;
    corners[static_cast<std::size_t>(i)] = {low[0] + 2 * side * dx, low[1] + 2 * side * dy,
                                            low[2] + 2 * side * dz};
  }
  return corners;
}

std::int64_t TripleProduct(const Triple& a, const Triple& b, const Triple& c) {
  return a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
         a[2] * (b[0] * c[1] - b[1] * c[0]);
}

Triple Minus(const Triple& a, const Triple& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

// The block a cell covers, in the scan's voxels, with its value; checks its
// points are its corners in VTK's order with a positive volume.
Block BlockOfCell(const RecordingVolumeSink& sink, const RecordingVolumeSink::Cell& cell,
                  std::int64_t value, bool y_up) {
  EXPECT_EQ(cell.shape, quadmesh::CellShape::kHexahedron);
  std::array<Triple, 8> points;
  for (std::size_t i = 0; i < 8; ++i)
    points[i] = sink.points[static_cast<std::size_t>(cell.points[i])];
  Triple low = points[0], high = points[0];
  for (const Triple& p : points)
    for (std::size_t axis = 0; axis < 3; ++axis) {
      low[axis] = std::min(low[axis], p[axis]);
      high[axis] = std::max(high[axis], p[axis]);
    }
  const std::int64_t side = (high[0] - low[0]) / 2;
  EXPECT_EQ(points, VtkCorners(low, side));
  EXPECT_GT(TripleProduct(Minus(points[1], points[0]), Minus(points[3], points[0]),
                          Minus(points[4], points[0])),
            0);
  const std::int64_t height = sink.header.size[1];
  const std::int64_t first_y = y_up ? height - high[1] / 2 : low[1] / 2;
  return {{low[0] / 2, first_y, low[2] / 2}, side, value};
}

struct VolumeCase {
  const char* name;
  Triple size;
  VoxelKind kind;
  std::int64_t (*value_at)(std::int64_t x, std::int64_t y, std::int64_t z);
  bool y_up = false;
  int largest_level = quadmesh::kMaxLevel;
  VoxelLayout layout = VoxelLayout::kPacked;
};

// A value from 0 to n - 1 that looks random, the same at every run.
std::int64_t Scatter(std::int64_t x, std::int64_t y, std::int64_t z, std::int64_t n) {
  const auto h = static_cast<std::uint64_t>(x * 73856093 ^ y * 19349663 ^ z * 83492791);
  return static_cast<std::int64_t>((h * 0x9E3779B97F4A7C15ull) >> 40) % n;
}

std::int64_t Spheres(std::int64_t x, std::int64_t y, std::int64_t z) {
  const auto inside = [&](std::int64_t cx, std::int64_t cy, std::int64_t cz, std::int64_t r) {
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) + (z - cz) * (z - cz) <= r * r;
  };
  return inside(5, 5, 5, 4) || inside(11, 10, 12, 3) ? 2 : 1;
}

// Labels above 2^24 (no colour number can hold them) up to 2^32 - 1, in layers.
std::int64_t WideLabels(std::int64_t, std::int64_t y, std::int64_t z) {
  const std::int64_t labels[] = {0, 16777217, 4294967295, 1};
  return labels[(y / 2 + z) % 4];
}

std::int64_t Colours(std::int64_t x, std::int64_t y, std::int64_t z) {
  const std::int64_t colours[] = {0x000000, 0x0000FF, 0xFF0000, 0x00FF00, 0x010101};
  return colours[Scatter(x / 2, y, z / 2, 5)];
}

// Values whose two bytes differ, so that a byte order read wrongly shows.
std::int64_t Wide16(std::int64_t x, std::int64_t y, std::int64_t z) {
  const std::int64_t labels[] = {0, 258, 513, 32767};
  return labels[Scatter(x / 2, y / 2, z, 4)];
}

const VolumeCase kCases[] = {
    {"one_voxel_in_a_corner",
     {4, 4, 4},
     VoxelKind::kLabel8,
     [](std::int64_t x, std::int64_t y, std::int64_t z) -> std::int64_t {
       return x == 3 && y == 3 && z == 3 ? 1 : 0;
     }},
    {"one_voxel_in_the_far_corner_of_an_odd_volume",
     {3, 5, 7},
     VoxelKind::kLabel8,
     [](std::int64_t x, std::int64_t y, std::int64_t z) -> std::int64_t {
       return x == 2 && y == 4 && z == 6 ? 5 : 0;
     }},
    {"uniform_cube",
     {8, 8, 8},
     VoxelKind::kLabel8,
     [](std::int64_t, std::int64_t, std::int64_t) -> std::int64_t { return 3; }},
    {"uniform_odd_volume",
     {5, 6, 7},
     VoxelKind::kLabel8,
     [](std::int64_t, std::int64_t, std::int64_t) -> std::int64_t { return 3; }},
    {"a_single_voxel_volume",
     {1, 1, 1},
     VoxelKind::kLabel8,
     [](std::int64_t, std::int64_t, std::int64_t) -> std::int64_t { return 9; }},
    {"all_void",
     {5, 3, 2},
     VoxelKind::kLabel8,
     [](std::int64_t, std::int64_t, std::int64_t) -> std::int64_t { return 0; }},
    // Most of its cube of side 32 lies beyond it, void and unread.
    {"a_rod_in_a_large_cube",
     {17, 3, 2},
     VoxelKind::kLabel8,
     [](std::int64_t x, std::int64_t, std::int64_t) -> std::int64_t { return x < 16 ? 4 : 6; }},
    {"layers_off_the_blocks",
     {8, 8, 8},
     VoxelKind::kLabel8,
     [](std::int64_t, std::int64_t, std::int64_t z) -> std::int64_t {
       return z < 3 ? 1 : (z < 5 ? 2 : 7);
     }},
    {"spheres_in_a_matrix", {16, 16, 16}, VoxelKind::kLabel8, Spheres},
    {"random_labels",
     {8, 8, 8},
     VoxelKind::kLabel8,
     [](std::int64_t x, std::int64_t y, std::int64_t z) { return Scatter(x, y, z, 3); }},
    {"random_blocks_of_an_odd_volume",
     {3, 5, 7},
     VoxelKind::kLabel16,
     [](std::int64_t x, std::int64_t y, std::int64_t z) {
       return Scatter(x / 2, y / 2, z / 2, 3);
     }},
    {"random_blocks_z_fastest",
     {3, 5, 7},
     VoxelKind::kLabel8,
     [](std::int64_t x, std::int64_t y, std::int64_t z) { return Scatter(x / 2, y / 2, z / 2, 3); },
     false,
     quadmesh::kMaxLevel,
     VoxelLayout::kZFastest},
    {"wide_labels", {4, 8, 4}, VoxelKind::kLabel32, WideLabels},
    {"wide_labels_swapped", {4, 8, 4}, VoxelKind::kLabel32Swapped, WideLabels},
    {"labels16_swapped", {8, 8, 4}, VoxelKind::kLabel16Swapped, Wide16},
    {"signed_labels16", {8, 8, 4}, VoxelKind::kSignedLabel16, Wide16},
    {"signed_labels16_swapped", {8, 8, 4}, VoxelKind::kSignedLabel16Swapped, Wide16},
    {"colours_on_black", {8, 4, 8}, VoxelKind::kRgb, Colours},
    {"y_up_odd_volume",
     {3, 5, 7},
     VoxelKind::kLabel8,
     [](std::int64_t x, std::int64_t y, std::int64_t z) { return Scatter(x / 2, y / 2, z / 2, 3); },
     true},
    {"y_up_spheres", {16, 13, 16}, VoxelKind::kLabel8, Spheres, true},
    {"largest_cell_2",
     {8, 8, 8},
     VoxelKind::kLabel8,
     [](std::int64_t, std::int64_t, std::int64_t z) -> std::int64_t { return z < 4 ? 1 : 2; },
     false,
     1},
    {"largest_cell_1",
     {4, 4, 4},
     VoxelKind::kLabel8,
     [](std::int64_t, std::int64_t, std::int64_t) -> std::int64_t { return 1; },
     false,
     0},
    {"largest_cell_8_in_spheres", {16, 16, 16}, VoxelKind::kLabel8, Spheres, false, 3},
};

class VolumeMesher : public ::testing::TestWithParam<VolumeCase> {};

// The cells are the pyramid's leaves exactly, each a hexahedron whose points
// are its corners in VTK's order with a positive volume; every corner is one
// point, sent once.
TEST_P(VolumeMesher, CellsAreTheMaximalUniformBlocksWithSharedCorners) {
  const VolumeCase& c = GetParam();
  const PaintedVolume volume(c.size, c.kind, c.value_at, c.layout);
  RecordingVolumeSink sink;
  const VolumeRequest request{.largest_level = c.largest_level, .y_up = c.y_up};
  const quadmesh::VolumeSummary summary = quadmesh::MeshVolume(volume.Voxels(), request, sink);
  ASSERT_TRUE(sink.ended);

  const std::set<Block> expected = PyramidLeaves(volume.Voxels(), c.largest_level);
  std::set<Block> found;
  std::set<Triple> corners_expected;
  for (const RecordingVolumeSink::Cell& cell : sink.cells) {
    const auto place = static_cast<std::size_t>(cell.material);
    ASSERT_LT(place, sink.header.materials.size());
    const Block block = BlockOfCell(sink, cell, sink.header.materials[place].id, c.y_up);
    found.insert(block);
  }
  // The materials' numbers stand for the values: compare the values.
  std::set<Block> expected_by_number;
  std::set<std::int64_t> values;
  for (const Block& b : expected) values.insert(b.value);
  for (Block b : expected) {
    if (c.kind == VoxelKind::kRgb)
      b.value = std::distance(values.begin(), values.find(b.value)) + 1;
    expected_by_number.insert(b);
    for (const Triple& corner :
         VtkCorners({2 * b.first[0], 2 * b.first[1], 2 * b.first[2]}, b.side))
      corners_expected.insert(corner);
  }
  EXPECT_EQ(found, expected_by_number);
  EXPECT_EQ(sink.cells.size(), expected.size());

  const std::set<Triple> points(sink.points.begin(), sink.points.end());
  EXPECT_EQ(points.size(), sink.points.size()) << "a corner sent twice";
  EXPECT_EQ(sink.points.size(), corners_expected.size());

  EXPECT_EQ(summary.cells, std::ssize(sink.cells));
  EXPECT_EQ(summary.points, std::ssize(sink.points));
  EXPECT_EQ(summary.faces, 0);
  const int k = SideExponentOf(c.size);
  EXPECT_EQ(summary.voxels_visited, std::int64_t{1} << (3 * k));
  EXPECT_EQ(sink.header.side_exponent, k);
  EXPECT_EQ(sink.header.size, c.size);
  EXPECT_EQ(sink.header.y_up, c.y_up);
}

// The header's materials: one a distinct value, ascending, numbered and named
// as labels or colours are, with the cells each has.
TEST_P(VolumeMesher, ListsEachValuesMaterialWithItsCells) {
  const VolumeCase& c = GetParam();
  const PaintedVolume volume(c.size, c.kind, c.value_at, c.layout);
  RecordingVolumeSink sink;
  const quadmesh::VolumeSummary summary = quadmesh::MeshVolume(
      volume.Voxels(), {.largest_level = c.largest_level, .y_up = c.y_up}, sink);

  std::set<std::int64_t> values;
  for (std::int64_t z = 0; z < c.size[2]; ++z)
    for (std::int64_t y = 0; y < c.size[1]; ++y)
      for (std::int64_t x = 0; x < c.size[0]; ++x)
        if (c.value_at(x, y, z) > 0) values.insert(c.value_at(x, y, z));
  const std::vector<quadmesh::VolumeMaterial>& materials = sink.header.materials;
  ASSERT_EQ(materials.size(), values.size());
  EXPECT_EQ(summary.materials, std::ssize(values));
  std::vector<std::int64_t> cells_of(materials.size(), 0);
  for (const auto& cell : sink.cells) ++cells_of[static_cast<std::size_t>(cell.material)];
  std::int64_t total = 0;
  auto value = values.begin();
  for (std::size_t place = 0; place < materials.size(); ++place, ++value) {
    if (c.kind == VoxelKind::kRgb) {
      char name[8];
      std::snprintf(name, sizeof name, "#%02X%02X%02X", static_cast<unsigned>(*value & 0xFF),
                    static_cast<unsigned>(*value >> 8 & 0xFF),
                    static_cast<unsigned>(*value >> 16 & 0xFF));
      EXPECT_EQ(materials[place].id, place + 1);
      EXPECT_EQ(materials[place].name, name);
    } else {
      EXPECT_EQ(materials[place].id, *value);
      EXPECT_EQ(materials[place].name, std::to_string(*value));
    }
    EXPECT_EQ(materials[place].cells, cells_of[place]) << materials[place].name;
    total += materials[place].cells;
  }
  EXPECT_EQ(sink.header.cells, total);
  EXPECT_EQ(sink.header.cells, std::ssize(sink.cells));
}

INSTANTIATE_TEST_SUITE_P(Volumes, VolumeMesher, ::testing::ValuesIn(kCases),
                         test_support::CaseName{});

// The placement is the caller's, passed on untouched.
TEST(VolumeMesherHeader, CarriesSpacingAndOrigin) {
  const PaintedVolume volume({2, 2, 2}, VoxelKind::kLabel8,
                             [](std::int64_t, std::int64_t, std::int64_t) { return 1; });
  RecordingVolumeSink sink;
  quadmesh::MeshVolume(volume.Voxels(), {.spacing = {0.5, 2e-6, 3}, .origin = {-1, 500000.1, 0}},
                       sink);
  EXPECT_EQ(sink.header.spacing, (std::array<double, 3>{0.5, 2e-6, 3}));
  EXPECT_EQ(sink.header.origin, (std::array<double, 3>{-1, 500000.1, 0}));
}

// Progress runs over both walks as one total, never backwards, to the end; a
// progress that throws stops the mesher before its end.
TEST(VolumeMesherProgress, RunsOnceOverEveryWalk) {
  const PaintedVolume volume({70, 40, 33}, VoxelKind::kLabel8,
                             [](std::int64_t x, std::int64_t y, std::int64_t z) {
                               return Scatter(x / 4, y / 4, z / 4, 3);
                             });
  RecordingVolumeSink sink;
  std::vector<std::pair<std::int64_t, std::int64_t>> reports;
  quadmesh::MeshVolume(volume.Voxels(), {}, sink, [&](std::int64_t done, std::int64_t total) {
    reports.emplace_back(done, total);
  });
  ASSERT_FALSE(reports.empty());
  const std::int64_t cube = std::int64_t{128} * 128 * 128;
  for (std::size_t i = 0; i < reports.size(); ++i) {
    EXPECT_EQ(reports[i].second, 2 * cube);
    if (i > 0) {
      EXPECT_GE(reports[i].first, reports[i - 1].first);
    }
  }
  EXPECT_EQ(reports.back().first, 2 * cube);

  RecordingVolumeSink stopped;
  struct Stop {};
  EXPECT_THROW(quadmesh::MeshVolume(volume.Voxels(), {}, stopped,
                                    [](std::int64_t done, std::int64_t) {
                                      if (done > 300000) throw Stop{};
                                    }),
               Stop);
  EXPECT_FALSE(stopped.ended);
}

// A balance counts as a walk of its own and reports while it runs: on a
// volume of many leaves, reports lie strictly inside its share (after the
// index walk's), rising to its end, and the whole still ends at its total.
TEST(VolumeMesherProgress, AdvancesDuringTheBalance) {
  const PaintedVolume volume({128, 128, 128}, VoxelKind::kLabel8,
                             [](std::int64_t x, std::int64_t y, std::int64_t z) {
                               return Scatter(x / 4, y / 4, z / 4, 3);
                             });
  RecordingVolumeSink sink;
  std::vector<std::int64_t> reports;
  const std::int64_t cube = std::int64_t{128} * 128 * 128;
  quadmesh::MeshVolume(volume.Voxels(), {.balance = quadmesh::VolumeBalance::kCorners}, sink,
                       [&](std::int64_t done, std::int64_t total) {
                         EXPECT_EQ(total, 4 * cube);
                         reports.push_back(done);
                       });
  ASSERT_FALSE(reports.empty());
  EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
  const auto inside = std::count_if(reports.begin(), reports.end(), [&](std::int64_t done) {
    return done > cube && done < 2 * cube;
  });
  EXPECT_GE(inside, 2);
  EXPECT_EQ(reports.back(), 4 * cube);
}

struct RefusalCase {
  const char* name;
  Triple size;
  VolumeRequest request;
};

// What cannot be meshed is refused before anything is sent.
TEST(VolumeMesherRefuses, RequestsThatCannotHold) {
  const RefusalCase cases[] = {
      {"no_voxels", {0, 4, 4}, {}},
      {"wider_than_the_largest_cube", {65537, 1, 1}, {}},
      {"largest_cell_below_one_voxel", {4, 4, 4}, {.largest_level = -1}},
      {"largest_cell_above_the_largest_cube", {4, 4, 4}, {.largest_level = 17}},
  };
  const std::uint8_t voxel = 1;
  for (const RefusalCase& c : cases) {
    // Strides of 0: every voxel reads the one byte, so a huge volume costs nothing.
    const VoxelSource voxels(&voxel, {0, 0, 0}, c.size, VoxelKind::kLabel8);
    RecordingVolumeSink sink;
    EXPECT_THROW(quadmesh::MeshVolume(voxels, c.request, sink), std::invalid_argument) << c.name;
    EXPECT_FALSE(sink.begun) << c.name;
  }
}

// A negative signed label is no material: the error names the first such
// voxel, and nothing is sent.
TEST(VolumeMesherRefuses, NegativeSignedLabels) {
  for (const VoxelKind kind : {VoxelKind::kSignedLabel16, VoxelKind::kSignedLabel16Swapped}) {
    const PaintedVolume volume({4, 5, 6}, kind,
                               [](std::int64_t x, std::int64_t y, std::int64_t z) -> std::int64_t {
                                 return x == 1 && y == 2 && z == 3 ? -5 : 1;
                               });
    RecordingVolumeSink sink;
    try {
      quadmesh::MeshVolume(volume.Voxels(), {}, sink);
      ADD_FAILURE() << "a negative label was meshed";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("(1, 2, 3)"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(sink.begun);
  }
}

}  // namespace
