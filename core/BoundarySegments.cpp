#include "core/BoundarySegments.h"

#include <algorithm>
#include <bit>

#include "core/ConformingCut.h"
#include "core/FaceNeighbours.h"
#include "core/QuadtreeRule.h"

namespace quadmesh {

namespace {

int CodeSlot(int code) { return code - BoundaryTags::kLeft; }

}  // namespace

BoundarySegments::BoundarySegments(const quadmesh::SquareView& square,
                                   const quadmesh::Balance& leaves, const Materials& materials,
                                   quadmesh::ConformingKind conforming, BorderNaming naming,
                                   std::int64_t width, std::int64_t height)
    : square_(square),
      leaves_(leaves),
      materials_(materials),
      conforming_(conforming),
      naming_(naming),
      width_(width),
      height_(height),
      groups_(materials) {}

std::pair<int, int> BoundarySegments::SidesOf(std::int64_t pair) const {
  // The last group whose first pair number is not above it.
  int low = 0, high = materials_.Count() - 1;
  while (low < high) {
    const int mid = low + (high - low + 1) / 2;
    if (FirstPairOf(mid) <= pair)
      low = mid;
    else
      high = mid - 1;
  }
  const auto at = static_cast<int>(pair - FirstPairOf(low));
  return {low, at < kCodeSlots ? at : at + low + 1};
}

// Every segment whole, in the order the file takes them.
class BoundarySegments::SegmentList {
 public:
  SegmentList(std::vector<BoundarySegment>& out, const std::int32_t* by_pair)
      : out_(out), by_pair_(by_pair) {}
  void Put(const BoundarySegments& walk, const Side& side, std::int64_t s, std::int64_t from,
           std::int64_t to, bool hanging, const BoundarySegment& pair) {
    if (by_pair_ != nullptr) __builtin_prefetch(by_pair_ + pair.pair);
    walk.PutCut(side, s, from, to, hanging, pair, out_);
  }

 private:
  std::vector<BoundarySegment>& out_;
  const std::int32_t* by_pair_;
};

// Only each segment's pair, once a segment: no ends to compute or store.
class BoundarySegments::PairList {
 public:
  PairList(std::vector<std::int64_t>& pairs, const std::int64_t* by_pair)
      : pairs_(pairs), by_pair_(by_pair) {}
  void Put(const BoundarySegments& walk, const Side&, std::int64_t s, std::int64_t from,
           std::int64_t to, bool hanging, const BoundarySegment& pair) {
    if (by_pair_ != nullptr) __builtin_prefetch(by_pair_ + pair.pair, 1);
    std::int64_t cuts[3];
    const int inside =
        walk.conforming_ == ConformingKind::kNone ? 0 : walk.CutsInside(s, from, to, hanging, cuts);
    for (int i = 0; i <= inside; ++i) pairs_.push_back(pair.pair);
  }

