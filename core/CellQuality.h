#pragma once

#include <array>

namespace quadmesh {

using Vector3 = std::array<double, 3>;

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

}  // namespace quadmesh
