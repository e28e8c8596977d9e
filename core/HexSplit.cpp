#include "core/HexSplit.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace quadmesh {

namespace {

constexpr std::int64_t kScale = std::int64_t{1} << kHexSplitExtraBits;  // 16

PiecePoint Weighted(std::initializer_list<std::pair<std::int64_t, const PiecePoint*>> terms) {
  PiecePoint sum{};
  for (const auto& [weight, point] : terms)
    for (std::size_t a = 0; a < 3; ++a) sum[a] += weight * (*point)[a];
  return sum;
}

// A tetrahedron's faces in VTK's order (VolumeSink's face numbers).
constexpr int kTetFaces[4][3] = {{0, 1, 3}, {1, 2, 3}, {2, 0, 3}, {0, 2, 1}};

// For each corner v, its three neighbours x, y, z in an order that makes
// (x - v, y - v, z - v) a positive frame when the tetrahedron's volume is
// positive: an even permutation of (0, 1, 2, 3) starting at v.
constexpr int kTetFrames[4][3] = {{1, 2, 3}, {2, 0, 3}, {0, 1, 3}, {0, 2, 1}};

int TetFaceOf(int a, int b, int c) {
  for (int f = 0; f < 4; ++f) {
    const int* face = kTetFaces[f];
    const auto has = [face](int v) { return std::find(face, face + 3, v) != face + 3; };
    if (has(a) && has(b) && has(c)) return f;
  }
  return -1;  // not reached: any three corners are a face
}

// The point dividing triangle (p, q, r), in units 16 times finer: the vertex
// of smallest coordinates weighs 6/16, the others 5/16.
PiecePoint TrianglePoint(const PiecePoint& p, const PiecePoint& q, const PiecePoint& r) {
  const bool p_heavy = p < q && p < r;
  const bool q_heavy = !p_heavy && q < r;
  const bool r_heavy = !p_heavy && !q_heavy;
  return Weighted({{p_heavy ? 6 : 5, &p}, {q_heavy ? 6 : 5, &q}, {r_heavy ? 6 : 5, &r}});
}

void SplitTetrahedron(const VolumePiece& tet, std::vector<VolumePiece>& out) {
  const auto& p = tet.points;
  const PiecePoint centre = Weighted({{4, &p[0]}, {4, &p[1]}, {4, &p[2]}, {4, &p[3]}});
  PiecePoint face_points[4];
  for (int f = 0; f < 4; ++f)
    face_points[f] = TrianglePoint(p[static_cast<std::size_t>(kTetFaces[f][0])],
                                   p[static_cast<std::size_t>(kTetFaces[f][1])],
                                   p[static_cast<std::size_t>(kTetFaces[f][2])]);
  for (int v = 0; v < 4; ++v) {
    const int x = kTetFrames[v][0], y = kTetFrames[v][1], z = kTetFrames[v][2];
    const PiecePoint& pv = p[static_cast<std::size_t>(v)];
    const auto mid = [&](int w) {
      return Weighted({{kScale / 2, &pv}, {kScale / 2, &p[static_cast<std::size_t>(w)]}});
    };
    const int f_xy = TetFaceOf(v, x, y), f_xz = TetFaceOf(v, x, z), f_yz = TetFaceOf(v, y, z);
    VolumePiece hex;
    hex.shape = CellShape::kHexahedron;
    hex.material = tet.material;
    hex.points = {Weighted({{kScale, &pv}}), mid(x), face_points[f_xy], mid(y), mid(z),
                  face_points[f_xz],         centre, face_points[f_yz]};
    // The hexahedron's faces at v, (0,4,7,3), (0,1,5,4) and (0,3,2,1), lie
    // on the tetrahedron's faces v-y-z, v-x-z and v-x-y.
    hex.face_tags = {tet.face_tags[static_cast<std::size_t>(f_yz)], -1,
                     tet.face_tags[static_cast<std::size_t>(f_xz)], -1,
                     tet.face_tags[static_cast<std::size_t>(f_xy)], -1};
    out.push_back(hex);
  }
}

// A hexahedron's corner i in VTK's order sits at these parameters (0 or 1 on
// each axis).
constexpr int kHexParameters[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                      {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};

// The trilinear map's point at parameters (i, j, k) / 2, in units 16 times
// finer: the corners weighted by halves on every axis at a midpoint.
PiecePoint HexPoint(const VolumePiece& hex, const int (&at)[3]) {
  PiecePoint sum{};
  for (std::size_t c = 0; c < 8; ++c) {
    std::int64_t weight = kScale;
    for (int a = 0; a < 3; ++a) {
      const int corner = kHexParameters[c][a];
      if (at[a] == 1)
        weight /= 2;  // a midpoint: half of each end
      else if (at[a] != 2 * corner)
        weight = 0;  // the other end
    }
    for (std::size_t a = 0; a < 3; ++a) sum[a] += weight * hex.points[c][a];
  }
  return sum;
}

void SplitHexahedron(const VolumePiece& hex, std::vector<VolumePiece>& out) {
  for (int octant = 0; octant < 8; ++octant) {
    const int offset[3] = {octant & 1, (octant >> 1) & 1, (octant >> 2) & 1};
    VolumePiece part;
    part.shape = CellShape::kHexahedron;
    part.material = hex.material;
    for (std::size_t c = 0; c < 8; ++c) {
      const int at[3] = {offset[0] + kHexParameters[c][0], offset[1] + kHexParameters[c][1],
                         offset[2] + kHexParameters[c][2]};
      part.points[c] = HexPoint(hex, at);
    }
    // Face 2a is the low side of axis a, 2a + 1 the high side: a part keeps
    // the tag of the parent's face it lies on.
    for (int a = 0; a < 3; ++a) {
      const auto low = static_cast<std::size_t>(2 * a);
      part.face_tags[low + static_cast<std::size_t>(offset[a])] =
          hex.face_tags[low + static_cast<std::size_t>(offset[a])];
    }
    out.push_back(part);
  }
}

std::string ShapeName(CellShape shape) {
  switch (shape) {
    case CellShape::kPyramid:
      return "a pyramid (its apex has four edges, so no division by corners gives hexahedra)";
    case CellShape::kWedge:
      return "a wedge";
    default:
      return "a piece of VTK type " + std::to_string(static_cast<int>(shape));
  }
}

}  // namespace

void SplitIntoHexahedra(std::span<const VolumePiece> pieces, std::vector<VolumePiece>& hexahedra) {
  for (const VolumePiece& piece : pieces) {
    if (piece.shape == CellShape::kTetrahedron)
      SplitTetrahedron(piece, hexahedra);
    else if (piece.shape == CellShape::kHexahedron)
      SplitHexahedron(piece, hexahedra);
    else
      throw std::invalid_argument("cannot split " + ShapeName(piece.shape) + " into hexahedra");
  }
}

}  // namespace quadmesh
