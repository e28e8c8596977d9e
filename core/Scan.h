#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "core/BlockKey.h"
#include "core/QuadtreeRule.h"
#include "core/SquareView.h"

namespace quadmesh {

// One cell of the mesh: a square block of one non-black colour.
struct Leaf {
  std::int32_t left;  // its top-left pixel
  std::int32_t top;
  std::int32_t side;  // in pixels, a power of two
  pictures::TColor colour;
};

struct ScanTotals {
  std::int64_t pixels_visited = 0;  // single pixels read: the square's area
  std::int64_t cells = 0;
};

// What may stop four quadrants from merging besides their colours: a largest
// block side, and blocks a refinement splits (FinishKey of each, sorted, so the
// scan meets them in order and checks each merge with a comparison or two).
// The defaults are the plain quadtree.
struct ScanOptions {
  int largest_level = 16;  // no cell larger than 2^largest_level pixels a side
  const std::vector<std::uint64_t>* split_blocks = nullptr;
};

// Progress is reported after every block of this level (4096 pixels): often
// enough for a window to repaint, rarely enough to cost nothing.
inline constexpr int kProgressLevel = 6;

namespace detail {

template <class OnCell, class OnProgress>
class Scanner {
 public:
  Scanner(const SquareView& picture, OnCell& on_cell, OnProgress& on_progress,
          const ScanOptions& options)
      : picture_(picture),
        options_(options),
        on_cell_(on_cell),
        on_progress_(on_progress),
        progress_level_(std::min(kProgressLevel, picture.SideExponent())) {}

  ScanTotals Run() {
    const int k = picture_.SideExponent();
    const auto last = static_cast<std::int32_t>(picture_.Side() - 1);
    // A picture all of one colour merges into the top block, which has no
    // parent to write it: it is one cell, not an empty mesh.
    const pictures::TColor whole = Block(last, last, k);
    if (IsCell(whole)) Emit(last, last, static_cast<std::int32_t>(picture_.Side()), whole);
    return totals_;
  }

 private:
  // The block of side 2^L whose bottom-right pixel is (x, y): its colour when
  // it is all of one non-black colour, else -1 (a single pixel: its colour).
  // Quadrants that cannot merge are written as cells, after everything inside
  // them, in the order upper left, upper right, lower left, lower right.
  pictures::TColor Block(std::int32_t x, std::int32_t y, int L) {
    if (L == 0) {
      ++totals_.pixels_visited;
      return picture_.Pixel(x, y);
    }
    const std::array<Quadrant, 4> quadrants = Quadrants(x, y, L);
    std::array<pictures::TColor, 4> q{};
    for (std::size_t i = 0; i < 4; ++i) q[i] = Block(quadrants[i].x, quadrants[i].y, L - 1);
    if (L == progress_level_) on_progress_(totals_.pixels_visited);
    if (QuadrantsMerge(q) && MayMerge(x, y, L)) return q[0];
    const std::int32_t c = std::int32_t{1} << (L - 1);
    for (std::size_t i = 0; i < 4; ++i)
      if (IsCell(q[i])) Emit(quadrants[i].x, quadrants[i].y, c, q[i]);
    return -1;
  }

  // Merges the scan would make are refused above the largest level and for the
  // blocks a refinement splits; the scan meets those in their post-order.
  bool MayMerge(std::int32_t x, std::int32_t y, int L) {
    if (L > options_.largest_level) return false;
    if (options_.split_blocks == nullptr) return true;
    const std::vector<std::uint64_t>& splits = *options_.split_blocks;
    const std::uint64_t key = FinishKey(PixelCode(x, y) >> (2 * L) << (2 * L), L);
    while (next_split_ < splits.size() && splits[next_split_] < key) ++next_split_;
    return next_split_ == splits.size() || splits[next_split_] != key;
  }

  void Emit(std::int32_t x, std::int32_t y, std::int32_t side, pictures::TColor colour) {
    ++totals_.cells;
    on_cell_(Leaf{x + 1 - side, y + 1 - side, side, colour});
  }

  const SquareView& picture_;
  ScanOptions options_;
  std::size_t next_split_ = 0;
  OnCell& on_cell_;
  OnProgress& on_progress_;
  int progress_level_;
  ScanTotals totals_;
};

}  // namespace detail

// Decomposes the picture into its region quadtree: square blocks split into
// quadrants down to single pixels; four quadrants of one and the same
// non-black colour merge. Each cell goes to on_cell(const Leaf&) in the order
// the window's scan writes them (post-order); on_progress(pixels_visited) is
// called every few thousand pixels. Counting and writing are the same walk.
template <class OnCell, class OnProgress>
ScanTotals Scan(const SquareView& picture, OnCell&& on_cell, OnProgress&& on_progress,
                const ScanOptions& options = {}) {
  return detail::Scanner<std::remove_reference_t<OnCell>, std::remove_reference_t<OnProgress>>(
             picture, on_cell, on_progress, options)
      .Run();
}

// The cells a scan would write, without writing them.
template <class OnProgress>
std::int64_t CountCells(const SquareView& picture, OnProgress&& on_progress,
                        const ScanOptions& options = {}) {
  return Scan(
             picture, [](const Leaf&) {}, on_progress, options)
      .cells;
}

}  // namespace quadmesh
