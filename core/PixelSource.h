#pragma once

#include <cstddef>
#include <cstdint>

#include "core/Colour.h"

namespace quadmesh {

// How one pixel of a PixelSource is stored.
enum class PixelKind : std::uint8_t {
  kBgr,      // three bytes or more: blue, green, red (a BMP file's rows, a BGRX surface)
  kRgb,      // three bytes or more: red, green, blue (numpy's and most libraries' RGB)
  kLabel8,   // one unsigned byte: a label, 0 void
  kLabel16,  // an unsigned 16-bit label in the machine's byte order
  kLabel32,  // an unsigned 32-bit label in the machine's byte order, at most kLargestValue
};

// A picture already in memory, read where it lies: `width` x `height` pixels,
// row y at first_row + y * row_stride (negative for bottom-up rows), pixel x at
// x * pixel_stride bytes into its row. An array of any layout is meshed without
// a copy; the caller keeps the memory alive while the mesher reads it.
class PixelSource {
 public:
  PixelSource() = default;
  PixelSource(const void* first_row, std::ptrdiff_t row_stride, std::ptrdiff_t pixel_stride,
              std::int32_t width, std::int32_t height, PixelKind kind)
      : first_row_(static_cast<const std::uint8_t*>(first_row)),
        row_stride_(row_stride),
        pixel_stride_(pixel_stride),
        width_(width),
        height_(height),
        kind_(kind) {}

  // Tightly packed rows from the top, as a C array [height][width][channels] holds them.
  static PixelSource Packed(const void* pixels, std::int32_t width, std::int32_t height,
                            PixelKind kind) {
    const std::ptrdiff_t bytes = BytesOf(kind);
    return PixelSource(pixels, bytes * width, bytes, width, height, kind);
  }

  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }
  PixelKind Kind() const { return kind_; }

  // The value at (x, y); -1 outside the picture. A label above kLargestValue
  // reads as -1 too, which the mesher refuses before it scans (LargestLabel).
  Colour At(std::int64_t x, std::int64_t y) const {
    if (static_cast<std::uint64_t>(x) >= static_cast<std::uint64_t>(width_) ||
        static_cast<std::uint64_t>(y) >= static_cast<std::uint64_t>(height_))
      return -1;
    const std::uint8_t* p = first_row_ + y * row_stride_ + x * pixel_stride_;
    switch (kind_) {
      case PixelKind::kBgr:
        return static_cast<Colour>(p[2] | p[1] << 8 | p[0] << 16);
      case PixelKind::kRgb:
        return static_cast<Colour>(p[0] | p[1] << 8 | p[2] << 16);
      case PixelKind::kLabel8:
        return p[0];
      case PixelKind::kLabel16:
        return Load<std::uint16_t>(p);
      case PixelKind::kLabel32: {
        const auto label = Load<std::uint32_t>(p);
        return label <= kLargestValue ? static_cast<Colour>(label) : -1;
      }
    }
    return -1;
  }

  static std::ptrdiff_t BytesOf(PixelKind kind) {
    switch (kind) {
      case PixelKind::kBgr:
      case PixelKind::kRgb:
        return 3;
      case PixelKind::kLabel8:
        return 1;
      case PixelKind::kLabel16:
        return 2;
      case PixelKind::kLabel32:
        return 4;
    }
    return 1;
  }

 private:
  template <class T>
  static T Load(const std::uint8_t* p) {
    T value;
    __builtin_memcpy(&value, p, sizeof value);
    return value;
  }

  const std::uint8_t* first_row_ = nullptr;
  std::ptrdiff_t row_stride_ = 0;
  std::ptrdiff_t pixel_stride_ = 0;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  PixelKind kind_ = PixelKind::kBgr;
};

}  // namespace quadmesh
