#pragma once

#include <span>
#include <vector>

#include "core/VolumePiece.h"

namespace quadmesh {

// The all-hexahedral division of a conforming cut: every tetrahedron becomes
// four hexahedra and every hexahedron eight, each shared face divided the same
// way from both of its sides, so the hexahedra conform wherever the pieces do.
//
// A tetrahedron's hexahedron at corner v has the corners v, the midpoints of
// the three edges at v, the points of the three faces at v and the
// tetrahedron's centre (a+b+c+d)/4. A triangle's point is the dyadic weighting
// (5p + 5q + 6r)/16 with r its vertex of smallest coordinates (compared x, then
// y, then z), a rule both cells of the face agree on; it divides the triangle
// into three convex quadrilaterals. The centroid (thirds) is not exact in
// binary; eighths are not enough: the only weighting in eighths inside the
// triangle of its edge midpoints is (3, 3, 2)/8, and by any order-based rule
// the tetrahedron's vertex that is light on its three faces gets a hexahedron
// whose corner at the centre is flat. (5, 5, 6)/16 keeps all eight corner
// Jacobians positive for every choice of heavy vertices (81 on one
// tetrahedron), hence on every tetrahedron, since the sign is affine
// invariant.
//
// A hexahedron is divided by its edge midpoints, face centres (mean of four)
// and centre (mean of eight): its trilinear map's halves.
//
// Points are exact: pieces in units of 1/2^bits voxel give hexahedra in units
// of 1/2^(bits + kHexSplitExtraBits).
//
// Boundary tags go with the faces: a tagged triangle's three quadrilaterals,
// a tagged quadrilateral's four, each on its hexahedron's face (VolumeSink's
// face numbers), and the material with every hexahedron.
//
// Pyramids and wedges are refused (std::invalid_argument): a pyramid's apex
// has four edges, so no corner-by-corner division of it gives hexahedra, and
// the cuts this follows make no wedges.
inline constexpr int kHexSplitExtraBits = 4;

// Appends the hexahedra of `pieces` to `hexahedra`.
void SplitIntoHexahedra(std::span<const VolumePiece> pieces, std::vector<VolumePiece>& hexahedra);

}  // namespace quadmesh
