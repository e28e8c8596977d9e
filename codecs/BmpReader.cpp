/*
 * Decodes a BMP file held in memory into a TBitmap, reading only inside the given span.
 * ReadHeaders fills a Layout from the file header and from either the core or the info header,
 * checks it, and places the masks, palette and pixel data. DecodeBmp then takes one of three
 * paths. RLE streams go through StreamCursor and RlePainter. 24-bit rows and 32-bit rows in
 * B,G,R,X order become a view into the caller's bytes. Everything else is unpacked row by row into
 * an owned picture. Layout is the only state passed between these steps, and each later step
 * relies on the bounds that ReadHeaders already checked.
 */
#include "codecs/BmpReader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <utility>

namespace forms {
namespace {

using Bytes = std::span<const std::uint8_t>;

// Field positions from the start of the file, as Microsoft's BITMAPFILEHEADER,
// BITMAPCOREHEADER and BITMAPINFOHEADER..BITMAPV5HEADER describe them
// (https://learn.microsoft.com/windows/win32/gdi/bitmap-storage).
constexpr std::uint64_t kFileHeaderSize = 14;
// Offsets count from the start of the file, so the info header's own fields begin at 14, right
// after the 14-byte file header.
constexpr std::uint64_t kPixelOffsetField = 10;
constexpr std::uint64_t kHeaderSizeField = 14;
constexpr std::uint64_t kCoreWidthField = 18;  // 12-byte header: 16-bit fields
constexpr std::uint64_t kCoreHeightField = 20;
constexpr std::uint64_t kCorePlanesField = 22;
constexpr std::uint64_t kCoreDepthField = 24;
constexpr std::uint64_t kWidthField = 18;  // 40-byte and longer headers
constexpr std::uint64_t kHeightField = 22;
constexpr std::uint64_t kPlanesField = 26;
constexpr std::uint64_t kDepthField = 28;
constexpr std::uint64_t kCompressionField = 30;
constexpr std::uint64_t kImageSizeField = 34;
constexpr std::uint64_t kColorsUsedField = 46;
constexpr std::uint64_t kMasksField = 54;  // red, green, blue in 52-byte and longer headers

constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;
// Headers of this size or longer carry red, green and blue masks inside themselves; a 40-byte
// header keeps them after itself instead.
constexpr std::uint32_t kFirstHeaderWithMasks = 52;

// These are the compression values that CheckCompression accepts; any other value is kNotValid.
enum Compression : std::uint32_t {
  kRgb = 0,
  kRle8 = 1,
  kRle4 = 2,
  kBitfields = 3,
  kAlphaBitfields = 6,
};

// RLE escape codes, the byte after a zero count.
constexpr std::uint8_t kEndOfLine = 0;
constexpr std::uint8_t kEndOfBitmap = 1;
constexpr std::uint8_t kDelta = 2;

// The end is exclusive, so Holds(b, 14) needs at least 14 bytes.
bool Holds(Bytes b, std::uint64_t end) { return end <= b.size(); }

// Little-endian loads. Callers have already checked that the span holds the field.
std::uint16_t LoadU16(Bytes b, std::uint64_t at) {
  assert(at + 2 <= b.size());
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// The low half is loaded first. Example: the bytes 0x36, 0x00, 0x00, 0x00 give 54.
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
  // Once ReadHeaders passes, this is one of kHeaderSizes. It decides which header reader runs and
  // whether the masks sit inside or after the header.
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
  // Set by PlaceMasksAndPalette to the point after the header and any masks that follow it. The
  // entry size drops to 3 for the core header.
  std::uint64_t palette_start = 0;
  std::uint32_t palette_entry_size = 4;
  std::uint32_t palette_count = 0;
  // This is bfOffBits. PlaceMasksAndPalette ensures it lies at or after the palette's end and
  // within the file, so b.size() - pixel_offset cannot wrap.
  std::uint64_t pixel_offset = 0;
};

constexpr std::array<std::uint32_t, 6> kHeaderSizes = {12, 40, 52, 56, 108, 124};
constexpr std::array<std::uint16_t, 7> kDepths = {1, 2, 4, 8, 16, 24, 32};

bool KnownHeaderSize(std::uint32_t size) {
  return std::ranges::find(kHeaderSizes, size) != kHeaderSizes.end();
}

bool KnownDepth(std::uint16_t depth) { return std::ranges::find(kDepths, depth) != kDepths.end(); }

bool IsBitfields(std::uint32_t compression) {
  return compression == kBitfields || compression == kAlphaBitfields;
}

bool IsRle(std::uint32_t compression) { return compression == kRle8 || compression == kRle4; }

// The old OS/2-style header: unsigned 16-bit sizes, always bottom-up, never compressed.
void ReadCoreHeader(Bytes b, Layout& l) {
  // These 16-bit sizes are unsigned, so rows is never negative and top_down stays false; a zero
  // width is left for CheckFields to refuse.
  l.width = LoadU16(b, kCoreWidthField);
  l.rows = LoadU16(b, kCoreHeightField);
  l.planes = LoadU16(b, kCorePlanesField);
  l.depth = LoadU16(b, kCoreDepthField);
  l.palette_entry_size = 3;
}

void ReadInfoHeader(Bytes b, Layout& l) {
  // Casting through int32_t keeps a negative width negative, so CheckFields refuses it.
  l.width = static_cast<std::int32_t>(LoadU32(b, kWidthField));
  const std::int64_t height = static_cast<std::int32_t>(LoadU32(b, kHeightField));
  // A negative height means rows stored top-down. Example: -100 gives 100 rows with top_down true,
  // while INT32_MIN gives 2147483648 rows, which CheckFields refuses.
  l.top_down = height < 0;
  l.rows = l.top_down ? -height : height;
  l.planes = LoadU16(b, kPlanesField);
  l.depth = LoadU16(b, kDepthField);
  l.compression = LoadU32(b, kCompressionField);
  l.image_size = LoadU32(b, kImageSizeField);
  l.colors_used = LoadU32(b, kColorsUsedField);
  // The 40-byte case is read later, from the bytes after the header.
  if (l.header_size >= kFirstHeaderWithMasks)
    l.masks = {LoadU32(b, kMasksField), LoadU32(b, kMasksField + 4), LoadU32(b, kMasksField + 8)};
}

BmpError CheckCompression(const Layout& l) {
  switch (l.compression) {
    case kRgb:
      return BmpError::kNone;
    case kRle8:
      // RLE positions count rows from the bottom, so a top-down RLE picture is refused.
      return l.depth == 8 && !l.top_down ? BmpError::kNone : BmpError::kNotValid;
    case kRle4:
      return l.depth == 4 && !l.top_down ? BmpError::kNone : BmpError::kNotValid;
    case kBitfields:
    case kAlphaBitfields:
      return l.depth == 16 || l.depth == 32 ? BmpError::kNone : BmpError::kNotValid;
    default:
      return BmpError::kNotValid;
  }
}

BmpError CheckFields(const Layout& l) {
  const std::int64_t max_side = std::numeric_limits<std::int32_t>::max();
  // Limiting depth to the known set lets later code divide depth by 8 for packed pixels and shift
  // 1 by depth for palettes.
  if (l.planes != 1 || !KnownDepth(l.depth)) return BmpError::kNotValid;
  // A zero or negative side is refused before any stride or pixel count is computed. The width is
  // already at most INT32_MAX because it is read as 32 bits.
  if (l.width <= 0 || l.rows <= 0 || l.rows > max_side) return BmpError::kNotValid;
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
  // These are the masks used when the compression is not a bitfields kind: 5-5-5 for 16-bit pixels
  // and 8 bits per channel otherwise. They are what gives a 32-bit BI_RGB picture its in-place
  // view.
  if (depth == 16) return {0x7C00, 0x03E0, 0x001F};
  return {0xFF0000, 0xFF00, 0xFF};
}

// Above 8 bits a colour table is only a display hint; bfOffBits steps over it.
std::uint32_t PaletteCount(const Layout& l) {
  if (l.depth > 8) return 0;
  // Example: depth 4 gives 16 entries; a biClrUsed of 0 or 20 reads as 16, and a biClrUsed of 5
  // reads as 5.
  const std::uint32_t full = 1u << l.depth;
  return l.colors_used == 0 || l.colors_used > full ? full : l.colors_used;
}

BmpError PlaceMasksAndPalette(Bytes b, Layout& l) {
  // Order matters here. Masks after a 40-byte header are read first, then defaults replace them
  // for non-bitfield pictures, and only then is the palette placed after any masks.
  const std::uint64_t headers_end = kFileHeaderSize + l.header_size;
  const std::uint64_t mask_bytes = MaskBytesAfterHeader(l);
  if (!Holds(b, headers_end + mask_bytes)) return BmpError::kStreamRead;
  if (mask_bytes != 0)
    l.masks = {LoadU32(b, headers_end), LoadU32(b, headers_end + 4), LoadU32(b, headers_end + 8)};
  // This also overwrites masks read from a 52-byte or longer header whenever the compression is
  // not a bitfields kind.
  if (!IsBitfields(l.compression)) l.masks = UncompressedMasks(l.depth);
  l.palette_start = headers_end + mask_bytes;
  l.palette_count = PaletteCount(l);
  const std::uint64_t palette_end =
      l.palette_start + std::uint64_t{l.palette_count} * l.palette_entry_size;
  if (!Holds(b, palette_end)) return BmpError::kStreamRead;
  // Pixel data starting inside the headers, masks or palette is invalid, while pixel data pointing
  // past the file's end is a read error.
  if (l.pixel_offset < palette_end) return BmpError::kNotValid;
  if (!Holds(b, l.pixel_offset)) return BmpError::kStreamRead;
  return BmpError::kNone;
}

BmpError ReadHeaders(Bytes b, Layout& l) {
  // Each Holds check comes before the loads it guards: first the 14-byte file header, then the
  // 4-byte header size, then the whole header.
  if (!Holds(b, kFileHeaderSize)) return BmpError::kStreamRead;
  if (b[0] != 'B' || b[1] != 'M') return BmpError::kNotValid;
  l.pixel_offset = LoadU32(b, kPixelOffsetField);
  if (!Holds(b, kHeaderSizeField + 4)) return BmpError::kStreamRead;
  l.header_size = LoadU32(b, kHeaderSizeField);
  // An unknown size is refused before the header's bytes are required, so a bad size gives
  // kNotValid rather than kStreamRead.
  if (!KnownHeaderSize(l.header_size)) return BmpError::kNotValid;
  if (!Holds(b, kFileHeaderSize + l.header_size)) return BmpError::kStreamRead;
  if (l.header_size == kCoreHeaderSize)
    ReadCoreHeader(b, l);
  else
    ReadInfoHeader(b, l);
  // Fields are checked before the palette is placed, because PaletteCount shifts 1 by depth.
  const BmpError fields = CheckFields(l);
  if (fields != BmpError::kNone) return fields;
  return PlaceMasksAndPalette(b, l);
}

std::uint64_t PixelCount(const Layout& l) {
  // After CheckFields both sides are positive and at most INT32_MAX, so the product fits in 64
  // bits.
  return static_cast<std::uint64_t>(l.width) * static_cast<std::uint64_t>(l.rows);
}

// RLE leaves unpainted pixels black; other kinds write every pixel themselves.
BmpError AllocatePicture(const Layout& l, const DecodeLimits& limits, TBitmap& out) {
  return forms::AllocatePicture(l.width, l.rows, limits, out, IsRle(l.compression));
}

// Packed pixels by palette index; entries the file does not give stay black.
using Palette = std::array<std::uint32_t, 256>;

// Every entry was already bounds-checked by PlaceMasksAndPalette. The fourth byte of a 4-byte
// entry is ignored.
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
  // shift_ is the position of the mask's lowest set bit and max_ is the channel's largest value; a
  // zero mask makes a channel that always reads 0.
  explicit Channel(std::uint32_t mask)
      : mask_(mask), shift_(mask == 0 ? 0 : std::countr_zero(mask)), max_(mask >> shift_) {}

