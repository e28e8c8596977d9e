#pragma once

#include <array>
#include <cmath>

#include "core/Colour.h"

namespace quadmesh {

// CIELAB (D65 white) of an sRGB colour 0x00BBGGRR: distances there follow
// what the eye sees as different, so clustering colours in it puts a dark
// red and a dark brown apart as readily as two light ones.
using Lab = std::array<double, 3>;  // L* 0..100, a*, b*

class LabOfRgb {
 public:
  LabOfRgb() {
    for (int c = 0; c < 256; ++c) {
      const double v = c / 255.0;
      linear_[c] = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    }
  }

  Lab operator()(Colour colour) const {
    const double r = linear_[colour & 0xFF];
    const double g = linear_[(colour >> 8) & 0xFF];
    const double b = linear_[(colour >> 16) & 0xFF];
    const double fx = F((0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047);
    const double fy = F(0.2126729 * r + 0.7151522 * g + 0.0721750 * b);
    const double fz = F((0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883);
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
  }

 private:
  static double F(double t) {
    constexpr double kDelta = 6.0 / 29;
    return t > kDelta * kDelta * kDelta ? std::cbrt(t) : t / (3 * kDelta * kDelta) + 4.0 / 29;
  }

  std::array<double, 256> linear_{};
};

}  // namespace quadmesh
