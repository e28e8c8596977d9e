#pragma once

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/CornerTable.h"
#include "core/FaceNeighbours.h"
#include "core/Orthant.h"
#include "core/OrthantScan.h"

namespace quadmesh {

// Which leaves of an octree must differ in side by at most a factor of two.
enum class OctreeBalanceKind {
  kNone,
  kFaces,    // leaves that share a piece of face
  kEdges,    // also leaves that share only a stretch of edge
  kCorners,  // also leaves that share only a corner
};

// The leaves of an octree, refined until they are 2:1 balanced: where a leaf
// touches one less than half its side, it is split into its octants (each
// keeping the value), until no such pair is left. That is the coarsest
// balanced refinement, whatever order the splits are made in. As in the
// picture's balance, void is no leaf: nothing is balanced against it.
//
// The Source is the scan's (core/OrthantScan.h): DomainLevel() and
// ValueAt(point), positive for a region. What is held: the leaves of side 2
// and more (8 bytes each, and a bit for whether each was split; single voxels
// are told from void by the source itself) and the blocks split (a flat hash
// set of 16-byte slots, and their keys). With kNone nothing is split, and the
// object is the leaves' index that the boundary faces look across with.
template <class Source>
class OctreeBalance {
 public:
  OctreeBalance(const Source& source, OctreeBalanceKind kind)
      : source_(source), kind_(kind), side_(std::int64_t{1} << source.DomainLevel()) {}

  // Each leaf of the scan, in any order, before Refine().
  void AddLeaf(const Orthant<3>& leaf) {
    if (leaf.level >= 1) leaves_.push_back(KeyOf(leaf));
  }

  // How far Refine has come, as `done` of `total` (an estimate: the splits
  // add work nobody can foresee, so it may stand still a while, but it never
  // goes back, and ends at the total).
  using RefineProgress = std::function<void(std::int64_t done, std::int64_t total)>;

  // Splits until balanced; the leaves added are sorted first. Progress is
  // told every few thousand leaves looked at.
  void Refine(const RefineProgress& progress = {});

  // After Refine(): the side exponent of the refined leaf holding p; none for
  // a void voxel or one outside the domain. Not for two threads at once: it
  // keeps where the last look landed.
  std::optional<int> LevelAt(const Point<3>& p) const;

  // The blocks split, as the scan takes them (OrthantScanOptions::split_blocks).
  std::vector<std::uint64_t> SplitBlocksInScanOrder() const;
  std::int64_t Splits() const { return static_cast<std::int64_t>(split_.Size()); }

 private:
  struct Touching {
    int stop_below;    // stop at the first leaf of a smaller level
    int collect_from;  // collect the leaves of this level and above
  };
  // What a walk around a block has found so far.
  struct Found {
    int smallest = INT_MAX;
    std::vector<std::uint64_t>* large;
  };

  int SmallestTouching(const Orthant<3>& block, const Touching& want,
                       std::vector<std::uint64_t>* large) const;
  bool Note(const Point<3>& p, int level, const Touching& want, Found& found) const;
  bool WalkFace(const Orthant<3>& block, int face, std::array<std::int32_t, 2> along, int level,
                const Touching& want, Found& found) const;
  bool WalkEdge(Point<3> start, int axis, std::int64_t length, const Touching& want,
                Found& found) const;
  std::size_t FirstAbove(std::uint64_t bound) const;
  void Split(std::uint64_t key);
  bool IsSplit(std::uint64_t key) const { return split_.Size() != 0 && split_.Find(key) >= 0; }
  bool Inside(const Point<3>& p) const {
    for (int axis = 0; axis < 3; ++axis)
      if (p[axis] < 0 || p[axis] >= side_) return false;
    return true;
  }

