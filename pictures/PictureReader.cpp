/*
 * Keeps the table of readable formats and answers every question about them from it: which row a
 * key, a file name's extension or a file's first bytes select, which text an error shows, and how
 * much of a stream a picture takes. Each lookup walks the table in order and returns the first row
 * that matches. PictureStreamExtent is called again as bytes arrive. It sends a recognised start
 * to that format's finder, asks for more while the bytes held could still begin a signature, and
 * otherwise stops after a header's worth.
 */
#include "pictures/PictureReader.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <string>

#include "pictures/BmpReader.h"
#include "pictures/JpegExtent.h"
#include "pictures/JpegReader.h"
#include "pictures/PngReader.h"
#include "pictures/PnmReader.h"
#include "pictures/TiffReader.h"

namespace quadmesh::pictures {
namespace {

using namespace std::string_view_literals;
using Bytes = std::span<const std::uint8_t>;

// The readers that decode into pictures of their own take no owner.
template <DecodeResult (*decode)(Bytes, const DecodeLimits&)>
DecodeResult Owned(Bytes bytes, std::shared_ptr<const void>, const DecodeLimits& limits) {
  return decode(bytes, limits);
}

// The formats, in the order the list of formats names them.
constexpr PictureFormat kFormats[] = {
    {"bmp",
     "BMP",
     {".bmp", ".dib"},
     {"BM"},
     "Bitmap image is not valid",
     "Bitmap image is too large for memory",
     DecodeBmp,
     BmpStreamExtent},
    {"png",
     "PNG",
     {".png"},
     {"\x89PNG\r\n\x1A\n"sv},
     "PNG image is not valid",
     "PNG image is too large for memory",
     Owned<DecodePng>,
     PngStreamExtent},
    // libtiff needs the whole file (its directory may come last): no extent.
    {"tiff",
     "TIFF",
     {".tif", ".tiff"},
     {"II*\0"sv, "II+\0"sv, "MM\0*"sv, "MM\0+"sv},
     "TIFF image is not valid",
     "TIFF image is too large for memory",
     Owned<DecodeTiff>,
     nullptr},
    {"pnm",
     "PBM/PGM/PPM/PAM",
     {".pbm", ".pgm", ".ppm", ".pnm", ".pam"},
     {"P1", "P2", "P3", "P4", "P5", "P6", "P7"},
     "PNM image is not valid",
     "PNM image is too large for memory",
     Owned<DecodePnm>,
     PnmStreamExtent},
    {"jpeg",
     "JPEG",
     {".jpg", ".jpeg"},
     {"\xFF\xD8\xFF"sv},
     "JPEG image is not valid",
     "JPEG image is too large for memory",
     Owned<DecodeJpeg>,
     JpegStreamExtent},
};

// A start that is no format's is read this far, enough for a reader to say what is wrong.
constexpr std::uint64_t kUnknownStartBytes = std::uint64_t{64} << 10;

// The cast to unsigned char keeps bytes above 127 from reaching std::tolower as negative values,
// which it does not accept.
std::string Lowercase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// Whether `bytes` start with `signature` (whole), or could (`partly`: all of
// `bytes` agree with its start).
bool Starts(Bytes bytes, std::string_view signature, bool partly = false) {
  // Example: bytes "MM" against "MM\0*" compare 2 of 4, so only a `partly` test can succeed; empty
  // bytes always agree partly.
  const std::size_t compared = std::min(bytes.size(), signature.size());
  if (!partly && compared < signature.size()) return false;
  return std::equal(signature.begin(), signature.begin() + compared, bytes.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// With the table as it stands this is 8, PNG's signature length.
std::size_t LongestSignature() {
  std::size_t longest = 0;
  for (const PictureFormat& format : kFormats)
    for (std::string_view signature : format.signatures)
      longest = std::max(longest, signature.size());
  return longest;
}

// Whether more bytes could still make `bytes` the start of a known format.
bool MayBecomeSignature(Bytes bytes) {
  // Only signatures longer than what is held count: bytes already as long as a signature are
  // settled by FormatFromSignature. Empty bytes match any signature here.
  return std::ranges::any_of(kFormats, [&](const PictureFormat& format) {
    return std::ranges::any_of(format.signatures, [&](std::string_view signature) {
      return !signature.empty() && bytes.size() < signature.size() &&
             Starts(bytes, signature, true);
    });
  });
}

}  // namespace

std::span<const PictureFormat> PictureFormats() { return kFormats; }

std::string ReadableFormatsList() {
  std::string list;
  for (const PictureFormat& format : kFormats)
    list += (list.empty() ? "" : ", ") + std::string(format.name);
  return list;
}

const PictureFormat* FormatWithKey(std::string_view key) {
  // The key must match exactly, case included.
  const auto found = std::ranges::find(kFormats, key, &PictureFormat::key);
  return found == std::end(kFormats) ? nullptr : &*found;
}

const PictureFormat* FormatFromFileName(std::string_view path) {
  // When there is no '/', npos + 1 wraps to 0 and the whole path is the name: "dir/a.PNG" gives
  // "a.PNG", then ".png".
  const std::string_view name = path.substr(path.find_last_of('/') + 1);
  const std::size_t dot = name.find_last_of('.');
  // A name whose only dot leads it (".png") has no extension, and neither has "-".
  if (dot == std::string_view::npos || dot == 0) return nullptr;
  const std::string extension = Lowercase(name.substr(dot));
  // Unused empty slots never match, since the extension always holds at least its dot.
  for (const PictureFormat& format : kFormats)
    if (std::ranges::find(format.extensions, extension) != format.extensions.end()) return &format;
  return nullptr;
}

const PictureFormat* FormatFromSignature(Bytes bytes) {
  // The first row in table order wins.
  for (const PictureFormat& format : kFormats)
    for (std::string_view signature : format.signatures)
      if (!signature.empty() && Starts(bytes, signature)) return &format;
  return nullptr;
}

// BMP is row 0.
const PictureFormat& FallbackFormat() { return kFormats[0]; }

const char* PictureErrorText(const PictureFormat& format, DecodeError error) {
  switch (error) {
    case DecodeError::kNotValid:
      return format.not_valid_text;
    case DecodeError::kTooLarge:
      return format.too_large_text;
    default:
      // Errors other than these two read the same for every format.
      return BmpErrorText(error);  // the texts every format shares
  }
}

quadmesh::StreamExtent PictureStreamExtent(Bytes held) {
  if (const PictureFormat* format = FormatFromSignature(held))
    return format->extent != nullptr
               ? format->extent(held)
               : quadmesh::StreamExtent{std::numeric_limits<std::uint64_t>::max(), false};
  // Not yet placeable: ask for the longest signature's length before judging again.
  if (MayBecomeSignature(held)) return {LongestSignature(), false};
  // Example: 10 unknown bytes held ask for 65536 and stop there; 100000 already held stop at
  // 100000.
  return {std::max<std::uint64_t>(held.size(), kUnknownStartBytes), true};
}

}  // namespace quadmesh::pictures
