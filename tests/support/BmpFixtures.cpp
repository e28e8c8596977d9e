#include "tests/support/BmpFixtures.h"

#include <stdexcept>
#include <utility>

#include "tests/support/Colours.h"

namespace test_support {
namespace {

using forms::ColorFromBgr;
using forms::TColor;

// Palette entry 0 is not black, so an unpainted pixel is told apart from index 0.
constexpr TColor kSlate = 0x403020;
constexpr TColor kMagenta = 0xFF00FF;
constexpr TColor kGrey132 = 0x848484;  // 16 of 31 scaled to 8 bits

// The first entries are the colours named above; the rest are filler.
std::vector<TColor> PaletteOf(std::size_t count) {
  std::vector<TColor> palette = {kSlate, kRed, kGreen, kBlue, kWhite};
  palette.resize(count, 0x0F0F0F);
  return palette;
}

// Appends little-endian fields, so a builder reads like the file's layout.
class ByteWriter {
 public:
  ByteWriter& U8(std::uint32_t v) {
    bytes_.push_back(static_cast<std::uint8_t>(v));
    return *this;
  }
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

std::uint32_t MaskOrZero(const BmpFixture& f, std::size_t i) {
  return i < f.masks.size() ? f.masks[i] : 0;
}

void WriteCoreHeader(ByteWriter& w, const BmpFixture& f) {
  w.U32(12);        // bcSize
  w.U16(2);         // bcWidth
  w.U16(f.height);  // bcHeight
  w.U16(1);         // bcPlanes
  w.U16(f.depth);   // bcBitCount
}

void WriteInfoHeader(ByteWriter& w, const BmpFixture& f) {
  w.U32(f.header_size);                                // biSize
  w.U32(2);                                            // biWidth
  w.U32(static_cast<std::uint32_t>(f.height));         // biHeight
  w.U16(1);                                            // biPlanes
  w.U16(f.depth);                                      // biBitCount
  w.U32(f.compression);                                // biCompression
  w.U32(static_cast<std::uint32_t>(f.pixels.size()));  // biSizeImage
  w.U32(2835).U32(2835);                               // biXPelsPerMeter, biYPelsPerMeter
  w.U32(f.colors_used);                                // biClrUsed
  w.U32(0);                                            // biClrImportant
  if (f.header_size == 40) {
    for (std::uint32_t mask : f.masks) w.U32(mask);  // masks follow a 40-byte header
    return;
  }
  w.U32(MaskOrZero(f, 0)).U32(MaskOrZero(f, 1)).U32(MaskOrZero(f, 2));  // red, green, blue
  if (f.header_size == 52) return;
  w.U32(MaskOrZero(f, 3));      // alpha mask
  w.Zeros(f.header_size - 56);  // colour space, endpoints, gamma, intent, profile: unused
}

}  // namespace

ByteVector BuildBmp(const BmpFixture& f) {
  const bool core = f.header_size == 12;
  const std::size_t masks_after_header = f.header_size == 40 ? 4 * f.masks.size() : 0;
  const std::size_t entry_size = core ? 3 : 4;
  const auto offset = static_cast<std::uint32_t>(14 + f.header_size + masks_after_header +
                                                 entry_size * f.palette.size() + f.gap);
  ByteWriter w;
  w.U8('B').U8('M');                                            // bfType
  w.U32(offset + static_cast<std::uint32_t>(f.pixels.size()));  // bfSize
  w.U16(0).U16(0);                                              // bfReserved1, bfReserved2
  w.U32(offset);                                                // bfOffBits
  if (core)
    WriteCoreHeader(w, f);
  else
    WriteInfoHeader(w, f);
  for (TColor c : f.palette) {
    w.U8(c >> 16).U8(c >> 8).U8(c);  // B, G, R
    if (!core) w.U8(0);              // reserved
  }
  return w.Zeros(f.gap).Append(f.pixels).Take();
}

const std::vector<BmpFixture>& BmpFixtures() {
  static const std::vector<BmpFixture> fixtures = {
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
       .expected = {kRed, kGreen, kBlue, kWhite}},
      {.name = "Core8Bit",
       .header_size = 12,
       .depth = 8,
       .palette = PaletteOf(256),
       .pixels = {3, 4, 0, 0, 1, 2, 0, 0},
       .expected = {kRed, kGreen, kBlue, kWhite}},
      {.name = "Core24Bit",
       .header_size = 12,
       .pixels = {0xFF, 0, 0, 0x56, 0x34, 0x12, 0, 0,  // bottom: blue, odd, 2 bytes padding
                  0, 0, 0xFF, 0, 0xFF, 0, 0, 0},       // top: red, lime
       .expected = {kRed, kGreen, kBlue, kOdd},
       .view = true},
      {.name = "Info2Bit",
       .depth = 2,
       .palette = PaletteOf(4),
       .colors_used = 4,
       .pixels = {0xC0, 0, 0, 0,   // bottom: 3, 0
                  0x60, 0, 0, 0},  // top: 1, 2
       .expected = {kRed, kGreen, kBlue, kSlate}},
      {.name = "Info4Bit",
       .depth = 4,
       .palette = PaletteOf(5),
       .colors_used = 5,
       .pixels = {0x34, 0, 0, 0, 0x12, 0, 0, 0},
       .expected = {kRed, kGreen, kBlue, kWhite}},
      {.name = "Info8Bit",
       .depth = 8,
       .palette = PaletteOf(5),
       .colors_used = 5,
       .pixels = {3, 4, 0, 0, 1, 2, 0, 0},
       .expected = {kRed, kGreen, kBlue, kWhite}},
      {.name = "Info8BitTopDown",
       .depth = 8,
       .height = -2,
       .palette = PaletteOf(5),
       .colors_used = 5,
       .pixels = {1, 2, 0, 0, 3, 4, 0, 0},
       .expected = {kRed, kGreen, kBlue, kWhite}},
      {.name = "V3Header8Bit",
       .header_size = 52,
       .depth = 8,
       .palette = PaletteOf(5),
       .colors_used = 5,
       .pixels = {3, 4, 0, 0, 1, 2, 0, 0},
       .expected = {kRed, kGreen, kBlue, kWhite}},
      {.name = "V3AlphaHeader4BitTopDown",
       .header_size = 56,
       .depth = 4,
       .height = -2,
       .palette = PaletteOf(5),
       .colors_used = 5,
       .pixels = {0x12, 0, 0, 0, 0x34, 0, 0, 0},
       .expected = {kRed, kGreen, kBlue, kWhite}},
      {.name = "V4Header8Bit",
       .header_size = 108,
       .depth = 8,
       .palette = PaletteOf(5),
       .colors_used = 5,
       .pixels = {3, 4, 0, 0, 1, 2, 0, 0},
       .expected = {kRed, kGreen, kBlue, kWhite}},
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
       .expected = {kRed, kGreen, kBlue, kSlate}},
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
       .expected = {kRed, kGreen, kBlue, kWhite}},

