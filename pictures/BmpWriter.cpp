/*
 * Builds a whole 24-bit BMP file in memory: PutLe writes a 14-byte file header and a 40-byte info
 * header little-endian, then come the pixel rows from the bottom up, each padded to four bytes.
 */
#include "pictures/BmpWriter.h"

#include <cstdint>

namespace quadmesh::pictures {
namespace {

// Appends the low `bytes` bytes of value, least significant first; any higher bits are left out.
void PutLe(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

constexpr std::uint32_t kHeadersSize = 14 + 40;
constexpr std::uint32_t kPixelsPerMetre = 3780;  // 96 pixels per inch

}  // namespace

std::string EncodeBmp24(const TBitmap& picture) {
  const std::uint64_t width = static_cast<std::uint64_t>(picture.Width());
  const std::uint64_t height = static_cast<std::uint64_t>(picture.Height());
  // Three bytes a pixel, rounded up to a multiple of four: width 5 gives 15 bytes, and (15 + 3) /
  // 4 * 4 = 16.
  const std::uint64_t row_size = (width * 3 + 3) / 4 * 4;
  const std::uint64_t data_size = row_size * height;
  std::string out;
  out.reserve(kHeadersSize + data_size);
  out += "BM";
  PutLe(out, kHeadersSize + data_size, 4);  // file size
  PutLe(out, 0, 4);                         // reserved
  PutLe(out, kHeadersSize, 4);              // where the pixels start
  PutLe(out, 40, 4);                        // info header size
  PutLe(out, width, 4);
  PutLe(out, height, 4);  // positive: rows stored bottom-up
  PutLe(out, 1, 2);       // planes
  PutLe(out, 24, 2);      // bits per pixel
  PutLe(out, 0, 4);       // no compression
  PutLe(out, data_size, 4);
  PutLe(out, kPixelsPerMetre, 4);
  PutLe(out, kPixelsPerMetre, 4);
  PutLe(out, 0, 4);  // no palette
  PutLe(out, 0, 4);
  // y is signed so the loop can stop below 0; starting at the top index puts the picture's bottom
  // row first, as the positive height says.
  for (std::int64_t y = static_cast<std::int64_t>(height) - 1; y >= 0; --y) {
    for (std::uint64_t x = 0; x < width; ++x) {
      const auto c = static_cast<std::uint32_t>(picture.Pixel(static_cast<std::int64_t>(x), y));
      out += static_cast<char>((c >> 16) & 0xFF);  // blue
      out += static_cast<char>((c >> 8) & 0xFF);   // green
      out += static_cast<char>(c & 0xFF);          // red
    }
    // Pads each row to row_size: width 5 appends 16 - 15 = 1 zero byte.
    out.append(row_size - width * 3, '\0');
  }
  return out;
}

}  // namespace quadmesh::pictures
