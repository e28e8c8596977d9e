/*
 * Draws rectangles onto a writable picture by filling clipped row spans with packed pen and brush
 * pixels, then reports the drawn area to the picture with Touch.
 */
#include "forms/TCanvas.h"

#include <algorithm>
#include <utility>

namespace forms {
namespace {

// Fills [x1, x2) of one row, clipped to the row's width.
void FillSpan(std::uint32_t* row, std::int64_t width, std::int64_t x1, std::int64_t x2,
              std::uint32_t pixel) {
  x1 = std::max<std::int64_t>(x1, 0);
  x2 = std::min<std::int64_t>(x2, width);
  if (x1 < x2) std::fill(row + x1, row + x2, pixel);
}

}  // namespace

void TCanvas::Rectangle(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2) {
  if (!bitmap_->Writable()) return;  // a loaded, read-only picture is never drawn on
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  const std::int64_t width = bitmap_->Width();
  const std::int64_t top = std::max<std::int64_t>(y1, 0);
  const std::int64_t bottom = std::min<std::int64_t>(y2, bitmap_->Height());
  // Done when the rectangle is wholly outside. The edge tests below compare with the unclipped y1
  // and y2, so an edge off the picture is not drawn.
  if (top >= bottom || x1 >= width || x2 <= 0) return;

  const std::uint32_t pen = PackPixel(Pen.Color);
  const std::uint32_t brush = PackPixel(Brush.Color);
  const bool fill = Brush.Style == TBrushStyle::bsSolid;
  for (std::int64_t y = top; y < bottom; ++y) {
    std::uint32_t* row = bitmap_->Row(static_cast<std::int32_t>(y));
    // For Rectangle(0, 0, 4, 4), rows 0 and 3 are all pen; rows 1 and 2 get brush at x 1 to 2,
    // then pen at x 0 and 3.
    if (y == y1 || y == y2 - 1) {
      FillSpan(row, width, x1, x2, pen);
      continue;
    }
    if (fill) FillSpan(row, width, x1 + 1, x2 - 1, brush);
    FillSpan(row, width, x1, x1 + 1, pen);
    FillSpan(row, width, x2 - 1, x2, pen);
  }
  const auto left = static_cast<std::int32_t>(std::max<std::int64_t>(x1, 0));
  const auto right = static_cast<std::int32_t>(std::min(x2, width));
  bitmap_->Touch({left, static_cast<std::int32_t>(top), right, static_cast<std::int32_t>(bottom)});
}

}  // namespace forms
