#include <cstddef>
#include <cstdint>
#include <span>

#include "codecs/BmpReader.h"

namespace {

// Small pictures are read whole; larger ones on a grid of about this many lines a
// side that always includes the last row and column, where overreads would show.
constexpr std::int64_t kMaxLines = 1024;

std::int64_t NextLine(std::int64_t at, std::int64_t size) {
  const std::int64_t step = size / kMaxLines + 1;
  if (at + step < size) return at + step;
  return at + 1 < size ? size - 1 : size;
}

}  // namespace

// Decodes any bytes, then reads the pixels back so views into the input are walked too.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const forms::BmpResult result = forms::DecodeBmp(std::span(data, size), nullptr);
  const forms::TBitmap& bitmap = result.bitmap;
  volatile forms::TColor sink = 0;
  for (std::int64_t y = 0; y < bitmap.Height(); y = NextLine(y, bitmap.Height()))
    for (std::int64_t x = 0; x < bitmap.Width(); x = NextLine(x, bitmap.Width()))
      sink = sink ^ bitmap.Pixel(x, y);
  return 0;
}
