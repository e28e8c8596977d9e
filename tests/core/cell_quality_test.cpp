// The dihedral angles of a tetrahedron, against shapes whose angles are known
// by hand; the corners' order and orientation do not matter.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <utility>

#include "core/CellQuality.h"
#include "tests/support/Cases.h"

namespace {

using quadmesh::Vector3;
using test_support::PrintTo;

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
