#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "pictures/DecodedPicture.h"
#include "pictures/TBitmap.h"

namespace quadmesh::pictures {

// Packed pixels by palette index; entries a file does not give are black.
using Palette = std::array<std::uint32_t, 256>;

// BMP's run-length encodings: Windows' RLE4 and RLE8 (palette indices) and
// OS/2's RLE24 (a run is a count and B, G, R; a literal is B, G, R triples).
enum class RleKind { k4Bit, k8Bit, k24Bit };

// Paints an RLE stream into `bitmap` (already black), from the bottom row up.
// Runs, literal runs and deltas that leave the picture are clipped; painting
// stops once the position passes the top row or at the end-of-bitmap marker.
// kStreamRead when the stream ends inside a command.
DecodeError PaintRleStream(std::span<const std::uint8_t> stream, RleKind kind,
                           const Palette& palette, TBitmap& bitmap);

}  // namespace quadmesh::pictures
