// The readers of PNG, TIFF, Netpbm and JPEG files, each on a small file of its
// format: what a file cut short or damaged gives, and the size limits, checked
// before anything is allocated. (How they read every variant, against other
// encoders, is picture_formats_test.)
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "codecs/PictureReader.h"
#include "tests/support/BmpFixtures.h"
#include "tests/support/Colours.h"
#include "tests/support/TestSupport.h"

namespace forms {
namespace {

using test_support::ByteVector;
using test_support::kBlue;
using test_support::kGreen;
using test_support::kOdd;
using test_support::kRed;

using Corners = std::array<TColor, 4>;  // top-left, top-right, bottom-left, bottom-right

ByteVector Bytes(const std::string& text) { return ByteVector(text.begin(), text.end()); }

// A text header and binary samples.
ByteVector Join(const std::string& header, const ByteVector& samples) {
  ByteVector file = Bytes(header);
  file.insert(file.end(), samples.begin(), samples.end());
  return file;
}

const ByteVector kRgbSamples = {255, 0, 0, 0, 255, 0, 0, 0, 255, 0x12, 0x34, 0x56};

using TiffField = std::array<std::uint32_t, 4>;  // tag, type (3 short, 4 long), count, value

// A TIFF directory with its entries, and no next directory after it.
void AppendTiffDirectory(ByteVector& t, const std::vector<TiffField>& fields) {
  const auto u16 = [&](std::uint32_t v) { t.push_back(v & 0xFF), t.push_back(v >> 8 & 0xFF); };
  const auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  u16(fields.size());
  for (const auto& [tag, type, count, value] : fields) {
    u16(tag), u16(type), u32(count);
    if (type == 3 && count == 1)
      u16(value), u16(0);
    else
      u32(value);
  }
  u32(0);
}

const ByteVector kBitsPerSample = {8, 0, 8, 0, 8, 0};

// A 2 x 2 RGB TIFF, little-endian, uncompressed, one strip, written field by field.
ByteVector Tiff2x2() {
  ByteVector t = {'I', 'I', 42, 0, 20, 0, 0, 0};  // header; directory at 20
  t.insert(t.end(), kRgbSamples.begin(), kRgbSamples.end());
  AppendTiffDirectory(t,
                      {
                          {256, 3, 1, 2},    // ImageWidth
                          {257, 3, 1, 2},    // ImageLength
                          {258, 3, 3, 134},  // BitsPerSample: 8, 8, 8 at 134, after the directory
                          {259, 3, 1, 1},    // Compression: none
                          {262, 3, 1, 2},    // PhotometricInterpretation: RGB
                          {273, 4, 1, 8},    // StripOffsets
                          {277, 3, 1, 3},    // SamplesPerPixel
                          {278, 3, 1, 2},    // RowsPerStrip
                          {279, 4, 1, 12},   // StripByteCounts
                      });
  t.insert(t.end(), kBitsPerSample.begin(), kBitsPerSample.end());
  return t;
}

// The same picture in one uncompressed 16 x 16 tile (768 bytes, not a whole
// number of KiB), after the directory, so that a cut can end inside the tile.
ByteVector TiledTiff2x2() {
  ByteVector t = {'I', 'I', 42, 0, 8, 0, 0, 0};  // header; directory at 8
  AppendTiffDirectory(t,
                      {
                          {256, 3, 1, 2},    // ImageWidth
                          {257, 3, 1, 2},    // ImageLength
                          {258, 3, 3, 134},  // BitsPerSample: 8, 8, 8 at 134, after the directory
                          {259, 3, 1, 1},    // Compression: none
                          {262, 3, 1, 2},    // PhotometricInterpretation: RGB
                          {277, 3, 1, 3},    // SamplesPerPixel
                          {322, 3, 1, 16},   // TileWidth
                          {323, 3, 1, 16},   // TileLength
                          {324, 4, 1, 140},  // TileOffsets
                          {325, 4, 1, 768},  // TileByteCounts
                      });
  t.insert(t.end(), kBitsPerSample.begin(), kBitsPerSample.end());
  ByteVector tile(768, 0);  // rows of 16 pixels, 48 bytes
  std::copy_n(kRgbSamples.begin(), 6, tile.begin());
  std::copy_n(kRgbSamples.begin() + 6, 6, tile.begin() + 48);
  t.insert(t.end(), tile.begin(), tile.end());
  return t;
}

struct SmallFile {
  std::string name;
  PictureKind kind;
  ByteVector bytes;
  Corners expected;
  bool every_cut_is_noticed = true;  // text formats may end where a number could
};

std::vector<SmallFile> SmallFiles() {
  const test_support::BmpFixture& png = test_support::NamedBmpFixture("PngInBmp");
  const test_support::BmpFixture& jpeg = test_support::NamedBmpFixture("JpegInV5Header");
  const Corners colours = {kRed, kGreen, kBlue, kOdd};
  return {
      {"Png", PictureKind::kPng, png.pixels, png.expected},
      {"Jpeg", PictureKind::kJpeg, jpeg.pixels, jpeg.expected},
      {"Tiff", PictureKind::kTiff, Tiff2x2(), colours},
      {"TiffTiledUncompressed", PictureKind::kTiff, TiledTiff2x2(), colours},
      {"PpmBinary", PictureKind::kPnm, Join("P6\n2 2\n255\n", kRgbSamples), colours},
      {"PpmText", PictureKind::kPnm,
       Bytes("P3 # comment\n2 2 255\n255 0 0 0 255 0\n0 0 255 18 52 86\n"), colours, false},
      {"Pam", PictureKind::kPnm,
       Join("P7\nWIDTH 2\nHEIGHT 2\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n", kRgbSamples),
       colours},
      {"Pgm16Bit",
       PictureKind::kPnm,
       Join("P5 2 2 65535\n", {0xFF, 0xFF, 0x00, 0xFF, 0x80, 0x00, 0x12, 0xFF}),
       {0xFFFFFF, 0, 0x808080, 0x121212}},
  };
}

DecodeResult Decode(const SmallFile& f, const ByteVector& bytes, const DecodeLimits& limits = {}) {
  // An allocation of exactly the file's size, so AddressSanitizer sees any read past it.
  const auto copy = std::make_shared<const ByteVector>(bytes);
  return DecodePicture(f.kind, std::span(*copy), copy, limits);
}

Corners CornersOf(const TBitmap& b) {
  return {b.Pixel(0, 0), b.Pixel(1, 0), b.Pixel(0, 1), b.Pixel(1, 1)};
}

using test_support::PrintTo;

class SmallPicture : public testing::TestWithParam<SmallFile> {};

TEST_P(SmallPicture, ReadsEveryPixel) {
  const DecodeResult result = Decode(GetParam(), GetParam().bytes);
  ASSERT_EQ(result.error, DecodeError::kNone) << result.detail;
  EXPECT_EQ(result.bitmap.Width(), 2);
  EXPECT_EQ(result.bitmap.Height(), 2);
  EXPECT_EQ(CornersOf(result.bitmap), GetParam().expected);
}

TEST_P(SmallPicture, EveryCutIsAnError) {
  const SmallFile& f = GetParam();
  for (std::size_t length = 0; length < f.bytes.size(); ++length) {
    const DecodeResult result = Decode(f, ByteVector(f.bytes.begin(), f.bytes.begin() + length));
    if (!f.every_cut_is_noticed && result.error == DecodeError::kNone) continue;
    EXPECT_EQ(result.error, length == 0 ? result.error : DecodeError::kStreamRead)
        << "length " << length << ": " << result.detail;
    EXPECT_NE(result.error, DecodeError::kNone) << "length " << length;
    EXPECT_FALSE(result.bitmap.HasGraphic()) << "length " << length;
  }
}

// A damaged byte gives an error or a picture whose every pixel can be read;
// AddressSanitizer checks the reads.
TEST_P(SmallPicture, SurvivesAnyDamagedByte) {
  const SmallFile& f = GetParam();
  for (std::size_t at = 0; at < f.bytes.size(); ++at) {
    for (std::uint8_t value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
      ByteVector damaged = f.bytes;
      damaged[at] = value;
      const DecodeResult result = Decode(f, damaged);
      if (result.error != DecodeError::kNone) continue;
      std::int64_t sum = 0;
      for (std::int32_t y = 0; y < result.bitmap.Height(); ++y)
        for (std::int32_t x = 0; x < result.bitmap.Width(); ++x) sum += result.bitmap.Pixel(x, y);
      EXPECT_GE(sum, 0) << "byte " << at << " = " << int{value};
    }
  }
}

// 4 pixels against limits of 3: refused, whatever the format; allowed above
// the first limit while the memory is there.
TEST_P(SmallPicture, SizeLimitsHoldBeforeDecoding) {
  const SmallFile& f = GetParam();
  EXPECT_EQ(Decode(f, f.bytes, {.always_pixels = 3, .if_memory_allows_pixels = 3}).error,
            DecodeError::kTooLarge);
  EXPECT_EQ(Decode(f, f.bytes, {.always_pixels = 3, .if_memory_allows_pixels = 4}).error,
            DecodeError::kNone);
}

INSTANTIATE_TEST_SUITE_P(Formats, SmallPicture, testing::ValuesIn(SmallFiles()),
                         test_support::CaseName());

TEST(PictureKind, ByExtensionInAnyCaseElseNone) {
  const std::vector<std::pair<std::string, std::optional<PictureKind>>> cases = {
      {"a.bmp", PictureKind::kBmp},
      {"dir.png/a.BMP", PictureKind::kBmp},
      {"a.Png", PictureKind::kPng},
      {"a.tif", PictureKind::kTiff},
      {"a.TIFF", PictureKind::kTiff},
      {"a.pbm", PictureKind::kPnm},
      {"a.pgm", PictureKind::kPnm},
      {"a.ppm", PictureKind::kPnm},
      {"a.pnm", PictureKind::kPnm},
      {"a.PAM", PictureKind::kPnm},
      {"a.jpg", PictureKind::kJpeg},
      {"a.jpeg", PictureKind::kJpeg},
      {"-", std::nullopt},
      {"picture", std::nullopt},
      {".png", std::nullopt},
      {"dir.png/picture", std::nullopt},
      {"a.png.txt", std::nullopt},
      {"a.", std::nullopt},
  };
  for (const auto& [path, kind] : cases) EXPECT_EQ(KindFromFileName(path), kind) << path;
}

TEST(PictureKind, BySignatureElseBmp) {
  const std::vector<std::pair<std::string, PictureKind>> cases = {
      {"BM....", PictureKind::kBmp},
      {"\x89PNG\r\n\x1A\n", PictureKind::kPng},
      {std::string("II*\0", 4), PictureKind::kTiff},
      {std::string("MM\0*", 4), PictureKind::kTiff},
      {std::string("II+\0", 4), PictureKind::kTiff},
      {"P1\n", PictureKind::kPnm},
      {"P6 2 2", PictureKind::kPnm},
      {"P7\nWIDTH", PictureKind::kPnm},
      {"\xFF\xD8\xFF\xE0", PictureKind::kJpeg},
      {"PK\x03\x04", PictureKind::kBmp},
      {"", PictureKind::kBmp},
  };
  for (const auto& [start, kind] : cases) EXPECT_EQ(KindFromSignature(Bytes(start)), kind) << start;
}

}  // namespace
}  // namespace forms