      // 16 bits a pixel.
      {.name = "Rgb16Bit555",
       .depth = 16,
       .pixels = {0x1F, 0x00, 0x10, 0x42,   // bottom: blue, 16/16/16 grey
                  0x00, 0x7C, 0xE0, 0x03},  // top: red, lime
       .expected = {kRed, kGreen, kBlue, kGrey132}},
      {.name = "Bitfields16Bit565",
       .depth = 16,
       .compression = kBitfields,
       .masks = {0xF800, 0x07E0, 0x001F},
       .pixels = {0x1F, 0x00, 0x10, 0x84, 0x00, 0xF8, 0xE0, 0x07},
       .expected = {kRed, kGreen, kBlue, ColorFromBgr(132, 130, 132)}},
      {.name = "Bitfields16Bit444InV3Header",
       .header_size = 52,
       .depth = 16,
       .compression = kBitfields,
       .masks = {0x0F00, 0x00F0, 0x000F},
       .pixels = {0x0F, 0x00, 0x41, 0x08, 0x00, 0x0F, 0xF0, 0x00},
       .expected = {kRed, kGreen, kBlue, ColorFromBgr(17, 68, 136)}},
      {.name = "AlphaBitfields16Bit1555IgnoresAlpha",
       .depth = 16,
       .compression = kAlphaBitfields,
       .masks = {0x7C00, 0x03E0, 0x001F, 0x8000},
       .pixels = {0x1F, 0x80, 0x10, 0x42, 0x00, 0xFC, 0xE0, 0x83},
       .expected = {kRed, kGreen, kBlue, kGrey132}},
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
       .expected = {kRed, kGreen, kBlue, kOdd},
       .view = true},
      {.name = "V5Header24BitTopDown",
       .header_size = 124,
       .height = -2,
       .pixels = {0, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0x56, 0x34, 0x12, 0, 0},
       .expected = {kRed, kGreen, kBlue, kOdd},
       .view = true},
      {.name = "Info24BitSkipsColorTable",
       .palette = PaletteOf(2),
       .colors_used = 2,
       .pixels = {0xFF, 0, 0, 0x56, 0x34, 0x12, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0, 0, 0},
       .expected = {kRed, kGreen, kBlue, kOdd},
       .view = true},
      {.name = "Rgb32BitIgnoresFourthByte",
       .depth = 32,
       .pixels = {0xFF, 0, 0, 0x77, 0x56, 0x34, 0x12, 0x99, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0},
       .expected = {kRed, kGreen, kBlue, kOdd},
       .view = true},
      {.name = "Bitfields32BitBgrxMasksInV4HeaderTopDown",
       .header_size = 108,
       .depth = 32,
       .compression = kBitfields,
       .height = -2,
       .masks = {0xFF0000, 0xFF00, 0xFF},
       .pixels = {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0, 0x56, 0x34, 0x12, 0},
       .expected = {kRed, kGreen, kBlue, kOdd},
       .view = true},
      {.name = "Bitfields32BitRgbxMasks",
       .depth = 32,
       .compression = kBitfields,
       .masks = {0xFF, 0xFF00, 0xFF0000},
       .pixels = {0, 0, 0xFF, 0, 0x12, 0x34, 0x56, 0, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0},
       .expected = {kRed, kGreen, kBlue, kOdd}},
      {.name = "AlphaBitfields32Bit101010InV3AlphaHeader",
       .header_size = 56,
       .depth = 32,
       .compression = kAlphaBitfields,
       .masks = {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000},
       .pixels = {0xFF, 0x03, 0, 0, 0x01, 0x00, 0x04, 0xE0,  // bottom: blue; 512/256/1 + alpha
                  0, 0, 0xF0, 0x3F, 0, 0xFC, 0x0F, 0},       // top: red, lime
       .expected = {kRed, kGreen, kBlue, ColorFromBgr(0, 64, 128)}},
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
       .expected = {kRed, kGreen, kBlue, kWhite}},
      {.name = "Rle8LiteralPaddingAndClippedRun",
       .depth = 8,
       .compression = kRle8,
       .palette = PaletteOf(5),
       .colors_used = 5,
       .pixels = {0x00, 0x03, 3, 4, 1, 0x00,  // literal of 3, the last one clipped; pad byte
                  0x00, 0x00,                 // end of line
                  0x05, 2,                    // run of 5, 3 of them clipped
                  0x00, 0x01},
       .expected = {kGreen, kGreen, kBlue, kWhite}},
      {.name = "Rle8DeltaLeavesUnpaintedBlack",
       .depth = 8,
       .compression = kRle8,
       .palette = PaletteOf(5),
       .colors_used = 5,
       .pixels = {0x01, 3, 0x00, 0x02, 0, 1,  // one pixel, then move up a row
                  0x01, 2, 0x00, 0x01},
       .expected = {kBlack, kGreen, kBlue, kBlack}},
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
       .expected = {kGreen, kBlack, kBlack, kBlack}},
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
       .expected = {kRed, kGreen, kBlue, kWhite}},
      {.name = "V4HeaderRle4OddLiteralPadding",
       .header_size = 108,
       .depth = 4,
       .compression = kRle4,
       .palette = PaletteOf(5),
       .colors_used = 5,
       .pixels = {0x00, 0x05, 0x34, 0x12, 0x10, 0x00,  // literal of 5: 3 bytes and a pad byte
                  0x00, 0x00, 0x03, 0x12, 0x00, 0x01},
       .expected = {kRed, kGreen, kBlue, kWhite}},
  };
  return fixtures;
}

const BmpFixture& NamedBmpFixture(const std::string& name) {
  for (const BmpFixture& f : BmpFixtures())
    if (f.name == name) return f;
  throw std::logic_error("no fixture " + name);
}

void PutU16(ByteVector& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void PutU32(ByteVector& b, std::size_t at, std::uint32_t v) {
  PutU16(b, at, v);
  PutU16(b, at + 2, v >> 16);
}

}  // namespace test_support
