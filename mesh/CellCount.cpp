#include "mesh/CellCount.h"

#include "forms/Application.h"
#include "mesh/QuadtreeRule.h"

namespace quadmesh {
namespace {

// The block's value as the scan sees it: its colour when all of one non-black
// colour, else the single pixel's value or -1; `cells` grows by the cells written.
forms::TColor CountBlock(const forms::TBitmap& picture, std::int32_t x, std::int32_t y, int level,
                         std::int64_t& cells) {
  if (level == 0) {
    // A big picture takes seconds to count: keep the window (or the console) alive.
    forms::Application->ProcessMessages();
    return picture.Pixel(x, y);
  }
  const auto quadrants = Quadrants(x, y, level);
  std::array<forms::TColor, 4> q{};
  for (std::size_t i = 0; i < 4; ++i)
    q[i] = CountBlock(picture, quadrants[i].x, quadrants[i].y, level - 1, cells);
  if (QuadrantsMerge(q)) return q[0];
  for (forms::TColor value : q) cells += IsCell(value) ? 1 : 0;
  return -1;
}

}  // namespace

std::int64_t CountCells(const forms::TBitmap& picture, int k) {
  const std::int32_t last = (std::int32_t{1} << k) - 1;
  std::int64_t cells = 0;
  // A picture all of one colour is one cell.
  if (IsCell(CountBlock(picture, last, last, k, cells))) cells = 1;
  return cells;
}

}  // namespace quadmesh