  const Source& source_;
  OctreeBalanceKind kind_;
  std::int64_t side_;
  std::vector<std::uint64_t> leaves_;  // BlockKey of each leaf of side >= 2, sorted
  // Whether each of them was split: most looks across land on a leaf that
  // was not, and end there instead of at a probe of the hash set.
  std::vector<bool> leaf_split_;
  CornerTable split_;                      // BlockKey of each block split
  std::vector<std::uint64_t> split_keys_;  // the same, in the order split
  mutable std::size_t hint_ = 0;           // where the last look found its leaf
};

// The place of the first leaf key above `bound`, searched outwards from the
// last one found: the looks across go from leaf to leaf in the scan's order,
// and most land near the one before, where a search from the ends would miss
// the cache at every step.
template <class Source>
std::size_t OctreeBalance<Source>::FirstAbove(std::uint64_t bound) const {
  const std::size_t n = leaves_.size();
  std::size_t lo = 0, hi = n, step = 1;
  if (hint_ < n && leaves_[hint_] <= bound) {
    lo = hint_ + 1;
    for (; lo + step <= n && leaves_[lo + step - 1] <= bound; step *= 2) lo += step;
    hi = std::min(n, lo + step);
  } else {
    hi = std::min(hint_, n);
    for (; hi >= step && leaves_[hi - step] > bound; step *= 2) hi -= step;
    lo = hi >= step ? hi - step + 1 : 0;
  }
  const auto first = leaves_.begin();
  hint_ =
      static_cast<std::size_t>(std::upper_bound(first + static_cast<std::ptrdiff_t>(lo),
                                                first + static_cast<std::ptrdiff_t>(hi), bound) -
                               first);
  return hint_;
}

template <class Source>
std::optional<int> OctreeBalance<Source>::LevelAt(const Point<3>& p) const {
  if (!Inside(p) || !IsRegion(source_.ValueAt(p))) return std::nullopt;
  const std::uint64_t code = MortonCode<3>(p);
  const std::size_t above = FirstAbove(BlockKey(code, 31));
  if (above == 0) return 0;
  std::uint64_t key = leaves_[above - 1];
  int level = KeyLevel(key);
  if (code >= KeyCode(key) + BlockVolume<3>(level)) return 0;  // a single voxel
  if (!leaf_split_[above - 1]) return level;
  // Down through the splits to the refined leaf that holds the voxel.
  while (level > 0 && IsSplit(key)) {
    --level;
    key = BlockKey(AlignCode<3>(code, level), level);
  }
  return level;
}

// Records the leaf of `level` holding p; true when the walk may stop.
template <class Source>
bool OctreeBalance<Source>::Note(const Point<3>& p, int level, const Touching& want,
                                 Found& found) const {
  found.smallest = std::min(found.smallest, level);
  if (level < want.stop_below) return true;
  if (found.large != nullptr && level >= want.collect_from)
    found.large->push_back(KeyOf(BlockAround<3>(p, level)));
  return false;
}

// The square across a face, as a quadtree: a leaf that covers a quarter is
// one look, a quarter with void or smaller leaves across is split. The
// quarters are aligned, so a leaf across either covers one or lies inside it.
template <class Source>
bool OctreeBalance<Source>::WalkFace(const Orthant<3>& block, int face,
                                     std::array<std::int32_t, 2> along, int level,
                                     const Touching& want, Found& found) const {
  const Point<3> p = PointAcross(block, face, along);
  const std::optional<int> there = LevelAt(p);
  if (there && *there >= level) return Note(p, *there, want, found);
  if (level == 0) return false;  // a void voxel: nothing to balance against
  const std::int32_t half = std::int32_t{1} << (level - 1);
  for (int q = 0; q < 4; ++q) {
    const std::array<std::int32_t, 2> at{along[0] + (q & 1) * half, along[1] + (q >> 1) * half};
    if (WalkFace(block, face, at, level - 1, want, found)) return true;
  }
  return false;
}

// The voxels diagonally across an edge, from `start` on along `axis`, leaf by
// leaf: a leaf as long as the edge or longer is one step, a void voxel one.
template <class Source>
bool OctreeBalance<Source>::WalkEdge(Point<3> start, int axis, std::int64_t length,
                                     const Touching& want, Found& found) const {
  if (!Inside(start)) return false;  // the block lies on the domain's side
  for (std::int64_t t = 0; t < length;) {
    Point<3> p = start;
    p[axis] += static_cast<std::int32_t>(t);
    const std::optional<int> level = LevelAt(p);
    if (!level) {
      ++t;
      continue;
    }
    if (Note(p, *level, want, found)) return true;
    t = (((std::int64_t{p[axis]} >> *level) + 1) << *level) - start[axis];
  }
  return false;
}

// The faces first, then with edge balance the twelve edges, then with corner
// balance the eight voxels diagonally across the corners.
template <class Source>
int OctreeBalance<Source>::SmallestTouching(const Orthant<3>& b, const Touching& want,
                                            std::vector<std::uint64_t>* large) const {
  Found found{INT_MAX, large};
  for (int face = 0; face < Orthant<3>::kFaces; ++face)
    if (Inside(PointAcross(b, face, {0, 0})) && WalkFace(b, face, {0, 0}, b.level, want, found))
      return found.smallest;
  if (kind_ == OctreeBalanceKind::kFaces) return found.smallest;
  const auto s = static_cast<std::int32_t>(b.Side());
  for (int axis = 0; axis < 3; ++axis)
    for (int corner = 0; corner < 4; ++corner) {
      const int i = (axis + 1) % 3, j = (axis + 2) % 3;
      Point<3> start = b.first;
      start[i] += (corner & 1) != 0 ? s : -1;
      start[j] += (corner & 2) != 0 ? s : -1;
      if (WalkEdge(start, axis, s, want, found)) return found.smallest;
    }
  if (kind_ == OctreeBalanceKind::kEdges) return found.smallest;
  for (int corner = 0; corner < Orthant<3>::kChildren; ++corner) {
    Point<3> p = b.first;
    for (int axis = 0; axis < 3; ++axis) p[axis] += ((corner >> axis) & 1) != 0 ? s : -1;
    if (WalkEdge(p, 0, 1, want, found)) break;
  }
  return found.smallest;
}

// A worklist of the leaves that may be too large: at first every leaf of side
// 4 and more (side 2 cannot touch one less than half its side). A leaf that
// touches one less than half its side is split; its octants join the list,
// and so do the larger leaves around it, which its octants may now be too
// small for. Each split is forced by the tree as it stands, so none is more
// than the balance needs.
//
// Progress: the leaves looked at of those looked at and still listed. A
// split's cascade may reach far across the tree before the first list goes
// on (its larger neighbours join the list and are settled first), so a count
// of the first list's entries done would stand still through it; this share
// moves with every look, and is held where a cascade's new work would take it
// back.
template <class Source>
void OctreeBalance<Source>::Refine(const RefineProgress& progress) {
  constexpr std::int64_t kLooksBetweenProgress = 4096;
  constexpr std::int64_t kProgressTotal = std::int64_t{1} << 20;
  std::sort(leaves_.begin(), leaves_.end());
  leaf_split_.assign(leaves_.size(), false);
  if (kind_ == OctreeBalanceKind::kNone) return;
  std::vector<std::uint64_t> work;
  for (std::uint64_t key : leaves_)
    if (KeyLevel(key) >= 2) work.push_back(key);
  std::int64_t looks = 0;
  std::int64_t shown = 0;
  std::vector<std::uint64_t> large;
  while (!work.empty()) {
    const std::uint64_t key = work.back();
    work.pop_back();
    if (progress && ++looks % kLooksBetweenProgress == 0) {
      const double share =
          static_cast<double>(looks) / static_cast<double>(looks + std::ssize(work) + 1);
      shown = std::max(shown, static_cast<std::int64_t>(share * kProgressTotal));
      progress(shown, kProgressTotal);
    }
    if (IsSplit(key)) continue;
    const Orthant<3> b = OrthantOfKey<3>(key);
    if (SmallestTouching(b, {.stop_below = b.level - 1, .collect_from = INT_MAX}, nullptr) >=
        b.level - 1)
      continue;
    Split(key);
    if (b.level - 1 >= 2)
      for (int q = 0; q < Orthant<3>::kChildren; ++q) work.push_back(KeyOf(Child(b, q)));
    large.clear();
    SmallestTouching(b, {.stop_below = INT_MIN, .collect_from = b.level + 1}, &large);
    work.insert(work.end(), large.begin(), large.end());
  }
  if (progress) progress(kProgressTotal, kProgressTotal);
}

template <class Source>
void OctreeBalance<Source>::Split(std::uint64_t key) {
  split_.FindOrInsert(key, 0);
  split_keys_.push_back(key);
  const auto leaf = std::lower_bound(leaves_.begin(), leaves_.end(), key);
  if (leaf != leaves_.end() && *leaf == key) leaf_split_[leaf - leaves_.begin()] = true;
}

template <class Source>
std::vector<std::uint64_t> OctreeBalance<Source>::SplitBlocksInScanOrder() const {
  std::vector<std::uint64_t> keys;
  keys.reserve(split_keys_.size());
  for (std::uint64_t key : split_keys_) keys.push_back(FinishKey<3>(KeyCode(key), KeyLevel(key)));
  std::sort(keys.begin(), keys.end());
  return keys;
}

}  // namespace quadmesh
