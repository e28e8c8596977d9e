#pragma once

#include <cstdint>
#include <span>

#include "pictures/DecodedPicture.h"
#include "platform/StreamExtent.h"

namespace quadmesh::pictures {

// Decodes the first picture of a Netpbm file held in `bytes` into an owned
// picture: PBM, PGM and PPM in text (P1, P2, P3) and binary (P4, P5, P6) form,
// and PAM (P7) with 1 to 4 channels (grey, grey and alpha, RGB, RGB and alpha).
// Samples are scaled from the maximum value to 8 bits with rounding; above 255
// they are scaled to 16 bits and keep the high byte, so 65535 reads like a
// 16-bit PNG. A PBM 1 is black; PAM's BLACKANDWHITE reads as grey (1 is white).
// A fully transparent PAM pixel is black; alpha is ignored otherwise. A file
// cut short is kStreamRead; a sample above the maximum, a missing or bad header
// field is kNotValid.
DecodeResult DecodePnm(std::span<const std::uint8_t> bytes, const DecodeLimits& limits = {});

// Where a PBM, PGM, PPM or PAM picture ends in a stream: after the rows the
// header's sizes give, or after a text raster's last sample.
quadmesh::StreamExtent PnmStreamExtent(std::span<const std::uint8_t> held);

}  // namespace quadmesh::pictures
