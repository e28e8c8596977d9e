#include "core/CellQuality.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quadmesh {

namespace {

using Vector = QualityPoint3;

Vector Minus(const Vector& a, const Vector& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

Vector Plus(const Vector& a, const Vector& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }

Vector Cross(const Vector& a, const Vector& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double Dot(const Vector& a, const Vector& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

double Length(const Vector& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

double Determinant(const Vector& a, const Vector& b, const Vector& c) {
  return a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
         a[2] * (b[0] * c[1] - b[1] * c[0]);
}

// det(a, b, c) / (|a| |b| |c|): the volume of the frame against a unit
// cube's; 0 for a frame with a vector of length zero.
double ScaledDeterminant(const Vector& a, const Vector& b, const Vector& c) {
  const double lengths = Length(a) * Length(b) * Length(c);
  return lengths > 0 ? Determinant(a, b, c) / lengths : 0.0;
}

// For each corner of a hexahedron in VTK's order, its neighbours along the
// three parameter axes, in an order whose frame is positive on a box.
constexpr int kCornerFrames[8][4] = {{0, 1, 3, 4}, {1, 2, 0, 5}, {2, 3, 1, 6}, {3, 0, 2, 7},
                                     {4, 7, 5, 0}, {5, 4, 6, 1}, {6, 5, 7, 2}, {7, 6, 4, 3}};

Vector SumOf(const std::array<QualityPoint3, 8>& p, int a, int b, int c, int d) {
  return Plus(Plus(p[std::size_t(a)], p[std::size_t(b)]),
              Plus(p[std::size_t(c)], p[std::size_t(d)]));
}

}  // namespace

double HexahedronScaledJacobian(const std::array<QualityPoint3, 8>& p) {
  const Vector xi = Minus(SumOf(p, 1, 2, 5, 6), SumOf(p, 0, 3, 4, 7));
  const Vector eta = Minus(SumOf(p, 2, 3, 6, 7), SumOf(p, 0, 1, 4, 5));
  const Vector zeta = Minus(SumOf(p, 4, 5, 6, 7), SumOf(p, 0, 1, 2, 3));
  double smallest = ScaledDeterminant(xi, eta, zeta);
  for (const auto& frame : kCornerFrames) {
    const QualityPoint3& corner = p[std::size_t(frame[0])];
    smallest = std::min(smallest, ScaledDeterminant(Minus(p[std::size_t(frame[1])], corner),
                                                    Minus(p[std::size_t(frame[2])], corner),
                                                    Minus(p[std::size_t(frame[3])], corner)));
  }
  return smallest;
}

double QuadScaledJacobian(const std::array<QualityPoint2, 4>& p) {
  double smallest = 1;
  for (std::size_t i = 0; i < 4; ++i) {
    const QualityPoint2& corner = p[i];
    const QualityPoint2& next = p[(i + 1) % 4];
    const QualityPoint2& previous = p[(i + 3) % 4];
    const double ax = next[0] - corner[0], ay = next[1] - corner[1];
    const double bx = previous[0] - corner[0], by = previous[1] - corner[1];
    const double lengths = std::hypot(ax, ay) * std::hypot(bx, by);
    smallest = std::min(smallest, lengths > 0 ? (ax * by - ay * bx) / lengths : 0.0);
  }
  return smallest;
}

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
