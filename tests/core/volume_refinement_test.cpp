// --balance and --boundaries through the octree mesher, read back from its
// events in the file's coordinates: the cells of a balanced mesh touch none
// less than half their side; the boundary faces of each tag cover exactly the
// voxel faces between that pair, each on the face its event names of the cell
// it names, the owner of the tag's first name, turned out of it, with the
// tags in the header and the counts in the summary.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/FaceNeighbours.h"
#include "core/VolumeMesher.h"
#include "tests/support/Cases.h"
#include "tests/support/Volumes.h"

namespace {

using quadmesh::BorderNaming;
using quadmesh::VolumeBalance;
using quadmesh::VolumeRequest;
using quadmesh::VoxelKind;
using test_support::PaintedVolume;
using test_support::PrintTo;
using test_support::RecordingVolumeSink;

using Triple = std::array<std::int64_t, 3>;
using ValueAt = std::int64_t (*)(std::int64_t x, std::int64_t y, std::int64_t z);

// A cell read back from its points, in half voxels of the file.
struct Box {
  Triple low, high;
};

Box BoxOf(const RecordingVolumeSink& sink, const std::vector<std::int64_t>& points) {
  Box box{sink.points[static_cast<std::size_t>(points[0])],
          sink.points[static_cast<std::size_t>(points[0])]};
  for (std::int64_t index : points)
    for (std::size_t axis = 0; axis < 3; ++axis) {
      box.low[axis] = std::min(box.low[axis], sink.points[static_cast<std::size_t>(index)][axis]);
      box.high[axis] = std::max(box.high[axis], sink.points[static_cast<std::size_t>(index)][axis]);
    }
  return box;
}

// A unit square of the file: its plane's axis and coordinate and its low
// corner along the other two axes, in half voxels.
using UnitSquare = std::array<std::int64_t, 4>;

// The voxel's face as a unit square of the file (rows flipped with y_up).
UnitSquare FileSquare(const Triple& voxel, int face, std::int64_t height, bool y_up) {
  Triple low = voxel;
  if (y_up) low[1] = height - 1 - voxel[1];
  int axis = quadmesh::FaceAxis(face);
  bool high = quadmesh::FaceHigh(face);
  if (y_up && axis == 1) high = !high;
  if (high) ++low[static_cast<std::size_t>(axis)];
  const std::array<int, 2> t = quadmesh::FaceTangents<3>(face);
  return {axis, 2 * low[static_cast<std::size_t>(axis)], 2 * low[static_cast<std::size_t>(t[0])],
          2 * low[static_cast<std::size_t>(t[1])]};
}

// The tag each voxel face between two regions must carry, by brute force.
std::map<UnitSquare, std::string> ExpectedTags(const Triple& size, ValueAt value_at,
                                               BorderNaming naming, bool y_up,
                                               const std::map<std::int64_t, std::uint32_t>& ids) {
  static const char* const kSides[] = {"left", "right", "top", "bottom", "front", "back"};
  std::map<UnitSquare, std::string> tags;
  for (std::int64_t z = 0; z < size[2]; ++z)
    for (std::int64_t y = 0; y < size[1]; ++y)
      for (std::int64_t x = 0; x < size[0]; ++x) {
        const std::int64_t a = value_at(x, y, z);
        if (a <= 0) continue;
        for (int face = 0; face < 6; ++face) {
          Triple q{x, y, z};
          const auto axis = static_cast<std::size_t>(quadmesh::FaceAxis(face));
          q[axis] += quadmesh::FaceHigh(face) ? 1 : -1;
          std::string other;
          if (q[axis] < 0 || q[axis] >= size[axis])
            other = naming == BorderNaming::kSides ? kSides[face] : "void";
          else if (value_at(q[0], q[1], q[2]) <= 0)
            other = "void";
          else if (ids.at(value_at(q[0], q[1], q[2])) > ids.at(a))
            other = std::to_string(ids.at(value_at(q[0], q[1], q[2])));
          else
            continue;
          tags[FileSquare({x, y, z}, face, size[1], y_up)] =
              std::to_string(ids.at(a)) + "/" + other;
        }
      }
  return tags;
}

struct FacesCase {
  const char* name;
  Triple size;
  VoxelKind kind;
  ValueAt value_at;
  VolumeRequest request;
};

std::int64_t Scatter(std::int64_t x, std::int64_t y, std::int64_t z, std::int64_t n) {
  const auto h = static_cast<std::uint64_t>(x * 73856093 ^ y * 19349663 ^ z * 83492791);
  return static_cast<std::int64_t>((h * 0x9E3779B97F4A7C15ull) >> 40) % n;
}

std::int64_t Blocks(std::int64_t x, std::int64_t y, std::int64_t z) {
  return Scatter(x / 2, y / 3, z / 2, 3);
}

std::int64_t Colours(std::int64_t x, std::int64_t y, std::int64_t z) {
  const std::int64_t colours[] = {0x000000, 0xFF0000, 0x0000FF};
  return colours[Scatter(x / 2, y / 2, z, 3)];
}

// A large block of 4294967295 with one odd voxel, beside layers of 7 and void.
std::int64_t WideLabels(std::int64_t x, std::int64_t y, std::int64_t z) {
  if (x == 5 && y == 2 && z == 1) return 7;
  return x < 8 ? 4294967295 : (y + z) % 3 == 0 ? 0 : 7;
}

const FacesCase kFacesCases[] = {
    {"odd_volume_void", {5, 6, 7}, VoxelKind::kLabel8, Blocks, {.boundaries = BorderNaming::kVoid}},
    {"odd_volume_sides",
     {5, 6, 7},
     VoxelKind::kLabel8,
     Blocks,
     {.boundaries = BorderNaming::kSides}},
    {"y_up_sides",
     {5, 6, 7},
     VoxelKind::kLabel8,
     Blocks,
     {.y_up = true, .boundaries = BorderNaming::kSides}},
    {"colours_numbered", {8, 4, 6}, VoxelKind::kRgb, Colours, {.boundaries = BorderNaming::kVoid}},
    {"wide_labels_balanced",
     {12, 8, 8},
     VoxelKind::kLabel32,
     WideLabels,
     {.balance = VolumeBalance::kCorners, .boundaries = BorderNaming::kSides}},
    {"largest_cell_y_up",
     {8, 8, 8},
     VoxelKind::kLabel16,
     Blocks,
     {.largest_level = 1, .y_up = true, .boundaries = BorderNaming::kSides}},
};

class VolumeFaces : public ::testing::TestWithParam<FacesCase> {};

TEST_P(VolumeFaces, CoverTheVoxelFacesBetweenRegionsFromTheirOwners) {
  const FacesCase& c = GetParam();
  const PaintedVolume volume(c.size, c.kind, [&](std::int64_t x, std::int64_t y, std::int64_t z) {
    return c.value_at(x, y, z);
  });
  RecordingVolumeSink sink;
  const quadmesh::VolumeSummary summary = quadmesh::MeshVolume(volume.Voxels(), c.request, sink);
  ASSERT_TRUE(sink.ended);
  EXPECT_EQ(summary.faces, std::ssize(sink.faces));
  EXPECT_EQ(summary.boundary_tags, std::ssize(sink.header.boundary_tags));

  std::map<std::int64_t, std::uint32_t> ids;  // each value's material number
  for (std::int64_t z = 0; z < c.size[2]; ++z)
    for (std::int64_t y = 0; y < c.size[1]; ++y)
      for (std::int64_t x = 0; x < c.size[0]; ++x)
        if (c.value_at(x, y, z) > 0) ids[c.value_at(x, y, z)] = 0;
  std::uint32_t rank = 0;
  for (auto& [value, id] : ids)
    id = c.kind == VoxelKind::kRgb ? ++rank : static_cast<std::uint32_t>(value);

  std::map<UnitSquare, std::string> found;
  std::set<std::string> tags_used;
  for (const RecordingVolumeSink::Face& face : sink.faces) {
    ASSERT_EQ(face.shape, quadmesh::CellShape::kQuad);
    ASSERT_LT(static_cast<std::size_t>(face.tag), sink.header.boundary_tags.size());
    const std::string& tag = sink.header.boundary_tags[static_cast<std::size_t>(face.tag)];
    tags_used.insert(tag);
    const RecordingVolumeSink::Cell& cell = sink.cells[static_cast<std::size_t>(face.cell)];
    const quadmesh::VolumeMaterial& owner =
        sink.header.materials[static_cast<std::size_t>(cell.material)];
    EXPECT_EQ(tag.substr(0, tag.find('/')), std::to_string(owner.id)) << tag;

    // On the cell's face as the file holds the cell.
    const Box square = BoxOf(sink, face.points), box = BoxOf(sink, cell.points);
    const auto axis = static_cast<std::size_t>(quadmesh::FaceAxis(face.cell_face));
    const bool high = quadmesh::FaceHigh(face.cell_face);
    ASSERT_EQ(square.low[axis], square.high[axis]);
    EXPECT_EQ(square.low[axis], high ? box.high[axis] : box.low[axis]);
    for (std::size_t t = 0; t < 3; ++t)
      if (t != axis) {
        EXPECT_GE(square.low[t], box.low[t]);
        EXPECT_LE(square.high[t], box.high[t]);
      }

    // Turned out of the cell.
    Triple p[4];
    for (std::size_t i = 0; i < 4; ++i)
      p[i] = sink.points[static_cast<std::size_t>(face.points[i])];
    const Triple a{p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
    const Triple b{p[2][0] - p[1][0], p[2][1] - p[1][1], p[2][2] - p[1][2]};
    const Triple normal{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                        a[0] * b[1] - a[1] * b[0]};
    const std::size_t u = (axis + 1) % 3, v = (axis + 2) % 3;
    const std::int64_t area = (square.high[u] - square.low[u]) * (square.high[v] - square.low[v]);
    EXPECT_EQ(normal[axis], high ? area : -area);

    const std::array<int, 2> t = quadmesh::FaceTangents<3>(face.cell_face);
    const auto t0 = static_cast<std::size_t>(t[0]), t1 = static_cast<std::size_t>(t[1]);
    for (std::int64_t i = square.low[t0]; i < square.high[t0]; i += 2)
      for (std::int64_t j = square.low[t1]; j < square.high[t1]; j += 2)
        EXPECT_TRUE(
            found.insert({{static_cast<std::int64_t>(axis), square.low[axis], i, j}, tag}).second)
            << "a unit square twice";
  }
  const auto naming = *c.request.boundaries;
  EXPECT_EQ(found, ExpectedTags(c.size, c.value_at, naming, c.request.y_up, ids));
  // The header lists the tags the faces carry, each once.
  const std::set<std::string> listed(sink.header.boundary_tags.begin(),
                                     sink.header.boundary_tags.end());
  EXPECT_EQ(listed.size(), sink.header.boundary_tags.size());
  EXPECT_EQ(listed, tags_used);
}

INSTANTIATE_TEST_SUITE_P(Volumes, VolumeFaces, ::testing::ValuesIn(kFacesCases),
                         test_support::CaseName{});

// Without --boundaries: no face, no tag.
TEST(VolumeFaces, NoneUnasked) {
  const PaintedVolume volume(
      {5, 6, 7}, VoxelKind::kLabel8,
      [](std::int64_t x, std::int64_t y, std::int64_t z) { return Blocks(x, y, z); });
  RecordingVolumeSink sink;
  const quadmesh::VolumeSummary summary =
      quadmesh::MeshVolume(volume.Voxels(), {.balance = VolumeBalance::kEdges}, sink);
  EXPECT_TRUE(sink.faces.empty());
  EXPECT_TRUE(sink.header.boundary_tags.empty());
  EXPECT_EQ(summary.faces, 0);
  EXPECT_EQ(summary.boundary_tags, 0);
}

struct BalanceCase {
  const char* name;
  VolumeBalance balance;
  int most_axes_moved;  // the neighbours checked: 1 across faces, 2 edges, 3 corners
};

class VolumeBalanceTest : public ::testing::TestWithParam<BalanceCase> {};

// One odd voxel in a corner of a cube of 16: balanced, the cells around it
// grow one level at a time; every voxel is in one cell of its value.
TEST_P(VolumeBalanceTest, NoCellTouchesOneLessThanHalfItsSide) {
  const BalanceCase& c = GetParam();
  const Triple size{16, 16, 16};
  const auto value_at = [](std::int64_t x, std::int64_t y, std::int64_t z) -> std::int64_t {
    return x == 1 && y == 0 && z == 2 ? 2 : 1;
  };
  const PaintedVolume volume(size, VoxelKind::kLabel8, value_at);
  RecordingVolumeSink plain, balanced;
  quadmesh::MeshVolume(volume.Voxels(), {}, plain);
  const quadmesh::VolumeSummary summary =
      quadmesh::MeshVolume(volume.Voxels(), {.balance = c.balance}, balanced);
  EXPECT_GT(balanced.cells.size(), plain.cells.size());
  EXPECT_EQ(summary.cells, std::ssize(balanced.cells));
  EXPECT_EQ(balanced.header.cells, std::ssize(balanced.cells));

  // The side of the cell holding each voxel (half voxels, so voxels are 2).
  std::vector<std::int64_t> side(16 * 16 * 16, 0);
  const auto at = [](std::int64_t x, std::int64_t y, std::int64_t z) {
    return static_cast<std::size_t>((z * 16 + y) * 16 + x);
  };
  for (const RecordingVolumeSink::Cell& cell : balanced.cells) {
    const Box box = BoxOf(balanced, cell.points);
    const std::int64_t value =
        balanced.header.materials[static_cast<std::size_t>(cell.material)].id;
    for (std::int64_t z = box.low[2] / 2; z < box.high[2] / 2; ++z)
      for (std::int64_t y = box.low[1] / 2; y < box.high[1] / 2; ++y)
        for (std::int64_t x = box.low[0] / 2; x < box.high[0] / 2; ++x) {
          EXPECT_EQ(side[at(x, y, z)], 0) << "a voxel in two cells";
          EXPECT_EQ(value, value_at(x, y, z));
          side[at(x, y, z)] = box.high[0] - box.low[0];
        }
  }
  for (std::int64_t z = 0; z < 16; ++z)
    for (std::int64_t y = 0; y < 16; ++y)
      for (std::int64_t x = 0; x < 16; ++x)
        for (std::int64_t dz = -1; dz <= 1; ++dz)
          for (std::int64_t dy = -1; dy <= 1; ++dy)
            for (std::int64_t dx = -1; dx <= 1; ++dx) {
              const int moved = static_cast<int>(std::abs(dx) + std::abs(dy) + std::abs(dz));
              if (moved > c.most_axes_moved || std::min({x + dx, y + dy, z + dz}) < 0 ||
                  std::max({x + dx, y + dy, z + dz}) >= 16)
                continue;
              EXPECT_LE(side[at(x, y, z)], 2 * side[at(x + dx, y + dy, z + dz)])
                  << x << "," << y << "," << z << " beside " << dx << "," << dy << "," << dz;
            }
}

INSTANTIATE_TEST_SUITE_P(Kinds, VolumeBalanceTest,
                         ::testing::Values(BalanceCase{"face", VolumeBalance::kFaces, 1},
                                           BalanceCase{"edge", VolumeBalance::kEdges, 2},
                                           BalanceCase{"corner", VolumeBalance::kCorners, 3}),
                         test_support::CaseName{});

}  // namespace
