/*
 * Fuzz target that decodes any bytes as PNG within kFuzzLimits, then reads the pixels back.
 */
#include <cstddef>
#include <cstdint>
#include <span>

#include "codecs/PngReader.h"
#include "fuzz/ReadBack.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::ReadBack(forms::DecodePng(std::span(data, size), fuzz::kFuzzLimits).bitmap);
  return 0;
}
