/*
 * Picks a picture format from a file name or from the file's first bytes, and passes the bytes to
 * that format's decoder. Two tables drive the choice: kExtensions maps lowercase extensions to a
 * PictureKind, and kSignatures maps leading bytes to one, with BMP as the fallback.
 * PictureErrorText and DecodePicture send BMP and shared cases to the BMP reader's code and give
 * the other formats their own texts and decoders.
 */
#include "codecs/PictureReader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

#include "codecs/BmpReader.h"
#include "codecs/JpegReader.h"
#include "codecs/PngReader.h"
#include "codecs/PnmReader.h"
#include "codecs/TiffReader.h"

namespace forms {
namespace {

struct Extension {
  std::string_view text;
  PictureKind kind;
};

// Entries are compared against the lowercased extension with its dot included, so they must be
// lowercase.
constexpr std::array<Extension, 12> kExtensions = {{
    {".bmp", PictureKind::kBmp},
    {".dib", PictureKind::kBmp},
    {".png", PictureKind::kPng},
    {".tif", PictureKind::kTiff},
    {".tiff", PictureKind::kTiff},
    {".pbm", PictureKind::kPnm},
    {".pgm", PictureKind::kPnm},
    {".ppm", PictureKind::kPnm},
    {".pnm", PictureKind::kPnm},
    {".pam", PictureKind::kPnm},
    {".jpg", PictureKind::kJpeg},
    {".jpeg", PictureKind::kJpeg},
}};

struct Signature {
  std::string_view bytes;
  PictureKind kind;
};

using namespace std::string_view_literals;

// Signatures are checked in order, and the first match wins. The sv literals count their embedded
// zero bytes in their lengths, which plain C strings would cut short.
constexpr std::array<Signature, 14> kSignatures = {{
    {"BM"sv, PictureKind::kBmp},
    {"\x89PNG\r\n\x1A\n"sv, PictureKind::kPng},
    {"II*\0"sv, PictureKind::kTiff},
    {"II+\0"sv, PictureKind::kTiff},
    {"MM\0*"sv, PictureKind::kTiff},
    {"MM\0+"sv, PictureKind::kTiff},
    {"P1"sv, PictureKind::kPnm},
    {"P2"sv, PictureKind::kPnm},
    {"P3"sv, PictureKind::kPnm},
    {"P4"sv, PictureKind::kPnm},
    {"P5"sv, PictureKind::kPnm},
    {"P6"sv, PictureKind::kPnm},
    {"P7"sv, PictureKind::kPnm},
    {"\xFF\xD8\xFF"sv, PictureKind::kJpeg},
}};

std::string Lowercase(std::string_view text) {
  std::string lower(text);
  // tolower needs a value representable as unsigned char, hence the cast for bytes above 127.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

bool StartsWith(std::span<const std::uint8_t> bytes, std::string_view signature) {
  // Too few bytes never match, and each char is compared as an unsigned byte, so signatures with
  // high bytes still match.
  return bytes.size() >= signature.size() &&
         std::equal(signature.begin(), signature.end(), bytes.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

}  // namespace

std::optional<PictureKind> KindFromFileName(std::string_view path) {
  // With no slash, find_last_of gives npos, and npos + 1 wraps to 0, so the whole path becomes the
  // name.
  const std::string_view name = path.substr(path.find_last_of('/') + 1);
  const std::size_t dot = name.find_last_of('.');
  // A name with no dot, or whose last dot is its first character such as ".png", has no extension.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const std::string extension = Lowercase(name.substr(dot));
  for (const Extension& known : kExtensions)
    if (known.text == extension) return known.kind;
  return std::nullopt;
}

PictureKind KindFromSignature(std::span<const std::uint8_t> bytes) {
  for (const Signature& s : kSignatures)
    if (StartsWith(bytes, s.bytes)) return s.kind;
  return PictureKind::kBmp;
}

std::vector<std::string_view> Signatures(std::optional<PictureKind> kind) {
  std::vector<std::string_view> found;
  for (const Signature& s : kSignatures)
    if (!kind || s.kind == *kind) found.push_back(s.bytes);
  return found;
}

const char* PictureErrorText(PictureKind kind, DecodeError error) {
  // Success, read errors, refused sizes and every BMP error use the BMP texts; only the remaining
  // errors of other formats are named by their format.
  if (error == DecodeError::kNone || error == DecodeError::kStreamRead ||
      error == DecodeError::kSizeRefused || kind == PictureKind::kBmp)
    return BmpErrorText(error);
  static constexpr std::array<std::array<const char*, 2>, 5> kTexts = {{
      {"Bitmap image is not valid", "Bitmap image is too large for memory"},
      {"PNG image is not valid", "PNG image is too large for memory"},
      {"TIFF image is not valid", "TIFF image is too large for memory"},
      {"PNM image is not valid", "PNM image is too large for memory"},
      {"JPEG image is not valid", "JPEG image is too large for memory"},
  }};
  // Rows follow PictureKind's order, so kPng picks row 1; kTooLarge picks the second column and
  // any other error picks the first.
  return kTexts[static_cast<std::size_t>(kind)][error == DecodeError::kTooLarge ? 1 : 0];
}

DecodeResult DecodePicture(PictureKind kind, std::span<const std::uint8_t> bytes,
                           std::shared_ptr<const void> owner, const DecodeLimits& limits) {
  switch (kind) {
    case PictureKind::kPng:
      return DecodePng(bytes, limits);
    case PictureKind::kTiff:
      return DecodeTiff(bytes, limits);
    case PictureKind::kPnm:
      return DecodePnm(bytes, limits);
    case PictureKind::kJpeg:
      return DecodeJpeg(bytes, limits);
    case PictureKind::kBmp:
      break;
  }
  // BMP falls through to here, so its decoder is the only one that receives the owner.
  return DecodeBmp(bytes, std::move(owner), limits);
}

}  // namespace forms
