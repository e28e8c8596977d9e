#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "pictures/TBitmap.h"

namespace quadmesh::pictures {

// How reading a picture failed, whatever its format.
// kSizeRefused: the caller's accept_size turned the header's size down; nothing
// was decoded.
enum class DecodeError { kNone, kStreamRead, kNotValid, kTooLarge, kSizeRefused };

struct DecodeResult {
  TBitmap bitmap;  // no picture unless error is kNone
  DecodeError error = DecodeError::kNone;
  // The decoding library's own words about the failure, when it has some
  // ("IHDR: CRC error"); shown by the command line below the fixed text.
  std::string detail{};
};

// Owned pictures are always decoded up to this many pixels (4 GiB of packed pixels).
inline constexpr std::uint64_t kMaxDecodedPixels = std::uint64_t{1} << 30;
// Larger ones up to 65536 x 65536 (16 GiB), the largest picture the export takes,
// only when the system says it has that much memory free now.
inline constexpr std::uint64_t kLargestDecodedPixels = std::uint64_t{1} << 32;

// How large a picture a decoder may allocate. The fuzz targets lower both.
struct DecodeLimits {
  std::uint64_t always_pixels = kMaxDecodedPixels;
  std::uint64_t if_memory_allows_pixels = kLargestDecodedPixels;
  // Asked with the header's width and height before any pixel is decoded or
  // memory taken for them: a caller that cannot use a picture of that size
  // turns it down (kSizeRefused) without paying for its decoding.
  std::function<bool(std::int64_t width, std::int64_t height)> accept_size{};
};

// Whether `limits` let a picture of that size be decoded at all.
inline bool SizeAccepted(const DecodeLimits& limits, std::int64_t width, std::int64_t height) {
  return !limits.accept_size || limits.accept_size(width, height);
}

// Checks the size against the limits (and the free memory, above
// always_pixels) before allocating an owned picture for a decoder that writes
// every pixel (see TBitmap::ForDecoding); kTooLarge when it may not or cannot.
// `fill_black` paints it first, for decoders that leave pixels unpainted.
DecodeError AllocatePicture(std::int64_t width, std::int64_t height, const DecodeLimits& limits,
                            TBitmap& out, bool fill_black = false);

}  // namespace quadmesh::pictures