  std::uint8_t Scale(std::uint32_t pixel) const {
    if (max_ == 0) return 0;
    // Example: mask 0x7C00 gives shift 10 and max 31, so a value of 16 scales to (16*255+15)/31 =
    // 132, and 31 scales to 255.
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
    // ColorFromBgr takes blue first, so the channels are passed in that order.
    return PackPixel(ColorFromBgr(blue.Scale(pixel), green.Scale(pixel), red.Scale(pixel)));
  }
  Channel red;
  Channel green;
  Channel blue;
};

// Rows are padded to a multiple of 4 bytes.
std::uint64_t RowStride(const Layout& l) {
  // Example: width 3 at 24 bits is 72 bits, which rounds up to 96 bits, so the row takes 12 bytes;
  // width 5 at 1 bit still takes 4 bytes.
  return (static_cast<std::uint64_t>(l.width) * l.depth + 31) / 32 * 4;
}

BmpError CheckRowsPresent(Bytes b, const Layout& l) {
  // pixel_offset is within the file, so this cannot wrap. Dividing the available bytes by the
  // stride, instead of multiplying rows by stride, keeps the test free of overflow.
  const std::uint64_t available = b.size() - l.pixel_offset;
  return static_cast<std::uint64_t>(l.rows) > available / RowStride(l) ? BmpError::kStreamRead
                                                                       : BmpError::kNone;
}

// Pixels already stored as B,G,R(,X) can be shown in place: 3 or 4 bytes, else 0.
int ViewBytesPerPixel(const Layout& l) {
  if (l.depth == 24) return 3;
  const Masks& m = l.masks;
  // A 32-bit picture can be viewed only when its masks are exactly B,G,R,X; 16-bit pixels and
  // other masks must be decoded.
  if (l.depth == 32 && m.red == 0xFF0000 && m.green == 0xFF00 && m.blue == 0xFF) return 4;
  return 0;
}

TBitmap ViewRows(Bytes b, const Layout& l, int bytes_per_pixel, std::shared_ptr<const void> owner) {
  const auto stride = static_cast<std::ptrdiff_t>(RowStride(l));
  const auto width = static_cast<std::int32_t>(l.width);
  const auto rows = static_cast<std::int32_t>(l.rows);
  // CheckRowsPresent has already shown that all rows lie inside b.
  assert(l.pixel_offset + RowStride(l) * l.rows <= b.size());
  const std::uint8_t* stored_first = b.data() + l.pixel_offset;
  if (l.top_down)
    return TBitmap::View(std::move(owner), stored_first, stride, bytes_per_pixel, width, rows);
  // Bottom-up files store the top row last, so the view starts there and steps back by the stride.
  // Example: 3 rows of 12 bytes start 24 bytes in, with a stride of -12.
  const std::uint8_t* top = stored_first + (rows - 1) * stride;
  return TBitmap::View(std::move(owner), top, -stride, bytes_per_pixel, width, rows);
}

void DecodeIndexedRow(Bytes row, const Layout& l, const Palette& palette, std::uint32_t* out) {
  const unsigned depth = l.depth;
  // Pixels are packed from the high bits. Example: at depth 4, pixel 0 uses shift 4 and pixel 1
  // uses shift 0; at depth 1, pixel 3 uses shift 4. An index never exceeds 255, so the palette
  // lookup stays in range.
  const unsigned index_mask = (1u << depth) - 1;
  for (std::int64_t x = 0; x < l.width; ++x) {
    const std::uint64_t bit = static_cast<std::uint64_t>(x) * depth;
    const unsigned shift = 8 - depth - bit % 8;  // the first pixel is in the high bits
    out[x] = palette[(row[bit / 8] >> shift) & index_mask];
  }
}

void DecodeMaskedRow(Bytes row, const Layout& l, const Channels& channels, std::uint32_t* out) {
  // Only 16 and 32 reach here, because 24-bit pictures are viewed and CheckCompression allows
  // bitfields only at 16 and 32. The stride covers width times bytes_per_pixel, so the loads stay
  // inside the row.
  const std::uint64_t bytes_per_pixel = l.depth / 8;
  for (std::int64_t x = 0; x < l.width; ++x) {
    const std::uint64_t at = static_cast<std::uint64_t>(x) * bytes_per_pixel;
    out[x] = channels.Pack(bytes_per_pixel == 2 ? LoadU16(row, at) : LoadU32(row, at));
  }
}

BmpResult DecodeStoredRows(Bytes b, const Layout& l, const DecodeLimits& limits) {
  BmpResult result;
  result.error = AllocatePicture(l, limits, result.bitmap);
  if (result.error != BmpError::kNone) return result;
  const std::uint64_t stride = RowStride(l);
  const Palette palette = ReadPalette(b, l);
  const Channels channels(l.masks);
  for (std::int64_t r = 0; r < l.rows; ++r) {
    // CheckRowsPresent proved that every row fits, so this subspan stays within b.
    const Bytes row = b.subspan(l.pixel_offset + r * stride, stride);
    // Stored row r is picture row r for top-down files; otherwise rows count up from the bottom.
    // Example: in a 10-row bottom-up file, stored row 0 is picture row 9.
    const auto y = static_cast<std::int32_t>(l.top_down ? r : l.rows - 1 - r);
    if (l.depth <= 8)
      DecodeIndexedRow(row, l, palette, result.bitmap.Row(y));
    else
      DecodeMaskedRow(row, l, channels, result.bitmap.Row(y));
  }
  return result;
}

// Reads an RLE stream front to back; every read checks what is left.
class StreamCursor {
 public:
  explicit StreamCursor(Bytes bytes) : bytes_(bytes) {}
  bool AtEnd() const { return pos_ == bytes_.size(); }
  bool Read(std::uint8_t& out) {
    if (AtEnd()) return false;
    out = bytes_[pos_++];
    return true;
  }
  // pos_ never passes the size, so the subtraction cannot wrap. A short read leaves the cursor
  // where it was and returns false.
  bool Take(std::size_t count, Bytes& out) {
    if (bytes_.size() - pos_ < count) return false;
    out = bytes_.subspan(pos_, count);
    pos_ += count;
    return true;
  }

