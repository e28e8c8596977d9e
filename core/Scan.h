#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "core/Orthant.h"
#include "core/OrthantScan.h"
#include "core/SquareView.h"

namespace quadmesh {

// One cell of the mesh: a square block of one non-black colour.
struct Leaf {
  std::int32_t left;  // its top-left pixel
  std::int32_t top;
  std::int32_t side;  // in pixels, a power of two
  Colour colour;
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
  int largest_level = kMaxLevel;  // no cell larger than 2^largest_level pixels a side
  const std::vector<std::uint64_t>* split_blocks = nullptr;
};

// Progress is reported after every block of this level (4096 pixels): often
// enough for a window to repaint, rarely enough to cost nothing.
inline constexpr int kProgressLevel = 6;

namespace detail {

// The picture as the tree kernel's scan reads it: a colour at every point.
struct PictureSource {
  const SquareView& picture;
  int DomainLevel() const { return picture.SideExponent(); }
  Colour ValueAt(const Point<2>& p) const { return picture.Pixel(p[0], p[1]); }
};

}  // namespace detail

// Decomposes the picture into its region quadtree: square blocks split into
// quadrants down to single pixels; four quadrants of one and the same
// non-black colour merge. Each cell goes to on_cell(const Leaf&) in the order
// the window's scan writes them (post-order: upper left, upper right, lower
// left, lower right); on_progress(pixels_visited) is called every few thousand
// pixels. Counting and writing are the same walk: the kernel's scan for D = 2.
template <class OnCell, class OnProgress>
ScanTotals Scan(const SquareView& picture, OnCell&& on_cell, OnProgress&& on_progress,
                const ScanOptions& options = {}) {
  const auto to_leaf = [&on_cell](const Orthant<2>& cell, Colour colour) {
    on_cell(Leaf{cell.first[0], cell.first[1], static_cast<std::int32_t>(cell.Side()), colour});
  };
  const OrthantScanTotals totals =
      ScanOrthants<2>(detail::PictureSource{picture}, to_leaf, on_progress,
                      {.largest_level = options.largest_level,
                       .split_blocks = options.split_blocks,
                       .progress_level = kProgressLevel});
  return {.pixels_visited = totals.points_visited, .cells = totals.cells};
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
