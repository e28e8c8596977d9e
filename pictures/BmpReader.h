#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "pictures/DecodedPicture.h"
#include "pictures/TBitmap.h"
#include "platform/StreamExtent.h"

namespace quadmesh::pictures {

// The text the error report shows; it adds the closing full stop itself.
const char* BmpErrorText(DecodeError error);

// An RLE header may claim any size, and a run of 2 bytes paints up to 255 pixels.
// A picture is refused (kNotValid) when it has more pixels than this many per
// byte of the whole file, so a tiny file cannot make us allocate gigabytes.
// 256 leaves room for pictures that are one long run (at most 127.5 per byte).
inline constexpr std::uint64_t kMaxRlePixelsPerFileByte = 256;
// The same bound for Modified Huffman: a code of 9 to 12 bits stands for up to 2560 pixels.
inline constexpr std::uint64_t kMaxHuffmanPixelsPerFileByte = 2048;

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
//    leaves the unpainted rest black. OS/2's RLE24 (compression 4 in an OS/2
//    2.x header) follows the same rules with B, G, R values.
//  - OS/2 palettes: after a 12-, 16- or 64-byte header the palette ends where
//    the pixel data starts, so it may be shorter than 2^depth; after a 16- or
//    64-byte header its entries are 3 bytes when 4-byte ones would not fit.
//  - Modified Huffman (compression 3 in an OS/2 2.x header, 1 bit a pixel): see
//    DecodeModifiedHuffman; a white run is palette entry 0. Like RLE, a picture
//    larger than the stream could describe (kMaxHuffmanPixelsPerFileByte) is
//    kNotValid.
//  - A PNG or JPEG file as the pixel data (compression 5 or 4 in a Windows
//    header, biBitCount 0 or any): its size must be the header's (kNotValid
//    otherwise, with the sizes as the detail); its own errors come through.
//  - 64 bits a pixel: B, G, R, A as signed 2.13 fixed-point linear light, as
//    Windows reads them; clamped to 0..1 and shown as sRGB. Alpha is ignored
//    here as in 32-bit pictures.
DecodeResult DecodeBmp(std::span<const std::uint8_t> bytes, std::shared_ptr<const void> owner,
                       const DecodeLimits& limits = {});

// Where a BMP picture ends in a stream: after its rows, as the headers give
// their size; after biSizeImage's bytes for a compressed one, or, without it,
// after as many bytes as such a stream may take.
quadmesh::StreamExtent BmpStreamExtent(std::span<const std::uint8_t> held);

}  // namespace quadmesh::pictures
