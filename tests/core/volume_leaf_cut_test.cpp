// A leaf's conforming cut: each face is cut by a rule of the face alone, so
// two leaves that share a face (or a leaf and the four smaller ones across a
// split face) put the same triangles or quadrilaterals on it; the pieces fill
// the leaf with positive volumes, and its boundary faces are tagged where the
// leaf writes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "core/CellFaces.h"
#include "core/VolumeLeafCut.h"
#include "tests/support/Cases.h"

namespace {

using quadmesh::CellShape;
using quadmesh::FacePair;
using quadmesh::LeafCutRequest;
using quadmesh::LeafEdge;
using quadmesh::LeafSurroundings;
using quadmesh::Orthant;
using quadmesh::PiecePoint;
using quadmesh::VolumeConforming;
using quadmesh::VolumePiece;
using test_support::PrintTo;

using Face = std::vector<PiecePoint>;  // its points, sorted

std::vector<VolumePiece> Cut(const Orthant<3>& leaf, const LeafSurroundings& around,
                             const LeafCutRequest& request, std::int64_t value = 1) {
  std::vector<VolumePiece> pieces;
  std::vector<FacePair> pairs;
  quadmesh::CutVolumeLeaf(leaf, value, 0, around, request, pieces, pairs);
  return pieces;
}

// The pieces' faces that lie in the plane `axis` = `at` (half voxels).
std::set<Face> FacesOnPlane(const std::vector<VolumePiece>& pieces, int axis, std::int64_t at) {
  std::set<Face> faces;
  for (const VolumePiece& piece : pieces)
    for (int f = 0; f < quadmesh::FacesOf(piece.shape); ++f) {
      const quadmesh::CellFace face = quadmesh::FaceOf(piece.shape, f);
      Face points;
      for (int i = 0; i < face.count; ++i) points.push_back(piece.points[face.points[i]]);
      if (std::all_of(points.begin(), points.end(),
                      [&](const PiecePoint& p) { return p[axis] == at; })) {
        std::sort(points.begin(), points.end());
        faces.insert(points);
      }
    }
  return faces;
}

// Six times the signed volume.
std::int64_t Volume6(const PiecePoint& a, const PiecePoint& b, const PiecePoint& c,
                     const PiecePoint& d) {
  std::int64_t u[3], v[3], w[3];
  for (int i = 0; i < 3; ++i) {
    u[i] = b[i] - a[i];
    v[i] = c[i] - a[i];
    w[i] = d[i] - a[i];
  }
  return u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) +
         u[2] * (v[0] * w[1] - v[1] * w[0]);
}

// Each piece's volume (six times), as tetrahedra of its corners; the least of
// them, which must be positive.
std::int64_t PieceVolume6(const VolumePiece& p, std::int64_t& least) {
  static const std::vector<std::array<int, 4>> kTetrahedron{{0, 1, 2, 3}};
  static const std::vector<std::array<int, 4>> kPyramid{{0, 1, 2, 4}, {0, 2, 3, 4}};
  static const std::vector<std::array<int, 4>> kHexahedron{
      {0, 1, 3, 4}, {1, 2, 3, 6}, {1, 3, 4, 6}, {3, 4, 6, 7}, {1, 4, 5, 6}};
  const auto& tets = p.shape == CellShape::kTetrahedron ? kTetrahedron
                     : p.shape == CellShape::kPyramid   ? kPyramid
                                                        : kHexahedron;
  std::int64_t total = 0;
  for (const auto& t : tets) {
    const std::int64_t v = Volume6(p.points[t[0]], p.points[t[1]], p.points[t[2]], p.points[t[3]]);
    least = std::min(least, v);
    total += v;
  }
  return total;
}

struct SharedFaceCase {
  const char* name;
  VolumeConforming kind;
  unsigned midpoints;  // bits: the shared face's edges along y (z low, high), along z (y low, high)
  bool y_up;
};

class SharedFace : public ::testing::TestWithParam<SharedFaceCase> {};

