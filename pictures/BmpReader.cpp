#include "pictures/BmpReader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <utility>

#include "pictures/BmpRle.h"
#include "pictures/FaxHuffman.h"
#include "pictures/JpegReader.h"
#include "pictures/PngReader.h"

namespace quadmesh::pictures {
namespace {

using Bytes = std::span<const std::uint8_t>;

// Field positions from the start of the file, as Microsoft's BITMAPFILEHEADER,
// BITMAPCOREHEADER and BITMAPINFOHEADER..BITMAPV5HEADER describe them
// (https://learn.microsoft.com/windows/win32/gdi/bitmap-storage). OS/2 2.x's
// BITMAPINFOHEADER2 (16 to 64 bytes) starts with the same fields as the 40-byte
// header and has no masks.
constexpr std::uint64_t kFileHeaderSize = 14;
constexpr std::uint64_t kPixelOffsetField = 10;
constexpr std::uint64_t kHeaderSizeField = 14;
constexpr std::uint64_t kCoreWidthField = 18;  // 12-byte header: 16-bit fields
constexpr std::uint64_t kCoreHeightField = 20;
constexpr std::uint64_t kCorePlanesField = 22;
constexpr std::uint64_t kCoreDepthField = 24;
constexpr std::uint64_t kWidthField = 18;  // 16-byte and longer headers
constexpr std::uint64_t kHeightField = 22;
constexpr std::uint64_t kPlanesField = 26;
constexpr std::uint64_t kDepthField = 28;
constexpr std::uint64_t kCompressionField = 30;  // 40-byte and longer headers
constexpr std::uint64_t kImageSizeField = 34;
constexpr std::uint64_t kColorsUsedField = 46;
constexpr std::uint64_t kMasksField = 54;  // red, green, blue in 52-byte and longer headers

constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kOs2ShortHeaderSize = 16;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kFirstHeaderWithMasks = 52;
constexpr std::uint32_t kOs2HeaderSize = 64;

enum Compression : std::uint32_t {
  kRgb = 0,
  kRle8 = 1,
  kRle4 = 2,
  kBitfields = 3,
  kJpeg = 4,
  kPng = 5,
  kAlphaBitfields = 6,
  // OS/2 2.x headers give 3 and 4 other meanings; they are kept as these.
  kOs2Offset = 0x100,
  kHuffman1D = kOs2Offset + 3,
  kRle24 = kOs2Offset + 4,
};

bool Holds(Bytes b, std::uint64_t end) { return end <= b.size(); }

// Little-endian loads. Callers have already checked that the span holds the field.
std::uint16_t LoadU16(Bytes b, std::uint64_t at) {
  assert(at + 2 <= b.size());
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

std::uint32_t LoadU32(Bytes b, std::uint64_t at) {
  return LoadU16(b, at) | (static_cast<std::uint32_t>(LoadU16(b, at + 2)) << 16);
}

struct Masks {
  std::uint32_t red = 0;
  std::uint32_t green = 0;
  std::uint32_t blue = 0;
};

// What the headers say about the picture and where its parts lie in the file.
struct Layout {
  std::uint32_t header_size = 0;
  std::int64_t width = 0;
  std::int64_t rows = 0;  // |biHeight|; 64-bit so that -INT32_MIN is representable
  bool top_down = false;
  std::uint16_t planes = 0;
  std::uint16_t depth = 0;
  std::uint32_t compression = kRgb;
  std::uint32_t image_size = 0;
  std::uint32_t colors_used = 0;
  Masks masks;
  std::uint64_t palette_start = 0;
  std::uint32_t palette_entry_size = 4;
  std::uint32_t palette_count = 0;
  std::uint64_t pixel_offset = 0;
};

constexpr std::array<std::uint32_t, 8> kHeaderSizes = {12, 16, 40, 52, 56, 64, 108, 124};
constexpr std::array<std::uint16_t, 8> kDepths = {1, 2, 4, 8, 16, 24, 32, 64};

bool KnownHeaderSize(std::uint32_t size) {
  return std::ranges::find(kHeaderSizes, size) != kHeaderSizes.end();
}

bool KnownDepth(std::uint16_t depth) { return std::ranges::find(kDepths, depth) != kDepths.end(); }

bool IsBitfields(std::uint32_t compression) {
  return compression == kBitfields || compression == kAlphaBitfields;
}

bool IsRle(std::uint32_t compression) {
  return compression == kRle8 || compression == kRle4 || compression == kRle24;
}

bool IsEmbedded(std::uint32_t compression) { return compression == kJpeg || compression == kPng; }

// Headers whose palettes may hold 3-byte entries and end early.
bool IsOs2(const Layout& l) {
  return l.header_size == kCoreHeaderSize || l.header_size == kOs2ShortHeaderSize ||
         l.header_size == kOs2HeaderSize;
}

// The old OS/2-style header: unsigned 16-bit sizes, always bottom-up, never compressed.
void ReadCoreHeader(Bytes b, Layout& l) {
  l.width = LoadU16(b, kCoreWidthField);
  l.rows = LoadU16(b, kCoreHeightField);
  l.planes = LoadU16(b, kCorePlanesField);
  l.depth = LoadU16(b, kCoreDepthField);
  l.palette_entry_size = 3;
}

// The 40-byte header and those that extend it; OS/2's 16-byte one stops after
// the depth, so its picture is uncompressed with a full palette.
void ReadInfoHeader(Bytes b, Layout& l) {
  l.width = static_cast<std::int32_t>(LoadU32(b, kWidthField));
  const std::int64_t height = static_cast<std::int32_t>(LoadU32(b, kHeightField));
  l.top_down = height < 0;
  l.rows = l.top_down ? -height : height;
  l.planes = LoadU16(b, kPlanesField);
  l.depth = LoadU16(b, kDepthField);
  if (l.header_size < kInfoHeaderSize) return;
  l.compression = LoadU32(b, kCompressionField);
  l.image_size = LoadU32(b, kImageSizeField);
  l.colors_used = LoadU32(b, kColorsUsedField);
  if (IsOs2(l) && (l.compression == 3 || l.compression == 4)) l.compression += kOs2Offset;
  if (l.header_size >= kFirstHeaderWithMasks && !IsOs2(l))
    l.masks = {LoadU32(b, kMasksField), LoadU32(b, kMasksField + 4), LoadU32(b, kMasksField + 8)};
}

DecodeError CheckCompression(const Layout& l) {
  switch (l.compression) {
    case kRgb:
      return DecodeError::kNone;
    case kRle8:
      return l.depth == 8 && !l.top_down ? DecodeError::kNone : DecodeError::kNotValid;
    case kRle4:
      return l.depth == 4 && !l.top_down ? DecodeError::kNone : DecodeError::kNotValid;
    case kRle24:
      return l.depth == 24 && !l.top_down ? DecodeError::kNone : DecodeError::kNotValid;
    case kHuffman1D:
      return l.depth == 1 ? DecodeError::kNone : DecodeError::kNotValid;
    case kBitfields:
    case kAlphaBitfields:
      return l.depth == 16 || l.depth == 32 ? DecodeError::kNone : DecodeError::kNotValid;
    case kJpeg:
    case kPng:
      return DecodeError::kNone;
    default:
      return DecodeError::kNotValid;
  }
}

// An embedded JPEG or PNG picture says its own depth; the header's is 0 or a hint.
DecodeError CheckFields(const Layout& l) {
  const std::int64_t max_side = std::numeric_limits<std::int32_t>::max();
  if (l.planes != 1) return DecodeError::kNotValid;
  if (!KnownDepth(l.depth) && !(IsEmbedded(l.compression) && l.depth == 0))
    return DecodeError::kNotValid;
  if (l.width <= 0 || l.rows <= 0 || l.rows > max_side) return DecodeError::kNotValid;
  return CheckCompression(l);
}

// A 40-byte header keeps bitfield masks just after itself: red, green, blue,
// and alpha too for BI_ALPHABITFIELDS.
std::uint64_t MaskBytesAfterHeader(const Layout& l) {
  if (l.header_size != kInfoHeaderSize) return 0;
  if (l.compression == kBitfields) return 12;
  if (l.compression == kAlphaBitfields) return 16;
  return 0;
}

Masks UncompressedMasks(std::uint16_t depth) {
  if (depth == 16) return {0x7C00, 0x03E0, 0x001F};
  return {0xFF0000, 0xFF00, 0xFF};
}

// Above 8 bits a colour table is only a display hint; bfOffBits steps over it.
std::uint32_t PaletteCount(const Layout& l) {
  if (l.depth > 8 || l.depth == 0) return 0;
  const std::uint32_t full = 1u << l.depth;
  return l.colors_used == 0 || l.colors_used > full ? full : l.colors_used;
}

// OS/2 writers leave the palette's size to the pixel data offset: a core
// header's may be shorter than 2^depth, and an OS/2 2.x header's may have
// 3-byte entries (when 4-byte ones would not fit before the pixels).
// Pixel data inside the headers leaves no room at all (and is refused).
void FitOs2Palette(Layout& l) {
  if (!IsOs2(l)) return;
  const std::uint64_t room =
      l.pixel_offset > l.palette_start ? l.pixel_offset - l.palette_start : 0;
  if (l.header_size != kCoreHeaderSize && room < std::uint64_t{l.palette_count} * 4 &&
      room >= std::uint64_t{l.palette_count} * 3)
    l.palette_entry_size = 3;
  l.palette_count = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(l.palette_count, room / l.palette_entry_size));
}

DecodeError PlaceMasksAndPalette(Bytes b, Layout& l) {
  const std::uint64_t headers_end = kFileHeaderSize + l.header_size;
  const std::uint64_t mask_bytes = MaskBytesAfterHeader(l);
  if (!Holds(b, headers_end + mask_bytes)) return DecodeError::kStreamRead;
  if (mask_bytes != 0)
    l.masks = {LoadU32(b, headers_end), LoadU32(b, headers_end + 4), LoadU32(b, headers_end + 8)};
  if (!IsBitfields(l.compression)) l.masks = UncompressedMasks(l.depth);
  l.palette_start = headers_end + mask_bytes;
  l.palette_count = PaletteCount(l);
  FitOs2Palette(l);
  const std::uint64_t palette_end =
      l.palette_start + std::uint64_t{l.palette_count} * l.palette_entry_size;
  if (!Holds(b, palette_end)) return DecodeError::kStreamRead;
  if (l.pixel_offset < palette_end) return DecodeError::kNotValid;
  if (!Holds(b, l.pixel_offset)) return DecodeError::kStreamRead;
  return DecodeError::kNone;
}

DecodeError ReadHeaders(Bytes b, Layout& l) {
  if (!Holds(b, kFileHeaderSize)) return DecodeError::kStreamRead;
  if (b[0] != 'B' || b[1] != 'M') return DecodeError::kNotValid;
  l.pixel_offset = LoadU32(b, kPixelOffsetField);
  if (!Holds(b, kHeaderSizeField + 4)) return DecodeError::kStreamRead;
  l.header_size = LoadU32(b, kHeaderSizeField);
  if (!KnownHeaderSize(l.header_size)) return DecodeError::kNotValid;
  if (!Holds(b, kFileHeaderSize + l.header_size)) return DecodeError::kStreamRead;
  if (l.header_size == kCoreHeaderSize)
    ReadCoreHeader(b, l);
  else
    ReadInfoHeader(b, l);
  const DecodeError fields = CheckFields(l);
  if (fields != DecodeError::kNone) return fields;
  return PlaceMasksAndPalette(b, l);
}

std::uint64_t PixelCount(const Layout& l) {
  return static_cast<std::uint64_t>(l.width) * static_cast<std::uint64_t>(l.rows);
}

// RLE leaves unpainted pixels black; other kinds write every pixel themselves.
DecodeError AllocatePicture(const Layout& l, const DecodeLimits& limits, TBitmap& out) {
  return pictures::AllocatePicture(l.width, l.rows, limits, out, IsRle(l.compression));
}

Palette ReadPalette(Bytes b, const Layout& l) {
  Palette palette;
  palette.fill(PackPixel(clBlack));
  for (std::uint32_t i = 0; i < l.palette_count; ++i) {
    const std::uint64_t at = l.palette_start + std::uint64_t{i} * l.palette_entry_size;
    palette[i] = PackPixel(ColorFromBgr(b[at], b[at + 1], b[at + 2]));
  }
  return palette;
}

// One bitfield channel, scaled to 8 bits with rounding whatever the mask's width.
class Channel {
 public:
  explicit Channel(std::uint32_t mask)
      : mask_(mask), shift_(mask == 0 ? 0 : std::countr_zero(mask)), max_(mask >> shift_) {}

