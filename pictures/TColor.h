#pragma once

#include <cstdint>

namespace quadmesh::pictures {

// A colour value as the commands see it: 0x00BBGGRR, red in the low byte.
// 0 is black; -1 marks a failed pixel read (a point outside the picture).
using TColor = std::int32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;

// Pixels are stored as B, G, R, X bytes (a little-endian 0xXXRRGGBB word), the
// byte order of a BMP file's rows, so a mapped file and an owned surface read alike.
inline constexpr std::uint32_t PackPixel(TColor c) {
  const auto v = static_cast<std::uint32_t>(c);
  return 0xFF000000u | ((v & 0xFFu) << 16) | (v & 0xFF00u) | ((v >> 16) & 0xFFu);
}

inline constexpr TColor ColorFromBgr(std::uint8_t b, std::uint8_t g, std::uint8_t r) {
  return static_cast<TColor>(r | (g << 8) | (b << 16));
}

}  // namespace quadmesh::pictures
