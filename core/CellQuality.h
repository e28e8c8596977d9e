#pragma once

#include <array>

namespace quadmesh {

// Measures of a cell's shape for a mesh's quality report, in the definitions
// of the Verdict library that VTK's vtkMeshQuality computes, so that a figure
// we print is the figure ParaView shows.

using QualityPoint3 = std::array<double, 3>;
using QualityPoint2 = std::array<double, 2>;
using Vector3 = QualityPoint3;

// The scaled Jacobian of a hexahedron (corners in VTK's order): at each
// corner the determinant of its three edges divided by their lengths, and at
// the centre the same for the three principal axes (the differences of
// opposite faces' corner sums); the smallest of these nine. 1 for a
// rectangular box, at most 0 where a corner is flat or folded. A corner with
// an edge of length zero counts as 0 (VTK reports a huge value there).
double HexahedronScaledJacobian(const std::array<QualityPoint3, 8>& corners);

// The scaled Jacobian of a quadrilateral in the plane, its corners counter-
// clockwise: at each corner the cross product of its two edges divided by
// their lengths (the sine of its angle), the smallest of the four. 1 for a
// rectangle, at most 0 at a reflex or flat corner; 0 with an edge of length
// zero.
double QuadScaledJacobian(const std::array<QualityPoint2, 4>& corners);

// The smallest and largest dihedral angle of a tetrahedron, in degrees: the
// angles between its faces along its six edges. A well-shaped tetrahedron
// keeps them away from 0 and 180; the regular one has 70.53 at every edge.
struct DihedralRange {
  double smallest;
  double largest;
};

// The tetrahedron's corners in physical units (any order, any orientation);
// a flat one has an angle of 0 or 180.
DihedralRange TetrahedronDihedralAngles(const std::array<Vector3, 4>& corners);

// The smallest and largest interior angle of a triangle, in degrees (0 and
// 180 for a flat one).
DihedralRange TriangleAngles(const std::array<QualityPoint2, 3>& corners);

// Aspect ratios, 1 for the ideal cell of each kind and larger as it
// stretches; a flat or folded cell gives infinity. A triangle's: its longest
// edge times its perimeter over 4 sqrt(3) times its area.
double TriangleAspectRatio(const std::array<QualityPoint2, 3>& corners);
// A quadrilateral's (corners counter-clockwise): its longest edge times its
// perimeter over twice the sum of the cross products at corners 0 and 2.
double QuadAspectRatio(const std::array<QualityPoint2, 4>& corners);
// A tetrahedron's (corners in VTK's order, positive volume): its longest edge
// times its four faces' doubled areas, over 2 sqrt(6) times six times its
// volume.
double TetrahedronAspectRatio(const std::array<Vector3, 4>& corners);
// A hexahedron's (VTK's order): the largest ratio of the lengths of its three
// principal axes (the differences of opposite faces' corner sums), what
// vtkMeshQuality calls HexMaxEdgeRatio.
double HexahedronAspectRatio(const std::array<QualityPoint3, 8>& corners);

}  // namespace quadmesh
