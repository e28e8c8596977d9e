#include "mesh/CellCount.h"

#include "forms/Application.h"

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
  const std::int32_t c = std::int32_t{1} << (level - 1);
  const forms::TColor q[4] = {
      CountBlock(picture, x - c, y - c, level - 1, cells),
      CountBlock(picture, x, y - c, level - 1, cells),
      CountBlock(picture, x - c, y, level - 1, cells),
      CountBlock(picture, x, y, level - 1, cells),
  };
  if (q[0] > 0 && q[0] == q[1] && q[1] == q[2] && q[2] == q[3]) return q[0];
  for (forms::TColor value : q) cells += value > 0 ? 1 : 0;
  return -1;
}

}  // namespace

std::int64_t CountCells(const forms::TBitmap& picture, int k) {
  const std::int32_t last = (std::int32_t{1} << k) - 1;
  std::int64_t cells = 0;
  // A picture all of one colour is one cell.
  if (CountBlock(picture, last, last, k, cells) > 0) cells = 1;
  return cells;
}