 private:
  std::vector<std::int64_t>& pairs_;
  const std::int64_t* by_pair_;
};

void BoundarySegments::Of(const quadmesh::Leaf& leaf, std::vector<BoundarySegment>& out,
                          const std::int32_t* by_pair) const {
  out.clear();
  SegmentList list(out, by_pair);
  WalkLeaf(leaf, list);
}

void BoundarySegments::PairsOf(const quadmesh::Leaf& leaf, std::vector<std::int64_t>& pairs,
                               const std::int64_t* by_pair) const {
  pairs.clear();
  PairList list(pairs, by_pair);
  WalkLeaf(leaf, list);
}

template <class Out>
void BoundarySegments::WalkLeaf(const quadmesh::Leaf& leaf, Out& out) const {
  const int group = groups_.GroupOf(leaf.colour);
  const LeafAt at{&leaf, std::countr_zero(static_cast<std::uint32_t>(leaf.side)), group,
                  materials_.IdAt(group)};
  for (int side = 0; side < 4; ++side) Walk(at, SideOf(leaf, side), out);
}

// Top, right, bottom, left; "top" is the picture's first row.
BoundarySegments::Side BoundarySegments::SideOf(const quadmesh::Leaf& leaf, int side) const {
  const std::int64_t x = leaf.left, y = leaf.top, s = leaf.side;
  const Orthant<2> at{{leaf.left, leaf.top}, std::countr_zero(static_cast<std::uint32_t>(s))};
  switch (side) {
    case 0:
      return {at, 2, x, y, 1, 0, x, y - 1, BoundaryTags::kTop, y == 0};
    case 1:
      return {at, 1, x + s, y, 0, 1, x + s, y, BoundaryTags::kRight, x + s == width_};
    case 2:
      return {at, 3, x, y + s, 1, 0, x, y + s, BoundaryTags::kBottom, y + s == height_};
    default:
      return {at, 0, x, y, 0, 1, x - 1, y, BoundaryTags::kLeft, x == 0};
  }
}

std::optional<int> BoundarySegments::LevelAcross(const Side& side, std::int64_t t) const {
  return leaves_.LevelAt(side.across_x + t * side.along_x, side.across_y + t * side.along_y);
}

// The leaf across the side's first pixel tells who writes what: one at least
// as large is the side's only neighbour; else the side faces smaller leaves
// (which write their own sides) and black pixels. That pixel is read once:
// its colour decides most sides before the leaf it belongs to is looked up.
template <class Out>
void BoundarySegments::Walk(const LeafAt& leaf, const Side& side, Out& out) const {
  const std::int64_t s = leaf.leaf->side;
  if (side.on_border) {
    const int outer = naming_ == BorderNaming::kSides ? side.border_code : BoundaryTags::kVoid;
    Put(leaf, side, 0, s, false, CodeSlot(outer), out);
    return;
  }
  const Colour across = square_.Pixel(static_cast<std::int32_t>(side.across_x),
                                      static_cast<std::int32_t>(side.across_y));
  if (!IsCell(across)) {
    PutBlackRuns(leaf, side, out);
    return;
  }
  const int group = across == leaf.leaf->colour ? leaf.group : groups_.GroupOf(across);
  // A single pixel has no smaller leaf across: one of its material writes
  // nothing, and it writes the side against a larger group whatever the
  // size of the leaf across, so that leaf is looked up only for a smaller group.
  if (leaf.level == 0 && group >= leaf.group) {
    if (group > leaf.group) Put(leaf, side, 0, s, false, kCodeSlots + group, out);
    return;
  }
  const int first = leaves_.LevelOfCell(side.across_x, side.across_y);
  if (first < leaf.level) {
    PutBlackRuns(leaf, side, out);
    return;
  }
  if (group == leaf.group || (first == leaf.level && group < leaf.group)) return;
  Put(leaf, side, 0, s, false, kCodeSlots + group, out);
}

// The pixels across, walked one by one where they are black, a smaller leaf
// skipped whole: the work is the boundary's length in pixels.
template <class Out>
void BoundarySegments::PutBlackRuns(const LeafAt& leaf, const Side& side, Out& out) const {
  const std::int64_t s = leaf.leaf->side;
  const int void_slot = CodeSlot(BoundaryTags::kVoid);
  // The pieces put a corner in the side's middle where a smaller leaf lies
  // across (the rule the cut itself follows).
  const bool hanging = leaves_.SmallerAcross(side.leaf, side.face);
  std::int64_t run = -1;  // where the current run of black pixels started
  for (std::int64_t t = 0; t < s;) {
    const std::optional<int> level = LevelAcross(side, t);
    if (!level) {
      if (run < 0) run = t;
      ++t;
      continue;
    }
    if (run >= 0) Put(leaf, side, run, t, hanging, void_slot, out);
    run = -1;
    // On to the pixel after the smaller leaf, which is aligned to its side.
    const std::int64_t along = (side.along_x != 0 ? side.x : side.y) + t;
    t += (((along >> *level) + 1) << *level) - along;
  }
  if (run >= 0) Put(leaf, side, run, s, hanging, void_slot, out);
}

// A side's stretch [from, to] (in pixels from the side's start) against
// `outer`, a pair number's outer slot: the pair is the leaf's material and a
// code, or the two materials, the lower number first.
template <class Out>
void BoundarySegments::Put(const LeafAt& leaf, const Side& side, std::int64_t from, std::int64_t to,
                           bool hanging, int outer, Out& out) const {
  BoundarySegment pair{};
  if (outer < kCodeSlots) {
    pair.inner = leaf.id;
    pair.outer = outer + BoundaryTags::kLeft;
    pair.pair = PairNumber(leaf.group, outer);
  } else {
    const int other = outer - kCodeSlots;
    const int low = std::min(leaf.group, other), high = std::max(leaf.group, other);
    pair.inner = low == leaf.group ? leaf.id : materials_.IdAt(low);
    pair.outer = high == leaf.group ? leaf.id : materials_.IdAt(high);
    pair.pair = PairNumber(low, kCodeSlots + high);
  }
  out.Put(*this, side, leaf.leaf->side, from, to, hanging, pair);
}

int BoundarySegments::CutsInside(std::int64_t s, std::int64_t from, std::int64_t to, bool hanging,
                                 std::int64_t cuts[3]) const {
  int quarters[3];  // 2s half pixels long, a quarter is s / 2
  const int corners = CornersInsideSide(conforming_, hanging, quarters);
  int n = 0;
  for (int q = 0; q < corners; ++q) {
    const std::int64_t at = quarters[q] * s / 2;
    if (at > 2 * from && at < 2 * to) cuts[n++] = at;
  }
  return n;
}

// The stretch split where the pieces put corners on the side (of `s`
// pixels), in half pixels.
void BoundarySegments::PutCut(const Side& side, std::int64_t s, std::int64_t from, std::int64_t to,
                              bool hanging, const BoundarySegment& pair,
                              std::vector<BoundarySegment>& out) const {
  const std::int64_t x = 2 * side.x, y = 2 * side.y;
  if (conforming_ == ConformingKind::kNone) {  // whole cells: no corner inside a side
    out.push_back({x + side.along_x * 2 * from, y + side.along_y * 2 * from,
                   x + side.along_x * 2 * to, y + side.along_y * 2 * to, pair.inner, pair.outer,
                   pair.pair});
    return;
  }
  std::int64_t cuts[5];
  cuts[0] = 2 * from;
  const int n = 1 + CutsInside(s, from, to, hanging, cuts + 1);
  cuts[n] = 2 * to;
  for (int i = 0; i < n; ++i)
    out.push_back({x + side.along_x * cuts[i], y + side.along_y * cuts[i],
                   x + side.along_x * cuts[i + 1], y + side.along_y * cuts[i + 1], pair.inner,
                   pair.outer, pair.pair});
}

}  // namespace quadmesh
