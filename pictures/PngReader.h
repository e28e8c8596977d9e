#pragma once

#include <cstdint>
#include <span>

#include "pictures/DecodedPicture.h"
#include "platform/StreamExtent.h"

namespace quadmesh::pictures {

// Decodes a whole PNG file held in `bytes` (libpng) into an owned picture.
// Colours are the samples as stored: no gamma, colour profile or significant-
// bits correction. 16-bit samples keep their high byte; grey becomes equal red,
// green and blue; palette pictures read as their colours. Alpha (an alpha
// channel or a tRNS chunk) is ignored, except that a fully transparent pixel is
// black, which is what a transparent background looks like to the quadtree.
// The file must be complete up to its IEND chunk: a file cut short anywhere is
// kStreamRead; anything libpng refuses (bad CRC of a critical chunk, a broken
// zlib stream, too little image data) is kNotValid, with libpng's text as the
// detail.
DecodeResult DecodePng(std::span<const std::uint8_t> bytes, const DecodeLimits& limits = {});

// Where a PNG picture ends in a stream: after its IEND chunk.
quadmesh::StreamExtent PngStreamExtent(std::span<const std::uint8_t> held);

}  // namespace quadmesh::pictures
