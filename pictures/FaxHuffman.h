#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "pictures/DecodedPicture.h"

namespace quadmesh::pictures {

// Decodes CCITT T.4 one-dimensional Modified Huffman data, as OS/2 bitmaps
// store 1-bit pictures with compression 3: each row alternates white and black
// runs, starting white; bits are read most significant first. An end-of-line
// code (with any zero fill bits before it) may precede a row and is skipped;
// rows need not start on a byte. A white run is bit 0, a black run bit 1.
// Runs past the row's end are clipped. `row_done(row, bits)` gets each row
// as packed bits, 8 pixels a byte, the first in the high bit.
// kNotValid for a code that is none of T.4's; kStreamRead when the data ends
// before `rows` rows.
DecodeError DecodeModifiedHuffman(
    std::span<const std::uint8_t> data, std::int64_t width, std::int64_t rows,
    const std::function<void(std::int64_t row, std::span<const std::uint8_t> bits)>& row_done);

}  // namespace quadmesh::pictures
