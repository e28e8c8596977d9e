#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "pictures/TColor.h"

namespace test_support {

using ByteVector = std::vector<std::uint8_t>;

// Values of the info header's compression field.
inline constexpr std::uint32_t kRgb = 0;
inline constexpr std::uint32_t kRle8 = 1;
inline constexpr std::uint32_t kRle4 = 2;
inline constexpr std::uint32_t kBitfields = 3;
inline constexpr std::uint32_t kJpeg = 4;
inline constexpr std::uint32_t kPng = 5;
inline constexpr std::uint32_t kAlphaBitfields = 6;
// What 3 and 4 mean in an OS/2 2.x header (16 to 64 bytes).
inline constexpr std::uint32_t kOs2Huffman1D = 3;
inline constexpr std::uint32_t kOs2Rle24 = 4;

// A colour whose three bytes differ, stored B,G,R as 56 34 12, so swapped bytes show.
inline constexpr quadmesh::pictures::TColor kOdd = 0x563412;

// One 2 x 2 picture, spelled out as stored.
struct BmpFixture {
  std::string name;
  std::uint32_t header_size = 40;
  std::uint16_t depth = 24;
  std::uint32_t compression = kRgb;
  std::int32_t height = 2;                // negative: rows stored top row first
  std::vector<std::uint32_t> masks = {};  // red, green, blue(, alpha)
  std::vector<quadmesh::pictures::TColor> palette = {};
  std::uint32_t palette_entry_size = 0;  // 0: 3 bytes after a core header, else 4
  std::uint32_t colors_used = 0;
  std::uint32_t gap = 0;   // unused bytes between palette and pixels
  ByteVector pixels = {};  // the pixel data exactly as stored
  std::array<quadmesh::pictures::TColor, 4> expected =
      {};             // top-left, top-right, bottom-left, bottom-right
  bool view = false;  // read in place, without a copy
};

// The whole file: file header, info (or core, or OS/2 2.x) header, masks,
// palette, gap, pixels.
ByteVector BuildBmp(const BmpFixture& f);

// Every layout the reader knows: each header size, depth and compression, top-down
// and bottom-up, palettes short and long, run-length streams with every escape.
const std::vector<BmpFixture>& BmpFixtures();
const BmpFixture& NamedBmpFixture(const std::string& name);

// Field positions from the start of the file.
inline constexpr std::size_t kOffBitsAt = 10;
inline constexpr std::size_t kHeaderSizeAt = 14;
inline constexpr std::size_t kWidthAt = 18;
inline constexpr std::size_t kHeightAt = 22;
inline constexpr std::size_t kPlanesAt = 26;
inline constexpr std::size_t kDepthAt = 28;
inline constexpr std::size_t kCompressionAt = 30;
inline constexpr std::size_t kImageSizeAt = 34;
inline constexpr std::size_t kColorsUsedAt = 46;

// Overwrite a little-endian field in place.
void PutU16(ByteVector& b, std::size_t at, std::uint32_t v);
void PutU32(ByteVector& b, std::size_t at, std::uint32_t v);

// A signed field's value as stored.
inline std::uint32_t AsField(std::int32_t v) { return static_cast<std::uint32_t>(v); }

}  // namespace test_support
