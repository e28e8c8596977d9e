#pragma once

#include <cstdint>

#include "forms/PictureNames.h"
#include "pictures/TBitmap.h"
#include "pictures/TColor.h"

namespace forms {

struct TPen {
  TColor Color = clBlack;
  int Width = 1;
};

enum class TBrushStyle { bsSolid, bsClear };

struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = TBrushStyle::bsSolid;
};

// Drawing on a picture. Pen and brush keep their settings between commands; a
// new canvas starts with a black pen one pixel wide and a solid white brush.
class TCanvas {
 public:
  explicit TCanvas(TBitmap* bitmap) : bitmap_(bitmap) {}

  TPen Pen;
  TBrush Brush;

  // 0x00BBGGRR, or -1 outside the picture.
  TColor Pixel(std::int64_t x, std::int64_t y) const { return bitmap_->Pixel(x, y); }

  // The rectangle [x1, x2) x [y1, y2): a one-pixel outline in the pen colour and
  // the inside in the brush colour (left alone by a clear brush), clipped to the
  // picture. Corners may come in any order.
  void Rectangle(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2);

  TBitmap& Bitmap() { return *bitmap_; }

 private:
  TBitmap* bitmap_;
};

}  // namespace forms
