#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "codecs/DecodedPicture.h"

namespace forms {

// The picture formats read.
enum class PictureKind { kBmp, kPng, kTiff, kPnm, kJpeg };

// By the file name's extension, in any case: .bmp .dib, .png, .tif .tiff, .pbm
// .pgm .ppm .pnm .pam, .jpg .jpeg. None for any other name (and "-").
std::optional<PictureKind> KindFromFileName(std::string_view path);

// By the first bytes. BMP when none matches: its error then names what is wrong.
PictureKind KindFromSignature(std::span<const std::uint8_t> bytes);

// The first bytes a file of that kind may start with (all kinds when none), so
// that a stream of the wrong kind is not read to its end.
std::vector<std::string_view> Signatures(std::optional<PictureKind> kind);

// The text the error report shows, naming the format: "PNG image is not valid".
// It adds the closing full stop itself.
const char* PictureErrorText(PictureKind kind, DecodeError error);

// Decodes a whole file held in `bytes` with the reader of `kind`. Only BMP may
// return a view into `bytes` (kept alive by `owner`); the others decode into
// owned pictures.
DecodeResult DecodePicture(PictureKind kind, std::span<const std::uint8_t> bytes,
                           std::shared_ptr<const void> owner, const DecodeLimits& limits = {});

}  // namespace forms
