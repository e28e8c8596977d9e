// The command reads PNG, TIFF and PNM pictures as it reads BMP: every picture
// here is written by an encoder of its own (tests/support/write_picture.py, ImageMagick),
// exported, and its mesh compared byte for byte with the same picture's as BMP.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/SideRule.h"
#include "tests/support/ExportProgram.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using test_support::Outcome;
using test_support::ShellQuoted;

namespace {

constexpr std::int32_t kSide = 16;

struct Rgba {
  std::uint8_t r, g, b, a;
};

using RgbaAt = Rgba (*)(std::int32_t x, std::int32_t y);

// A few colours scattered in blocks of 1 to 4 pixels, so the quadtree both
// merges and splits; the bytes of kOdd differ, so swapped channels show.
Rgba Colours(std::int32_t x, std::int32_t y) {
  static constexpr Rgba kPalette[] = {{0, 0, 0, 255},
                                      {255, 0, 0, 255},
                                      {0, 255, 0, 255},
                                      {0x12, 0x34, 0x56, 255},
                                      {255, 255, 255, 255}};
  const std::uint32_t block = (x / (1 + x % 3)) * 7 + (y / 2) * 13 + (x * y) % 5;
  return kPalette[block % 5];
}

// Grey levels every 2-bit grey can hold.
Rgba Greys(std::int32_t x, std::int32_t y) {
  const auto level = static_cast<std::uint8_t>(85 * ((x / 2 + y * 3 + x * y) % 4));
  return {level, level, level, 255};
}

Rgba BlackAndWhite(std::int32_t x, std::int32_t y) {
  const std::uint8_t v = (x / 4 + y / 2 + x * y) % 3 == 0 ? 255 : 0;
  return {v, v, v, 255};
}

// Fully transparent pixels of any colour read black; half transparent ones keep
// their colour.
Rgba Transparent(std::int32_t x, std::int32_t y) {
  const Rgba colour = Colours(x, y);
  if (y < 6) return {colour.r, colour.g, colour.b, 0};
  if (x < 4) return {colour.r, colour.g, colour.b, 128};
  return colour;
}

// Black runs of every length up to about 1900 on white: fax codes of every kind.
Rgba LongRuns(std::int32_t x, std::int32_t y) {
  const std::int32_t start = (y * 131) % 2048;
  const bool black = x >= start && x < start + (y * 17) % 1900;
  const std::uint8_t v = black ? 0 : 255;
  return {v, v, v, 255};
}

struct Picture {
  const char* name;
  RgbaAt at;
  std::int32_t side = kSide;
};

constexpr Picture kColours = {"Colours", Colours};
constexpr Picture kGreys = {"Greys", Greys};
constexpr Picture kBlackAndWhite = {"BlackAndWhite", BlackAndWhite};
constexpr Picture kTransparent = {"Transparent", Transparent};
constexpr Picture kLongRuns = {"LongRuns", LongRuns, 2048};

// The source as PAM (RGB_ALPHA), which both encoders read.
std::string Pam(const Picture& picture) {
  const std::string side = std::to_string(picture.side);
  std::string pam = "P7\nWIDTH " + side + "\nHEIGHT " + side +
                    "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  for (std::int32_t y = 0; y < picture.side; ++y)
    for (std::int32_t x = 0; x < picture.side; ++x) {
      const Rgba p = picture.at(x, y);
      pam += {static_cast<char>(p.r), static_cast<char>(p.g), static_cast<char>(p.b),
              static_cast<char>(p.a)};
    }
  return pam;
}

// The same picture as a BMP, as this program reads it: transparent is black.
std::string ReferenceBmp(const Picture& picture) {
  return test_support::Bmp24(picture.side, picture.side, [&](std::int32_t x, std::int32_t y) {
    const Rgba p = picture.at(x, y);
    return p.a == 0 ? quadmesh::kVoid : quadmesh::pictures::ColorFromBgr(p.b, p.g, p.r);
  });
}

struct Encoding {
  std::string name;
  Picture picture;
  std::string file;  // the input's name
  std::string
      encoder;  // "py VARIANT" (tests/support/write_picture.py) or ImageMagick's convert arguments
  bool lossy = false;  // compared with ImageMagick's own reading of the file, not the picture
  std::string reading_options{};  // how ImageMagick reads a lossy file to agree with us
};

std::vector<Encoding> Encodings() {
  return {
      // PNG, every colour type and depth, written by hand.
      {"PngGrey1", kBlackAndWhite, "in.png", "py png-grey1"},
      {"PngGrey2", kGreys, "in.png", "py png-grey2"},
      {"PngGrey4", kGreys, "in.png", "py png-grey4"},
      {"PngGrey8", kGreys, "in.png", "py png-grey8"},
      {"PngGrey16KeepsHighByte", kGreys, "in.png", "py png-grey16"},
      {"PngGreyAlpha8", kGreys, "in.png", "py png-greyalpha8"},
      {"PngGreyAlpha16", kGreys, "in.png", "py png-greyalpha16"},
      {"PngRgb8", kColours, "in.png", "py png-rgb8"},
      {"PngRgb16KeepsHighByte", kColours, "in.png", "py png-rgb16"},
      {"PngRgba8FullyTransparentIsBlack", kTransparent, "in.png", "py png-rgba8"},
      {"PngRgba16FullyTransparentIsBlack", kTransparent, "in.png", "py png-rgba16"},
      {"PngPalette1", kBlackAndWhite, "in.png", "py png-palette1"},
      {"PngPalette2", kGreys, "in.png", "py png-palette2"},
      {"PngPalette4", kColours, "in.png", "py png-palette4"},
      {"PngPalette8WithTransparency", kTransparent, "in.png", "py png-palette8"},
      // PNG by ImageMagick.
      {"PngInterlaced", kColours, "in.png", "-interlace PNG PNG24:"},
      {"PngRgbaByImageMagick", kTransparent, "in.png", "PNG32:"},
      {"PngUppercaseExtension", kColours, "IN.PNG", "PNG24:"},
      {"PngWithoutExtension", kColours, "picture", "PNG24:"},
      // TIFF.
      {"TiffRgb16KeepsHighByte", kColours, "in.tif", "py tiff-rgb16"},
      {"TiffGrey16BigEndian", kGreys, "in.tiff", "py tiff-grey16-bigendian"},
      {"TiffUncompressed", kColours, "in.tif", "-alpha off -compress none TIFF:"},
      {"TiffLzw", kColours, "in.tiff", "-alpha off -compress lzw TIFF:"},
      {"TiffDeflate", kColours, "in.tif", "-alpha off -compress zip TIFF:"},
      {"TiffPackBits", kColours, "in.tif", "-alpha off -compress rle TIFF:"},
      {"TiffTiled", kColours, "in.tif",
       "-alpha off -compress lzw -define tiff:tile-geometry=16x16 TIFF:"},
      {"TiffTiledUncompressedTilesNotWholeKiB", kColours, "in.tif",
       "-alpha off -compress none -define tiff:tile-geometry=16x16 TIFF:"},
      {"TiffBigEndian", kColours, "in.tif", "-alpha off -endian MSB TIFF:"},
      {"TiffPalette", kColours, "in.tif", "-alpha off -type palette TIFF:"},
      {"TiffGrey8", kGreys, "in.tif", "-alpha off -type grayscale TIFF:"},
      {"TiffBilevel", kBlackAndWhite, "in.tif", "-alpha off -type bilevel TIFF:"},
      {"TiffFax4", kBlackAndWhite, "in.tif", "-alpha off -type bilevel -compress group4 TIFF:"},
      {"TiffUnassociatedAlpha", kTransparent, "in.tif", "-alpha on TIFF:"},
      {"TiffSeveralPagesTakesTheFirst", kColours, "in.tif",
       "-alpha off \\( +clone -negate -resize 50% \\) TIFF:"},
      {"TiffUppercaseExtension", kColours, "IN.TIFF", "-alpha off TIFF:"},
      {"TiffWithoutExtension", kColours, "picture.data", "-alpha off TIFF:"},
      // PNM and PAM.
      {"PbmText", kBlackAndWhite, "in.pbm", "-alpha off -compress none PBM:"},
      {"PbmBinary", kBlackAndWhite, "in.pbm", "-alpha off PBM:"},
      {"PgmText", kGreys, "in.pgm", "-alpha off -compress none PGM:"},
      {"PgmBinary", kGreys, "in.pgm", "-alpha off PGM:"},
      {"PpmText", kColours, "in.ppm", "-alpha off -compress none PPM:"},
      {"PpmBinary", kColours, "in.ppm", "-alpha off PPM:"},
      {"Ppm16Bit", kColours, "in.ppm", "-alpha off -depth 16 PPM:"},
      {"PpmNamedPnm", kColours, "in.pnm", "-alpha off PPM:"},
      {"PamRgbAlpha", kTransparent, "in.pam", "PAM:"},
      {"PamGrey", kGreys, "in.pam", "-alpha off -type grayscale PAM:"},
      {"PgmWithoutExtension", kGreys, "picture", "-alpha off PGM:"},
      // JPEG: compared with the same file as ImageMagick decodes it (with libjpeg too).
      {"JpegBaseline", kColours, "in.jpg", "-alpha off -quality 90 JPEG:", true},
      {"JpegProgressive", kColours, "in.jpeg", "-alpha off -interlace JPEG JPEG:", true},
      {"JpegGrey", kGreys, "in.jpg", "-alpha off -type grayscale JPEG:", true},
      {"JpegSubsampled", kColours, "in.jpg", "-alpha off -sampling-factor 2x2 JPEG:", true},
      {"JpegYcck", kColours, "in.jpg", "-alpha off -colorspace cmyk JPEG:", true},
      {"JpegCmykAdobeInverted", kColours, "in.jpg", "py jpeg-cmyk-adobe", true},
      // ImageMagick takes every CMYK JPEG as inverted; without Adobe's marker
      // the samples are ink amounts, which its reading shows negated.
      {"JpegCmykWithoutAdobeMarker", kColours, "in.jpg", "py jpeg-cmyk-plain", true, "-negate"},
      {"JpegUppercaseExtension", kColours, "IN.JPG", "-alpha off JPEG:", true},
      {"JpegWithoutExtension", kColours, "picture", "-alpha off JPEG:", true},
      // The content's signature decides, whatever the name says.
      {"PngNamedJpg", kColours, "in.jpg", "PNG24:"},
      {"BmpNamedPng", kColours, "in.png", "-alpha off BMP3:"},
      {"PpmNamedTif", kColours, "in.tif", "-alpha off PPM:"},
      {"JpegNamedBmp", kColours, "in.bmp", "-alpha off JPEG:", true},
      // The rarer BMP kinds, from other encoders.
      {"BmpOs2Huffman1DFromFaxTiff", kBlackAndWhite, "in.bmp", "py bmp-os2-huffman"},
      {"BmpOs2Huffman1DLongRuns", kLongRuns, "in.bmp", "py bmp-os2-huffman"},
      {"BmpCoreHeader", kColours, "in.bmp", "-alpha off BMP2:"},
  };
}

using test_support::PrintTo;

// A scratch folder, the encoders and the command.
class PictureFiles : public testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v convert >/dev/null") != 0) GTEST_SKIP() << "no ImageMagick";
  }
  Outcome Export(const std::string& input, const std::string& output) {
    return test_support::RunExport(scratch_.Path(), scratch_.Path(),
                                   {"--cell-colors", input, output});
  }
  // Writes the encoding's file from the source picture.
  void Encode(const Encoding& e) {
    test_support::WriteFile(scratch_.Path() / "source.pam", Pam(e.picture));
    const fs::path out = scratch_.Path() / e.file;
    std::string command;
    if (e.encoder.starts_with("py ")) {
      command = "python3 " + ShellQuoted(QUADMESH_SOURCE_DIR "/tests/support/write_picture.py") +
                " " + ShellQuoted((scratch_.Path() / "source.pam").string()) + " " +
                ShellQuoted(out.string()) + " " + e.encoder.substr(3);
    } else {
      const std::size_t last = e.encoder.rfind(' ') + 1;  // "... FORMAT:" ends the arguments
      command = "convert " + ShellQuoted((scratch_.Path() / "source.pam").string()) + " " +
                e.encoder.substr(0, last) + ShellQuoted(e.encoder.substr(last) + out.string());
    }
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  test_support::TempFolder scratch_;
};