 private:
  Bytes bytes_;
  std::size_t pos_ = 0;
};

// Paints palette indices at the RLE position (x from the left, y from the bottom).
// Positions outside the picture are dropped, which clips runs and deltas.
class RlePainter {
 public:
  RlePainter(TBitmap& bitmap, const Palette& palette) : bitmap_(bitmap), palette_(palette) {}

  void Paint(unsigned index) {
    assert(index < palette_.size());
    // A clipped position still advances x, so pixels after it keep their places. y counts from the
    // bottom, so row Height-1-y is painted.
    if (x_ < bitmap_.Width() && y_ < bitmap_.Height())
      bitmap_.Row(static_cast<std::int32_t>(bitmap_.Height() - 1 - y_))[x_] = palette_[index];
    ++x_;
  }
  void EndLine() {
    x_ = 0;
    ++y_;
  }
  void Skip(std::uint8_t dx, std::uint8_t dy) {
    x_ += dx;
    y_ += dy;
  }
  // Once y reaches the height nothing more can be painted, and DecodeRleStream stops there.
  bool PastTop() const { return y_ >= bitmap_.Height(); }

 private:
  TBitmap& bitmap_;
  const Palette& palette_;
  // Each command moves at most 255 pixels, so these cannot overflow.
  std::int64_t x_ = 0;
  std::int64_t y_ = 0;
};

unsigned NibbleAt(Bytes packed, unsigned i) {
  const std::uint8_t byte = packed[i / 2];
  // Even positions take the high nibble and odd positions take the low nibble.
  return i % 2 == 0 ? byte >> 4 : byte & 0x0F;
}

// A run repeats one index (8-bit) or alternates the byte's two nibbles (4-bit).
void PaintRun(RlePainter& out, unsigned count, std::uint8_t value, bool four_bit) {
  const Bytes packed(&value, 1);
  // Example: a 4-bit run of 3 with value 0x12 paints indices 1, 2, 1.
  for (unsigned i = 0; i < count; ++i) out.Paint(four_bit ? NibbleAt(packed, i % 2) : value);
}

// Literal pixels follow the escape, padded to an even number of bytes.
bool PaintLiteral(StreamCursor& in, RlePainter& out, unsigned count, bool four_bit) {
  // Example: 5 four-bit pixels need 3 data bytes, which are read as 4; 3 eight-bit pixels are also
  // read as 4 bytes.
  const std::size_t data_bytes = four_bit ? (count + 1) / 2 : count;
  Bytes literal;
  if (!in.Take(data_bytes + data_bytes % 2, literal)) return false;
  for (unsigned i = 0; i < count; ++i) out.Paint(four_bit ? NibbleAt(literal, i) : literal[i]);
  return true;
}

// Any escape but end-of-bitmap; false when the stream ends inside it.
bool FollowEscape(StreamCursor& in, RlePainter& out, std::uint8_t code, bool four_bit) {
  if (code == kEndOfLine) {
    out.EndLine();
    return true;
  }
  // Codes 3 and up are literal counts. Code 1 never arrives here, because DecodeRleStream handles
  // end-of-bitmap first.
  if (code != kDelta) return PaintLiteral(in, out, code, four_bit);
  std::uint8_t dx = 0;
  std::uint8_t dy = 0;
  if (!in.Read(dx) || !in.Read(dy)) return false;
  out.Skip(dx, dy);
  return true;
}

// Every command takes at least two bytes, so this ends on any input.
BmpError DecodeRleStream(StreamCursor in, RlePainter& out, bool four_bit) {
  // The loop stops without error when the picture is full or when the stream runs out between
  // commands; a command cut short returns kStreamRead.
  while (!out.PastTop() && !in.AtEnd()) {
    std::uint8_t count = 0;
    std::uint8_t value = 0;
    if (!in.Read(count) || !in.Read(value)) return BmpError::kStreamRead;
    if (count > 0) {
      PaintRun(out, count, value, four_bit);
      continue;
    }
    if (value == kEndOfBitmap) return BmpError::kNone;
    if (!FollowEscape(in, out, value, four_bit)) return BmpError::kStreamRead;
  }
  return BmpError::kNone;
}

BmpError CheckRleSize(Bytes b, const Layout& l) {
  const std::uint64_t file_size = b.size();
  const std::uint64_t max_uint = std::numeric_limits<std::uint64_t>::max();
  // The product is clamped to the largest 64-bit value instead of overflowing. Example: a
  // 1000-byte file allows at most 256000 pixels.
  const std::uint64_t limit = file_size > max_uint / kMaxRlePixelsPerFileByte
                                  ? max_uint
                                  : file_size * kMaxRlePixelsPerFileByte;
  return PixelCount(l) > limit ? BmpError::kNotValid : BmpError::kNone;
}

// biSizeImage, when given, is the stream's length; otherwise it runs to the file's end.
BmpError LocateRleStream(Bytes b, const Layout& l, Bytes& stream) {
  // ReadHeaders checked that pixel_offset lies within the file, so this cannot wrap.
  const std::uint64_t available = b.size() - l.pixel_offset;
  if (l.image_size > available) return BmpError::kStreamRead;
  stream = b.subspan(l.pixel_offset, l.image_size != 0 ? l.image_size : available);
  return BmpError::kNone;
}

BmpResult DecodeRle(Bytes b, const Layout& l, const DecodeLimits& limits) {
  BmpResult result;
  Bytes stream;
  result.error = LocateRleStream(b, l, stream);
  // The pixel budget is checked before allocation, so a small file cannot demand a large surface.
  if (result.error == BmpError::kNone) result.error = CheckRleSize(b, l);
  if (result.error == BmpError::kNone) result.error = AllocatePicture(l, limits, result.bitmap);
  if (result.error != BmpError::kNone) return result;
  const Palette palette = ReadPalette(b, l);
  RlePainter painter(result.bitmap, palette);
  result.error = DecodeRleStream(StreamCursor(stream), painter, l.compression == kRle4);
  // A broken stream returns an empty picture rather than a partly painted one.
  if (result.error != BmpError::kNone) result.bitmap = TBitmap();
  return result;
}

}  // namespace

