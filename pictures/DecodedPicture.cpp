/*
 * Checks a decoder's picture size against fixed bounds, the caller's DecodeLimits and the free
 * memory, then allocates the TBitmap; every refusal and a failed allocation become a DecodeError.
 */
#include "pictures/DecodedPicture.h"

#include <limits>
#include <new>

#include "platform/AvailableMemory.h"

namespace quadmesh::pictures {

DecodeError AllocatePicture(std::int64_t width, std::int64_t height, const DecodeLimits& limits,
                            TBitmap& out, bool fill_black) {
  const std::int64_t max_side = std::numeric_limits<std::int32_t>::max();
  if (width <= 0 || height <= 0 || width > max_side || height > max_side)
    return DecodeError::kNotValid;
  if (!SizeAccepted(limits, width, height)) return DecodeError::kSizeRefused;
  const std::uint64_t pixels =
      static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  // Up to always_pixels always passes; above it, both the second limit and the free memory (4
  // bytes a pixel) must allow it, so 2^31 pixels need 8 GiB free.
  if (pixels > limits.always_pixels &&
      (pixels > limits.if_memory_allows_pixels ||
       pixels * sizeof(std::uint32_t) > quadmesh::AvailableMemoryBytes()))
    return DecodeError::kTooLarge;
  const auto w = static_cast<std::int32_t>(width);
  const auto h = static_cast<std::int32_t>(height);
  try {
    out = fill_black ? TBitmap::Blank(w, h, clBlack) : TBitmap::ForDecoding(w, h);
  } catch (const std::bad_alloc&) {
    return DecodeError::kTooLarge;
  }
  return DecodeError::kNone;
}

}  // namespace quadmesh::pictures
