#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/BorderNaming.h"
#include "core/FaceNeighbours.h"
#include "core/FaceTags.h"
#include "core/OctreeBalance.h"
#include "core/Orthant.h"
#include "core/VolumeLeafCut.h"

namespace quadmesh {

// Finds what a leaf's conforming cut needs of the tree around it
// (LeafSurroundings) in an edge-balanced tree. Whether a face is split and
// whether an edge has a midpoint are both asked of one point alone: is it a
// corner of some leaf? That is the same question from every leaf that has
// the point on its surface, so the leaves on either side of a face, and all
// the leaves around an edge, cut them alike. In an edge-balanced tree no leaf
// touches one less than half its side, so a leaf's surface holds no other
// point than its corners, its edges' midpoints and its faces' centres.
template <class Cube>
class LeafSurroundingsFinder {
 public:
  LeafSurroundingsFinder(const Cube& cube, const OctreeBalance<Cube>& leaves,
                         std::optional<BorderNaming> naming,
                         const std::array<std::int64_t, 3>& size)
      : cube_(cube),
        leaves_(leaves),
        naming_(naming),
        size_(size),
        side_(std::int64_t{1} << cube.DomainLevel()) {}

  void Find(const Orthant<3>& leaf, LeafSurroundings& around) const {
    FindPoints(leaf, around);
    FindAcross(leaf, around);
  }

  // Which faces are split and which edges have a midpoint: the costly part
  // of Find, looking at the leaves around.
  void FindPoints(const Orthant<3>& leaf, LeafSurroundings& around) const {
    // Across a face where one leaf at least as large lies, every voxel along
    // the face is that leaf's, and is no corner of anything smaller: most
    // looks are saved by this one a face.
    std::array<bool, 6> large_across{};
    for (int face = 0; face < 6; ++face) {
      if (leaf.level == 0) break;
      const Point<3> p = PointAcross(leaf, face, {0, 0});
      const std::optional<int> level = InDomain(p) ? leaves_.LevelAt(p) : std::nullopt;
      large_across[face] = level && *level >= leaf.level;
    }
    for (int face = 0; face < 6; ++face)
      around.split[face] = leaf.level > 0 && IsCorner(FaceCentre(leaf, face), leaf, large_across);
    for (int edge = 0; edge < 12; ++edge)
      around.midpoint[edge] =
          leaf.level > 0 && IsCorner(EdgeMidpoint(leaf, edge), leaf, large_across);
  }

  // What lies across each face, by quarters where the face is split: only
  // the voxels' values, cheap next to FindPoints.
  void FindAcross(const Orthant<3>& leaf, LeafSurroundings& around) const {
    const std::int64_t half = leaf.Side() / 2;
    for (int face = 0; face < 6; ++face)
      Across(leaf, face, around.split[face] ? half : 0, around.across[face]);
  }

 private:
  using Lattice = std::array<std::int64_t, 3>;

  static Lattice FaceCentre(const Orthant<3>& leaf, int face) {
    Lattice p{leaf.first[0], leaf.first[1], leaf.first[2]};
    const std::array<int, 2> t = FaceTangents<3>(face);
    p[t[0]] += leaf.Side() / 2;
    p[t[1]] += leaf.Side() / 2;
    if (FaceHigh(face)) p[FaceAxis(face)] += leaf.Side();
    return p;
  }

  static Lattice EdgeMidpoint(const Orthant<3>& leaf, int edge) {
    const int axis = edge / 4, lower = axis == 0 ? 1 : 0, upper = axis == 2 ? 1 : 2;
    Lattice p{leaf.first[0], leaf.first[1], leaf.first[2]};
    p[axis] += leaf.Side() / 2;
    if ((edge & 1) != 0) p[lower] += leaf.Side();
    if ((edge & 2) != 0) p[upper] += leaf.Side();
    return p;
  }

  // Whether some leaf other than `self` has the lattice point p (on self's
  // surface) as a corner: a leaf holding a voxel next to p whose side divides
  // p's coordinates. Voxels just across a face with a leaf as large as self
  // across are no such leaf's.
  bool IsCorner(const Lattice& p, const Orthant<3>& self,
                const std::array<bool, 6>& large_across) const {
    for (int i = 0; i < 8; ++i) {
      Point<3> voxel;
      bool inside = true;
      int faces_across = 0, face = 0;
      for (int axis = 0; axis < 3; ++axis) {
        const std::int64_t c = p[axis] - ((i >> axis) & 1);
        inside = inside && c >= 0 && c < side_;
        voxel[axis] = static_cast<std::int32_t>(c);
        if (c < self.first[axis] || c >= self.first[axis] + self.Side()) {
          ++faces_across;
          face = 2 * axis + (c >= self.first[axis] ? 1 : 0);
        }
      }
      if (!inside || faces_across == 0 || (faces_across == 1 && large_across[face])) continue;
      const std::optional<int> level = leaves_.LevelAt(voxel);
      if (!level) continue;
      const std::int64_t mask = (std::int64_t{1} << *level) - 1;
      if (((p[0] | p[1] | p[2]) & mask) == 0) return true;
    }
    return false;
  }

  bool InDomain(const Point<3>& p) const {
    for (int axis = 0; axis < 3; ++axis)
      if (p[axis] < 0 || p[axis] >= side_) return false;
    return true;
  }

  // What lies across the face's quarters (`half` apart; 0 for a whole face,
  // whose voxels across all belong to one leaf or are all void).
  void Across(const Orthant<3>& leaf, int face, std::int64_t half,
              std::array<std::int64_t, 4>& out) const {
    const int axis = FaceAxis(face);
    const bool on_box =
        FaceHigh(face) ? leaf.first[axis] + leaf.Side() == size_[axis] : leaf.first[axis] == 0;
    if (on_box) {
      out.fill(naming_ == BorderNaming::kSides ? SideCode(face) : kFaceVoid);
      return;
    }
    if (half == 0) {
      out.fill(cube_.ValueAt(PointAcross(leaf, face, {0, 0})));
      return;
    }
    const auto h = static_cast<std::int32_t>(half);
    for (int q = 0; q < 4; ++q)
      out[q] = cube_.ValueAt(PointAcross(leaf, face, {(q & 1) * h, (q >> 1) * h}));
  }

  const Cube& cube_;
  const OctreeBalance<Cube>& leaves_;
  std::optional<BorderNaming> naming_;
  std::array<std::int64_t, 3> size_;
  std::int64_t side_;
};

}  // namespace quadmesh
