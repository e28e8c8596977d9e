#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/FaceTags.h"
#include "core/Orthant.h"
#include "core/VolumePiece.h"

namespace quadmesh {

// How an edge-balanced octree's leaves are cut so that no point of the mesh
// hangs on another cell's face or edge (--conforming for volumes).
enum class VolumeConforming : std::uint8_t {
  kNone,        // the leaves as hexahedra, hanging points and all
  kTetrahedra,  // tetrahedra only
  kMixed,       // leaves with nothing on their faces or edges stay hexahedra
};

// What a leaf's cut needs to know of the tree around it, found by looking
// across (core/LeafSurroundings.h). Edges are numbered axis * 4 + j, where
// bit 0 of j is the high side along the lower of the two other axes and bit 1
// the high side along the higher one. Faces are the kernel's (0 low x ... 5
// high z); a face's quarters are numbered by its tangent axes in increasing
// order, bit 0 the high half along the first.
struct LeafSurroundings {
  // The face's centre is a corner of the smaller leaves across (side / 2 in
  // an edge-balanced tree): the face is cut at its centre.
  std::array<bool, 6> split{};
  // The edge's midpoint is a corner of a smaller leaf around the edge.
  std::array<bool, 12> midpoint{};
  // What lies across each quarter of each face, as a FacePair's outer side:
  // a region's value, kFaceVoid, or the box's SideCode. A whole face has the
  // same value on its four quarters.
  std::array<std::array<std::int64_t, 4>, 6> across{};
};

// The atomic faces of a leaf, each triangulated by a rule of its own square
// and the points on its edges only, so that the two leaves on either side of
// a face cut it alike:
// - a face with no point on its edges but its corners: two triangles, split
//   along the diagonal from its corner of lowest coordinates (in the scan's
//   axes) to the opposite one;
// - a face with edge midpoints: a fan of triangles from the face's centre, one
//   for each stretch between points on its edges (5 to 8);
// - a split face (its centre a corner of the smaller leaves across): each
//   quarter with a smaller leaf across is a face without midpoints of its own
//   (in an edge-balanced tree no quarter has one); the quarters with void
//   across, where an edge's midpoint need not be a point, are a fan from the
//   centre over the stretches left.
// kTetrahedra: each triangle with the leaf's centre is a tetrahedron, 12 for a
// leaf with nothing on its faces and up to 48. kMixed: such a leaf stays one
// hexahedron; any other leaf is a pyramid on each whole face without midpoints
// and on each quarter of a split face, and the tetrahedra of the fans.
//
// Pieces' points count half voxels in the file's axes (rows flipped when
// y_up, the volume `height` rows high), each piece in VTK's order with a
// positive volume. A face with another region across (`across` differs from
// `value`) is tagged when the leaf writes it: always against void or the box,
// and against another region when `value` is the lower one. A piece's
// face_tags are places in `pairs`, which lists this leaf's pairs once each.
struct LeafCutRequest {
  VolumeConforming kind = VolumeConforming::kTetrahedra;
  bool boundaries = false;
  bool y_up = false;
  std::int64_t height = 0;
};

// Appends the leaf's pieces to `pieces` and its pairs to `pairs` (both cleared
// first), each piece of the material place `material`.
void CutVolumeLeaf(const Orthant<3>& leaf, std::int64_t value, int material,
                   const LeafSurroundings& around, const LeafCutRequest& request,
                   std::vector<VolumePiece>& pieces, std::vector<FacePair>& pairs);

// The edge number of the edge along `axis` whose other two coordinates are
// high where `high_lower` (the lower other axis) and `high_upper` say.
inline constexpr int LeafEdge(int axis, bool high_lower, bool high_upper) {
  return axis * 4 + (high_lower ? 1 : 0) + (high_upper ? 2 : 0);
}

}  // namespace quadmesh
