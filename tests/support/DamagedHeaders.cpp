#include "tests/support/DamagedHeaders.h"

#include <cstdint>
#include <limits>

namespace test_support {
namespace {

using quadmesh::pictures::DecodeError;

constexpr std::int32_t kMaxSide = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMinInt = std::numeric_limits<std::int32_t>::min();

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

// Reads as an 8-bit picture whose palette has 2^31 entries.
std::function<void(ByteVector&)> PaletteOf2To31At8Bit() {
  return [](ByteVector& b) {
    PutU16(b, kDepthAt, 8);
    PutU32(b, kColorsUsedAt, 0x80000000);
  };
}

}  // namespace

ByteVector DamagedHeader::File() const {
  ByteVector file = BuildBmp(NamedBmpFixture(fixture));
  damage(file);
  return file;
}

const std::vector<DamagedHeader>& DamagedHeaders() {
  static const std::vector<DamagedHeader> cases = {
      // "BA" is no format's signature: the command names the file as no picture.
      {"Signature", "Info24Bit", SetU16(0, 'B' | ('A' << 8)), DecodeError::kNotValid,
       "test.bmp is not a picture this program reads (BMP, PNG, TIFF, PBM/PGM/PPM/PAM, JPEG)"},
      {"HeaderSize0", "Info24Bit", SetU32(kHeaderSizeAt, 0), DecodeError::kNotValid},
      {"HeaderSize41", "Info24Bit", SetU32(kHeaderSizeAt, 41), DecodeError::kNotValid},
      {"HeaderSize60", "Info24Bit", SetU32(kHeaderSizeAt, 60), DecodeError::kNotValid},
      {"HeaderSize200", "Info24Bit", SetU32(kHeaderSizeAt, 200), DecodeError::kNotValid},
      {"HeaderLongerThanFile", "Info24Bit", SetU32(kHeaderSizeAt, 124), DecodeError::kStreamRead},
      {"Planes0", "Info24Bit", SetU16(kPlanesAt, 0), DecodeError::kNotValid},
      {"Planes2", "Info24Bit", SetU16(kPlanesAt, 2), DecodeError::kNotValid},
      {"Depth0", "Info24Bit", SetU16(kDepthAt, 0), DecodeError::kNotValid},
      {"Depth3", "Info24Bit", SetU16(kDepthAt, 3), DecodeError::kNotValid},
      {"Depth7", "Info24Bit", SetU16(kDepthAt, 7), DecodeError::kNotValid},
      {"Depth48", "Info24Bit", SetU16(kDepthAt, 48), DecodeError::kNotValid},
      {"Depth64RowsPastFileEnd", "Info24Bit", SetU16(kDepthAt, 64), DecodeError::kStreamRead},
      {"Depth0NotEmbedded", "Info24Bit", SetU16(kDepthAt, 0), DecodeError::kNotValid},
      {"CompressionJpeg", "Info24Bit", SetU32(kCompressionAt, 4), DecodeError::kNotValid,
       "Not a JPEG file: starts with 0xff 0x00"},
      {"CompressionPng", "Info24Bit", SetU32(kCompressionAt, 5), DecodeError::kNotValid,
       "not a PNG signature"},
      {"Compression7", "Info24Bit", SetU32(kCompressionAt, 7), DecodeError::kNotValid},
      {"Compression9", "Info24Bit", SetU32(kCompressionAt, 9), DecodeError::kNotValid},
      {"BitfieldsAt24Bit", "Info24Bit", SetU32(kCompressionAt, kBitfields), DecodeError::kNotValid},
      {"BitfieldsAt8Bit", "Info8Bit", SetU32(kCompressionAt, kBitfields), DecodeError::kNotValid},
      {"Rle8At24Bit", "Info24Bit", SetU32(kCompressionAt, kRle8), DecodeError::kNotValid},
      {"Rle8At4Bit", "Rle8", SetU16(kDepthAt, 4), DecodeError::kNotValid},
      {"Rle4At8Bit", "Rle8", SetU32(kCompressionAt, kRle4), DecodeError::kNotValid},
      {"RleTopDown", "Rle8", SetU32(kHeightAt, AsField(-2)), DecodeError::kNotValid},
      {"Rle24TopDown", "Os2Rle24", SetU32(kHeightAt, AsField(-2)), DecodeError::kNotValid},
      {"Rle24At32Bit", "Os2Rle24", SetU16(kDepthAt, 32), DecodeError::kNotValid},
      {"HuffmanAt4Bit", "Os2Huffman1D", SetU16(kDepthAt, 4), DecodeError::kNotValid},
      {"EmbeddedPngOfAnotherSize", "PngInBmp", SetU32(kWidthAt, 3), DecodeError::kNotValid,
       "the embedded picture is 2 x 2, the header says 3 x 2"},
      {"EmbeddedJpegOfAnotherSize", "JpegInV5Header", SetU32(kHeightAt, 1), DecodeError::kNotValid,
       "the embedded picture is 2 x 2, the header says 2 x 1"},
      {"PngStreamCutByImageSize", "PngInBmp", SetU32(kImageSizeAt, 40), DecodeError::kStreamRead,
       "the file ends early"},
      {"OffsetInsideOs2Header", "Os2HeaderShortPalette", SetU32(kOffBitsAt, 70),
       DecodeError::kNotValid},
      {"Width0", "Info24Bit", SetU32(kWidthAt, 0), DecodeError::kNotValid},
      {"WidthNegative", "Info24Bit", SetU32(kWidthAt, AsField(-2)), DecodeError::kNotValid},
      {"WidthMinus4", "Info24Bit", SetU32(kWidthAt, AsField(-4)), DecodeError::kNotValid},
      {"Height0", "Info24Bit", SetU32(kHeightAt, 0), DecodeError::kNotValid},
      {"HeightMinInt", "Info24Bit", SetU32(kHeightAt, AsField(kMinInt)), DecodeError::kNotValid},
      {"CoreWidth0", "Core24Bit", SetU16(kWidthAt, 0), DecodeError::kNotValid},
      {"CoreHeight0", "Core24Bit", SetU16(kWidthAt + 2, 0), DecodeError::kNotValid},
      {"OffsetZero", "Info24Bit", SetU32(kOffBitsAt, 0), DecodeError::kNotValid},
      {"OffsetInsideHeader", "Info24Bit", SetU32(kOffBitsAt, 20), DecodeError::kNotValid},
      {"OffsetInsideMasks", "Bitfields16Bit565", SetU32(kOffBitsAt, 58), DecodeError::kNotValid},
      {"OffsetInsidePalette", "Info8Bit", SetU32(kOffBitsAt, 58), DecodeError::kNotValid},
      {"OffsetAtFileEnd", "Info24Bit", SetU32(kOffBitsAt, 70), DecodeError::kStreamRead},
      {"OffsetPastFileEnd", "Info24Bit", SetU32(kOffBitsAt, 71), DecodeError::kStreamRead},
      {"OffsetFarPastFileEnd", "Info24Bit", SetU32(kOffBitsAt, 0xFFFFFFF0),
       DecodeError::kStreamRead},
      {"OffsetMax", "Info24Bit", SetU32(kOffBitsAt, 0xFFFFFFFF), DecodeError::kStreamRead},
      // A palette far longer than the file, at a depth that has one.
      {"Palette2To31ColoursAt8Bit", "Info24Bit", PaletteOf2To31At8Bit(), DecodeError::kStreamRead},
      // Huge sizes in a tiny file: refused before anything is allocated.
      {"MaxWidth24Bit", "Info24Bit", SetSize(kMaxSide, 2), DecodeError::kStreamRead},
      {"MaxHeight24Bit", "Info24Bit", SetSize(2, kMaxSide), DecodeError::kStreamRead},
      {"MaxSize24Bit", "Info24Bit", SetSize(kMaxSide, kMaxSide), DecodeError::kStreamRead},
      {"MaxSizeTopDown24Bit", "Info24Bit", SetSize(kMaxSide, -kMaxSide), DecodeError::kStreamRead},
      {"MaxSize1Bit", "V5Header1BitTopDown", SetSize(kMaxSide, kMaxSide), DecodeError::kStreamRead},
      {"MaxSize8Bit", "Info8Bit", SetSize(kMaxSide, kMaxSide), DecodeError::kStreamRead},
      {"MaxSize16Bit", "Bitfields16Bit565", SetSize(kMaxSide, kMaxSide), DecodeError::kStreamRead},
      {"MaxSizeRle8", "Rle8", SetSize(kMaxSide, kMaxSide), DecodeError::kNotValid},
      {"MaxSizeRle4", "Rle4", SetSize(kMaxSide, 1), DecodeError::kNotValid},
      {"MaxSizeRle24", "Os2Rle24", SetSize(kMaxSide, 1), DecodeError::kNotValid},
      {"MaxSizeHuffman", "Os2Huffman1D", SetSize(kMaxSide, kMaxSide), DecodeError::kNotValid},
      {"MaxSize64Bit", "Rgba64Bit", SetSize(kMaxSide, kMaxSide), DecodeError::kStreamRead},
      {"RleImageSizePastFileEnd", "Rle8", SetU32(kImageSizeAt, 13), DecodeError::kStreamRead},
      {"RleStreamEndsInsideRun", "Rle8", SetU32(kImageSizeAt, 3), DecodeError::kStreamRead},
      {"RleStreamEndsInsideLiteral", "Rle8LiteralPaddingAndClippedRun", SetU32(kImageSizeAt, 5),
       DecodeError::kStreamRead},
      {"RleStreamEndsInsideDelta", "Rle8DeltaLeavesUnpaintedBlack", SetU32(kImageSizeAt, 5),
       DecodeError::kStreamRead},
  };
  return cases;
}

}  // namespace test_support
