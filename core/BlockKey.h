#pragma once

#include <cstdint>

// Keys that order the quadtree's blocks: by Z-order (Morton code) of their
// pixels, as the scan visits them (upper left, upper right, lower left, lower
// right), so that a block's pixels are one run of codes.
namespace quadmesh {

// The bits of v spread to the even positions: the x half of a Morton code.
inline std::uint64_t SpreadBits(std::uint64_t v) {
  v &= 0xFFFFFFFFull;
  v = (v | (v << 16)) & 0x0000FFFF0000FFFFull;
  v = (v | (v << 8)) & 0x00FF00FF00FF00FFull;
  v = (v | (v << 4)) & 0x0F0F0F0F0F0F0F0Full;
  v = (v | (v << 2)) & 0x3333333333333333ull;
  v = (v | (v << 1)) & 0x5555555555555555ull;
  return v;
}

// The inverse of SpreadBits: the even bits of v, packed.
inline std::uint32_t GatherBits(std::uint64_t v) {
  v &= 0x5555555555555555ull;
  v = (v | (v >> 1)) & 0x3333333333333333ull;
  v = (v | (v >> 2)) & 0x0F0F0F0F0F0F0F0Full;
  v = (v | (v >> 4)) & 0x00FF00FF00FF00FFull;
  v = (v | (v >> 8)) & 0x0000FFFF0000FFFFull;
  v = (v | (v >> 16)) & 0x00000000FFFFFFFFull;
  return static_cast<std::uint32_t>(v);
}

// The Morton code of pixel (x, y): where the scan reaches it.
inline std::uint64_t PixelCode(std::int64_t x, std::int64_t y) {
  return SpreadBits(static_cast<std::uint64_t>(x)) | SpreadBits(static_cast<std::uint64_t>(y)) << 1;
}

// A block of side 2^level named by its first pixel's code and its level: sorted,
// these keys list blocks in the order the scan enters them, larger first.
inline std::uint64_t BlockKey(std::uint64_t first_code, int level) {
  return first_code << 5 | static_cast<std::uint64_t>(level);
}
inline std::uint64_t KeyCode(std::uint64_t key) { return key >> 5; }
inline int KeyLevel(std::uint64_t key) { return static_cast<int>(key & 31); }
inline std::uint64_t BlockArea(int level) { return std::uint64_t{1} << (2 * level); }

// The block's place in the scan's post-order (when it finishes): by its last
// pixel's code, then by level, since a block finishes right after its last
// quadrant.
inline std::uint64_t FinishKey(std::uint64_t first_code, int level) {
  return (first_code + BlockArea(level) - 1) << 5 | static_cast<std::uint64_t>(level);
}

}  // namespace quadmesh
