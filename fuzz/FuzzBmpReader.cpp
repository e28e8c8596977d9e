#include <cstddef>
#include <cstdint>
#include <span>

#include "codecs/BmpReader.h"
#include "fuzz/ReadBack.h"

// Decodes any bytes, then reads the pixels back so views into the input are walked too.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::ReadBack(forms::DecodeBmp(std::span(data, size), nullptr, fuzz::kFuzzLimits).bitmap);
  return 0;
}
