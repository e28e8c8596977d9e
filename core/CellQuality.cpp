#include "core/CellQuality.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quadmesh {
namespace {

Vector3 Minus(const Vector3& a, const Vector3& b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

Vector3 Cross(const Vector3& a, const Vector3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double Dot(const Vector3& a, const Vector3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

// Along the edge (i, j) the faces are (i, j, k) and (i, j, l). Crossed with
// the edge, the offsets of k and l turn their parts across the edge by a
// right angle alike: the angle between the two normals is the one between
// the faces. The cosines are compared, and only the extremes turned into
// angles (the cosine falls as the angle grows).
DihedralRange TetrahedronDihedralAngles(const std::array<Vector3, 4>& c) {
  constexpr int kEdges[6][4] = {{0, 1, 2, 3}, {0, 2, 1, 3}, {0, 3, 1, 2},
                                {1, 2, 0, 3}, {1, 3, 0, 2}, {2, 3, 0, 1}};
  double largest_cosine = -1, smallest_cosine = 1;
  for (const auto& e : kEdges) {
    const Vector3 edge = Minus(c[e[1]], c[e[0]]);
    const Vector3 n1 = Cross(edge, Minus(c[e[2]], c[e[0]]));
    const Vector3 n2 = Cross(edge, Minus(c[e[3]], c[e[0]]));
    const double lengths = std::sqrt(Dot(n1, n1) * Dot(n2, n2));
    // A flat tetrahedron's faces meet at 0 (or 180) degrees.
    const double cosine = lengths > 0 ? std::clamp(Dot(n1, n2) / lengths, -1.0, 1.0) : 1.0;
    largest_cosine = std::max(largest_cosine, cosine);
    smallest_cosine = std::min(smallest_cosine, cosine);
  }
  const double degrees = 180 / std::numbers::pi;
  return {std::acos(largest_cosine) * degrees, std::acos(smallest_cosine) * degrees};
}

}  // namespace quadmesh
