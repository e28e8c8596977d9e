#pragma once

#include <cstdint>

#include "pictures/DecodedPicture.h"
#include "pictures/TBitmap.h"

namespace fuzz {

// Small pictures are read whole; larger ones on a grid of about this many lines a
// side that always includes the last row and column, where overreads would show.
inline constexpr std::int64_t kMaxLines = 1024;

inline std::int64_t NextLine(std::int64_t at, std::int64_t size) {
  const std::int64_t step = size / kMaxLines + 1;
  if (at + step < size) return at + step;
  return at + 1 < size ? size - 1 : size;
}

// Reads the decoded pixels back, so views into the input are walked too.
inline void ReadBack(const quadmesh::pictures::TBitmap& bitmap) {
  volatile quadmesh::pictures::TColor sink = 0;
  for (std::int64_t y = 0; y < bitmap.Height(); y = NextLine(y, bitmap.Height()))
    for (std::int64_t x = 0; x < bitmap.Width(); x = NextLine(x, bitmap.Width()))
      sink = sink ^ bitmap.Pixel(x, y);
}

// Pictures a fuzz run may allocate: 2^22 pixels (16 MiB), well under libFuzzer's
// memory limit, yet large enough for every path of the readers.
inline const quadmesh::pictures::DecodeLimits kFuzzLimits = {std::uint64_t{1} << 22,
                                                             std::uint64_t{1} << 22};

}  // namespace fuzz
