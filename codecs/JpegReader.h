#pragma once

#include <cstdint>
#include <span>

#include "codecs/DecodedPicture.h"

namespace forms {

// Decodes a whole JPEG file held in `bytes` (libjpeg-turbo) into an owned
// picture: baseline and progressive, grey and YCbCr/RGB (not CMYK), as libjpeg
// decodes them by default. A file that ends early is kStreamRead (libjpeg
// itself would fill the rest grey); anything else libjpeg refuses is
// kNotValid, with its text as the detail, and a picture that needs more than
// libjpeg's memory budget is kTooLarge.
DecodeResult DecodeJpeg(std::span<const std::uint8_t> bytes, const DecodeLimits& limits = {});

// Whether the bytes start like a JPEG file (a start-of-image marker).
bool LooksLikeJpeg(std::span<const std::uint8_t> bytes);

}  // namespace forms
