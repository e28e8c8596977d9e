#include "quadtree/Balance.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <utility>

#include "quadtree/BlockKey.h"
#include "quadtree/QuadtreeRule.h"

namespace quadtree {

Balance::Balance(const SquareView& picture, BalanceKind kind) : picture_(picture), kind_(kind) {}

Balance::Block Balance::BlockOf(std::uint64_t key) {
  const std::uint64_t code = KeyCode(key);
  return {GatherBits(code), GatherBits(code >> 1), KeyLevel(key)};
}

std::uint64_t Balance::KeyOf(std::int64_t x, std::int64_t y, int level) {
  return BlockKey(PixelCode(x, y), level);
}

void Balance::AddLeaf(const Leaf& leaf) {
  if (leaf.side < 2) return;  // single pixels: the picture tells them from black
  const int level = std::countr_zero(static_cast<std::uint32_t>(leaf.side));
  leaves_.push_back(KeyOf(leaf.left, leaf.top, level));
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
  const std::uint64_t code = PixelCode(x, y);
  auto it = std::upper_bound(leaves_.begin(), leaves_.end(), BlockKey(code, 31));
  if (it == leaves_.begin()) return 0;
  std::uint64_t key = *--it;
  int level = KeyLevel(key);
  if (code >= KeyCode(key) + BlockArea(level)) return 0;  // a single pixel
  // Down through the splits to the refined leaf that holds the pixel.
  while (level > 0 && split_.contains(key)) {
    --level;
    key = BlockKey(code >> (2 * level) << (2 * level), level);
  }
  return level;
}

// Walks the pixels just outside one side of a block, from (x, y) on in steps of
// (dx, dy), leaf by leaf: a leaf as long as the side or longer is one step.
// Returns true when it stopped early.
bool Balance::WalkSide(std::int64_t x, std::int64_t y, std::int64_t dx, std::int64_t dy,
                       std::int64_t length, const Touching& want, int& smallest,
                       std::vector<std::uint64_t>* large) const {
  if (!Inside(x, y)) return false;  // the block lies on the square's edge
  for (std::int64_t t = 0; t < length;) {
    const std::int64_t px = x + dx * t, py = y + dy * t;
    const std::optional<int> level = LevelAt(px, py);
    if (!level) {
      ++t;  // black: no cell to balance against
      continue;
    }
    smallest = std::min(smallest, *level);
    if (*level < want.stop_below) return true;
    if (large != nullptr && *level >= want.collect_from)
      large->push_back(KeyOf(px >> *level << *level, py >> *level << *level, *level));
    const std::int64_t along = dx != 0 ? px : py;
    const std::int64_t start = dx != 0 ? x : y;
    t = (((along >> *level) + 1) << *level) - start;
  }
  return false;
}

int Balance::SmallestTouching(const Block& b, const Touching& want,
                              std::vector<std::uint64_t>* large) const {
  const std::int64_t side = std::int64_t{1} << b.level;
  int smallest = INT_MAX;
  if (WalkSide(b.x, b.y - 1, 1, 0, side, want, smallest, large) ||
      WalkSide(b.x, b.y + side, 1, 0, side, want, smallest, large) ||
      WalkSide(b.x - 1, b.y, 0, 1, side, want, smallest, large) ||
      WalkSide(b.x + side, b.y, 0, 1, side, want, smallest, large))
    return smallest;
  if (kind_ != BalanceKind::kCorners) return smallest;
  for (const auto& [cx, cy] : {std::pair{b.x - 1, b.y - 1}, std::pair{b.x + side, b.y - 1},
                               std::pair{b.x - 1, b.y + side}, std::pair{b.x + side, b.y + side}})
    if (WalkSide(cx, cy, 1, 0, 1, want, smallest, large)) break;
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
    const Block b = BlockOf(key);
    if (SmallestTouching(b, {.stop_below = b.level - 1, .collect_from = INT_MAX}, nullptr) >=
        b.level - 1)
      continue;
    split_.insert(key);
    const std::int64_t half = std::int64_t{1} << (b.level - 1);
    if (b.level - 1 >= 2)
      for (int q = 0; q < 4; ++q)
        work.push_back(KeyOf(b.x + (q & 1) * half, b.y + (q >> 1) * half, b.level - 1));
    large.clear();
    SmallestTouching(b, {.stop_below = INT_MIN, .collect_from = b.level + 1}, &large);
    work.insert(work.end(), large.begin(), large.end());
  }
}

std::vector<std::uint64_t> Balance::SplitBlocksInScanOrder() const {
  std::vector<std::uint64_t> keys;
  keys.reserve(split_.size());
  for (std::uint64_t key : split_) keys.push_back(FinishKey(KeyCode(key), KeyLevel(key)));
  std::sort(keys.begin(), keys.end());
  return keys;
}

}  // namespace quadtree
