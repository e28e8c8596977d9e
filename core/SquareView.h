#pragma once

#include <cstdint>

#include "core/Colour.h"
#include "core/ColourPhases.h"
#include "core/ColourSnap.h"
#include "core/Orthant.h"
#include "core/PixelSource.h"

namespace quadmesh {

// A picture as the scan reads it: its pixels at the top-left of a square of
// side 2^k. Whatever of the square lies beyond the picture is black, that is
// empty, so a picture of any size meshes exactly as its own pixels do.
class SquareView {
 public:
  SquareView(const PixelSource& pixels, int side_exponent)
      : pixels_(pixels), side_exponent_(side_exponent) {}

  int SideExponent() const { return side_exponent_; }
  std::int64_t Side() const { return std::int64_t{1} << side_exponent_; }

  // From now on, the pixels are seen snapped to a table's colours; the snap
  // is the caller's and must outlive the view.
  void SnapTo(const ColourSnap* snap) { snap_ = snap; }
  // From now on, the pixels are seen as their phases' colours (the caller's).
  void PhasesTo(const ColourPhases* phases) { phases_ = phases; }

  // 0x00BBGGRR; black beyond the picture (the bitmap's -1 there).
  Colour Pixel(std::int32_t x, std::int32_t y) const {
    const Colour value = pixels_.At(x, y);
    if (value < 0) return kVoid;
    if (snap_ != nullptr) return snap_->Map(value, x, y);
    return phases_ == nullptr ? value : phases_->Map(value);
  }

 private:
  PixelSource pixels_;
  int side_exponent_;
  const ColourSnap* snap_ = nullptr;
  const ColourPhases* phases_ = nullptr;
};

// The smallest k >= 1 with a square of side 2^k that holds width x height
// pixels; none above 2^16 (65536) or for an empty picture.
inline int PaddedSideExponent(std::int64_t width, std::int64_t height) {
  if (width <= 0 || height <= 0) return 0;
  for (int k = 1; k <= kMaxLevel; ++k)
    if (width <= (std::int64_t{1} << k) && height <= (std::int64_t{1} << k)) return k;
  return 0;
}

}  // namespace quadmesh