class SameMeshAsBmp : public PictureFiles, public testing::WithParamInterface<Encoding> {};

TEST_P(SameMeshAsBmp, ForThisEncoding) {
  const Encoding& e = GetParam();
  Encode(e);
  if (e.lossy) {
    const std::string command = "convert " + ShellQuoted((scratch_.Path() / e.file).string()) +
                                " " + e.reading_options + " -type truecolor " +
                                ShellQuoted("BMP3:" + (scratch_.Path() / "reference.bmp").string());
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  } else {
    test_support::WriteFile(scratch_.Path() / "reference.bmp", ReferenceBmp(e.picture));
  }
  const Outcome reference = Export("reference.bmp", "reference.vtk");
  ASSERT_EQ(reference.status, 0) << reference.err;
  const Outcome run = Export(e.file, "out.vtk");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, test_support::SummaryLine(scratch_.Path() / "out.vtk", "out.vtk"));
  EXPECT_EQ(run.out, reference.out);
  EXPECT_TRUE(test_support::ReadFile(scratch_.Path() / "out.vtk") ==
              test_support::ReadFile(scratch_.Path() / "reference.vtk"))
      << "the meshes differ";
}

INSTANTIATE_TEST_SUITE_P(Encodings, SameMeshAsBmp, testing::ValuesIn(Encodings()),
                         test_support::CaseName());

