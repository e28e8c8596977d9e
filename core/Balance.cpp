#include "core/Balance.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <utility>

#include "core/FaceNeighbours.h"
#include "core/QuadtreeRule.h"

namespace quadmesh {

Balance::Balance(const SquareView& picture, BalanceKind kind) : picture_(picture), kind_(kind) {}

void Balance::AddLeaf(const Leaf& leaf) {
  if (leaf.side < 2) return;  // single pixels: the picture tells them from black
  const int level = std::countr_zero(static_cast<std::uint32_t>(leaf.side));
  leaves_.push_back(KeyOf(Orthant<2>{{leaf.left, leaf.top}, level}));
}

bool Balance::Inside(std::int64_t x, std::int64_t y) const {
  return x >= 0 && y >= 0 && x < picture_.Side() && y < picture_.Side();
}

std::optional<int> Balance::LevelAt(std::int64_t x, std::int64_t y) const {
  if (!Inside(x, y)) return std::nullopt;
  constexpr std::uint32_t kReadsPerTick = 4096;
  if (++reads_ % kReadsPerTick == 0 && tick_) tick_();
  if (!IsCell(picture_.Pixel(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y))))
    return std::nullopt;
  return LevelOfCell(x, y);
}

int Balance::LevelOfCell(std::int64_t x, std::int64_t y) const {
  if (leaves_.empty()) return 0;  // every cell a single pixel
  const std::uint64_t code =
      MortonCode<2>({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)});
  auto it = std::upper_bound(leaves_.begin(), leaves_.end(), BlockKey(code, 31));
  if (it == leaves_.begin()) return 0;
  std::uint64_t key = *--it;
  int level = KeyLevel(key);
  if (code >= KeyCode(key) + BlockVolume<2>(level)) return 0;  // a single pixel
  // Down through the splits to the refined leaf that holds the pixel.
  while (level > 0 && split_.contains(key)) {
    --level;
    key = BlockKey(AlignCode<2>(code, level), level);
  }
  return level;
}

bool Balance::SmallerAcross(const Orthant<2>& leaf, int face) const {
  return quadmesh::SmallerAcross(leaf, face,
                                 [this](const Point<2>& p) { return LevelAt(p[0], p[1]); });
}

// Walks the pixels just outside one side of a block, from `start` on along
// `axis`, leaf by leaf: a leaf as long as the side or longer is one step.
// Returns true when it stopped early.
bool Balance::WalkAlong(const Point<2>& start, int axis, std::int64_t length, const Touching& want,
                        int& smallest, std::vector<std::uint64_t>* large) const {
  if (!Inside(start[0], start[1])) return false;  // the block lies on the square's edge
  for (std::int64_t t = 0; t < length;) {
    Point<2> p = start;
    p[axis] += static_cast<std::int32_t>(t);
    const std::optional<int> level = LevelAt(p[0], p[1]);
    if (!level) {
      ++t;  // black: no cell to balance against
      continue;
    }
    smallest = std::min(smallest, *level);
    if (*level < want.stop_below) return true;
    if (large != nullptr && *level >= want.collect_from)
      large->push_back(KeyOf(BlockAround<2>(p, *level)));
    t = (((std::int64_t{p[axis]} >> *level) + 1) << *level) - start[axis];
  }
  return false;
}

// The sides first (top, bottom, left, right), then with corner balance the
// four pixels diagonally across the corners.
int Balance::SmallestTouching(const Orthant<2>& b, const Touching& want,
                              std::vector<std::uint64_t>* large) const {
  const std::int64_t side = b.Side();
  int smallest = INT_MAX;
  for (int face : {2, 3, 0, 1})
    if (WalkAlong(PointAcross(b, face, {0}), FaceTangents<2>(face)[0], side, want, smallest, large))
      return smallest;
  if (kind_ != BalanceKind::kCorners) return smallest;
  const std::int32_t x = b.first[0], y = b.first[1], s = static_cast<std::int32_t>(side);
  for (const Point<2>& corner : {Point<2>{x - 1, y - 1}, Point<2>{x + s, y - 1},
                                 Point<2>{x - 1, y + s}, Point<2>{x + s, y + s}})
    if (WalkAlong(corner, 0, 1, want, smallest, large)) break;
  return smallest;
}

// A worklist of the leaves that may be too large: at first every leaf of side
// 4 and more (side 2 cannot touch one less than half its side). A leaf that
// touches one less than half its size is split; its quadrants join the list,
// and so do the larger leaves around it, which its quadrants may now be too
// small for. Each split is forced by the tree as it stands, so none is more
// than the balance needs.
void Balance::Refine() {
  std::sort(leaves_.begin(), leaves_.end());
  if (kind_ == BalanceKind::kNone) return;
  std::vector<std::uint64_t> work;
  for (std::uint64_t key : leaves_)
    if (KeyLevel(key) >= 2) work.push_back(key);
  std::vector<std::uint64_t> large;
  while (!work.empty()) {
    const std::uint64_t key = work.back();
    work.pop_back();
    if (split_.contains(key)) continue;
    const Orthant<2> b = OrthantOfKey<2>(key);
    if (SmallestTouching(b, {.stop_below = b.level - 1, .collect_from = INT_MAX}, nullptr) >=
        b.level - 1)
      continue;
    split_.insert(key);
    if (b.level - 1 >= 2)
      for (int q = 0; q < Orthant<2>::kChildren; ++q) work.push_back(KeyOf(Child(b, q)));
    large.clear();
    SmallestTouching(b, {.stop_below = INT_MIN, .collect_from = b.level + 1}, &large);
    work.insert(work.end(), large.begin(), large.end());
  }
}

std::vector<std::uint64_t> Balance::SplitBlocksInScanOrder() const {
  std::vector<std::uint64_t> keys;
  keys.reserve(split_.size());
  for (std::uint64_t key : split_) keys.push_back(FinishKey<2>(KeyCode(key), KeyLevel(key)));
  std::sort(keys.begin(), keys.end());
  return keys;
}

}  // namespace quadmesh
