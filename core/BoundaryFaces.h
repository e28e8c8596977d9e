#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/BorderNaming.h"
#include "core/FaceNeighbours.h"
#include "core/FaceTags.h"
#include "core/OctreeBalance.h"
#include "core/Orthant.h"

namespace quadmesh {

// One boundary face of a volume mesh: a square of side 2^level on the face
// `face` (the kernel's numbers) of the cell that writes it, whose first corner
// (smallest coordinates, in voxels) is `first`, between the pair `pair`.
struct BoundaryFace {
  Point<3> first;
  int level;
  int face;
  FacePair pair;
};

// The face's corners (points of the voxel lattice), counter-clockwise seen
// from outside its cell, so that the right-hand normal points out of the
// cell. `mirrored`: the points are written with one axis flipped (--y-up
// flips the rows), which turns every order round, so they come the other way.
inline std::array<std::array<std::int64_t, 3>, 4> FaceCorners(const BoundaryFace& f,
                                                              bool mirrored = false) {
  const std::array<int, 2> t = FaceTangents<3>(f.face);
  const std::int64_t side = std::int64_t{1} << f.level;
  // The steps (0,0) (1,0) (1,1) (0,1) along (t0, t1) turn about t0 x t1: +x
  // on the x faces, -y on the y faces, +z on the z faces.
  const bool turns_out = (FaceHigh(f.face) == (FaceAxis(f.face) != 1)) != mirrored;
  const int steps[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  std::array<std::array<std::int64_t, 3>, 4> corners{};
  for (int i = 0; i < 4; ++i) {
    const int* step = steps[turns_out ? i : (4 - i) % 4];
    std::array<std::int64_t, 3>& c = corners[static_cast<std::size_t>(i)];
    for (int axis = 0; axis < 3; ++axis) c[axis] = f.first[axis];
    c[t[0]] += step[0] * side;
    c[t[1]] += step[1] * side;
  }
  return corners;
}

// The boundary faces of a volume mesh, cell by cell. Every unit square of a
// cell's face with another region across (another material, void, or the
// volume's box) is covered by exactly one face, on the face of one cell (the
// owner: the lower material of two, the material against void or the box),
// which writes it:
// - across a leaf at least as large as the owner's face, or the box: the
//   owner's whole face;
// - across a smaller leaf: that leaf's face, so that its corners are cells'
//   corners;
// - across void: the face's quadtree with the void quarters merged back up as
//   far as they are all void: a piece's corners may be no cell's corner (the
//   caller numbers them as points of their own).
// No corner of a cell lies inside a face. The source's values are compared
// as the materials' numbers they stand for (a label is its number; an RGB
// volume's colours are numbered in ascending order). The cost is a look
// across each face, and a step a smaller leaf or a void voxel across.
template <class Source>
class BoundaryFaces {
 public:
  // `leaves` indexes the mesh's (refined) leaves; `size` is the volume's own
  // box in the domain (its voxels along x, y, z).
  BoundaryFaces(const Source& source, const OctreeBalance<Source>& leaves, BorderNaming naming,
                const std::array<std::int64_t, 3>& size)
      : source_(source), leaves_(leaves), naming_(naming), size_(size) {}

  // The faces the cell `leaf` of value `value` writes, in `out` (cleared
  // first; its room is kept from cell to cell).
  void Of(const Orthant<3>& leaf, std::int64_t value, std::vector<BoundaryFace>& out) const {
    out.clear();
    for (int face = 0; face < Orthant<3>::kFaces; ++face) {
      const Side side(leaf, face, value, &out);
      if (OnBox(leaf, face)) {
        Put(side, {0, 0}, leaf.level, naming_ == BorderNaming::kSides ? SideCode(face) : kFaceVoid);
      } else if (Walk(side, {0, 0}, leaf.level)) {
        Put(side, {0, 0}, leaf.level, kFaceVoid);
      }
    }
  }

 private:
  // One face of the cell being walked, and where its squares lie: the
  // first voxel across, the first corner on the face, its tangent axes.
  struct Side {
    int face;
    std::int64_t value;
    std::vector<BoundaryFace>* out;
    Point<3> across;
    Point<3> corner;
    std::array<int, 2> tangents;

    Side(const Orthant<3>& leaf, int f, std::int64_t v, std::vector<BoundaryFace>* o)
        : face(f),
          value(v),
          out(o),
          across(PointAcross(leaf, f, {0, 0})),
          corner(leaf.first),
          tangents(FaceTangents<3>(f)) {
      if (FaceHigh(f)) corner[FaceAxis(f)] += static_cast<std::int32_t>(leaf.Side());
    }
    Point<3> Along(const Point<3>& from, const std::array<std::int32_t, 2>& along) const {
      Point<3> p = from;
      p[tangents[0]] += along[0];
      p[tangents[1]] += along[1];
      return p;
    }
  };
  using Along = std::array<std::int32_t, 2>;

  bool OnBox(const Orthant<3>& leaf, int face) const {
    const int axis = FaceAxis(face);
    return FaceHigh(face) ? leaf.first[axis] + leaf.Side() == size_[axis] : leaf.first[axis] == 0;
  }

  // The quarter of side 2^level at `along` on the face: true when all void
  // across (the caller merges it); else its faces are written. A leaf across
  // covers the quarter whole or lies inside it, the quarters being aligned.
  bool Walk(const Side& side, Along along, int level) const {
    const Point<3> p = side.Along(side.across, along);
    const std::int64_t other = source_.ValueAt(p);
    // A single voxel's square is covered by whatever leaf holds the voxel
    // across: its value tells all, with no look in the index.
    if (IsRegion(other) && (level == 0 || leaves_.LevelAt(p).value_or(-1) >= level)) {
      // Of two materials the lower writes; the other, if smaller, writes its
      // whole face, which is this quarter.
      if (side.value < other) Put(side, along, level, other);
      return false;
    }
    if (level == 0) return true;  // a void voxel
    const std::int32_t half = std::int32_t{1} << (level - 1);
    std::array<bool, 4> void_quarter{};
    bool all_void = true;
    for (int q = 0; q < 4; ++q) {
      void_quarter[q] = Walk(side, Quarter(along, q, half), level - 1);
      all_void = all_void && void_quarter[q];
    }
    if (all_void) return true;
    for (int q = 0; q < 4; ++q)
      if (void_quarter[q]) Put(side, Quarter(along, q, half), level - 1, kFaceVoid);
    return false;
  }

  static Along Quarter(const Along& along, int q, std::int32_t half) {
    return {along[0] + (q & 1) * half, along[1] + (q >> 1) * half};
  }

  void Put(const Side& side, const Along& along, int level, std::int64_t outer) const {
    side.out->push_back({side.Along(side.corner, along), level, side.face, {side.value, outer}});
  }

  const Source& source_;
  const OctreeBalance<Source>& leaves_;
  BorderNaming naming_;
  std::array<std::int64_t, 3> size_;
};

}  // namespace quadmesh