// Two leaves of side 4 side by side along x share the face x = 4: whatever
// midpoints its edges have, both cut it into the same pieces.
TEST_P(SharedFace, BothLeavesCutItAlike) {
  const SharedFaceCase& c = GetParam();
  LeafSurroundings left, right;
  const std::array<int, 4> left_edges{LeafEdge(1, true, false), LeafEdge(1, true, true),
                                      LeafEdge(2, true, false), LeafEdge(2, true, true)};
  const std::array<int, 4> right_edges{LeafEdge(1, false, false), LeafEdge(1, false, true),
                                       LeafEdge(2, false, false), LeafEdge(2, false, true)};
  for (int i = 0; i < 4; ++i) {
    left.midpoint[left_edges[i]] = (c.midpoints >> i & 1) != 0;
    right.midpoint[right_edges[i]] = (c.midpoints >> i & 1) != 0;
  }
  const LeafCutRequest request{.kind = c.kind, .y_up = c.y_up, .height = 4};
  const auto a = FacesOnPlane(Cut({{0, 0, 0}, 2}, left, request), 0, 8);
  const auto b = FacesOnPlane(Cut({{4, 0, 0}, 2}, right, request), 0, 8);
  EXPECT_EQ(a, b);
  const std::size_t pieces = c.midpoints == 0
                                 ? (c.kind == VolumeConforming::kMixed ? 1u : 2u)
                                 : 4u + static_cast<std::size_t>(__builtin_popcount(c.midpoints));
  EXPECT_EQ(a.size(), pieces);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SharedFace,
    ::testing::Values(
        SharedFaceCase{"tet_plain", VolumeConforming::kTetrahedra, 0, false},
        SharedFaceCase{"tet_one_midpoint", VolumeConforming::kTetrahedra, 1, false},
        SharedFaceCase{"tet_opposite_midpoints", VolumeConforming::kTetrahedra, 3, false},
        SharedFaceCase{"tet_crossing_midpoints", VolumeConforming::kTetrahedra, 5, true},
        SharedFaceCase{"tet_all_midpoints", VolumeConforming::kTetrahedra, 15, false},
        SharedFaceCase{"mixed_plain", VolumeConforming::kMixed, 0, true},
        SharedFaceCase{"mixed_one_midpoint", VolumeConforming::kMixed, 8, false},
        SharedFaceCase{"mixed_all_midpoints", VolumeConforming::kMixed, 15, true}),
    test_support::CaseName{});

struct SplitCase {
  const char* name;
  VolumeConforming kind;
  bool y_up;
};

class SplitFace : public ::testing::TestWithParam<SplitCase> {};

// A leaf of side 4 beside four of side 2 across x = 4: its split face is
// their four whole faces, cut alike.
TEST_P(SplitFace, MatchesTheFourSmallerLeaves) {
  const SplitCase& c = GetParam();
  const LeafCutRequest request{.kind = c.kind, .y_up = c.y_up, .height = 4};
  LeafSurroundings large;
  large.split[1] = true;
  for (const int edge : {LeafEdge(1, true, false), LeafEdge(1, true, true),
                         LeafEdge(2, true, false), LeafEdge(2, true, true)})
    large.midpoint[edge] = true;
  const auto faces = FacesOnPlane(Cut({{0, 0, 0}, 2}, large, request), 0, 8);
  std::set<Face> small_faces;
  for (const int y : {0, 2})
    for (const int z : {0, 2}) {
      const auto f = FacesOnPlane(Cut({{4, y, z}, 1}, LeafSurroundings{}, request), 0, 8);
      small_faces.insert(f.begin(), f.end());
    }
  EXPECT_EQ(faces, small_faces);
  EXPECT_EQ(faces.size(), c.kind == VolumeConforming::kMixed ? 4u : 8u);
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitFace,
                         ::testing::Values(SplitCase{"tet", VolumeConforming::kTetrahedra, false},
                                           SplitCase{"tet_y_up", VolumeConforming::kTetrahedra,
                                                     true},
                                           SplitCase{"mixed", VolumeConforming::kMixed, false},
                                           SplitCase{"mixed_y_up", VolumeConforming::kMixed, true}),
                         test_support::CaseName{});

struct FillCase {
  const char* name;
  VolumeConforming kind;
  std::array<bool, 6> split;
  unsigned midpoints;  // a bit an edge
  std::size_t pieces;
};

class LeafFill : public ::testing::TestWithParam<FillCase> {};

// Every face of a piece inside the leaf is a face of exactly one other piece,
// with the same points: no face on the leaf's surface is cut one way on one
// side of an edge and another way on the other.
void ExpectInnerFacesPaired(const std::vector<VolumePiece>& pieces, const Orthant<3>& leaf) {
  std::map<Face, int> uses;
  for (const VolumePiece& piece : pieces)
    for (int f = 0; f < quadmesh::FacesOf(piece.shape); ++f) {
      const quadmesh::CellFace face = quadmesh::FaceOf(piece.shape, f);
      Face points;
      for (int i = 0; i < face.count; ++i) points.push_back(piece.points[face.points[i]]);
      std::sort(points.begin(), points.end());
      ++uses[points];
    }
  for (const auto& [face, count] : uses) {
    bool on_surface = false;
    for (int axis = 0; axis < 3; ++axis)
      for (const std::int64_t at :
           {2 * std::int64_t{leaf.first[axis]}, 2 * (leaf.first[axis] + leaf.Side())})
        on_surface = on_surface || std::all_of(face.begin(), face.end(),
                                               [&](const PiecePoint& p) { return p[axis] == at; });
    EXPECT_EQ(count, on_surface ? 1 : 2) << "a face of " << face.size() << " points";
  }
}

