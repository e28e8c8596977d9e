#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_set>
#include <vector>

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

  // The blocks split, as the scan takes them (ScanOptions::split_blocks).
  std::vector<std::uint64_t> SplitBlocksInScanOrder() const;
  std::int64_t Splits() const { return static_cast<std::int64_t>(split_.size()); }

  // Calls visit(x, y, level) for every refined leaf of side 2 or more.
  template <class Visit>
  void ForEachLargeLeaf(Visit&& visit) const {
    for (std::uint64_t key : leaves_) VisitRefined(key, visit);
  }

 private:
  struct Block {
    std::int64_t x, y;
    int level;
  };
  static Block BlockOf(std::uint64_t key);
  static std::uint64_t KeyOf(std::int64_t x, std::int64_t y, int level);

  struct Touching {
    int stop_below;    // stop at the first leaf of a smaller level
    int collect_from;  // collect the leaves of this level and above
  };
  // The smallest side exponent among the leaves touching `block` (INT_MAX for
  // none), stopping early as `want` says; the leaves it collects go to `large`.
  int SmallestTouching(const Block& block, const Touching& want,
                       std::vector<std::uint64_t>* large) const;
  bool WalkSide(std::int64_t x, std::int64_t y, std::int64_t dx, std::int64_t dy,
                std::int64_t length, const Touching& want, int& smallest,
                std::vector<std::uint64_t>* large) const;
  bool Inside(std::int64_t x, std::int64_t y) const;

  template <class Visit>
  void VisitRefined(std::uint64_t key, Visit& visit) const {
    const Block b = BlockOf(key);
    if (!split_.contains(key)) {
      visit(b.x, b.y, b.level);
      return;
    }
    const std::int64_t half = std::int64_t{1} << (b.level - 1);
    for (int q = 0; q < 4; ++q) {
      const Block c{b.x + (q & 1) * half, b.y + (q >> 1) * half, b.level - 1};
      if (c.level >= 1) VisitRefined(KeyOf(c.x, c.y, c.level), visit);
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
