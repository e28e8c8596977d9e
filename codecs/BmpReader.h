#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "codecs/DecodedPicture.h"
#include "codecs/TBitmap.h"

namespace forms {

using BmpError = DecodeError;
using BmpResult = DecodeResult;

// The text the error report shows; it adds the closing full stop itself.
const char* BmpErrorText(BmpError error);

// An RLE header may claim any size, and a run of 2 bytes paints up to 255 pixels.
// A picture is refused (kNotValid) when it has more pixels than this many per
// byte of the whole file, so a tiny file cannot make us allocate gigabytes.
// 256 leaves room for pictures that are one long run (at most 127.5 per byte).
inline constexpr std::uint64_t kMaxRlePixelsPerFileByte = 256;

// Decodes a whole BMP file held in `bytes`; never reads outside it.
//
// 24-bit and 32-bit B,G,R,X pictures come back as read-only views into `bytes`
// (no pixel copy), kept alive by `owner`. Everything else is decoded into an
// owned surface. Choices where files disagree:
//  - bfSize is ignored (writers often get it wrong); the real length is bytes.size().
//  - bfOffBits must point at or after the end of the headers, masks and palette;
//    0 or anything inside them is kNotValid. Beyond the file is kStreamRead.
//  - Palette entries past biClrUsed, and indices past 2^depth, read as black.
//    A biClrUsed above 2^depth is read as 2^depth.
//  - RLE: pixels the stream never paints are black (0), not palette entry 0.
//    Runs, literal runs and deltas that leave the picture are clipped, not errors;
//    decoding stops once the position passes the top row. biSizeImage, when not
//    0, is the stream's length: a file shorter than that, or a command cut in
//    half, is kStreamRead. A complete stream without an end-of-bitmap marker
//    leaves the unpainted rest black.
BmpResult DecodeBmp(std::span<const std::uint8_t> bytes, std::shared_ptr<const void> owner,
                    const DecodeLimits& limits = {});

}  // namespace forms
