/*
 * Fuzz target that decodes any bytes as TIFF within kFuzzLimits, then reads the pixels back.
 */
#include <cstddef>
#include <cstdint>
#include <span>

#include "codecs/TiffReader.h"
#include "fuzz/ReadBack.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::ReadBack(forms::DecodeTiff(std::span(data, size), fuzz::kFuzzLimits).bitmap);
  return 0;
}