const char* BmpErrorText(BmpError error) {
  switch (error) {
    case BmpError::kNone:
      // Success has no text.
      return "";
    case BmpError::kStreamRead:
      return "Stream read error";
    case BmpError::kNotValid:
      return "Bitmap image is not valid";
    case BmpError::kTooLarge:
      return "Bitmap image is too large for memory";
  }
  // This is reached only for values outside the listed enumerators.
  return "";
}

BmpResult DecodeBmp(std::span<const std::uint8_t> bytes, std::shared_ptr<const void> owner,
                    const DecodeLimits& limits) {
  Layout layout;
  const BmpError header_error = ReadHeaders(bytes, layout);
  if (header_error != BmpError::kNone) return {TBitmap(), header_error};
  // RLE skips CheckRowsPresent, because the length of its stream does not follow from the stride.
  if (IsRle(layout.compression)) return DecodeRle(bytes, layout, limits);
  const BmpError rows_error = CheckRowsPresent(bytes, layout);
  if (rows_error != BmpError::kNone) return {TBitmap(), rows_error};
  // Only the view path keeps the owner; the decoding paths copy the pixels and let it go.
  if (const int bytes_per_pixel = ViewBytesPerPixel(layout); bytes_per_pixel != 0)
    return {ViewRows(bytes, layout, bytes_per_pixel, std::move(owner)), BmpError::kNone};
  return DecodeStoredRows(bytes, layout, limits);
}

}  // namespace forms
