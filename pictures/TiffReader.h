#pragma once

#include <cstdint>
#include <span>

#include "pictures/DecodedPicture.h"

namespace quadmesh::pictures {

// Decodes the first page of a TIFF file held in `bytes` (libtiff's RGBA
// interface: every photometric interpretation, bit depth, compression, strip
// and tile layout libtiff reads) into an owned picture. Colours are the samples
// as stored, 16-bit ones by their high byte. An alpha sample is ignored except
// that a fully transparent pixel is black. A file cut short is kStreamRead;
// anything else libtiff refuses is kNotValid, with its text as the detail.
DecodeResult DecodeTiff(std::span<const std::uint8_t> bytes, const DecodeLimits& limits = {});

}  // namespace quadmesh::pictures