  std::uint8_t Scale(std::uint32_t pixel) const {
    if (max_ == 0) return 0;
    const std::uint64_t value = (pixel & mask_) >> shift_;
    return static_cast<std::uint8_t>((value * 255 + max_ / 2) / max_);
  }

 private:
  std::uint32_t mask_;
  int shift_;
  std::uint64_t max_;
};

struct Channels {
  explicit Channels(const Masks& m) : red(m.red), green(m.green), blue(m.blue) {}
  std::uint32_t Pack(std::uint32_t pixel) const {
    return PackPixel(ColorFromBgr(blue.Scale(pixel), green.Scale(pixel), red.Scale(pixel)));
  }
  Channel red;
  Channel green;
  Channel blue;
};

// Rows are padded to a multiple of 4 bytes.
std::uint64_t RowStride(const Layout& l) {
  return (static_cast<std::uint64_t>(l.width) * l.depth + 31) / 32 * 4;
}

DecodeError CheckRowsPresent(Bytes b, const Layout& l) {
  const std::uint64_t available = b.size() - l.pixel_offset;
  return static_cast<std::uint64_t>(l.rows) > available / RowStride(l) ? DecodeError::kStreamRead
                                                                       : DecodeError::kNone;
}

// Pixels already stored as B,G,R(,X) can be shown in place: 3 or 4 bytes, else 0.
int ViewBytesPerPixel(const Layout& l) {
  if (l.depth == 24) return 3;
  const Masks& m = l.masks;
  if (l.depth == 32 && m.red == 0xFF0000 && m.green == 0xFF00 && m.blue == 0xFF) return 4;
  return 0;
}

TBitmap ViewRows(Bytes b, const Layout& l, int bytes_per_pixel, std::shared_ptr<const void> owner) {
  const auto stride = static_cast<std::ptrdiff_t>(RowStride(l));
  const auto width = static_cast<std::int32_t>(l.width);
  const auto rows = static_cast<std::int32_t>(l.rows);
  assert(l.pixel_offset + RowStride(l) * l.rows <= b.size());
  const std::uint8_t* stored_first = b.data() + l.pixel_offset;
  if (l.top_down)
    return TBitmap::View(std::move(owner), stored_first, stride, bytes_per_pixel, width, rows);
  const std::uint8_t* top = stored_first + (rows - 1) * stride;
  return TBitmap::View(std::move(owner), top, -stride, bytes_per_pixel, width, rows);
}

void DecodeIndexedRow(Bytes row, const Layout& l, const Palette& palette, std::uint32_t* out) {
  const unsigned depth = l.depth;
  const unsigned index_mask = (1u << depth) - 1;
  for (std::int64_t x = 0; x < l.width; ++x) {
    const std::uint64_t bit = static_cast<std::uint64_t>(x) * depth;
    const unsigned shift = 8 - depth - bit % 8;  // the first pixel is in the high bits
    out[x] = palette[(row[bit / 8] >> shift) & index_mask];
  }
}

void DecodeMaskedRow(Bytes row, const Layout& l, const Channels& channels, std::uint32_t* out) {
  const std::uint64_t bytes_per_pixel = l.depth / 8;
  for (std::int64_t x = 0; x < l.width; ++x) {
    const std::uint64_t at = static_cast<std::uint64_t>(x) * bytes_per_pixel;
    out[x] = channels.Pack(bytes_per_pixel == 2 ? LoadU16(row, at) : LoadU32(row, at));
  }
}

// 64-bit pixels hold B, G, R, A as signed 2.13 fixed-point numbers of linear
// light (8192 is full intensity), as Windows reads them. They are clamped to
// 0..1 and encoded as sRGB, so a 64-bit picture looks as its 24-bit copy does.
class LinearToSrgb {
 public:
  LinearToSrgb() {
    for (std::size_t v = 0; v < table_.size(); ++v) {
      const double linear = static_cast<double>(v) / kOne;
      const double encoded =
          linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
      table_[v] = static_cast<std::uint8_t>(std::lround(encoded * 255));
    }
  }
  std::uint8_t operator()(std::uint16_t fixed) const {
    if (fixed & 0x8000) return 0;  // negative
    return fixed >= kOne ? 255 : table_[fixed];
  }

