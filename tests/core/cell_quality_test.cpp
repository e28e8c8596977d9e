// Cell quality measures on shapes whose values are known by hand. Scaled
// Jacobians: boxes are 1, a shear gives the sine of its angle, a pushed-in or
// folded corner goes to zero or below, and a collapsed edge is 0 rather than a
// division by zero (tests/readers/cell_quality_check.py compares them with
// VTK's on random shapes). The dihedral angles of a tetrahedron: the corners'
// order and orientation do not matter.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <utility>

#include "core/CellQuality.h"
#include "tests/support/Cases.h"

namespace {

using quadmesh::QualityPoint2;
using quadmesh::QualityPoint3;
using test_support::PrintTo;

using Hexahedron = std::array<QualityPoint3, 8>;
using Quad = std::array<QualityPoint2, 4>;

Hexahedron Box(double x, double y, double z) {
  return {{{0, 0, 0}, {x, 0, 0}, {x, y, 0}, {0, y, 0}, {0, 0, z}, {x, 0, z}, {x, y, z}, {0, y, z}}};
}

Hexahedron With(Hexahedron h, int corner, QualityPoint3 at) {
  h[static_cast<std::size_t>(corner)] = at;
  return h;
}

// x += shear * z on every corner: a parallelepiped.
Hexahedron Sheared(double shear) {
  Hexahedron h = Box(1, 1, 1);
  for (auto& p : h) p[0] += shear * p[2];
  return h;
}

struct HexCase {
  const char* name;
  Hexahedron corners;
  double expected;
};

class HexahedronScaledJacobianOf : public ::testing::TestWithParam<HexCase> {};

TEST_P(HexahedronScaledJacobianOf, KnownShapes) {
  EXPECT_NEAR(quadmesh::HexahedronScaledJacobian(GetParam().corners), GetParam().expected, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, HexahedronScaledJacobianOf,
    ::testing::Values(HexCase{"unit_cube", Box(1, 1, 1), 1}, HexCase{"long_box", Box(1, 2, 30), 1},
                      // Every corner's frame has edges 1, 1 and sqrt 2 around a unit volume.
                      HexCase{"sheared_45_degrees", Sheared(1), 1 / std::sqrt(2.0)},
                      // Corner 6 pulled onto the plane of its three neighbours (5, 7, 2):
                      // x + y + z = 2 through them, and on the line from 5 to 7.
                      HexCase{"flat_corner", With(Box(1, 1, 1), 6, {0.5, 0.5, 1}), 0},
                      // Corner 6 pulled through the cube to near corner 0: its frame turns
                      // over, (-0.9, 0, 0) (0, -0.9, 0) (0, 0, -0.9) against the edges to
                      // (0, 1, 1), (1, 0, 1), (1, 1, 0).
                      HexCase{"folded_corner", With(Box(1, 1, 1), 6, {0.1, 0.1, 0.1}),
                              -0.816897401827931},
                      HexCase{"collapsed_edge", With(Box(1, 1, 1), 1, {0, 0, 0}), 0},
                      // The same shape turned inside out (top and bottom swapped).
                      HexCase{"inside_out",
                              {{{0, 0, 1},
                                {1, 0, 1},
                                {1, 1, 1},
                                {0, 1, 1},
                                {0, 0, 0},
                                {1, 0, 0},
                                {1, 1, 0},
                                {0, 1, 0}}},
                              -1}),
    test_support::CaseName{});

// Scaled Jacobians do not change under a move, a turn or a uniform scale.
TEST(HexahedronScaledJacobian, DoesNotChangeWhenMovedTurnedOrScaled) {
  const Hexahedron h = With(Box(1, 2, 3), 6, {1.3, 2.4, 2.7});
  const double c = std::cos(0.7), s = std::sin(0.7);
  Hexahedron moved = h;
  for (auto& p : moved)
    p = {5 * (c * p[0] - s * p[1]) + 7, 5 * (s * p[0] + c * p[1]) - 2, 5 * p[2]};
  EXPECT_NEAR(quadmesh::HexahedronScaledJacobian(moved), quadmesh::HexahedronScaledJacobian(h),
              1e-12);
  EXPECT_LT(quadmesh::HexahedronScaledJacobian(h), 1);
}

struct QuadCase {
  const char* name;
  Quad corners;
  double expected;
};

class QuadScaledJacobianOf : public ::testing::TestWithParam<QuadCase> {};

TEST_P(QuadScaledJacobianOf, KnownShapes) {
  EXPECT_NEAR(quadmesh::QuadScaledJacobian(GetParam().corners), GetParam().expected, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, QuadScaledJacobianOf,
    ::testing::Values(QuadCase{"square", {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}, 1},
                      QuadCase{"rectangle", {{{2, 3}, {9, 3}, {9, 4}, {2, 4}}}, 1},
                      QuadCase{"rhombus_of_60_degrees",
                               {{{0, 0}, {1, 0}, {1.5, std::sqrt(0.75)}, {0.5, std::sqrt(0.75)}}},
                               std::sqrt(0.75)},
                      // A right-angled trapezoid: the sharp corner is 45 degrees.
                      QuadCase{"trapezoid", {{{0, 0}, {2, 0}, {1, 1}, {0, 1}}}, std::sqrt(0.5)},
                      // Corner 2 pushed in past the diagonal: a reflex corner, its sine
                      // (-0.2 * -0.2 - 0.8 * 0.8) / 0.68.
                      QuadCase{"dart", {{{0, 0}, {1, 0}, {0.2, 0.2}, {0, 1}}}, -0.6 / 0.68},
                      QuadCase{"three_in_a_line", {{{0, 0}, {1, 0}, {2, 0}, {0, 1}}}, 0},
                      QuadCase{"collapsed_edge", {{{0, 0}, {0, 0}, {1, 1}, {0, 1}}}, 0},
                      QuadCase{"clockwise", {{{0, 0}, {0, 1}, {1, 1}, {1, 0}}}, -1}),
    test_support::CaseName{});

using quadmesh::Vector3;

struct DihedralCase {
  const char* name;
  std::array<Vector3, 4> corners;
  double smallest;
  double largest;
};

class Dihedral : public ::testing::TestWithParam<DihedralCase> {};

TEST_P(Dihedral, KnownAnglesInAnyOrder) {
  const DihedralCase& c = GetParam();
  std::array<Vector3, 4> corners = c.corners;
  for (int turn = 0; turn < 2; ++turn) {
    const auto range = quadmesh::TetrahedronDihedralAngles(corners);
    EXPECT_NEAR(range.smallest, c.smallest, 1e-9);
    EXPECT_NEAR(range.largest, c.largest, 1e-9);
    std::swap(corners[1], corners[2]);  // the other orientation
  }
}

const double kRegular = std::acos(1.0 / 3) * 180 / M_PI;                // 70.53
const double kCubeCorner = std::acos(1 / std::sqrt(3.0)) * 180 / M_PI;  // 54.74

INSTANTIATE_TEST_SUITE_P(
    Shapes, Dihedral,
    ::testing::Values(
        DihedralCase{
            "regular", {{{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}}}, kRegular, kRegular},
        // Three right angles at the corner, the slanted face at 54.74 to each.
        DihedralCase{
            "cube_corner", {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, kCubeCorner, 90},
        // The same stretched along z by spacing: the angles change with it.
        DihedralCase{"stretched_corner",
                     {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 2}}},
                     std::acos(2 / 3.0) * 180 / M_PI,
                     90},
        // A cube's corner cut off flat: four points on one plane.
        DihedralCase{"flat", {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}}, 0, 180}),
    test_support::CaseName{});

}  // namespace
