// The all-hexahedral division of a conforming cut: every piece's hexahedra
// turn the right way at all eight corners and fill it exactly, a face shared
// by two pieces is divided into the same quadrilaterals from both sides, and
// boundary tags and materials go with the faces and cells they belong to.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <random>
#include <stdexcept>
#include <vector>

#include "core/CellQuality.h"
#include "core/HexSplit.h"
#include "tests/support/Cases.h"

namespace {

using quadmesh::CellShape;
using quadmesh::PiecePoint;
using quadmesh::VolumePiece;
using test_support::PrintTo;
using Wide = __int128;

constexpr std::int64_t kScale = std::int64_t{1} << quadmesh::kHexSplitExtraBits;

// VTK's hexahedron faces, counter-clockwise seen from outside.
constexpr int kHexFaces[6][4] = {{0, 4, 7, 3}, {1, 2, 6, 5}, {0, 1, 5, 4},
                                 {3, 7, 6, 2}, {0, 3, 2, 1}, {4, 5, 6, 7}};
// VTK's tetrahedron faces, counter-clockwise seen from outside.
constexpr int kTetFaces[4][3] = {{0, 1, 3}, {1, 2, 3}, {2, 0, 3}, {0, 2, 1}};
// Each hexahedron corner's neighbours along the three parameter axes.
constexpr int kCornerFrames[8][4] = {{0, 1, 3, 4}, {1, 2, 0, 5}, {2, 3, 1, 6}, {3, 0, 2, 7},
                                     {4, 7, 5, 0}, {5, 4, 6, 1}, {6, 5, 7, 2}, {7, 6, 4, 3}};
constexpr int kParameters[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                   {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};

using Vector = std::array<Wide, 3>;

Vector Minus(const PiecePoint& a, const PiecePoint& b) {
  return {Wide{a[0]} - b[0], Wide{a[1]} - b[1], Wide{a[2]} - b[2]};
}

Vector Cross(const Vector& a, const Vector& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

Wide Dot(const Vector& a, const Vector& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

Wide Determinant(const Vector& a, const Vector& b, const Vector& c) { return Dot(a, Cross(b, c)); }

Wide TetDeterminant(const VolumePiece& t) {
  return Determinant(Minus(t.points[1], t.points[0]), Minus(t.points[2], t.points[0]),
                     Minus(t.points[3], t.points[0]));
}

VolumePiece Tetrahedron(PiecePoint a, PiecePoint b, PiecePoint c, PiecePoint d, int material = 0) {
  VolumePiece t;
  t.shape = CellShape::kTetrahedron;
  t.points = {a, b, c, d};
  t.material = material;
  if (TetDeterminant(t) < 0) std::swap(t.points[1], t.points[2]);
  return t;
}

// The hexahedron's determinant at its corner `c`: the exact sign of its
// Jacobian there.
Wide CornerDeterminant(const VolumePiece& hex, int c) {
  const auto& f = kCornerFrames[c];
  const PiecePoint& o = hex.points[static_cast<std::size_t>(f[0])];
  return Determinant(Minus(hex.points[static_cast<std::size_t>(f[1])], o),
                     Minus(hex.points[static_cast<std::size_t>(f[2])], o),
                     Minus(hex.points[static_cast<std::size_t>(f[3])], o));
}

// The trilinear hexahedron's volume times 216 * 64, exactly: the Jacobian's
// determinant is of degree two in each parameter, so Simpson's rule on three
// points an axis integrates it without error. Derivatives are taken at
// parameters t2 / 2 and scaled by 4 to stay integers.
Wide ScaledHexVolume(const VolumePiece& hex) {
  const int simpson[3] = {1, 4, 1};
  Wide sum = 0;
  for (int i = 0; i < 27; ++i) {
    const int t2[3] = {i % 3, (i / 3) % 3, i / 9};
    std::array<Vector, 3> derivative{};
    for (int axis = 0; axis < 3; ++axis)
      for (std::size_t c = 0; c < 8; ++c) {
        Wide weight = 1;  // 4 times the shape function's derivative along `axis`
        for (int a = 0; a < 3; ++a) {
          const bool high = kParameters[c][a] == 1;
          if (a == axis)
            weight *= high ? 1 : -1;
          else
            weight *= high ? t2[a] : 2 - t2[a];
        }
        for (std::size_t x = 0; x < 3; ++x) derivative[axis][x] += weight * hex.points[c][x];
      }
    sum += Wide{simpson[t2[0]] * simpson[t2[1]] * simpson[t2[2]]} *
           Determinant(derivative[0], derivative[1], derivative[2]);
  }
  return sum;
}

VolumePiece Box(PiecePoint low, PiecePoint high, int material = 0) {
  VolumePiece h;
  h.material = material;
  for (std::size_t c = 0; c < 8; ++c)
    for (std::size_t a = 0; a < 3; ++a) h.points[c][a] = kParameters[c][a] ? high[a] : low[a];
  return h;
}

std::vector<VolumePiece> Split(const std::vector<VolumePiece>& pieces) {
  std::vector<VolumePiece> hexahedra;
  quadmesh::SplitIntoHexahedra(pieces, hexahedra);
  return hexahedra;
}

// --- The tetrahedra a conforming cut makes: fans from a cube's centre to the
// triangles of its faces, each face fanned from its centre over its outline.

// A face's triangles in the face's own coordinates (s, t), for a cube of
// side 4, as the cut makes them: a whole face in two along the diagonal from
// its lowest corner; a face with points at its edges' midpoints fanned from
// its centre (one edge whole or all four cut); a face of four quarters, each
// in two.
enum class FaceKind { kTwoTriangles, kFanOneEdgeWhole, kFanToMidpoints, kQuartersInTwo };
using Triangle = std::array<std::array<std::int64_t, 2>, 3>;

std::vector<Triangle> Square(std::int64_t s, std::int64_t t, std::int64_t side) {
  return {{{{s, t}, {s + side, t}, {s + side, t + side}}},
          {{{s, t}, {s + side, t + side}, {s, t + side}}}};
}

std::vector<Triangle> Fan(const std::vector<std::array<std::int64_t, 2>>& outline) {
  std::vector<Triangle> fan;
  for (std::size_t i = 0; i < outline.size(); ++i)
    fan.push_back({{{2, 2}, outline[i], outline[(i + 1) % outline.size()]}});
  return fan;
}

std::vector<Triangle> FaceTriangles(FaceKind kind) {
  switch (kind) {
    case FaceKind::kTwoTriangles:
      return Square(0, 0, 4);
    case FaceKind::kFanOneEdgeWhole:
      return Fan({{0, 0}, {4, 0}, {4, 2}, {4, 4}, {2, 4}, {0, 4}, {0, 2}});
    case FaceKind::kFanToMidpoints:
      return Fan({{0, 0}, {2, 0}, {4, 0}, {4, 2}, {4, 4}, {2, 4}, {0, 4}, {0, 2}});
    case FaceKind::kQuartersInTwo:
      break;
  }
  std::vector<Triangle> quarters;
  for (std::int64_t s : {0, 2})
    for (std::int64_t t : {0, 2})
      for (const Triangle& half : Square(s, t, 2)) quarters.push_back(half);
  return quarters;
}

// The cube of side 4 at `corner`, as tetrahedra from its centre, its faces
// all of one kind.
void AddCubeTetrahedra(PiecePoint corner, FaceKind kind, int material,
                       std::vector<VolumePiece>& out) {
  const PiecePoint centre{corner[0] + 2, corner[1] + 2, corner[2] + 2};
  for (int face = 0; face < 6; ++face) {
    const int axis = face / 2, s_axis = (axis + 1) % 3, t_axis = (axis + 2) % 3;
    const auto at = [&](const std::array<std::int64_t, 2>& st) {
      PiecePoint p = corner;
      p[static_cast<std::size_t>(axis)] += face % 2 ? 4 : 0;
      p[static_cast<std::size_t>(s_axis)] += st[0];
      p[static_cast<std::size_t>(t_axis)] += st[1];
      return p;
    };
    for (const Triangle& triangle : FaceTriangles(kind))
      out.push_back(
          Tetrahedron(centre, at(triangle[0]), at(triangle[1]), at(triangle[2]), material));
  }
}

constexpr FaceKind kFaceKinds[] = {FaceKind::kTwoTriangles, FaceKind::kFanOneEdgeWhole,
                                   FaceKind::kFanToMidpoints, FaceKind::kQuartersInTwo};

std::vector<VolumePiece> CutTetrahedra() {
  std::vector<VolumePiece> tets;
  for (FaceKind kind : kFaceKinds) AddCubeTetrahedra({0, 0, 0}, kind, 0, tets);
  return tets;
}

std::vector<VolumePiece> RandomTetrahedra(int count, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::int64_t> coordinate(0, 40);
  std::vector<VolumePiece> tets;
  while (static_cast<int>(tets.size()) < count) {
    PiecePoint p[4];
    for (auto& point : p)
      for (auto& c : point) c = coordinate(random);
    VolumePiece t = Tetrahedron(p[0], p[1], p[2], p[3]);
    if (TetDeterminant(t) != 0) tets.push_back(t);
  }
  return tets;
}

// --- Every piece's hexahedra.

struct PieceSet {
  const char* name;
  std::vector<VolumePiece> (*make)();
  int hexahedra_each;
};

class HexSplitOfPieces : public ::testing::TestWithParam<PieceSet> {};

TEST_P(HexSplitOfPieces, TurnTheRightWayEverywhereAndFillThePieceExactly) {
  for (const VolumePiece& piece : GetParam().make()) {
    const std::vector<VolumePiece> hexahedra = Split({piece});
    ASSERT_EQ(std::ssize(hexahedra), GetParam().hexahedra_each);
    Wide volume = 0;
    for (const VolumePiece& hex : hexahedra) {
      EXPECT_EQ(hex.shape, CellShape::kHexahedron);
      for (int c = 0; c < 8; ++c) ASSERT_GT(CornerDeterminant(hex, c), 0) << "corner " << c;
      std::array<quadmesh::QualityPoint3, 8> corners;
      for (std::size_t c = 0; c < 8; ++c)
        for (std::size_t a = 0; a < 3; ++a) corners[c][a] = static_cast<double>(hex.points[c][a]);
      EXPECT_GT(quadmesh::HexahedronScaledJacobian(corners), 0);
      volume += ScaledHexVolume(hex);
    }
    // 216 * 64 times the volume in units 16 times finer than the piece's.
    const Wide expected = piece.shape == CellShape::kTetrahedron
                              ? TetDeterminant(piece) * 216 * 64 / 6
                              : ScaledHexVolume(piece);
    EXPECT_EQ(volume, expected * kScale * kScale * kScale);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, HexSplitOfPieces,
    ::testing::Values(PieceSet{"cut_tetrahedra", CutTetrahedra, 4},
                      PieceSet{"random_tetrahedra", [] { return RandomTetrahedra(3000, 7); }, 4},
                      PieceSet{"boxes",
                               [] {
                                 return std::vector<VolumePiece>{Box({0, 0, 0}, {2, 2, 2}),
                                                                 Box({3, 1, 5}, {7, 2, 13})};
                               },
                               8},
                      PieceSet{"skewed_hexahedron",
                               [] {
                                 VolumePiece h = Box({0, 0, 0}, {8, 8, 8});
                                 h.points[6] = {11, 9, 10};  // the far corner pulled out
                                 h.points[1] = {8, -1, 1};
                                 return std::vector<VolumePiece>{h};
                               },
                               8}),
    test_support::CaseName{});

// --- Shared faces: a block of cubes cut into tetrahedra (or left as
// hexahedra), divided (faces of one kind all round, so that the tetrahedra
// conform: a face with one edge whole would not meet its neighbour's cut
// edge); each quadrilateral inside the block is the face of two
// hexahedra, once each way round, and the others lie on the block's outside.

using FaceKey = std::array<PiecePoint, 4>;

FaceKey SortedFace(const VolumePiece& hex, int face) {
  FaceKey key;
  for (std::size_t i = 0; i < 4; ++i)
    key[i] = hex.points[static_cast<std::size_t>(kHexFaces[face][i])];
  std::sort(key.begin(), key.end());
  return key;
}

// The face's points from its smallest one on, in its own turning order.
FaceKey Cycle(const VolumePiece& hex, int face) {
  FaceKey ring;
  for (std::size_t i = 0; i < 4; ++i)
    ring[i] = hex.points[static_cast<std::size_t>(kHexFaces[face][i])];
  std::rotate(ring.begin(), std::min_element(ring.begin(), ring.end()), ring.end());
  return ring;
}

FaceKey Reversed(FaceKey ring) {
  std::reverse(ring.begin() + 1, ring.end());
  return ring;
}

struct Block {
  const char* name;
  std::vector<VolumePiece> (*make)();
  std::int64_t side[3];  // the block's extent, in the pieces' units
};

std::vector<VolumePiece> CubesOf(FaceKind kind) {
  std::vector<VolumePiece> tets;
  for (std::int64_t x : {0, 4})
    for (std::int64_t y : {0, 4}) AddCubeTetrahedra({x, y, 0}, kind, 0, tets);
  return tets;
}

class HexSplitOfBlocks : public ::testing::TestWithParam<Block> {};

TEST_P(HexSplitOfBlocks, SharedFacesMatchFromBothSides) {
  const Block& block = GetParam();
  const std::vector<VolumePiece> hexahedra = Split(block.make());
  std::map<FaceKey, std::vector<FaceKey>> faces;  // sorted points -> each side's cycle
  for (const VolumePiece& hex : hexahedra)
    for (int f = 0; f < 6; ++f) faces[SortedFace(hex, f)].push_back(Cycle(hex, f));
  for (const auto& [points, sides] : faces) {
    ASSERT_LE(sides.size(), 2u);
    if (sides.size() == 2) {
      EXPECT_EQ(sides[1], Reversed(sides[0])) << "a shared face turning the same way on both sides";
      continue;
    }
    bool outside = false;  // all four points on one side of the block
    for (std::size_t a = 0; a < 3; ++a)
      for (std::int64_t plane : {std::int64_t{0}, block.side[a] * kScale})
        outside |= std::all_of(points.begin(), points.end(),
                               [&](const PiecePoint& p) { return p[a] == plane; });
    EXPECT_TRUE(outside) << "a face inside the block with one hexahedron only: (" << points[0][0]
                         << ' ' << points[0][1] << ' ' << points[0][2] << ") (" << points[3][0]
                         << ' ' << points[3][1] << ' ' << points[3][2] << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, HexSplitOfBlocks,
    ::testing::Values(
        Block{"two_triangles", [] { return CubesOf(FaceKind::kTwoTriangles); }, {8, 8, 4}},
        Block{"fan_to_midpoints", [] { return CubesOf(FaceKind::kFanToMidpoints); }, {8, 8, 4}},
        Block{"quarters_in_two", [] { return CubesOf(FaceKind::kQuartersInTwo); }, {8, 8, 4}},
        Block{"hexahedra",
              [] {
                return std::vector<VolumePiece>{
                    Box({0, 0, 0}, {2, 2, 2}), Box({2, 0, 0}, {4, 2, 2}), Box({0, 2, 0}, {2, 4, 2}),
                    Box({2, 2, 0}, {4, 4, 2})};
              },
              {4, 4, 2}}),
    test_support::CaseName{});

// --- Tags and materials.

// The outward normal of a face of a hexahedron, from its diagonals.
Vector HexFaceNormal(const VolumePiece& hex, int face) {
  const auto& f = kHexFaces[face];
  const auto p = [&](int i) { return hex.points[static_cast<std::size_t>(f[i])]; };
  return Cross(Minus(p(2), p(0)), Minus(p(3), p(1)));
}

TEST(HexSplitTags, ATaggedTriangleBecomesThreeQuadrilateralsOnItsPlaneFacingOut) {
  for (const VolumePiece& base : CutTetrahedra()) {
    VolumePiece tet = base;
    tet.material = 3;
    tet.face_tags = {10, 11, 12, 13, -1, -1};
    const std::vector<VolumePiece> hexahedra = Split({tet});
    std::map<int, int> quads_of_tag;
    for (const VolumePiece& hex : hexahedra) {
      EXPECT_EQ(hex.material, 3);
      for (int f = 0; f < 6; ++f) {
        const int tag = hex.face_tags[static_cast<std::size_t>(f)];
        if (tag < 0) continue;
        ++quads_of_tag[tag];
        const auto& tri = kTetFaces[tag - 10];
        const auto corner = [&](int i) { return tet.points[static_cast<std::size_t>(tri[i])]; };
        const Vector normal = Cross(Minus(corner(1), corner(0)), Minus(corner(2), corner(0)));
        for (int i = 0; i < 4; ++i) {
          // Compared in the hexahedra's units: the triangle's corner scaled.
          PiecePoint fine = corner(0);
          for (auto& c : fine) c *= kScale;
          EXPECT_EQ(Dot(normal, Minus(hex.points[static_cast<std::size_t>(kHexFaces[f][i])], fine)),
                    0)
              << "a point of the quadrilateral off the triangle's plane";
        }
        EXPECT_GT(Dot(normal, HexFaceNormal(hex, f)), 0) << "a quadrilateral facing inward";
      }
    }
    EXPECT_EQ(quads_of_tag, (std::map<int, int>{{10, 3}, {11, 3}, {12, 3}, {13, 3}}));
  }
}

TEST(HexSplitTags, ATaggedHexahedronFaceBecomesFourOnTheSameSide) {
  VolumePiece box = Box({0, 0, 0}, {4, 2, 6}, 2);
  box.face_tags = {-1, 7, -1, -1, 5, -1};  // high x, low z
  const std::vector<VolumePiece> hexahedra = Split({box});
  std::map<std::pair<int, int>, int> tagged;  // (face, tag) -> hexahedra
  for (const VolumePiece& hex : hexahedra) {
    EXPECT_EQ(hex.material, 2);
    for (int f = 0; f < 6; ++f)
      if (hex.face_tags[static_cast<std::size_t>(f)] >= 0) {
        ++tagged[{f, hex.face_tags[static_cast<std::size_t>(f)]}];
        const std::int64_t plane = f == 1 ? 4 * kScale : 0;
        for (int i = 0; i < 4; ++i)
          EXPECT_EQ(hex.points[static_cast<std::size_t>(kHexFaces[f][i])][f / 2], plane);
      }
  }
  EXPECT_EQ(tagged, (std::map<std::pair<int, int>, int>{{{1, 7}, 4}, {{4, 5}, 4}}));
}

TEST(HexSplitShapes, PyramidsAndWedgesAreRefusedByName) {
  VolumePiece pyramid;
  pyramid.shape = CellShape::kPyramid;
  VolumePiece wedge;
  wedge.shape = CellShape::kWedge;
  std::vector<VolumePiece> out;
  try {
    quadmesh::SplitIntoHexahedra(std::vector<VolumePiece>{pyramid}, out);
    ADD_FAILURE() << "a pyramid split";
  } catch (const std::invalid_argument& error) {
    EXPECT_NE(std::string(error.what()).find("pyramid"), std::string::npos) << error.what();
  }
  EXPECT_THROW(quadmesh::SplitIntoHexahedra(std::vector<VolumePiece>{wedge}, out),
               std::invalid_argument);
}

}  // namespace