// The pieces fill the leaf: positive volumes adding up to its own, their
// inner faces paired, in the scan's axes and with the rows flipped.
TEST_P(LeafFill, PositivePiecesAddUpToTheLeaf) {
  const FillCase& c = GetParam();
  LeafSurroundings around;
  around.split = c.split;
  for (int e = 0; e < 12; ++e) around.midpoint[e] = (c.midpoints >> e & 1) != 0;
  for (const bool y_up : {false, true}) {
    const auto pieces = Cut({{4, 0, 4}, 2}, around, {.kind = c.kind, .y_up = y_up, .height = 9});
    EXPECT_EQ(pieces.size(), c.pieces);
    std::int64_t total = 0, least = INT64_MAX;
    for (const VolumePiece& p : pieces) total += PieceVolume6(p, least);
    EXPECT_EQ(total, 6 * 8 * 8 * 8) << (y_up ? "y up" : "y down");
    EXPECT_GT(least, 0) << (y_up ? "y up" : "y down");
    if (!y_up) ExpectInnerFacesPaired(pieces, {{4, 0, 4}, 2});
  }
}

constexpr std::array<bool, 6> kNoSplit{};
constexpr std::array<bool, 6> kSplitLowZ{false, false, false, false, true, false};
constexpr unsigned kLowZEdges = 1u << 4 | 1u << 5 | 1u << 0 | 1u << 1;  // along y and x at z low
// The two edges at the split face's first corner: the other three quarters
// have void across, and two of the face's edges no midpoint.
constexpr unsigned kFirstCornerEdges = 1u << 0 | 1u << 4;

INSTANTIATE_TEST_SUITE_P(
    Cases, LeafFill,
    ::testing::Values(FillCase{"tet_uniform", VolumeConforming::kTetrahedra, kNoSplit, 0, 12},
                      FillCase{"mixed_uniform", VolumeConforming::kMixed, kNoSplit, 0, 1},
                      // One midpoint: the two faces along its edge are fans of 5.
                      FillCase{"tet_one_midpoint", VolumeConforming::kTetrahedra, kNoSplit, 1, 18},
                      FillCase{"mixed_one_midpoint", VolumeConforming::kMixed, kNoSplit, 1, 14},
                      FillCase{"tet_split_face", VolumeConforming::kTetrahedra, kSplitLowZ,
                               kLowZEdges, 8 + 4 * 5 + 2},
                      FillCase{"mixed_split_face", VolumeConforming::kMixed, kSplitLowZ, kLowZEdges,
                               4 + 4 * 5 + 1},
                      // The first quarter a square, the rest a fan of four from the centre.
                      FillCase{"tet_split_face_void_quarters", VolumeConforming::kTetrahedra,
                               kSplitLowZ, kFirstCornerEdges, 6 + 5 + 5 + 3 * 2},
                      FillCase{"mixed_split_face_void_quarters", VolumeConforming::kMixed,
                               kSplitLowZ, kFirstCornerEdges, 1 + 4 + 5 + 5 + 3},
                      FillCase{"tet_every_midpoint", VolumeConforming::kTetrahedra, kNoSplit, 0xFFF,
                               48}),
    test_support::CaseName{});

// Tags: a face with void or the box across is the leaf's to write; a face
// against another region only when the leaf's value is the lower one.
TEST(LeafCutTags, OnlyTheLowerRegionWritesAFaceBetweenTwo) {
  LeafSurroundings around;
  for (auto& face : around.across) face.fill(5);  // the leaf's own value across
  around.across[0].fill(quadmesh::kFaceVoid);
  around.across[1].fill(9);                      // higher: this leaf writes
  around.across[2].fill(2);                      // lower: the other leaf writes
  around.across[5].fill(quadmesh::SideCode(5));  // the box's back
  for (const VolumeConforming kind : {VolumeConforming::kTetrahedra, VolumeConforming::kMixed}) {
    std::vector<VolumePiece> pieces;
    std::vector<FacePair> pairs;
    quadmesh::CutVolumeLeaf({{0, 0, 0}, 1}, 5, 0, around, {.kind = kind, .boundaries = true},
                            pieces, pairs);
    const std::vector<FacePair> want{{5, quadmesh::kFaceVoid}, {5, 9}, {5, quadmesh::SideCode(5)}};
    EXPECT_EQ(pairs, want);
    std::vector<int> tagged(pairs.size());
    for (const VolumePiece& p : pieces)
      for (int f = 0; f < quadmesh::FacesOf(p.shape); ++f)
        if (p.face_tags[f] >= 0) ++tagged[static_cast<std::size_t>(p.face_tags[f])];
    const int per_face = kind == VolumeConforming::kMixed ? 1 : 2;
    EXPECT_EQ(tagged, std::vector<int>(3, per_face));
  }
}

}  // namespace
