/*
 * Implements control bounds and the picture box's two ways to a picture. SetPicture installs a
 * loaded bitmap. CreateSurface, which Canvas calls on first access, makes a blank white one of the
 * control's size only if none is loaded. Both rebuild the canvas over picture_.
 */
#include "forms/Controls.h"

#include <new>
#include <string>

#include "pictures/Errors.h"

namespace forms {

void TControl::SetBounds(std::int32_t left, std::int32_t top, std::int32_t width,
                         std::int32_t height) {
  Left = left;
  Top = top;
  Width = width;
  Height = height;
}

void TImage::SetPicture(TBitmap picture) {
  picture_ = std::move(picture);
  canvas_ = std::make_unique<TCanvas>(&picture_);
  ++picture_generation_;
  if (AutoSize && picture_.Width() > 0 && picture_.Height() > 0) {
    Width = picture_.Width();
    Height = picture_.Height();
  }
}

void TImage::CreateSurface() {
  if (!picture_.HasGraphic()) {
    // The product is taken in 64 bits so that large sizes cannot overflow. For example, 20000 x
    // 20000 gives 400,000,000, which is above 2^28 (268,435,456) and throws.
    const auto pixels = static_cast<std::int64_t>(Width) * Height;
    if (pixels > kMaxSurfacePixels)
      throw EOutOfResources("Picture of " + std::to_string(Width) + " x " + std::to_string(Height) +
                            " pixels is too large for memory");
    try {
      picture_ = TBitmap::Blank(Width, Height, clWhite);
    } catch (const std::bad_alloc&) {
      throw EOutOfResources("Out of memory for a " + std::to_string(Width) + " x " +
                            std::to_string(Height) + " picture");
    }
    ++picture_generation_;
  }
  canvas_ = std::make_unique<TCanvas>(&picture_);
}

}  // namespace forms