 private:
  static constexpr std::uint16_t kOne = 8192;
  std::array<std::uint8_t, kOne + 1> table_{};
};

void DecodeWideRow(Bytes row, const Layout& l, std::uint32_t* out) {
  static const LinearToSrgb to_srgb;
  for (std::int64_t x = 0; x < l.width; ++x) {
    const std::uint64_t at = static_cast<std::uint64_t>(x) * 8;
    out[x] = PackPixel(ColorFromBgr(to_srgb(LoadU16(row, at)), to_srgb(LoadU16(row, at + 2)),
                                    to_srgb(LoadU16(row, at + 4))));
  }
}

DecodeResult DecodeStoredRows(Bytes b, const Layout& l, const DecodeLimits& limits) {
  DecodeResult result;
  result.error = AllocatePicture(l, limits, result.bitmap);
  if (result.error != DecodeError::kNone) return result;
  const std::uint64_t stride = RowStride(l);
  const Palette palette = ReadPalette(b, l);
  const Channels channels(l.masks);
  for (std::int64_t r = 0; r < l.rows; ++r) {
    const Bytes row = b.subspan(l.pixel_offset + r * stride, stride);
    const auto y = static_cast<std::int32_t>(l.top_down ? r : l.rows - 1 - r);
    if (l.depth <= 8)
      DecodeIndexedRow(row, l, palette, result.bitmap.Row(y));
    else if (l.depth == 64)
      DecodeWideRow(row, l, result.bitmap.Row(y));
    else
      DecodeMaskedRow(row, l, channels, result.bitmap.Row(y));
  }
  return result;
}

// A compressed stream cannot paint more than so many pixels a byte.
DecodeError CheckStreamBound(Bytes b, const Layout& l, std::uint64_t pixels_per_byte) {
  const std::uint64_t file_size = b.size();
  const std::uint64_t max_uint = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t limit =
      file_size > max_uint / pixels_per_byte ? max_uint : file_size * pixels_per_byte;
  return PixelCount(l) > limit ? DecodeError::kNotValid : DecodeError::kNone;
}

// biSizeImage, when given, is the stream's length; otherwise it runs to the file's end.
DecodeError LocateStream(Bytes b, const Layout& l, Bytes& stream) {
  const std::uint64_t available = b.size() - l.pixel_offset;
  if (l.image_size > available) return DecodeError::kStreamRead;
  stream = b.subspan(l.pixel_offset, l.image_size != 0 ? l.image_size : available);
  return DecodeError::kNone;
}

RleKind RleKindOf(std::uint32_t compression) {
  if (compression == kRle4) return RleKind::k4Bit;
  return compression == kRle8 ? RleKind::k8Bit : RleKind::k24Bit;
}

// Locates the stream, bounds the picture by it and allocates.
DecodeError PrepareStream(Bytes b, const Layout& l, std::uint64_t pixels_per_byte,
                          const DecodeLimits& limits, Bytes& stream, TBitmap& out) {
  DecodeError error = LocateStream(b, l, stream);
  if (error == DecodeError::kNone) error = CheckStreamBound(b, l, pixels_per_byte);
  if (error == DecodeError::kNone) error = AllocatePicture(l, limits, out);
  return error;
}

DecodeResult DecodeRle(Bytes b, const Layout& l, const DecodeLimits& limits) {
  DecodeResult result;
  Bytes stream;
  result.error = PrepareStream(b, l, kMaxRlePixelsPerFileByte, limits, stream, result.bitmap);
  if (result.error != DecodeError::kNone) return result;
  result.error = PaintRleStream(stream, RleKindOf(l.compression), ReadPalette(b, l), result.bitmap);
  if (result.error != DecodeError::kNone) result.bitmap = TBitmap();
  return result;
}

// Rows come bottom row first, as in an uncompressed file.
DecodeResult DecodeHuffman(Bytes b, const Layout& l, const DecodeLimits& limits) {
  DecodeResult result;
  Bytes stream;
  result.error = PrepareStream(b, l, kMaxHuffmanPixelsPerFileByte, limits, stream, result.bitmap);
  if (result.error != DecodeError::kNone) return result;
  const Palette palette = ReadPalette(b, l);
  TBitmap& bitmap = result.bitmap;
  result.error = DecodeModifiedHuffman(stream, l.width, l.rows, [&](std::int64_t r, Bytes bits) {
    const auto y = static_cast<std::int32_t>(l.top_down ? r : l.rows - 1 - r);
    DecodeIndexedRow(bits, l, palette, bitmap.Row(y));
  });
  if (result.error != DecodeError::kNone) result.bitmap = TBitmap();
  return result;
}

// A whole PNG or JPEG file as the pixel data; the header must give its size.
DecodeResult DecodeEmbedded(Bytes b, const Layout& l, const DecodeLimits& limits) {
  Bytes stream;
  if (const DecodeError error = LocateStream(b, l, stream); error != DecodeError::kNone)
    return {TBitmap(), error};
  DecodeResult inner =
      l.compression == kPng ? DecodePng(stream, limits) : DecodeJpeg(stream, limits);
  if (inner.error != DecodeError::kNone) return inner;
  if (inner.bitmap.Width() != l.width || inner.bitmap.Height() != l.rows)
    return {TBitmap(), DecodeError::kNotValid,
            "the embedded picture is " + std::to_string(inner.bitmap.Width()) + " x " +
                std::to_string(inner.bitmap.Height()) + ", the header says " +
                std::to_string(l.width) + " x " + std::to_string(l.rows)};
  return inner;
}

// The end of a compressed stream whose length the header leaves out: no stream
// takes more than 4 bytes a pixel (a run of one RLE24 pixel) and 8 a row, so a
// stream read up to there holds the whole picture.
std::uint64_t LargestStreamEnd(const Layout& l) {
  using quadmesh::SaturatingProduct, quadmesh::SaturatingSum;
  const std::uint64_t pixels = SaturatingProduct(PixelCount(l), 4);
  return SaturatingSum(
      l.pixel_offset,
      SaturatingSum(pixels, SaturatingProduct(static_cast<std::uint64_t>(l.rows), 8) + 2));
}

// How many bytes the headers need, as far as `b` shows them.
std::uint64_t HeaderBytesNeeded(Bytes b) {
  if (!Holds(b, kHeaderSizeField + 4)) return kHeaderSizeField + 4;
  const std::uint64_t headers_end = kFileHeaderSize + LoadU32(b, kHeaderSizeField);
  if (!Holds(b, headers_end)) return headers_end;
  return std::max<std::uint64_t>(b.size() + 1, LoadU32(b, kPixelOffsetField));
}

}  // namespace

quadmesh::StreamExtent BmpStreamExtent(std::span<const std::uint8_t> held) {
  Layout l;
  const DecodeError error = ReadHeaders(held, l);
  if (error == DecodeError::kStreamRead) return {HeaderBytesNeeded(held), false};
  if (error != DecodeError::kNone) return {held.size(), true};  // refused as it is
  if (IsRle(l.compression) || l.compression == kHuffman1D || IsEmbedded(l.compression))
    return {l.image_size != 0 ? l.pixel_offset + l.image_size : LargestStreamEnd(l), true};
  return {
      quadmesh::SaturatingSum(l.pixel_offset, quadmesh::SaturatingProduct(RowStride(l), l.rows)),
      true};
}

const char* BmpErrorText(DecodeError error) {
  switch (error) {
    case DecodeError::kNone:
      return "";
    case DecodeError::kStreamRead:
      return "Stream read error";
    case DecodeError::kNotValid:
      return "Bitmap image is not valid";
    case DecodeError::kTooLarge:
      return "Bitmap image is too large for memory";
    case DecodeError::kSizeRefused:
      return "Bitmap image size refused";
  }
  return "";
}

DecodeResult DecodeBmp(std::span<const std::uint8_t> bytes, std::shared_ptr<const void> owner,
                       const DecodeLimits& limits) {
  Layout layout;
  const DecodeError header_error = ReadHeaders(bytes, layout);
  if (header_error != DecodeError::kNone) return {TBitmap(), header_error};
  if (!SizeAccepted(limits, layout.width, layout.rows))
    return {TBitmap(), DecodeError::kSizeRefused};
  if (IsRle(layout.compression)) return DecodeRle(bytes, layout, limits);
  if (layout.compression == kHuffman1D) return DecodeHuffman(bytes, layout, limits);
  if (IsEmbedded(layout.compression)) return DecodeEmbedded(bytes, layout, limits);
  const DecodeError rows_error = CheckRowsPresent(bytes, layout);
  if (rows_error != DecodeError::kNone) return {TBitmap(), rows_error};
  if (const int bytes_per_pixel = ViewBytesPerPixel(layout); bytes_per_pixel != 0)
    return {ViewRows(bytes, layout, bytes_per_pixel, std::move(owner)), DecodeError::kNone};
  return DecodeStoredRows(bytes, layout, limits);
}

}  // namespace quadmesh::pictures