// PNG's chunk checksum (CRC-32, as zlib's), so a changed header still passes it.
std::uint32_t Crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (const char c : bytes) {
    crc ^= static_cast<std::uint8_t>(c);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  return ~crc;
}

void PutU32(std::string& bytes, std::size_t at, std::uint32_t value, bool big_endian) {
  for (int i = 0; i < 4; ++i) {
    const int shift = big_endian ? 24 - 8 * i : 8 * i;
    bytes[at + i] = static_cast<char>(value >> shift);
  }
}

std::uint32_t GetU32(const std::string& bytes, std::size_t at) {  // little-endian
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

// The IHDR chunk's width and height (at 16 and 20), with its checksum made right.
void SetPngSize(std::string& png, std::uint32_t width, std::uint32_t height) {
  PutU32(png, 16, width, true);
  PutU32(png, 20, height, true);
  PutU32(png, 29, Crc32(png.substr(12, 17)), true);
}

// tests/write_picture.py's TIFF: the directory's first two entries are width and height.
void SetTiffSize(std::string& tiff, std::uint32_t width, std::uint32_t height) {
  const std::uint32_t directory = GetU32(tiff, 4);
  PutU32(tiff, directory + 2 + 8, width, false);
  PutU32(tiff, directory + 2 + 12 + 8, height, false);
}

// Where the first JPEG marker segment of a kind in [first, last] starts (its 0xFF).
std::size_t JpegSegment(const std::string& jpeg, std::uint8_t first, std::uint8_t last) {
  std::size_t at = 2;  // after the start-of-image marker
  while (static_cast<std::uint8_t>(jpeg[at + 1]) < first ||
         static_cast<std::uint8_t>(jpeg[at + 1]) > last)
    at += 2 +
          (static_cast<std::uint8_t>(jpeg[at + 2]) << 8 | static_cast<std::uint8_t>(jpeg[at + 3]));
  return at;
}

// The frame header's (SOF0 to SOF2) height and width, big-endian after its length and precision.
void SetJpegSize(std::string& jpeg, std::uint16_t width, std::uint16_t height) {
  const std::size_t frame = JpegSegment(jpeg, 0xC0, 0xC2);
  for (const auto& [at, value] : {std::pair{frame + 5, height}, std::pair{frame + 7, width}}) {
    jpeg[at] = static_cast<char>(value >> 8);
    jpeg[at + 1] = static_cast<char>(value & 0xFF);
  }
}

// 40 bytes of the coded data, spread over it, inverted.
void DamageCodedData(std::string& jpeg) {
  const std::size_t scan = JpegSegment(jpeg, 0xDA, 0xDA);
  const std::size_t start =
      scan + 2 +
      (static_cast<std::uint8_t>(jpeg[scan + 2]) << 8 | static_cast<std::uint8_t>(jpeg[scan + 3]));
  const std::size_t length = jpeg.size() - 2 - start;  // up to the end-of-image marker
  for (std::size_t i = 0; i < 40; ++i) jpeg[start + i * length / 40] ^= 0xFF;
}

struct BadPicture {
  std::string name;
  std::string file;
  std::string encoder;  // as Encoding's; "" for the text given as `damage`'s result alone
  std::function<void(std::string&)> damage;
  std::string message;  // the first line on stderr
  std::string detail;   // the second line: none when "", any one line for kLibraryWords
  // 1: refused for its size from the header alone, the window's size message
  // first and the file's size on the second line.
  int status = 2;
};

// The decoding library's words, whatever they are, on one line.
const std::string kLibraryWords = "(the library's words)";
const std::string kNotAPicture =
    " is not a picture this program reads (BMP, PNG, TIFF, PBM/PGM/PPM/PAM, JPEG)";

void Cut(std::string& bytes) { bytes.resize(bytes.size() / 2); }

// Cut, then ended as a whole JPEG file ends: an end-of-image marker.
void CutAndEnded(std::string& bytes) {
  Cut(bytes);
  bytes += "\xFF\xD9";
}

std::vector<BadPicture> BadPictures() {
  const auto text = [](std::string content) {
    return [content](std::string& bytes) { bytes = content; };
  };
  return {
      {"PngCutShort", "in.png", "py png-rgb8", Cut, "Stream read error.", kLibraryWords},
      {"PngWithoutEnd", "in.png", "py png-rgb8", [](std::string& b) { b.resize(b.size() - 4); },
       "Stream read error.", kLibraryWords},
      // A damaged signature is no format's: the name's reader says so first.
      {"PngSignature", "in.png", "py png-rgb8", [](std::string& b) { b[1] = 'Q'; },
       "PNG image is not valid.", "in.png" + kNotAPicture},
      {"PngChecksum", "in.png", "py png-rgb8", [](std::string& b) { b[18] ^= 1; },
       "PNG image is not valid.", kLibraryWords},
      {"PngNamedJpgIsJudgedAsPng", "in.jpg", "py png-rgb8", [](std::string& b) { b[18] ^= 1; },
       "PNG image is not valid.", kLibraryWords},
      {"PngNotAPicture", "in.png", "", text("hello, world"), "PNG image is not valid.",
       "in.png" + kNotAPicture},
      {"PngAbove65536Squared", "in.png", "py png-rgb8",
       [](std::string& b) { SetPngSize(b, 65536, 65537); }, quadmesh::kSizeMessage, "", 1},
      {"TiffCutShort", "in.tif", "py tiff-rgb16", Cut, "Stream read error.", kLibraryWords},
      {"TiffNotAPicture", "in.tif", "", text("hello, world"), "TIFF image is not valid.",
       "in.tif" + kNotAPicture},
      {"TiffAbove65536Squared", "in.tif", "py tiff-rgb16",
       [](std::string& b) { SetTiffSize(b, 70000, 70000); }, quadmesh::kSizeMessage, "", 1},
      {"JpegCutShort", "in.jpg", "-alpha off JPEG:", Cut, "Stream read error.", kLibraryWords},
      {"JpegCutAndEnded", "in.jpg", "-alpha off JPEG:", CutAndEnded, "JPEG image is not valid.",
       kLibraryWords},
      {"JpegDamagedCodedData", "in.jpg", "-alpha off JPEG:", DamageCodedData,
       "JPEG image is not valid.", kLibraryWords},
      {"JpegClaims32768SquaredInAFewBytes", "in.jpg", "-alpha off JPEG:",
       [](std::string& b) { SetJpegSize(b, 32768, 32768); }, "Stream read error.", kLibraryWords},
      {"JpegClaims32768SquaredProgressive", "in.jpg", "-alpha off -interlace JPEG JPEG:",
       [](std::string& b) { SetJpegSize(b, 32768, 32768); }, "Stream read error.", kLibraryWords},
      {"JpegNotAPicture", "in.jpg", "", text("hello, world"), "JPEG image is not valid.",
       "in.jpg" + kNotAPicture},
      {"PnmCutShort", "in.ppm", "-alpha off PPM:", Cut, "Stream read error.", ""},
      {"PnmSampleAboveMaximum", "in.pgm", "", text("P2 2 2 3 0 1 2 9\n"), "PNM image is not valid.",
       ""},
      {"PnmBadWidth", "in.ppm", "", text("P6 x 2 255\n"), "PNM image is not valid.", ""},
      {"PamWithoutDepth", "in.pam", "", text("P7\nWIDTH 1\nHEIGHT 1\nMAXVAL 255\nENDHDR\n\x01"),
       "PNM image is not valid.", ""},
      {"PnmAbove65536Squared", "in.pbm", "", text("P4 65536 65537\n"), quadmesh::kSizeMessage, "",
       1},
      {"UnknownKindIsReadAsBmp", "picture.data", "", text("hello, this is not a picture"),
       "Bitmap image is not valid.", "picture.data" + kNotAPicture},
      {"GifIsNotRead", "in.gif", "GIF:", [](std::string&) {}, "Bitmap image is not valid.",
       "in.gif" + kNotAPicture},
      {"GifNamedPng", "in.png", "GIF:", [](std::string&) {}, "PNG image is not valid.",
       "in.png" + kNotAPicture},
  };
}

class Refused : public PictureFiles, public testing::WithParamInterface<BadPicture> {};

TEST_P(Refused, WithAMessageNamingTheFormatAndNothingWritten) {
  const BadPicture& c = GetParam();
  std::string bytes;
  if (!c.encoder.empty()) {
    Encode({c.name, kColours, c.file, c.encoder});
    bytes = test_support::ReadFile(scratch_.Path() / c.file);
  }
  c.damage(bytes);
  // A header that claims a huge picture gets the bytes its rows would need, as
  // a sparse file, so that only its size can be what refuses it.
  if (c.name == "PnmAbove65536Squared") {
    const std::vector<std::uint8_t> head(bytes.begin(), bytes.end());
    if (!scratch_.WriteSparse(c.file, head.size() + 8192ull * 65537, head))
      GTEST_SKIP() << "no sparse files here";
  } else {
    test_support::WriteFile(scratch_.Path() / c.file, bytes);
  }
  const Outcome run = Export(c.file, "out.vtk");
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.out, "");
  const std::size_t first_end = run.err.find('\n');
  EXPECT_EQ(run.err.substr(0, first_end), c.message);
  const std::string rest = first_end == std::string::npos ? "" : run.err.substr(first_end + 1);
  if (c.status == 1) {
    EXPECT_EQ(rest.rfind("quadmesh-export: " + c.file + " is ", 0), 0u) << rest;
    EXPECT_EQ(rest.find('\n'), rest.size() - 1) << "one line: " << rest;
  } else if (c.detail == kLibraryWords) {
    EXPECT_NE(rest, "") << "no words from the library";
    EXPECT_EQ(rest.find('\n'), rest.size() - 1) << "one line: " << rest;
  } else {
    EXPECT_EQ(rest, c.detail.empty() ? "" : c.detail + "\n");
  }
  EXPECT_FALSE(fs::exists(scratch_.Path() / "out.vtk"));
}

INSTANTIATE_TEST_SUITE_P(Cases, Refused, testing::ValuesIn(BadPictures()),
                         test_support::CaseName());

// Above 2^30 pixels (4 GiB decoded) a picture is decoded only when the system
// has the memory: under a 3 GB address-space limit a PNG that claims 32768 x
// 32769 pixels (a size --pad takes) is refused with the message, not ended by
// the allocation.
TEST_F(PictureFiles, AboveTwoTo30PixelsOnlyWithTheMemoryFree) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#endif
  Encode({"Header", kColours, "in.png", "py png-rgb8"});
  std::string png = test_support::ReadFile(scratch_.Path() / "in.png");
  SetPngSize(png, 32768, 32769);
  test_support::WriteFile(scratch_.Path() / "in.png", png);
  const Outcome run = test_support::RunExport(scratch_.Path(), scratch_.Path(),
                                              {"--pad", "in.png", "out.vtk"}, "ulimit -v 3000000;");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "PNG image is too large for memory.\n");
}

}  // namespace
