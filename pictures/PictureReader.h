#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "pictures/DecodedPicture.h"
#include "platform/StreamExtent.h"

namespace quadmesh::pictures {

// Decodes a whole file held in `bytes`. A reader may return a view into
// `bytes` kept alive by `owner` (BMP does); the others decode into owned pictures.
using PictureDecoder = DecodeResult (*)(std::span<const std::uint8_t> bytes,
                                        std::shared_ptr<const void> owner,
                                        const DecodeLimits& limits);

// Where a picture ends in a stream, judged from its first bytes (see
// quadmesh::StreamExtent); null for a format that needs the whole stream.
using PictureExtentFinder = quadmesh::StreamExtent (*)(std::span<const std::uint8_t> held);

// One picture format the program reads: everything that names, recognises and
// reads it. Adding a format is one row of the table plus its reader.
struct PictureFormat {
  std::string_view key;   // lower case, one word: the fuzz target's kind ("png")
  std::string_view name;  // as the list of formats shows it ("PBM/PGM/PPM/PAM")
  std::array<std::string_view, 6> extensions;  // lower case with the dot; unused ones empty
  std::array<std::string_view, 8> signatures;  // first bytes of every such file; unused empty
  const char* not_valid_text;                  // "PNG image is not valid"
  const char* too_large_text;                  // "PNG image is too large for memory"
  PictureDecoder decode;
  PictureExtentFinder extent;
};

// Every format read, BMP first: BMP is also the reader of a file that neither
// its name nor its first bytes place (its errors then say what is wrong).
std::span<const PictureFormat> PictureFormats();

// The formats' names for messages and --help: "BMP, PNG, TIFF, PBM/PGM/PPM/PAM, JPEG".
std::string ReadableFormatsList();

// The row with that key ("png"), or null.
const PictureFormat* FormatWithKey(std::string_view key);

// By the file name's extension, in any case: .bmp .dib, .png, .tif .tiff, .pbm
// .pgm .ppm .pnm .pam, .jpg .jpeg. Null for any other name (and "-").
const PictureFormat* FormatFromFileName(std::string_view path);

// By the first bytes; null when they start no format's signature.
const PictureFormat* FormatFromSignature(std::span<const std::uint8_t> bytes);

// The row that reads a file whose name and content place it nowhere (BMP).
const PictureFormat& FallbackFormat();

// The text the error report shows, naming the format: "PNG image is not valid".
// It adds the closing full stop itself.
const char* PictureErrorText(const PictureFormat& format, DecodeError error);

// How much of a stream a picture takes, from the bytes held so far: its first
// bytes choose the format, whose finder then says where the picture ends. A
// start that is no format's is not read further than a header's worth.
quadmesh::StreamExtent PictureStreamExtent(std::span<const std::uint8_t> held);

}  // namespace quadmesh::pictures
