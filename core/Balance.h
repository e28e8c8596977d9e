#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_set>
#include <vector>

#include "core/Orthant.h"
#include "core/Scan.h"
#include "core/SquareView.h"

namespace quadmesh {

// Which leaves must differ in side by at most a factor of two.
enum class BalanceKind {
  kNone,
  kEdges,    // leaves that share a stretch of edge
  kCorners,  // also leaves that share only a corner
};

// The leaves of a quadtree, refined until they are 2:1 balanced: where a leaf
// touches one less than half its side, it is split into its quadrants (each
// keeping the colour), until no such pair is left. That is the coarsest
// balanced refinement, whatever order the splits are made in.
//
// What is held: the leaves of side 2 and more (8 bytes each; single pixels are
// told from black by the picture itself, which the scan maps anyway), and the
// blocks split (8 bytes each, and about as much again for the hash set).
class Balance {
 public:
  Balance(const SquareView& picture, BalanceKind kind);

  // Called every few thousand pixels the balance reads from the picture, so
  // that a caller can keep a mapped picture's resident pages in check (the
  // reads around the blocks jump from row to row).
  void SetTick(std::function<void()> tick) { tick_ = std::move(tick); }

  // Each leaf of the scan, in any order, before Refine().
  void AddLeaf(const Leaf& leaf);
  // Splits until balanced; the leaves added are sorted first.
  void Refine();

  // The side exponent of the refined leaf holding pixel (x, y); none for a
  // black pixel (no cell) or one outside the square.
  std::optional<int> LevelAt(std::int64_t x, std::int64_t y) const;
  // The same for a pixel the caller has read and found to be a cell's.
  int LevelOfCell(std::int64_t x, std::int64_t y) const;

  // Whether a refined leaf smaller than `leaf` lies across its face (the
  // kernel's face numbers), as the cut templates and the boundary's corners
  // both need it.
  bool SmallerAcross(const Orthant<2>& leaf, int face) const;

  // The blocks split, as the scan takes them (ScanOptions::split_blocks).
  std::vector<std::uint64_t> SplitBlocksInScanOrder() const;
  std::int64_t Splits() const { return static_cast<std::int64_t>(split_.size()); }

  // Calls visit(x, y, level) for every refined leaf of side 2 or more.
  template <class Visit>
  void ForEachLargeLeaf(Visit&& visit) const {
    for (std::uint64_t key : leaves_) VisitRefined(key, visit);
  }

 private:
  struct Touching {
    int stop_below;    // stop at the first leaf of a smaller level
    int collect_from;  // collect the leaves of this level and above
  };
  // The smallest side exponent among the leaves touching `block` (INT_MAX for
  // none), stopping early as `want` says; the leaves it collects go to `large`.
  int SmallestTouching(const Orthant<2>& block, const Touching& want,
                       std::vector<std::uint64_t>* large) const;
  bool WalkAlong(const Point<2>& start, int axis, std::int64_t length, const Touching& want,
                 int& smallest, std::vector<std::uint64_t>* large) const;
  bool Inside(std::int64_t x, std::int64_t y) const;

  template <class Visit>
  void VisitRefined(std::uint64_t key, Visit& visit) const {
    const Orthant<2> b = OrthantOfKey<2>(key);
    if (!split_.contains(key)) {
      visit(std::int64_t{b.first[0]}, std::int64_t{b.first[1]}, b.level);
      return;
    }
    for (int q = 0; q < Orthant<2>::kChildren; ++q) {
      const Orthant<2> c = Child(b, q);
      if (c.level >= 1) VisitRefined(KeyOf(c), visit);
    }
  }

  const SquareView& picture_;
  BalanceKind kind_;
  std::vector<std::uint64_t> leaves_;        // BlockKey of each leaf of side >= 2, sorted
  std::unordered_set<std::uint64_t> split_;  // BlockKey of each block split
  std::function<void()> tick_;
  mutable std::uint32_t reads_ = 0;
};

}  // namespace quadmesh
