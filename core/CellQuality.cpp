#include "core/CellQuality.h"

#include <algorithm>
#include <cmath>
#include <limits>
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

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

Vector Lift(const QualityPoint2& p) { return {p[0], p[1], 0}; }

// The ratio, infinity where the denominator is not positive (a flat cell).
double RatioOrInfinity(double numerator, double denominator) {
  return denominator > 0 ? numerator / denominator : kInfinity;
}

}  // namespace

DihedralRange TriangleAngles(const std::array<QualityPoint2, 3>& p) {
  double smallest = 180, largest = 0;
  const double degrees = 180 / std::numbers::pi;
  for (std::size_t i = 0; i < 3; ++i) {
    const Vector a = Minus(Lift(p[(i + 1) % 3]), Lift(p[i]));
    const Vector b = Minus(Lift(p[(i + 2) % 3]), Lift(p[i]));
    const double lengths = Length(a) * Length(b);
    // A corner with an edge of length zero has no angle: the triangle is flat.
    const double angle =
        lengths > 0 ? std::acos(std::clamp(Dot(a, b) / lengths, -1.0, 1.0)) * degrees : 0.0;
    smallest = std::min(smallest, angle);
    largest = std::max(largest, angle);
  }
  if (largest == 0) largest = 180;
  return {smallest, largest};
}

double TriangleAspectRatio(const std::array<QualityPoint2, 3>& p) {
  const Vector a = Minus(Lift(p[1]), Lift(p[0]));
  const Vector b = Minus(Lift(p[2]), Lift(p[1]));
  const Vector c = Minus(Lift(p[0]), Lift(p[2]));
  const double la = Length(a), lb = Length(b), lc = Length(c);
  const double longest = std::max({la, lb, lc});
  return RatioOrInfinity(std::sqrt(3.0) / 6 * longest * (la + lb + lc), Length(Cross(a, b)));
}

double QuadAspectRatio(const std::array<QualityPoint2, 4>& p) {
  std::array<Vector, 4> edges;
  for (std::size_t i = 0; i < 4; ++i) edges[i] = Minus(Lift(p[(i + 1) % 4]), Lift(p[i]));
  double perimeter = 0, longest = 0;
  for (const Vector& edge : edges) {
    perimeter += Length(edge);
    longest = std::max(longest, Length(edge));
  }
  const double areas = Length(Cross(edges[0], edges[1])) + Length(Cross(edges[2], edges[3]));
  return RatioOrInfinity(0.5 * longest * perimeter, areas);
}

double TetrahedronAspectRatio(const std::array<Vector3, 4>& c) {
  const Vector ab = Minus(c[1], c[0]), ac = Minus(c[2], c[0]), ad = Minus(c[3], c[0]);
  const Vector bc = Minus(c[2], c[1]), bd = Minus(c[3], c[1]), cd = Minus(c[3], c[2]);
  const double six_volumes = Determinant(ab, ac, ad);
  if (!(six_volumes > 0)) return kInfinity;
  double longest = 0;
  for (const Vector& edge : {ab, ac, ad, bc, bd, cd}) longest = std::max(longest, Length(edge));
  const double faces =
      Length(Cross(ab, bc)) + Length(Cross(ab, ad)) + Length(Cross(ac, ad)) + Length(Cross(bc, cd));
  return std::sqrt(6.0) / 12 * longest * faces / six_volumes;
}

double HexahedronAspectRatio(const std::array<QualityPoint3, 8>& p) {
  const double xi = Length(Minus(SumOf(p, 1, 2, 5, 6), SumOf(p, 0, 3, 4, 7)));
  const double eta = Length(Minus(SumOf(p, 2, 3, 6, 7), SumOf(p, 0, 1, 4, 5)));
  const double zeta = Length(Minus(SumOf(p, 4, 5, 6, 7), SumOf(p, 0, 1, 2, 3)));
  return RatioOrInfinity(std::max({xi, eta, zeta}), std::min({xi, eta, zeta}));
}

}  // namespace quadmesh
