#pragma once

#include <string>

#include "codecs/TBitmap.h"

namespace forms {

// The picture as a 24-bit uncompressed BMP file (40-byte info header, bottom-up rows).
std::string EncodeBmp24(const TBitmap& picture);

}  // namespace forms
