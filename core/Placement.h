#pragma once

#include <cstdint>

namespace quadmesh {

// Where the mesh lies in physical units: a pixel is `pixel_size` long and the
// picture's corner (0, 0) lies at (origin_x, origin_y). By default the file's
// coordinates are the pixel edges themselves, written as integers.
struct Placement {
  double pixel_size = 1;
  double origin_x = 0;
  double origin_y = 0;

  bool IsIdentity() const { return pixel_size == 1 && origin_x == 0 && origin_y == 0; }
  double X(std::int64_t x) const { return origin_x + pixel_size * static_cast<double>(x); }
  double Y(std::int64_t y) const { return origin_y + pixel_size * static_cast<double>(y); }
  // The same for a coordinate counted in half pixels (x2 = 2x).
  double HalfX(std::int64_t x2) const {
    return origin_x + pixel_size * (0.5 * static_cast<double>(x2));
  }
  double HalfY(std::int64_t y2) const {
    return origin_y + pixel_size * (0.5 * static_cast<double>(y2));
  }
};

}  // namespace quadmesh
