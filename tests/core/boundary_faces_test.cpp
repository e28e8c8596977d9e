// The boundary faces of octree meshes against brute force over every voxel
// face: on a table of small volumes, the faces of each pair exactly cover the
// unit squares between that pair, each face lies on its owner cell's face, the
// owner is the pair's first side, the corners turn outward (also with the rows
// flipped) and no cell corner lies inside a face. Then the tags' census.
#include <gtest/gtest.h>

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/BoundaryFaces.h"
#include "core/FaceTags.h"
#include "core/OctreeBalance.h"
#include "tests/support/LabelVolume.h"

namespace {

using quadmesh::BorderNaming;
using quadmesh::BoundaryFace;
using quadmesh::FacePair;
using quadmesh::OctreeBalanceKind;
using quadmesh::Orthant;
using quadmesh::Point;
using quadmesh::testing::LabelVolume;

// A unit square of the lattice: the plane it lies in (axis, coordinate) and
// its first corner along the plane's two tangent axes.
struct UnitSquare {
  int axis;
  std::int32_t plane, u, v;
  auto operator<=>(const UnitSquare&) const = default;
};

// What lies on a unit square: the pair and the owner's face.
struct Covering {
  std::int64_t inner, outer;
  int face;
  auto operator<=>(const Covering&) const = default;
};

using Cover = std::map<UnitSquare, Covering>;

UnitSquare SquareOn(int face, const Point<3>& first_corner) {
  const std::array<int, 2> t = quadmesh::FaceTangents<3>(face);
  const int axis = quadmesh::FaceAxis(face);
  return {axis, first_corner[axis], first_corner[t[0]], first_corner[t[1]]};
}

// Every voxel face with another region across, from the side that owns it:
// the material against void or the box, the lower of two materials.
Cover BruteForce(const LabelVolume& v, BorderNaming naming) {
  Cover cover;
  for (int z = 0; z < v.size[2]; ++z)
    for (int y = 0; y < v.size[1]; ++y)
      for (int x = 0; x < v.size[0]; ++x) {
        const Point<3> p{x, y, z};
        const std::int64_t a = v.ValueAt(p);
        if (a <= 0) continue;
        for (int face = 0; face < 6; ++face) {
          const int axis = quadmesh::FaceAxis(face);
          Point<3> q = p, corner = p;
          q[axis] += quadmesh::FaceHigh(face) ? 1 : -1;
          if (quadmesh::FaceHigh(face)) ++corner[axis];
          std::int64_t outer;
          if (!v.Inside(q))
            outer = naming == BorderNaming::kSides ? quadmesh::SideCode(face) : quadmesh::kFaceVoid;
          else if (v.ValueAt(q) <= 0)
            outer = quadmesh::kFaceVoid;
          else if (v.ValueAt(q) > a)
            outer = v.ValueAt(q);
          else
            continue;  // the same material, or the other side writes it
          cover[SquareOn(face, corner)] = {a, outer, face};
        }
      }
  return cover;
}

// The lattice point at (u, v) along the face's tangents from its first corner.
Point<3> OnFace(const BoundaryFace& f, std::int32_t u, std::int32_t v) {
  const std::array<int, 2> t = quadmesh::FaceTangents<3>(f.face);
  Point<3> p = f.first;
  p[t[0]] += u;
  p[t[1]] += v;
  return p;
}

bool LiesOnCellFace(const BoundaryFace& f, const Orthant<3>& cell) {
  const int axis = quadmesh::FaceAxis(f.face);
  const std::int64_t plane = cell.first[axis] + (quadmesh::FaceHigh(f.face) ? cell.Side() : 0);
  if (f.first[axis] != plane) return false;
  for (int t : quadmesh::FaceTangents<3>(f.face))
    if (f.first[t] < cell.first[t] ||
        f.first[t] + (std::int64_t{1} << f.level) > cell.first[t] + cell.Side())
      return false;
  return true;
}

// The corners' right-hand normal points out of the cell, in the frame the
// points are written in (y flipped when mirrored), and the corners span the
// face's square.
void ExpectTurnsOutward(const BoundaryFace& f, bool mirrored, std::int64_t height) {
  auto c = quadmesh::FaceCorners(f, mirrored);
  if (mirrored)
    for (auto& corner : c) corner[1] = height - corner[1];
  std::array<std::int64_t, 3> a{}, b{}, normal{};
  for (int i = 0; i < 3; ++i) {
    a[i] = c[1][i] - c[0][i];
    b[i] = c[2][i] - c[1][i];
  }
  for (int i = 0; i < 3; ++i)
    normal[i] = a[(i + 1) % 3] * b[(i + 2) % 3] - a[(i + 2) % 3] * b[(i + 1) % 3];
  const int axis = quadmesh::FaceAxis(f.face);
  std::int64_t outward = quadmesh::FaceHigh(f.face) ? 1 : -1;
  if (mirrored && axis == 1) outward = -outward;
  const std::int64_t area = std::int64_t{1} << (2 * f.level);
  std::array<std::int64_t, 3> expected{};
  expected[axis] = outward * area;
  EXPECT_EQ(normal, expected) << "face " << f.face << " mirrored " << mirrored;
}

struct FacesCase {
  const char* name;
  std::function<LabelVolume()> volume;
  int largest_level;
  OctreeBalanceKind balance;
};

void PrintTo(const FacesCase& c, std::ostream* out) { *out << c.name; }

class BoundaryFacesTest : public ::testing::TestWithParam<FacesCase> {};

TEST_P(BoundaryFacesTest, CoverEachVoxelFaceBetweenTwoRegionsOnce) {
  const FacesCase& c = GetParam();
  const LabelVolume volume = c.volume();
  quadmesh::OrthantScanOptions options;
  options.largest_level = c.largest_level;
  quadmesh::OctreeBalance<LabelVolume> leaves(volume, c.balance);
  for (const auto& [o, value] : quadmesh::testing::ScanLeaves(volume, options)) leaves.AddLeaf(o);
  leaves.Refine();
  const std::vector<std::uint64_t> splits = leaves.SplitBlocksInScanOrder();
  options.split_blocks = &splits;
  const auto cells = quadmesh::testing::ScanLeaves(volume, options);

  std::set<Point<3>> cell_corners;
  for (const auto& [o, value] : cells)
    for (int i = 0; i < 8; ++i) {
      Point<3> corner = o.first;
      for (int axis = 0; axis < 3; ++axis)
        corner[axis] += ((i >> axis) & 1) * static_cast<std::int32_t>(o.Side());
      cell_corners.insert(corner);
    }

  for (BorderNaming naming : {BorderNaming::kVoid, BorderNaming::kSides}) {
    SCOPED_TRACE(naming == BorderNaming::kVoid ? "void" : "sides");
    const quadmesh::BoundaryFaces<LabelVolume> faces(volume, leaves, naming, volume.size);
    Cover cover;
    std::vector<BoundaryFace> out;
    for (const auto& [cell, value] : cells) {
      faces.Of(cell, value, out);
      for (const BoundaryFace& f : out) {
        EXPECT_EQ(f.pair.inner, value);
        EXPECT_TRUE(LiesOnCellFace(f, cell)) << "face " << f.face;
        for (bool mirrored : {false, true}) ExpectTurnsOutward(f, mirrored, volume.size[1]);
        const std::int32_t side = 1 << f.level;
        for (std::int32_t u = 0; u < side; ++u)
          for (std::int32_t v = 0; v < side; ++v) {
            const Covering covering{f.pair.inner, f.pair.outer, f.face};
            EXPECT_TRUE(cover.emplace(SquareOn(f.face, OnFace(f, u, v)), covering).second)
                << "a unit square twice";
            if (u > 0 && v > 0) {
              EXPECT_FALSE(cell_corners.contains(OnFace(f, u, v))) << "a cell corner inside";
            }
          }
      }
    }
    EXPECT_EQ(cover, BruteForce(volume, naming));
  }
}

quadmesh::testing::LabelOf OddVoxel(Point<3> at, std::int64_t odd, std::int64_t rest) {
  return [=](int x, int y, int z) { return Point<3>{x, y, z} == at ? odd : rest; };
}

using quadmesh::testing::PaintVolume;
using quadmesh::testing::RandomBoxes;

INSTANTIATE_TEST_SUITE_P(
    Volumes, BoundaryFacesTest,
    ::testing::Values(
        FacesCase{"two_layers",
                  [] {
                    return PaintVolume({4, 4, 4}, [](int, int, int z) { return z < 2 ? 1 : 2; });
                  },
                  16, OctreeBalanceKind::kNone},
        // The large cells own the small voxel's faces (the lower number)...
        FacesCase{"voxel_in_a_corner",
                  [] {
                    return PaintVolume({8, 8, 8}, OddVoxel({7, 7, 7}, 2, 1));
                  },
                  16, OctreeBalanceKind::kNone},
        // ... or the voxel owns its own.
        FacesCase{"lower_voxel_inside",
                  [] {
                    return PaintVolume({8, 8, 8}, OddVoxel({3, 4, 5}, 1, 2));
                  },
                  16, OctreeBalanceKind::kNone},
        // Void quarters across a large face merge, beside small leaves.
        FacesCase{"void_beside_a_voxel",
                  [] {
                    return PaintVolume({8, 8, 8}, [](int x, int y, int z) {
                      if (x == 4 && y == 1 && z == 2) return 3;
                      return x < 4 ? 1 : 0;
                    });
                  },
                  16, OctreeBalanceKind::kNone},
        FacesCase{"largest_labels",
                  [] {
                    return PaintVolume({4, 4, 4}, [](int x, int y, int) -> std::int64_t {
                      return x < 2 ? 4294967295 : y < 2 ? 7 : 0;
                    });
                  },
                  16, OctreeBalanceKind::kNone},
        FacesCase{"random_labels",
                  [] {
                    return RandomBoxes({16, 16, 16}, 1, 10, 3, 21);
                  },
                  16, OctreeBalanceKind::kNone},
        FacesCase{"random_labels_in_void",
                  [] {
                    return RandomBoxes({16, 16, 16}, 0, 14, 3, 5);
                  },
                  16, OctreeBalanceKind::kNone},
        FacesCase{"odd_size",
                  [] {
                    return RandomBoxes({5, 3, 6}, 2, 4, 3, 9);
                  },
                  16, OctreeBalanceKind::kNone},
        FacesCase{"odd_size_balanced",
                  [] {
                    return RandomBoxes({11, 7, 13}, 1, 6, 2, 4);
                  },
                  16, OctreeBalanceKind::kCorners},
        FacesCase{"face_balanced",
                  [] {
                    return RandomBoxes({16, 16, 16}, 2, 8, 3, 17);
                  },
                  16, OctreeBalanceKind::kFaces},
        FacesCase{"largest_cell",
                  [] {
                    return RandomBoxes({16, 16, 16}, 1, 4, 2, 13);
                  },
                  1, OctreeBalanceKind::kEdges}),
    [](const ::testing::TestParamInfo<FacesCase>& info) { return std::string(info.param.name); });

// The census numbers the tags by pair: the material, then the box's sides,
// the void, the other materials; a face of a pair it did not count is an error.
TEST(FaceTags, NumberThePairsInOrder) {
  quadmesh::FaceTags tags;
  const std::pair<FacePair, int> counted[] = {
      {{2, 4294967295}, 1},
      {{1, quadmesh::kFaceVoid}, 3},
      {{2, quadmesh::SideCode(5)}, 2},
      {{1, 2}, 4},
      {{1, quadmesh::SideCode(0)}, 1},
      {{2, quadmesh::SideCode(4)}, 1},
      {{1, quadmesh::SideCode(3)}, 2},
      {{1, quadmesh::SideCode(2)}, 1},
      {{1, quadmesh::SideCode(1)}, 1},
  };
  for (const auto& [pair, faces] : counted)
    for (int i = 0; i < faces; ++i) tags.Count(pair);
  tags.Finish();
  EXPECT_EQ(tags.Names(),
            (std::vector<std::string>{"1/left", "1/right", "1/top", "1/bottom", "1/void", "1/2",
                                      "2/front", "2/back", "2/4294967295"}));
  EXPECT_EQ(tags.Faces(), 16);
  for (const auto& [pair, faces] : counted)
    EXPECT_EQ(tags.FacesAt(tags.TagOf(pair)), faces) << tags.Names()[tags.TagOf(pair)];
  EXPECT_THROW(tags.TagOf({2, 3}), std::logic_error);

  // Region values that are not the materials' numbers (an RGB volume's
  // colours) are named by them and keep their order.
  quadmesh::FaceTags colours;
  colours.Count({0xFFFFFF, quadmesh::kFaceVoid});
  colours.Count({0x0000FF, 0xFFFFFF});
  colours.Finish([](std::int64_t colour) { return colour == 0xFFFFFF ? 2u : 1u; });
  EXPECT_EQ(colours.Names(), (std::vector<std::string>{"1/2", "2/void"}));
}

// Tags are held in memory: one pair more than allowed is refused with a
// message, while faces of the pairs already counted still count.
TEST(FaceTags, RefuseOnePairMoreThanAllowed) {
  quadmesh::FaceTags tags(3);
  for (std::int64_t other : {2, 3, 4}) tags.Count({1, other});
  tags.Count({1, 2});
  try {
    tags.Count({1, 5});
    ADD_FAILURE() << "a fourth pair was counted";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("more than 3 pairs"), std::string::npos) << e.what();
  }
  tags.Count({1, 4});
  tags.Finish();
  EXPECT_EQ(tags.Size(), 3);
  EXPECT_EQ(tags.Faces(), 5);
}

}  // namespace
