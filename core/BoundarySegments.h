#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/Balance.h"
#include "core/BorderNaming.h"
#include "core/BoundaryTags.h"
#include "core/ConformingCut.h"
#include "core/GroupMemo.h"
#include "core/Materials.h"
#include "core/Orthant.h"
#include "core/Scan.h"
#include "core/SquareView.h"

namespace quadmesh {

// One boundary segment, its ends in the scan's coordinates counted in half
// pixels, and the pair it separates as BoundaryTags numbers it.
struct BoundarySegment {
  std::int64_t x0, y0, x1, y1;
  int inner;  // a material's number: the lower one of two
  int outer;  // the other material's number, or one of BoundaryTags' codes
  // The pair as one number below BoundarySegments::Pairs(), in the tags'
  // order: the inner material's group, then the outer side (the picture's
  // sides, the void, then the materials' groups).
  std::int64_t pair;
};

// The boundary segments of a mesh, leaf by leaf. Every unit edge of the mesh
// with different regions on its two sides (two materials, a material and black
// pixels or the border) is covered by exactly one segment, written by one of
// the two leaves it separates:
// - the smaller leaf, whose whole side meets one larger neighbour;
// - of two leaves of one size, the one of the lower material number;
// - a leaf facing black pixels or the border, one segment a run of them (the
//   smaller leaves in between write their own sides).
// The segments are cut at every corner the cut pieces put on a side, so that
// none has a corner of the mesh strictly inside it. A side costs one look
// across when one leaf at least as large lies across it, else a step a black
// pixel or smaller leaf across: no per-pixel memory, whatever the picture's size.
class BoundarySegments {
 public:
  // `leaves` indexes the mesh's (refined) leaves; `width` x `height` is the
  // picture's own size in the square.
  BoundarySegments(const quadmesh::SquareView& square, const quadmesh::Balance& leaves,
                   const Materials& materials, quadmesh::ConformingKind conforming,
                   BorderNaming naming, std::int64_t width, std::int64_t height);

  // The segments `leaf` writes, in `out` (cleared first; its room is kept
  // from leaf to leaf). `by_pair`, if given, is a table by pair number the
  // caller reads for each segment: its entries start loading as their
  // segments are found, while the walk goes on round the leaf.
  void Of(const quadmesh::Leaf& leaf, std::vector<BoundarySegment>& out,
          const std::int32_t* by_pair = nullptr) const;
  // The pair numbers of the segments `leaf` writes, one a segment, in
  // `pairs` (cleared first): what a census counts, found as Of finds the
  // segments but without their ends. `by_pair` as for Of, for writing.
  void PairsOf(const quadmesh::Leaf& leaf, std::vector<std::int64_t>& pairs,
               const std::int64_t* by_pair = nullptr) const;
  // How many pair numbers there are: a segment's pair is below it. A pair
  // is its inner group and its outer slot: a code's slot (kLeft .. kVoid) is
  // the code - kLeft, a group's kCodeSlots + the group, always above the
  // inner one. The pairs of one inner group are numbered together, in the
  // order of their slots, and only the slots a pair can have take a number
  // (a triangle, not a square of groups: the tables by pair number stay
  // half as large, so more of them stays in the cache).
  std::int64_t Pairs() const { return FirstPairOf(materials_.Count()); }
  std::int64_t PairNumber(int inner, int outer_slot) const {
    return FirstPairOf(inner) + (outer_slot < kCodeSlots ? outer_slot : outer_slot - inner - 1);
  }
  // The inner group and the outer slot of a pair number.
  std::pair<int, int> SidesOf(std::int64_t pair) const;
  static constexpr int kCodeSlots = 5;

 private:
  // One side of a leaf: the face it is (the kernel's number, which names the
  // pixels across), where its line starts and the step along it, in pixels.
  struct Side {
    Orthant<2> leaf;
    int face;
    std::int64_t x, y;                // the line's start
    std::int64_t along_x, along_y;    // a unit step along the line
    std::int64_t across_x, across_y;  // the pixel across the line's first one
    int border_code;                  // the code of the picture's side it would lie on
    bool on_border;
  };
  // The leaf whose sides are walked, its side exponent, its material group and number.
  struct LeafAt {
    const quadmesh::Leaf* leaf;
    int level;
    int group;
    int id;
  };
  // Where a walk's segments go: whole (Of), or only their pairs (PairsOf).
  class SegmentList;
  class PairList;
  template <class Out>
  void WalkLeaf(const quadmesh::Leaf& leaf, Out& out) const;
  Side SideOf(const quadmesh::Leaf& leaf, int side) const;
  template <class Out>
  void Walk(const LeafAt& leaf, const Side& side, Out& out) const;
  template <class Out>
  void PutBlackRuns(const LeafAt& leaf, const Side& side, Out& out) const;
  // The side exponent of the leaf `t` pixels along the side, across it; none for black.
  std::optional<int> LevelAcross(const Side& side, std::int64_t t) const;
  // The segment [from, to] of the side (pixels along it), cut at the side's
  // corners; `outer` a material group or one of BoundaryTags' codes.
  template <class Out>
  void Put(const LeafAt& leaf, const Side& side, std::int64_t from, std::int64_t to, bool hanging,
           int outer, Out& out) const;
  // Where the pieces put corners strictly inside the stretch [from, to] of
  // a side of `s` pixels, in half pixels from the side's start; returns how many.
  int CutsInside(std::int64_t s, std::int64_t from, std::int64_t to, bool hanging,
                 std::int64_t cuts[3]) const;
  void PutCut(const Side& side, std::int64_t s, std::int64_t from, std::int64_t to, bool hanging,
              const BoundarySegment& pair, std::vector<BoundarySegment>& out) const;

  const quadmesh::SquareView& square_;
  const quadmesh::Balance& leaves_;
  const Materials& materials_;
  quadmesh::ConformingKind conforming_;
  BorderNaming naming_;
  std::int64_t width_;
  std::int64_t height_;
  // The first pair number of an inner group: the codes' slots and the groups
  // above it, for each group before it.
  std::int64_t FirstPairOf(int inner) const {
    const std::int64_t g = inner;
    return g * (kCodeSlots + materials_.Count() - 1) - g * (g - 1) / 2;
  }
  mutable GroupMemo groups_;  // a cache: its answers are the materials'
};

}  // namespace quadmesh
