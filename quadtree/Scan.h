#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <type_traits>

#include "quadtree/QuadtreeRule.h"
#include "quadtree/SquareView.h"

namespace quadtree {

// One cell of the mesh: a square block of one non-black colour.
struct Leaf {
  std::int32_t left;  // its top-left pixel
  std::int32_t top;
  std::int32_t side;  // in pixels, a power of two
  forms::TColor colour;
};

struct ScanTotals {
  std::int64_t pixels_visited = 0;  // single pixels read: the square's area
  std::int64_t cells = 0;
};

// Progress is reported after every block of this level (4096 pixels): often
// enough for a window to repaint, rarely enough to cost nothing.
inline constexpr int kProgressLevel = 6;

namespace detail {

template <class OnCell, class OnProgress>
class Scanner {
 public:
  Scanner(const SquareView& picture, OnCell& on_cell, OnProgress& on_progress)
      : picture_(picture),
        on_cell_(on_cell),
        on_progress_(on_progress),
        progress_level_(std::min(kProgressLevel, picture.SideExponent())) {}

  ScanTotals Run() {
    const int k = picture_.SideExponent();
    const auto last = static_cast<std::int32_t>(picture_.Side() - 1);
    // A picture all of one colour merges into the top block, which has no
    // parent to write it: it is one cell, not an empty mesh.
    const forms::TColor whole = Block(last, last, k);
    if (IsCell(whole)) Emit(last, last, static_cast<std::int32_t>(picture_.Side()), whole);
    return totals_;
  }

 private:
  // The block of side 2^L whose bottom-right pixel is (x, y): its colour when
  // it is all of one non-black colour, else -1 (a single pixel: its colour).
  // Quadrants that cannot merge are written as cells, after everything inside
  // them, in the order upper left, upper right, lower left, lower right.
  forms::TColor Block(std::int32_t x, std::int32_t y, int L) {
    if (L == 0) {
      ++totals_.pixels_visited;
      return picture_.Pixel(x, y);
    }
    const std::array<Quadrant, 4> quadrants = Quadrants(x, y, L);
    std::array<forms::TColor, 4> q{};
    for (std::size_t i = 0; i < 4; ++i) q[i] = Block(quadrants[i].x, quadrants[i].y, L - 1);
    if (L == progress_level_) on_progress_(totals_.pixels_visited);
    if (QuadrantsMerge(q)) return q[0];
    const std::int32_t c = std::int32_t{1} << (L - 1);
    for (std::size_t i = 0; i < 4; ++i)
      if (IsCell(q[i])) Emit(quadrants[i].x, quadrants[i].y, c, q[i]);
    return -1;
  }

  void Emit(std::int32_t x, std::int32_t y, std::int32_t side, forms::TColor colour) {
    ++totals_.cells;
    on_cell_(Leaf{x + 1 - side, y + 1 - side, side, colour});
  }

  const SquareView& picture_;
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
ScanTotals Scan(const SquareView& picture, OnCell&& on_cell, OnProgress&& on_progress) {
  return detail::Scanner<std::remove_reference_t<OnCell>, std::remove_reference_t<OnProgress>>(
             picture, on_cell, on_progress)
      .Run();
}

// The cells a scan would write, without writing them.
template <class OnProgress>
std::int64_t CountCells(const SquareView& picture, OnProgress&& on_progress) {
  return Scan(
             picture, [](const Leaf&) {}, on_progress)
      .cells;
}

}  // namespace quadtree
