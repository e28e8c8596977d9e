#pragma once

#include <cstdint>
#include <span>

#include "pictures/DecodedPicture.h"

namespace quadmesh::pictures {

// Decodes a whole JPEG file held in `bytes` (libjpeg-turbo) into an owned
// picture: baseline and progressive; grey, YCbCr and RGB as libjpeg decodes
// them; CMYK and YCCK converted to RGB, the samples taken as inverted when the
// file has Adobe's APP14 marker (as Adobe's programs write them) and as ink
// amounts when it has not. A file that ends early, or whose header claims a
// picture larger than its data can hold, is kStreamRead (libjpeg itself would
// fill the rest grey); damaged coded data, which libjpeg only warns about, and
// anything libjpeg refuses are kNotValid, with its text as the detail; a
// picture that needs more than libjpeg's memory budget is kTooLarge.
DecodeResult DecodeJpeg(std::span<const std::uint8_t> bytes, const DecodeLimits& limits = {});

}  // namespace quadmesh::pictures
