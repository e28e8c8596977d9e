/*
 * Tests the BMP decoder on hand-built 2 x 2 pictures that cover the header sizes, bit depths and
 * compressions it reads, along with damaged copies of them. It also tests MappedFile and
 * LoadBitmapFile on real files in a temporary folder. Each Fixture spells out its header fields
 * and stored pixel bytes. BuildBmp lays a fixture out as a file, and Decode runs DecodeBmp over an
 * exact-size copy. The parameterised suites check every fixture's corners, every truncation and
 * every single-byte damage. Error cases patch fields of a named fixture and expect one BmpError.
 * Large-file tests write sparse files and skip where the file system cannot make them.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "forms/BmpReader.h"
#include "forms/Errors.h"
#include "platform/MappedFile.h"
#include "forms/PictureFile.h"

namespace forms {
namespace {

using ByteVector = std::vector<std::uint8_t>;
using quadmesh::MappedFile;

// The values written to biCompression. Compression codes 4, 5 and 7 appear only in error cases
// that expect refusal.
constexpr std::uint32_t kRgb = 0;
constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;
constexpr std::uint32_t kBitfields = 3;
constexpr std::uint32_t kAlphaBitfields = 6;

// Palette entry 0 is not black, so an unpainted pixel is told apart from index 0.
constexpr TColor kSlate = 0x403020;
constexpr TColor kRed = clRed;
constexpr TColor kLime = clLime;
// TColor keeps red in its low byte and blue in its high byte, so blue is 0xFF0000. A colour's
// bytes from high to low are therefore the file's B, G, R order.
constexpr TColor kBlue = 0xFF0000;
constexpr TColor kWhite = clWhite;
constexpr TColor kOdd = 0x563412;  // stored B,G,R as 56 34 12
constexpr TColor kBlack = clBlack;
constexpr TColor kMagenta = 0xFF00FF;
// 16 * 255 / 31 is 131.6, which becomes 132 (0x84) in each channel.
constexpr TColor kGrey132 = 0x848484;  // 16 of 31 scaled to 8 bits

// The first entries are the colours above; the rest are filler.
std::vector<TColor> PaletteOf(std::size_t count) {
  // Indices 0 to 4 read as slate, red, lime, blue and white. PaletteOf(2) is cut down to slate and
  // red, and any index past 4 reads the filler grey.
  std::vector<TColor> palette = {kSlate, kRed, kLime, kBlue, kWhite};
  palette.resize(count, 0x0F0F0F);
  return palette;
}

// One 2 x 2 picture, spelled out as stored.
struct Fixture {
  std::string name;
  // 12 selects the core header, which has 16-bit sizes and 3-byte palette entries. 40 selects the
  // info header. 52, 56, 108 and 124 carry their masks inside the header.
  std::uint32_t header_size = 40;
  std::uint16_t depth = 24;
  std::uint32_t compression = kRgb;
  std::int32_t height = 2;                // negative: rows stored top row first
  // Only written with a 40-byte header, where they follow it as 12 or 16 bytes. Longer headers
  // write zero for any mask left out.
  std::vector<std::uint32_t> masks = {};  // red, green, blue(, alpha)
  std::vector<TColor> palette = {};
  std::uint32_t colors_used = 0;
  // Moves the pixel offset past the palette, so the decoder must use bfOffBits rather than assume
  // the pixels follow the palette.
  std::uint32_t gap = 0;                // unused bytes between palette and pixels
  ByteVector pixels = {};               // the pixel data exactly as stored
  std::array<TColor, 4> expected = {};  // top-left, top-right, bottom-left, bottom-right
  bool view = false;                    // read in place, without a copy
};

// Appends little-endian fields, so a builder reads like the file's layout.
class ByteWriter {
 public:
  ByteWriter& U8(std::uint32_t v) {
    bytes_.push_back(static_cast<std::uint8_t>(v));
    return *this;
  }
  // Little-endian: low byte first. U8 keeps only the low 8 bits, so U16 of height -2 writes
  // 0xFFFE.
  ByteWriter& U16(std::uint32_t v) { return U8(v).U8(v >> 8); }
  ByteWriter& U32(std::uint32_t v) { return U16(v).U16(v >> 16); }
  ByteWriter& Zeros(std::size_t count) {
    bytes_.resize(bytes_.size() + count, 0);
    return *this;
  }
  ByteWriter& Append(const ByteVector& more) {
    bytes_.insert(bytes_.end(), more.begin(), more.end());
    return *this;
  }
  ByteVector Take() { return std::move(bytes_); }

 private:
  ByteVector bytes_;
};

// A mask slot the fixture leaves out is written as zero, so headers of 52 bytes and more always
// have their full set of fields.
std::uint32_t MaskOrZero(const Fixture& f, std::size_t i) {
  return i < f.masks.size() ? f.masks[i] : 0;
}

// The core header has no compression, size or palette-count fields, so only the height and the
// depth vary here.
void WriteCoreHeader(ByteWriter& w, const Fixture& f) {
  w.U32(12);        // bcSize
  w.U16(2);         // bcWidth
  w.U16(f.height);  // bcHeight
  w.U16(1);         // bcPlanes
  w.U16(f.depth);   // bcBitCount
}

void WriteInfoHeader(ByteWriter& w, const Fixture& f) {
  w.U32(f.header_size);                                // biSize
  w.U32(2);                                            // biWidth
  w.U32(static_cast<std::uint32_t>(f.height));         // biHeight
  w.U16(1);                                            // biPlanes
  w.U16(f.depth);                                      // biBitCount
  w.U32(f.compression);                                // biCompression
  // The count of stored pixel bytes. The RLE error cases shrink this field to end the stream
  // early.
  w.U32(static_cast<std::uint32_t>(f.pixels.size()));  // biSizeImage
  w.U32(2835).U32(2835);                               // biXPelsPerMeter, biYPelsPerMeter
  w.U32(f.colors_used);                                // biClrUsed
  w.U32(0);                                            // biClrImportant
  if (f.header_size == 40) {
    for (std::uint32_t mask : f.masks) w.U32(mask);  // masks follow a 40-byte header
    return;
  }
  w.U32(MaskOrZero(f, 0)).U32(MaskOrZero(f, 1)).U32(MaskOrZero(f, 2));  // red, green, blue
  // 52 ends after the three colour masks and 56 adds the alpha mask. 108 and 124 fill their
  // remaining 52 or 68 bytes with zeros.
  if (f.header_size == 52) return;
  w.U32(MaskOrZero(f, 3));      // alpha mask
  w.Zeros(f.header_size - 56);  // colour space, endpoints, gamma, intent, profile: unused
}

ByteVector BuildBmp(const Fixture& f) {
  const bool core = f.header_size == 12;
  const std::size_t masks_after_header = f.header_size == 40 ? 4 * f.masks.size() : 0;
  const std::size_t entry_size = core ? 3 : 4;
  // For example, Info24Bit gives 14 + 40 = 54 and, with 16 pixel bytes, a 70-byte file. Info8Bit
  // gives 14 + 40 + 4 * 5 = 74. Bitfields16Bit565 gives 14 + 40 + 12 = 66.
  const auto offset = static_cast<std::uint32_t>(14 + f.header_size + masks_after_header +
                                                 entry_size * f.palette.size() + f.gap);
  ByteWriter w;
  w.U8('B').U8('M');                                            // bfType
  // bfSize is the whole file: the pixel offset plus the pixel bytes.
  w.U32(offset + static_cast<std::uint32_t>(f.pixels.size()));  // bfSize
  w.U16(0).U16(0);                                              // bfReserved1, bfReserved2
  w.U32(offset);                                                // bfOffBits
  if (core)
    WriteCoreHeader(w, f);
  else
    WriteInfoHeader(w, f);
  for (TColor c : f.palette) {
    // Entries are written B, G, R from the colour's high byte down. Info headers add a fourth zero
    // byte per entry; core headers do not.
    w.U8(c >> 16).U8(c >> 8).U8(c);  // B, G, R
    if (!core) w.U8(0);              // reserved
  }
  // The gap is zero bytes between the palette and the pixels, which bfOffBits already skips.
  return w.Zeros(f.gap).Append(f.pixels).Take();
}

// Decodes from an allocation of exactly the file's size, so AddressSanitizer
// catches any read past the end, and drops its own reference to the bytes, so
// a view that failed to keep its owner would read freed memory.
BmpResult Decode(const ByteVector& file) {
  // The copy owns the decoder's bytes. Moving the owner in leaves the picture, when it is a view,
  // as the only holder of them.
  auto owner = std::make_shared<const ByteVector>(file);
  const std::span<const std::uint8_t> bytes(*owner);
  return DecodeBmp(bytes, std::move(owner));
}

// Same order as Fixture::expected: top-left, top-right, bottom-left, bottom-right.
std::array<TColor, 4> Corners(const TBitmap& b) {
  return {b.Pixel(0, 0), b.Pixel(1, 0), b.Pixel(0, 1), b.Pixel(1, 1)};
}

// Rows of two pixels are padded to 4 bytes. At 1 bit, 0x40 is indices 0 then 1 and 0x80 is 1 then
// 0. At 4 bits the first pixel is the high nibble, so 0x34 is 3 then 4. ShortPalette expects black
// for indices 255 and 5 past its two entries. Zero-mask bitfields read that channel as zero. The
// RLE cases expect black where the stream paints nothing. They also expect runs and deltas past
// the right edge to be clipped, and a move past the top row to stop painting.
const std::vector<Fixture> kFixtures = {
    // Palette pictures; rows are stored bottom row first unless the height is negative.
    {.name = "Core1Bit",
     .header_size = 12,
     .depth = 1,
     .palette = PaletteOf(2),
     .pixels = {0x40, 0, 0, 0,   // bottom row: indices 0, 1
                0x80, 0, 0, 0},  // top row: 1, 0
     .expected = {kRed, kSlate, kSlate, kRed}},
    {.name = "Core4Bit",
     .header_size = 12,
     .depth = 4,
     .palette = PaletteOf(16),
     .pixels = {0x34, 0, 0, 0, 0x12, 0, 0, 0},
     .expected = {kRed, kLime, kBlue, kWhite}},
    {.name = "Core8Bit",
     .header_size = 12,
     .depth = 8,
     .palette = PaletteOf(256),
     .pixels = {3, 4, 0, 0, 1, 2, 0, 0},
     .expected = {kRed, kLime, kBlue, kWhite}},
    {.name = "Core24Bit",
     .header_size = 12,
     .pixels = {0xFF, 0, 0, 0x56, 0x34, 0x12, 0, 0,  // bottom: blue, odd, 2 bytes padding
                0, 0, 0xFF, 0, 0xFF, 0, 0, 0},       // top: red, lime
     .expected = {kRed, kLime, kBlue, kOdd},
     .view = true},
    {.name = "Info2Bit",
     .depth = 2,
     .palette = PaletteOf(4),
     .colors_used = 4,
     .pixels = {0xC0, 0, 0, 0,   // bottom: 3, 0
                0x60, 0, 0, 0},  // top: 1, 2
     .expected = {kRed, kLime, kBlue, kSlate}},
    {.name = "Info4Bit",
     .depth = 4,
     .palette = PaletteOf(5),
     .colors_used = 5,
     .pixels = {0x34, 0, 0, 0, 0x12, 0, 0, 0},
     .expected = {kRed, kLime, kBlue, kWhite}},
    {.name = "Info8Bit",
     .depth = 8,
     .palette = PaletteOf(5),
     .colors_used = 5,
     .pixels = {3, 4, 0, 0, 1, 2, 0, 0},
     .expected = {kRed, kLime, kBlue, kWhite}},
    {.name = "Info8BitTopDown",
     .depth = 8,
     .height = -2,
     .palette = PaletteOf(5),
     .colors_used = 5,
     .pixels = {1, 2, 0, 0, 3, 4, 0, 0},
     .expected = {kRed, kLime, kBlue, kWhite}},
    {.name = "V3Header8Bit",
     .header_size = 52,
     .depth = 8,
     .palette = PaletteOf(5),
     .colors_used = 5,
     .pixels = {3, 4, 0, 0, 1, 2, 0, 0},
     .expected = {kRed, kLime, kBlue, kWhite}},
    {.name = "V3AlphaHeader4BitTopDown",
     .header_size = 56,
     .depth = 4,
     .height = -2,
     .palette = PaletteOf(5),
     .colors_used = 5,
     .pixels = {0x12, 0, 0, 0, 0x34, 0, 0, 0},
     .expected = {kRed, kLime, kBlue, kWhite}},
    {.name = "V4Header8Bit",
     .header_size = 108,
     .depth = 8,
     .palette = PaletteOf(5),
     .colors_used = 5,
     .pixels = {3, 4, 0, 0, 1, 2, 0, 0},
     .expected = {kRed, kLime, kBlue, kWhite}},
    {.name = "V5Header1BitTopDown",
     .header_size = 124,
     .depth = 1,
     .height = -2,
     .palette = PaletteOf(2),
     .pixels = {0x80, 0, 0, 0, 0x40, 0, 0, 0},
     .expected = {kRed, kSlate, kSlate, kRed}},
    {.name = "V5Header2Bit",
     .header_size = 124,
     .depth = 2,
     .palette = PaletteOf(4),
     .pixels = {0xC0, 0, 0, 0, 0x60, 0, 0, 0},
     .expected = {kRed, kLime, kBlue, kSlate}},
    {.name = "ShortPaletteReadsBlackPastItsEnd",
     .depth = 8,
     .palette = PaletteOf(2),
     .colors_used = 2,
     .pixels = {0, 255, 0, 0, 1, 5, 0, 0},
     .expected = {kRed, kBlack, kSlate, kBlack}},
    {.name = "ColorsUsedAboveTwoToTheDepth",
     .depth = 1,
     .palette = PaletteOf(2),
     .colors_used = 5,
     .pixels = {0x40, 0, 0, 0, 0x80, 0, 0, 0},
     .expected = {kRed, kSlate, kSlate, kRed}},
    {.name = "PixelOffsetPastPalette",
     .depth = 8,
     .palette = PaletteOf(5),
     .colors_used = 5,
     .gap = 6,
     .pixels = {3, 4, 0, 0, 1, 2, 0, 0},
     .expected = {kRed, kLime, kBlue, kWhite}},

    // 16 bits a pixel.
    {.name = "Rgb16Bit555",
     .depth = 16,
     .pixels = {0x1F, 0x00, 0x10, 0x42,   // bottom: blue, 16/16/16 grey
                0x00, 0x7C, 0xE0, 0x03},  // top: red, lime
     .expected = {kRed, kLime, kBlue, kGrey132}},
    {.name = "Bitfields16Bit565",
     .depth = 16,
     .compression = kBitfields,
     .masks = {0xF800, 0x07E0, 0x001F},
     .pixels = {0x1F, 0x00, 0x10, 0x84, 0x00, 0xF8, 0xE0, 0x07},
     .expected = {kRed, kLime, kBlue, ColorFromBgr(132, 130, 132)}},
    {.name = "Bitfields16Bit444InV3Header",
     .header_size = 52,
     .depth = 16,
     .compression = kBitfields,
     .masks = {0x0F00, 0x00F0, 0x000F},
     .pixels = {0x0F, 0x00, 0x41, 0x08, 0x00, 0x0F, 0xF0, 0x00},
     .expected = {kRed, kLime, kBlue, ColorFromBgr(17, 68, 136)}},
    {.name = "AlphaBitfields16Bit1555IgnoresAlpha",
     .depth = 16,
     .compression = kAlphaBitfields,
     .masks = {0x7C00, 0x03E0, 0x001F, 0x8000},
     .pixels = {0x1F, 0x80, 0x10, 0x42, 0x00, 0xFC, 0xE0, 0x83},
     .expected = {kRed, kLime, kBlue, kGrey132}},
    {.name = "Bitfields16BitZeroMaskReadsZero",
     .depth = 16,
     .compression = kBitfields,
     .masks = {0x7C00, 0, 0x001F},
     .pixels = {0x1F, 0x00, 0x00, 0x7C,   // bottom: blue, red
                0xFF, 0x7F, 0xE0, 0x03},  // top: all bits, green bits only
     .expected = {kMagenta, kBlack, kBlue, kRed}},

    // 24 and 32 bits a pixel.
    {.name = "Info24Bit",
     .pixels = {0xFF, 0, 0, 0x56, 0x34, 0x12, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0, 0, 0},
     .expected = {kRed, kLime, kBlue, kOdd},
     .view = true},
    {.name = "V5Header24BitTopDown",
     .header_size = 124,
     .height = -2,
     .pixels = {0, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0x56, 0x34, 0x12, 0, 0},
     .expected = {kRed, kLime, kBlue, kOdd},
     .view = true},
    {.name = "Info24BitSkipsColorTable",
     .palette = PaletteOf(2),
     .colors_used = 2,
     .pixels = {0xFF, 0, 0, 0x56, 0x34, 0x12, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0, 0, 0},
     .expected = {kRed, kLime, kBlue, kOdd},
     .view = true},
    {.name = "Rgb32BitIgnoresFourthByte",
     .depth = 32,
     .pixels = {0xFF, 0, 0, 0x77, 0x56, 0x34, 0x12, 0x99, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0},
     .expected = {kRed, kLime, kBlue, kOdd},
     .view = true},
    {.name = "Bitfields32BitBgrxMasksInV4HeaderTopDown",
     .header_size = 108,
     .depth = 32,
     .compression = kBitfields,
     .height = -2,
     .masks = {0xFF0000, 0xFF00, 0xFF},
     .pixels = {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0, 0x56, 0x34, 0x12, 0},
     .expected = {kRed, kLime, kBlue, kOdd},
     .view = true},
    {.name = "Bitfields32BitRgbxMasks",
     .depth = 32,
     .compression = kBitfields,
     .masks = {0xFF, 0xFF00, 0xFF0000},
     .pixels = {0, 0, 0xFF, 0, 0x12, 0x34, 0x56, 0, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0},
     .expected = {kRed, kLime, kBlue, kOdd}},
    {.name = "AlphaBitfields32Bit101010InV3AlphaHeader",
     .header_size = 56,
     .depth = 32,
     .compression = kAlphaBitfields,
     .masks = {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000},
     .pixels = {0xFF, 0x03, 0, 0, 0x01, 0x00, 0x04, 0xE0,  // bottom: blue; 512/256/1 + alpha
                0, 0, 0xF0, 0x3F, 0, 0xFC, 0x0F, 0},       // top: red, lime
     .expected = {kRed, kLime, kBlue, ColorFromBgr(0, 64, 128)}},
    {.name = "Bitfields32BitFullWidthAndOneBitMasks",
     .depth = 32,
     .compression = kBitfields,
     .masks = {0xFFFFFFFF, 0, 0x1},
     .pixels = {0, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x80},
     .expected = {kMagenta, 0x000080, kBlack, kBlue}},

    // Run-length encoded; the stream paints from the bottom row up.
    {.name = "Rle8",
     .depth = 8,
     .compression = kRle8,
     .palette = PaletteOf(5),
     .colors_used = 5,
     .pixels = {0x01, 3, 0x01, 4,  // bottom row: two runs of one
                0x00, 0x00,        // end of line
                0x01, 1, 0x01, 2,  // top row
                0x00, 0x01},       // end of bitmap
     .expected = {kRed, kLime, kBlue, kWhite}},
    {.name = "Rle8LiteralPaddingAndClippedRun",
     .depth = 8,
     .compression = kRle8,
     .palette = PaletteOf(5),
     .colors_used = 5,
     .pixels = {0x00, 0x03, 3, 4, 1, 0x00,  // literal of 3, the last one clipped; pad byte
                0x00, 0x00,                 // end of line
                0x05, 2,                    // run of 5, 3 of them clipped
                0x00, 0x01},
     .expected = {kLime, kLime, kBlue, kWhite}},
    {.name = "Rle8DeltaLeavesUnpaintedBlack",
     .depth = 8,
     .compression = kRle8,
     .palette = PaletteOf(5),
     .colors_used = 5,
     .pixels = {0x01, 3, 0x00, 0x02, 0, 1,  // one pixel, then move up a row
                0x01, 2, 0x00, 0x01},
     .expected = {kBlack, kLime, kBlue, kBlack}},
    {.name = "Rle8WithoutEndOfBitmap",
     .depth = 8,
     .compression = kRle8,
     .palette = PaletteOf(5),
     .colors_used = 5,
     .pixels = {0x01, 3, 0x01, 4},
     .expected = {kBlack, kBlack, kBlue, kWhite}},
    {.name = "Rle8DeltaPastRightEdgeIsClipped",
     .depth = 8,
     .compression = kRle8,
     .palette = PaletteOf(5),
     .colors_used = 5,
     .pixels = {0x00, 0x02, 5, 0, 0x01, 1, 0x00, 0x00, 0x01, 2, 0x00, 0x01},
     .expected = {kLime, kBlack, kBlack, kBlack}},
    {.name = "Rle8DeltaPastTopEndsPainting",
     .depth = 8,
     .compression = kRle8,
     .palette = PaletteOf(5),
     .colors_used = 5,
     .pixels = {0x00, 0x02, 0, 7, 0x01, 1, 0x00, 0x01},
     .expected = {kBlack, kBlack, kBlack, kBlack}},
    {.name = "Rle8EndOfLinePastTopEndsPainting",
     .depth = 8,
     .compression = kRle8,
     .palette = PaletteOf(5),
     .colors_used = 5,
     .pixels = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 1, 0x00, 0x01},
     .expected = {kBlack, kBlack, kBlack, kBlack}},
    {.name = "Rle4",
     .depth = 4,
     .compression = kRle4,
     .palette = PaletteOf(5),
     .colors_used = 5,
     .pixels = {0x02, 0x34,              // run alternating 3, 4
                0x00, 0x00,              // end of line
                0x00, 0x03, 0x12, 0x40,  // literal 1, 2, 4 (clipped)
                0x00, 0x01},
     .expected = {kRed, kLime, kBlue, kWhite}},
    {.name = "V4HeaderRle4OddLiteralPadding",
     .header_size = 108,
     .depth = 4,
     .compression = kRle4,
     .palette = PaletteOf(5),
     .colors_used = 5,
     .pixels = {0x00, 0x05, 0x34, 0x12, 0x10, 0x00,  // literal of 5: 3 bytes and a pad byte
                0x00, 0x00, 0x03, 0x12, 0x00, 0x01},
     .expected = {kRed, kLime, kBlue, kWhite}},
};

// The name becomes the test's suffix, which gtest requires to be distinct and made of letters,
// digits and underscores.
std::string FixtureName(const testing::TestParamInfo<Fixture>& info) { return info.param.name; }

class DecodeFixture : public testing::TestWithParam<Fixture> {};

TEST_P(DecodeFixture, ReadsEveryPixel) {
  const Fixture& f = GetParam();
  const BmpResult result = Decode(BuildBmp(f));
  ASSERT_EQ(result.error, BmpError::kNone);
  ASSERT_TRUE(result.bitmap.HasGraphic());
  EXPECT_EQ(result.bitmap.Width(), 2);
  EXPECT_EQ(result.bitmap.Height(), 2);
  EXPECT_EQ(Corners(result.bitmap), f.expected);
  // Fixtures marked view must come back read in place (not writable); all the others must be
  // copies.
  EXPECT_EQ(result.bitmap.Writable(), !f.view) << "a view reads the file in place";
}

// Every proper prefix, from the empty file up to one byte short, must fail with kStreamRead and
// give no picture. The whole file is excluded by <.
TEST_P(DecodeFixture, EveryTruncationIsAStreamReadError) {
  const ByteVector file = BuildBmp(GetParam());
  for (std::size_t length = 0; length < file.size(); ++length) {
    const BmpResult result = Decode(ByteVector(file.begin(), file.begin() + length));
    EXPECT_EQ(result.error, BmpError::kStreamRead) << "length " << length;
    EXPECT_FALSE(result.bitmap.HasGraphic()) << "length " << length;
  }
}

// Damaged fields must give an error or a picture whose every pixel can be read;
// AddressSanitizer checks those reads stay inside the file.
TEST_P(DecodeFixture, SurvivesAnyDamagedByte) {
  const ByteVector file = BuildBmp(GetParam());
  for (std::size_t at = 0; at < file.size(); ++at) {
    // Zero, one, both sides of the sign bit, and all ones: the values most likely to push a size,
    // offset or count over an edge.
    for (std::uint8_t value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
      ByteVector damaged = file;
      damaged[at] = value;
      const BmpResult result = Decode(damaged);
      // Refusing the damaged file is acceptable. Only a picture the decoder accepted has its
      // pixels read.
      if (result.error != BmpError::kNone) continue;
      std::int64_t sum = 0;
      for (std::int32_t y = 0; y < result.bitmap.Height(); ++y)
        for (std::int32_t x = 0; x < result.bitmap.Width(); ++x) sum += result.bitmap.Pixel(x, y);
      // The sum keeps every Pixel call from being dropped. The check that matters is that
      // AddressSanitizer sees no read outside the file.
      EXPECT_GE(sum, 0) << "byte " << at << " = " << int{value};
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DecodeFixture, testing::ValuesIn(kFixtures), FixtureName);

// An unknown name throws, so a misspelt fixture in an error case fails the test rather than
// passing silently.
const Fixture& NamedFixture(const std::string& name) {
  for (const Fixture& f : kFixtures)
    if (f.name == name) return f;
  throw std::logic_error("no fixture " + name);
}

// Field positions from the start of the file.
constexpr std::size_t kOffBitsAt = 10;
// Offsets within the 14-byte file header and the info header. In a core header, width and height
// are 16-bit, so height sits at kWidthAt + 2, which CoreHeight0 uses.
constexpr std::size_t kHeaderSizeAt = 14;
constexpr std::size_t kWidthAt = 18;
constexpr std::size_t kHeightAt = 22;
constexpr std::size_t kPlanesAt = 26;
constexpr std::size_t kDepthAt = 28;
constexpr std::size_t kCompressionAt = 30;
constexpr std::size_t kImageSizeAt = 34;

void PutU16(ByteVector& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void PutU32(ByteVector& b, std::size_t at, std::uint32_t v) {
  PutU16(b, at, v);
  PutU16(b, at + 2, v >> 16);
}

// Keeps the two's complement bits of a negative size, e.g. -2 becomes 0xFFFFFFFE.
std::uint32_t AsField(std::int32_t v) { return static_cast<std::uint32_t>(v); }

constexpr std::int32_t kMaxSide = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMinInt = std::numeric_limits<std::int32_t>::min();

struct ErrorCase {
  std::string name;
  std::string fixture;
  std::function<void(ByteVector&)> damage;
  BmpError expected;
};

// The position and value are captured by copy, so the function outlives this call.
std::function<void(ByteVector&)> SetU32(std::size_t at, std::uint32_t v) {
  return [=](ByteVector& b) { PutU32(b, at, v); };
}

std::function<void(ByteVector&)> SetU16(std::size_t at, std::uint32_t v) {
  return [=](ByteVector& b) { PutU16(b, at, v); };
}

std::function<void(ByteVector&)> SetSize(std::int32_t width, std::int32_t height) {
  return [=](ByteVector& b) {
    PutU32(b, kWidthAt, AsField(width));
    PutU32(b, kHeightAt, AsField(height));
  };
}

// Header sizes 41 and 64 are not known sizes. HeaderLongerThanFile claims 124 header bytes in a
// 70-byte file, so it reads past the end rather than being invalid. Info24Bit's header ends at 54
// and its file at 70, so offset 20 is inside the header and 70 or more reads past the end. Huge
// uncompressed sizes fail as read errors, because the file cannot hold their rows. Huge RLE sizes
// are refused as not valid by the pixels-per-file-byte bound. The Rle8 stream is 12 bytes, so
// image size 13 runs past it and 3 cuts its second run.
const std::vector<ErrorCase> kErrorCases = {
    {"Signature", "Info24Bit", SetU16(0, 'B' | ('A' << 8)), BmpError::kNotValid},
    {"HeaderSize0", "Info24Bit", SetU32(kHeaderSizeAt, 0), BmpError::kNotValid},
    {"HeaderSize41", "Info24Bit", SetU32(kHeaderSizeAt, 41), BmpError::kNotValid},
    {"HeaderSize64", "Info24Bit", SetU32(kHeaderSizeAt, 64), BmpError::kNotValid},
    {"HeaderLongerThanFile", "Info24Bit", SetU32(kHeaderSizeAt, 124), BmpError::kStreamRead},
    {"Planes0", "Info24Bit", SetU16(kPlanesAt, 0), BmpError::kNotValid},
    {"Planes2", "Info24Bit", SetU16(kPlanesAt, 2), BmpError::kNotValid},
    {"Depth0", "Info24Bit", SetU16(kDepthAt, 0), BmpError::kNotValid},
    {"Depth3", "Info24Bit", SetU16(kDepthAt, 3), BmpError::kNotValid},
    {"Depth48", "Info24Bit", SetU16(kDepthAt, 48), BmpError::kNotValid},
    {"CompressionJpeg", "Info24Bit", SetU32(kCompressionAt, 4), BmpError::kNotValid},
    {"CompressionPng", "Info24Bit", SetU32(kCompressionAt, 5), BmpError::kNotValid},
    {"Compression7", "Info24Bit", SetU32(kCompressionAt, 7), BmpError::kNotValid},
    {"BitfieldsAt24Bit", "Info24Bit", SetU32(kCompressionAt, kBitfields), BmpError::kNotValid},
    {"BitfieldsAt8Bit", "Info8Bit", SetU32(kCompressionAt, kBitfields), BmpError::kNotValid},
    {"Rle8At24Bit", "Info24Bit", SetU32(kCompressionAt, kRle8), BmpError::kNotValid},
    {"Rle8At4Bit", "Rle8", SetU16(kDepthAt, 4), BmpError::kNotValid},
    {"Rle4At8Bit", "Rle8", SetU32(kCompressionAt, kRle4), BmpError::kNotValid},
    {"RleTopDown", "Rle8", SetU32(kHeightAt, AsField(-2)), BmpError::kNotValid},
    {"Width0", "Info24Bit", SetU32(kWidthAt, 0), BmpError::kNotValid},
    {"WidthNegative", "Info24Bit", SetU32(kWidthAt, AsField(-2)), BmpError::kNotValid},
    {"Height0", "Info24Bit", SetU32(kHeightAt, 0), BmpError::kNotValid},
    {"HeightMinInt", "Info24Bit", SetU32(kHeightAt, AsField(kMinInt)), BmpError::kNotValid},
    {"CoreWidth0", "Core24Bit", SetU16(kWidthAt, 0), BmpError::kNotValid},
    {"CoreHeight0", "Core24Bit", SetU16(kWidthAt + 2, 0), BmpError::kNotValid},
    {"OffsetZero", "Info24Bit", SetU32(kOffBitsAt, 0), BmpError::kNotValid},
    {"OffsetInsideHeader", "Info24Bit", SetU32(kOffBitsAt, 20), BmpError::kNotValid},
    {"OffsetInsideMasks", "Bitfields16Bit565", SetU32(kOffBitsAt, 58), BmpError::kNotValid},
    {"OffsetInsidePalette", "Info8Bit", SetU32(kOffBitsAt, 58), BmpError::kNotValid},
    {"OffsetAtFileEnd", "Info24Bit", SetU32(kOffBitsAt, 70), BmpError::kStreamRead},
    {"OffsetPastFileEnd", "Info24Bit", SetU32(kOffBitsAt, 71), BmpError::kStreamRead},
    {"OffsetMax", "Info24Bit", SetU32(kOffBitsAt, 0xFFFFFFFF), BmpError::kStreamRead},
    // Huge sizes in a tiny file: refused before anything is allocated.
    {"MaxWidth24Bit", "Info24Bit", SetSize(kMaxSide, 2), BmpError::kStreamRead},
    {"MaxHeight24Bit", "Info24Bit", SetSize(2, kMaxSide), BmpError::kStreamRead},
    {"MaxSize24Bit", "Info24Bit", SetSize(kMaxSide, kMaxSide), BmpError::kStreamRead},
    {"MaxSizeTopDown24Bit", "Info24Bit", SetSize(kMaxSide, -kMaxSide), BmpError::kStreamRead},
    {"MaxSize1Bit", "V5Header1BitTopDown", SetSize(kMaxSide, kMaxSide), BmpError::kStreamRead},
    {"MaxSize8Bit", "Info8Bit", SetSize(kMaxSide, kMaxSide), BmpError::kStreamRead},
    {"MaxSize16Bit", "Bitfields16Bit565", SetSize(kMaxSide, kMaxSide), BmpError::kStreamRead},
    {"MaxSizeRle8", "Rle8", SetSize(kMaxSide, kMaxSide), BmpError::kNotValid},
    {"MaxSizeRle4", "Rle4", SetSize(kMaxSide, 1), BmpError::kNotValid},
    {"RleImageSizePastFileEnd", "Rle8", SetU32(kImageSizeAt, 13), BmpError::kStreamRead},
    {"RleStreamEndsInsideRun", "Rle8", SetU32(kImageSizeAt, 3), BmpError::kStreamRead},
    {"RleStreamEndsInsideLiteral", "Rle8LiteralPaddingAndClippedRun", SetU32(kImageSizeAt, 5),
     BmpError::kStreamRead},
    {"RleStreamEndsInsideDelta", "Rle8DeltaLeavesUnpaintedBlack", SetU32(kImageSizeAt, 5),
     BmpError::kStreamRead},
};

std::string ErrorCaseName(const testing::TestParamInfo<ErrorCase>& info) { return info.param.name; }

class DecodeError : public testing::TestWithParam<ErrorCase> {};

// Each damaged file must produce exactly the expected error and no picture at all.
TEST_P(DecodeError, IsReportedAsAValue) {
  const ErrorCase& c = GetParam();
  ByteVector file = BuildBmp(NamedFixture(c.fixture));
  c.damage(file);
  const BmpResult result = Decode(file);
  EXPECT_EQ(result.error, c.expected);
  EXPECT_FALSE(result.bitmap.HasGraphic());
}

INSTANTIATE_TEST_SUITE_P(Cases, DecodeError, testing::ValuesIn(kErrorCases), ErrorCaseName);

TEST(DecodeBmp, ErrorTexts) {
  const std::vector<std::pair<BmpError, std::string>> texts = {
      {BmpError::kStreamRead, "Stream read error"},
      {BmpError::kNotValid, "Bitmap image is not valid"},
      {BmpError::kTooLarge, "Bitmap image is too large for memory"},
  };
  for (const auto& [error, text] : texts) EXPECT_EQ(BmpErrorText(error), text);
}

// The bound is pixels per byte of the whole file: exactly at it decodes, one more is refused.
TEST(DecodeBmp, RlePictureSizeIsBoundByFileSize) {
  ByteVector file = BuildBmp(NamedFixture("Rle8"));
  // Width 1 makes the height the pixel count. The Rle8 file is 14 + 40 + 20 + 12 = 86 bytes, so
  // the limit is 86 times the per-byte bound.
  const auto limit = static_cast<std::int32_t>(file.size() * kMaxRlePixelsPerFileByte);
  PutU32(file, kWidthAt, 1);
  PutU32(file, kHeightAt, AsField(limit));
  const BmpResult at_limit = Decode(file);
  ASSERT_EQ(at_limit.error, BmpError::kNone);
  EXPECT_EQ(at_limit.bitmap.Height(), limit);
  // The stream paints from the bottom row, y = limit - 1. Its first run is index 3 (blue), and the
  // second run falls past width 1. Rows the stream never reaches, such as y = 0, stay black.
  EXPECT_EQ(at_limit.bitmap.Pixel(0, limit - 1), kBlue);  // the stream's first pixel
  EXPECT_EQ(at_limit.bitmap.Pixel(0, 0), kBlack);

  PutU32(file, kHeightAt, AsField(limit + 1));
  // One pixel over the bound is refused as not valid, before anything is decoded.
  EXPECT_EQ(Decode(file).error, BmpError::kNotValid);
}

TEST(DecodeBmp, WideRowsUseTheWholeRowAndItsPadding) {
  // 3 x 1 at 4 bits: one row of 2 bytes of pixels padded to 4, read from the high nibble.
  Fixture f = NamedFixture("Info4Bit");
  f.height = 1;
  // The bytes hold indices 1, 2 and 3 (red, lime, blue). The third pixel is the high nibble of the
  // second byte, and the last two bytes are row padding.
  f.pixels = {0x12, 0x30, 0, 0};
  ByteVector file = BuildBmp(f);
  PutU32(file, kWidthAt, 3);
  const BmpResult result = Decode(file);
  ASSERT_EQ(result.error, BmpError::kNone);
  EXPECT_EQ(result.bitmap.Pixel(0, 0), kRed);
  EXPECT_EQ(result.bitmap.Pixel(1, 0), kLime);
  EXPECT_EQ(result.bitmap.Pixel(2, 0), kBlue);
  // x = 3 lies outside the 3-wide picture, where Pixel gives -1.
  EXPECT_EQ(result.bitmap.Pixel(3, 0), -1);
}

// A temporary folder for files the loader reads; removed with the test.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = testing::TempDir() + "bmp_reader_XXXXXX";
    // mkdtemp creates the folder and writes its unique name over the XXXXXX in place, so the
    // pattern then holds the folder's path.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  // Copying is deleted, so exactly one object removes the folder and everything in it.
  ~TempFolder() { std::filesystem::remove_all(path_); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // Path("") names the folder itself (with a trailing separator), which the tests use as a path
  // that opens as a directory.
  std::string Path(const std::string& name) const { return (path_ / name).string(); }

  std::string Write(const std::string& name, const ByteVector& bytes) const {
    std::ofstream out(Path(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return Path(name);
  }

  // A file of `size` bytes that takes no disk space except `head` at its start
  // and `marks` (offset, bytes); false where the file system cannot do that.
  bool WriteSparse(const std::string& name, std::uint64_t size, const ByteVector& head,
                   const std::vector<std::pair<std::uint64_t, ByteVector>>& marks = {}) const {
    const int fd = ::open(Path(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    // ftruncate sets the size without writing data, which leaves a hole. ok chains the steps, so a
    // failed step skips the later writes while the descriptor is still closed.
    bool ok = ::ftruncate(fd, static_cast<off_t>(size)) == 0 && WriteAt(fd, 0, head);
    for (const auto& [offset, bytes] : marks) ok = ok && WriteAt(fd, offset, bytes);
    ::close(fd);
    return ok;
  }

 private:
  static bool WriteAt(int fd, std::uint64_t offset, const ByteVector& bytes) {
    // A short write counts as failure, as does -1.
    const auto written = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    return written == static_cast<ssize_t>(bytes.size());
  }

  std::filesystem::path path_;
};

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

TEST(MappedFile, MapsTheWholeFile) {
  TempFolder folder;
  const ByteVector content = {'q', 'u', 'a', 'd', 0, 0xFF};
  const MappedFile::OpenResult opened = MappedFile::Open(folder.Write("six", content));
  ASSERT_TRUE(opened.file) << opened.error;
  const auto bytes = opened.file->Bytes();
  EXPECT_EQ(ByteVector(bytes.begin(), bytes.end()), content);
}

TEST(MappedFile, ZeroLengthFileIsAnEmptySpan) {
  TempFolder folder;
  const MappedFile::OpenResult opened = MappedFile::Open(folder.Write("empty", {}));
  ASSERT_TRUE(opened.file) << opened.error;
  EXPECT_TRUE(opened.file->Bytes().empty());
}

TEST(MappedFile, FailuresCarryErrno) {
  TempFolder folder;
  const MappedFile::OpenResult missing = MappedFile::Open(folder.Path("missing.bmp"));
  EXPECT_FALSE(missing.file);
  EXPECT_EQ(missing.error, ENOENT);
  // Opening the folder itself must fail with EISDIR rather than map it.
  const MappedFile::OpenResult folder_itself = MappedFile::Open(folder.Path(""));
  EXPECT_FALSE(folder_itself.file);
  EXPECT_EQ(folder_itself.error, EISDIR);
}

TEST(MappedFile, MapsFilesLargerThan4GiB) {
  TempFolder folder;
  // Past 4 GiB, so the size, offsets and span need 64 bits. Only the first and last bytes are
  // written.
  const std::uint64_t size = 5 * kGiB + 3;
  if (!folder.WriteSparse("big", size, {0x11}, {{size - 1, {0x22}}}))
    GTEST_SKIP() << "no sparse files here";
  const MappedFile::OpenResult opened = MappedFile::Open(folder.Path("big"));
  ASSERT_TRUE(opened.file) << opened.error;
  const auto bytes = opened.file->Bytes();
  ASSERT_EQ(bytes.size(), size);
  EXPECT_EQ(bytes.front(), 0x11);
  // The byte at 4 GiB lies in the hole and reads zero; a 32-bit offset that wrapped would land on
  // the first byte, 0x11, instead.
  EXPECT_EQ(bytes[4 * kGiB], 0);
  EXPECT_EQ(bytes.back(), 0x22);
}

template <typename Error>
std::string LoadErrorText(const std::string& path) {
  // Only Error is caught; other exceptions propagate, and a load that succeeds gives "no error".
  try {
    LoadBitmapFile(path, PictureReading::kMapOrStream);
  } catch (const Error& e) {
    return e.what();
  }
  return "no error";
}

TEST(LoadBitmapFile, CannotOpenNamesThePathAsGiven) {
  TempFolder folder;
  const std::string missing = folder.Path("no such picture.bmp");
  // The message repeats the path exactly as given, spaces and trailing separator included.
  EXPECT_EQ(LoadErrorText<EFormError>(missing), "Cannot open file " + missing);
  const std::string folder_path = folder.Path("");
  EXPECT_EQ(LoadErrorText<EFormError>(folder_path), "Cannot open file " + folder_path);
}

TEST(LoadBitmapFile, ZeroLengthFileIsAnEmptyPicture) {
  TempFolder folder;
  // An empty file is an empty picture that still has a graphic, not a read error.
  const TBitmap picture = LoadBitmapFile(folder.Write("empty.bmp", {}), PictureReading::kMapOrStream);
  EXPECT_TRUE(picture.HasGraphic());
  EXPECT_EQ(picture.Width(), 0);
  EXPECT_EQ(picture.Height(), 0);
}

TEST(LoadBitmapFile, ReadsPalettePictures) {
  TempFolder folder;
  const TBitmap picture = LoadBitmapFile(folder.Write("p.bmp", BuildBmp(NamedFixture("Info8Bit"))), PictureReading::kMapOrStream);
  EXPECT_EQ(Corners(picture), (std::array<TColor, 4>{kRed, kLime, kBlue, kWhite}));
}

TEST(LoadBitmapFile, ViewKeepsTheFileMappedAfterItIsRemoved) {
  TempFolder folder;
  const std::string path = folder.Write("v.bmp", BuildBmp(NamedFixture("Info24Bit")));
  const TBitmap picture = LoadBitmapFile(path, PictureReading::kMapOrStream);
  // Removing the file's name after mapping leaves the mapping readable, so the view still reads
  // its pixels.
  std::filesystem::remove(path);
  EXPECT_FALSE(picture.Writable());
  EXPECT_EQ(Corners(picture), (std::array<TColor, 4>{kRed, kLime, kBlue, kOdd}));
}

TEST(LoadBitmapFile, DecoderErrorsBecomeExceptions) {
  TempFolder folder;
  ByteVector not_valid = BuildBmp(NamedFixture("Info24Bit"));
  PutU16(not_valid, kDepthAt, 3);
  // The first 20 bytes stop inside the width field, so the cut file is a read error before the
  // depth is checked.
  const ByteVector truncated(not_valid.begin(), not_valid.begin() + 20);
  EXPECT_EQ(LoadErrorText<EFormError>(folder.Write("bad.bmp", not_valid)),
            "Bitmap image is not valid");
  EXPECT_EQ(LoadErrorText<EFormError>(folder.Write("cut.bmp", truncated)), "Stream read error");
}

// The header of a 1-bit or RLE8 picture whose pixel data the (sparse) file really holds.
ByteVector HugeHeader(const std::string& fixture, std::int32_t width, std::int32_t height,
                      std::uint32_t image_size) {
  ByteVector header = BuildBmp(NamedFixture(fixture));
  PutU32(header, kWidthAt, AsField(width));
  PutU32(header, kHeightAt, AsField(height));
  PutU32(header, kImageSizeAt, image_size);
  // Reads only the low 16 bits of bfOffBits, enough for these fixtures' offsets. Resizing to it
  // keeps the header and palette and drops the stored pixels, whose place the sparse file fills
  // with zeros.
  const std::uint32_t offset = header[kOffBitsAt] | (header[kOffBitsAt + 1] << 8);
  header.resize(offset);
  return header;
}

TEST(LoadBitmapFile, PicturesAbove2To30PixelsAreTooLarge) {
  TempFolder folder;
  struct Huge {
    std::string fixture;
    std::int32_t width;
    std::int32_t height;
    std::uint64_t data_size;
  };
  const std::vector<Huge> cases = {
      {"V5Header1BitTopDown", 65536, 16385, 8192ull * 16385},  // 1 bit: 8 KiB a row
      {"Rle8", 32768, 32769, 5ull << 20},  // within the RLE bound of a 5 MiB file
  };
  for (const Huge& c : cases) {
    const ByteVector header =
        HugeHeader(c.fixture, c.width, c.height, static_cast<std::uint32_t>(c.data_size));
    // The same name is reused for each case; opening with O_TRUNC replaces the previous file.
    if (!folder.WriteSparse("huge.bmp", header.size() + c.data_size, header))
      GTEST_SKIP() << "no sparse files here";
    EXPECT_EQ(LoadErrorText<EOutOfResources>(folder.Path("huge.bmp")),
              "Bitmap image is too large for memory")
        << c.fixture;
  }
}

// 65536 x 65536 at 24 bits is 12 GiB: read in place, never copied.
TEST(LoadBitmapFile, LargestPicturesAreReadInPlace) {
  TempFolder folder;
  const std::int32_t side = 65536;
  // 3 * 65536 = 196608 bytes is already a multiple of 4, so rows need no padding. The pixels total
  // 12 GiB.
  const std::uint64_t stride = 3ull * side;
  const ByteVector header = HugeHeader("Info24Bit", side, side, 0);
  // Rows are stored bottom-up, so the last pixel of the last stored row is the top-right one.
  const std::uint64_t top_right = header.size() + (side - 1) * stride + (side - 1) * 3;
  // The first stored pixel's bytes FF 0 0 are B, G, R, which makes it blue. The last pixel's 0 0
  // FF make it red.
  if (!folder.WriteSparse("giant.bmp", header.size() + stride * side, header,
                          {{header.size(), {0xFF, 0, 0}}, {top_right, {0, 0, 0xFF}}}))
    GTEST_SKIP() << "no sparse files here";
  const TBitmap picture = LoadBitmapFile(folder.Path("giant.bmp"), PictureReading::kMapOrStream);
  EXPECT_FALSE(picture.Writable());
  EXPECT_EQ(picture.Width(), side);
  EXPECT_EQ(picture.Height(), side);
  EXPECT_EQ(picture.Pixel(0, side - 1), kBlue);  // first stored pixel: bottom-left
  EXPECT_EQ(picture.Pixel(side - 1, 0), kRed);   // last stored pixel: top-right
  // The centre lies in the file's hole, so its zero bytes read as black.
  EXPECT_EQ(picture.Pixel(side / 2, side / 2), kBlack);
}

}  // namespace
}  // namespace forms
