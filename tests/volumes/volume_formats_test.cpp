// Every volume format the readers take, each writing the same 5 x 4 x 3
// volume (distinct labels, so a swapped axis, byte or slice shows) in its own
// layouts, byte orders and encodings: every voxel, the size, the placement
// the header gives and the one-line description are read back.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "pictures/PictureFile.h"
#include "pictures/TBitmap.h"
#include "tests/support/Cases.h"
#include "tests/support/Folders.h"
#include "tests/volumes/VolumeFiles.h"
#include "volumes/Volume.h"

namespace quadmesh::volumes {
namespace {

using namespace volume_files;
using test_support::TempFolder;

using Writer = std::function<std::string(const TempFolder&)>;

struct FormatCase {
  std::string name;
  Writer write;            // writes the files; returns the path to read
  std::int64_t scale = 1;  // the voxels hold label * scale; 0: RGB colours
  std::string raw = "";    // --raw, when the file is raw
  std::optional<Triple> spacing = std::nullopt;
  std::optional<Triple> origin = std::nullopt;
  std::string description = "";
};

using test_support::PrintTo;

Writer File(const std::string& name, Bytes bytes) {
  return [=](const TempFolder& folder) { return folder.Write(name, bytes); };
}

// A header file and the data file it names.
Writer Detached(const std::string& header_name, const std::string& header,
                const std::string& data_name, Bytes data) {
  return [=](const TempFolder& folder) {
    folder.Write(data_name, data);
    return folder.Write(header_name, Join(header, {}));
  };
}

Writer Tiff(const TiffPages& pages, Bytes data) {
  return [=](const TempFolder& folder) {
    const std::string path = folder.Path("stack.tif");
    WriteTiff(path, pages, data);
    return path;
  };
}

// Slice z of the test volume as a picture of its RGB colours.
void SaveSlice(std::int64_t z, const std::string& path) {
  pictures::TBitmap slice = pictures::TBitmap::Blank(kWidth, kHeight, pictures::clBlack);
  for (std::int32_t y = 0; y < kHeight; ++y)
    for (std::int32_t x = 0; x < kWidth; ++x)
      slice.Row(y)[x] =
          pictures::PackPixel(static_cast<pictures::TColor>(RgbValue(Label(x, y, z))));
  pictures::SaveBitmapFile(slice, path);
}

// The slices under the names given for z = 0, 1, 2; `read` is the path to load.
Writer Slices(std::array<std::string, 3> names, std::string read) {
  return [=](const TempFolder& folder) {
    for (std::int64_t z = 0; z < kDepth; ++z) SaveSlice(z, folder.Path(names[z]));
    return folder.Path(read);
  };
}

const SampleType kU8{1, false, 1};
const SampleType kU16Le{2, false, 1000};
const SampleType kU16Be{2, true, 1000};
const SampleType kU32Le{4, false, 70000};
const SampleType kU32Be{4, true, 70000};
const SampleType kI16Le{2, false, 500};
const SampleType kI16Be{2, true, 500};

const std::string kNrrdU16 =
    "NRRD0004\n# a comment\ntype: unsigned short\ndimension: 3\nsizes: 5 4 3\n"
    "endian: little\nencoding: raw\nspacings: 0.5 0.25 2\nspace origin: (10,20,-5)\n"
    "units:=mm\n\n";
const std::string kNrrdGzip =
    "NRRD0005\ntype: uint16\ndimension: 3\nspace: left-posterior-superior\nsizes: 5 4 3\n"
    "space directions: (0.5,0,0) (0,0.25,0) (0,0,-2)\nendian: big\nencoding: gzip\n"
    "space origin: (1.5, 2.5, 3.5)\n\n";
const std::string kNhdr =
    "NRRD0004\r\ntype: uint\r\ndimension: 3\r\nsizes: 5 4 3\r\nendian: little\r\n"
    "encoding: raw\r\nbyte skip: -1\r\ndata file: data.bin\r\n";
const std::string kNrrdRgb =
    "NRRD0005\ntype: uchar\ndimension: 4\nsizes: 3 5 4 3\nencoding: raw\n"
    "space directions: none (1,0,0) (0,1,0) (0,0,1)\n\n";
const std::string kMha =
    "ObjectType = Image\nNDims = 3\nDimSize = 5 4 3\nElementType = MET_UCHAR\n"
    "ElementSpacing = 0.5 0.5 1.25\nOffset = -1 -2 -3\nTransformMatrix = 1 0 0 0 1 0 0 0 1\n"
    "ElementDataFile = LOCAL\n";
const std::string kMhaZlib =
    "ObjectType = Image\nNDims = 3\nDimSize = 5 4 3\nElementType = MET_USHORT\n"
    "BinaryData = True\nBinaryDataByteOrderMSB = True\nCompressedData = True\n"
    "ElementDataFile = LOCAL\n";
const std::string kMhd =
    "ObjectType = Image\nNDims = 3\nDimSize = 5 4 3\nElementType = MET_UINT\n"
    "HeaderSize = 16\nElementDataFile = data.raw\n";
const std::string kMhaShort =
    "NDims = 3\nDimSize = 5 4 3\nElementType = MET_SHORT\nElementByteOrderMSB = False\n"
    "ElementDataFile = LOCAL\n";

Bytes Prefixed(std::size_t junk, const Bytes& data) {
  Bytes out(junk, 0xAB);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// The file in two gzip members, one after the other (as `cat a.gz b.gz`, or
// a parallel gzip, writes them).
Bytes GzipInTwoMembers(const Bytes& file) {
  const auto middle = file.begin() + static_cast<std::ptrdiff_t>(file.size() / 2);
  Bytes stream = Gzip(Bytes(file.begin(), middle));
  const Bytes second = Gzip(Bytes(middle, file.end()));
  stream.insert(stream.end(), second.begin(), second.end());
  return stream;
}

const FormatCase kFormatCases[] = {
    {"raw_u8", File("v.raw", Samples(kU8)), 1, "5x4x3:u8", {}, {}, "raw, 5 x 4 x 3, uint8, raw"},
    {"raw_u16be", File("v.raw", Samples(kU16Be)), 1000, "5x4x3:u16be"},
    {"raw_u32le", File("v.raw", Samples(kU32Le)), 70000, "5x4x3:u32le"},
    {"raw_i16be", File("v.raw", Samples(kI16Be)), 500, "5x4x3:i16be"},
    {"npy_v1_u2",
     File("v.npy", Npy("<u2", false, "(3, 4, 5)", 1, Samples(kU16Le))),
     1000,
     "",
     {},
     {},
     "NumPy, 5 x 4 x 3, uint16, raw"},
    {"npy_v2_fortran_u4", File("v.npy", Npy(">u4", true, "(3, 4, 5)", 2, Samples(kU32Be, true))),
     70000},
    {"npy_v3_u1", File("v.npy", Npy("|u1", false, "(3,4,5)", 3, Samples(kU8))), 1},
    {"npy_fortran_i2", File("v.npy", Npy(">i2", true, "(3, 4, 5)", 1, Samples(kI16Be, true))), 500},
    {"nrrd_raw_u16", File("v.nrrd", Join(kNrrdU16, Samples(kU16Le))), 1000, "",
     Triple{0.5, 0.25, 2}, Triple{10, 20, -5}, "NRRD, 5 x 4 x 3, uint16, raw"},
    {"nrrd_gzip_big_endian", File("v.nrrd", Join(kNrrdGzip, Gzip(Samples(kU16Be)))), 1000, "",
     Triple{0.5, 0.25, -2}, Triple{1.5, 2.5, 3.5}, "NRRD, 5 x 4 x 3, uint16, gzip"},
    {"nhdr_data_file_at_end", Detached("v.nhdr", kNhdr, "data.bin", Prefixed(7, Samples(kU32Le))),
     70000},
    {"nrrd_rgb",
     File("v.nrrd", Join(kNrrdRgb, RgbSamples())),
     0,
     "",
     Triple{1, 1, 1},
     {},
     "NRRD, 5 x 4 x 3, RGB, raw"},
    {"mha_u8", File("v.mha", Join(kMha, Samples(kU8))), 1, "", Triple{0.5, 0.5, 1.25},
     Triple{-1, -2, -3}, "MetaImage, 5 x 4 x 3, uint8, raw"},
    {"mha_zlib_msb",
     File("v.mha", Join(kMhaZlib, Zlib(Samples(kU16Be)))),
     1000,
     "",
     {},
     {},
     "MetaImage, 5 x 4 x 3, uint16, zlib"},
    {"mhd_header_size", Detached("v.mhd", kMhd, "data.raw", Prefixed(16, Samples(kU32Le))), 70000},
    {"mha_short", File("v.mha", Join(kMhaShort, Samples(kI16Le))), 500},
    {"nii_u16",
     File("v.nii",
          Nifti({.datatype = 512, .bitpix = 16, .spacing = {0.5, 0.75, 3}, .origin = {4, 5, 6}},
                Samples(kU16Le))),
     1000, "", Triple{0.5, 0.75, 3}, Triple{4, 5, 6}, "NIfTI-1, 5 x 4 x 3, uint16, raw"},
    {"nii_big_endian_i16", File("v.nii", Nifti({4, 16, true}, Samples(kI16Be))), 500, "",
     Triple{1, 1, 1}, Triple{0, 0, 0}},
    {"nii_gz_u32", File("v.nii.gz", Gzip(Nifti({768, 32}, Samples(kU32Le)))), 70000, "",
     Triple{1, 1, 1}, Triple{0, 0, 0}, "NIfTI-1, 5 x 4 x 3, uint32, gzip"},
    {"nii_gz_two_members", File("v.nii.gz", GzipInTwoMembers(Nifti({768, 32}, Samples(kU32Le)))),
     70000, "", Triple{1, 1, 1}, Triple{0, 0, 0}},
    {"nii_rgb24", File("v.nii", Nifti({128, 24}, RgbSamples())), 0, "", Triple{1, 1, 1},
     Triple{0, 0, 0}},
    {"tiff_u8", Tiff({}, Samples(kU8)), 1, "", {}, {}, "TIFF, 5 x 4 x 3, uint8, decoded"},
    {"tiff_u16_deflate",
     Tiff({.bits = 16, .compression = COMPRESSION_ADOBE_DEFLATE}, Samples(kU16Le)), 1000},
    {"tiff_u32_lzw", Tiff({.bits = 32, .compression = COMPRESSION_LZW}, Samples(kU32Le)), 70000},
    {"tiff_i16_tiled", Tiff({.bits = 16, .signed_samples = true, .tiled = true}, Samples(kI16Le)),
     500},
    {"tiff_rgb_packbits", Tiff({.samples = 3, .compression = COMPRESSION_PACKBITS}, RgbSamples()),
     0},
    {"folder_by_number",
     Slices({"s_8.bmp", "s_9.bmp", "s_10.bmp"}, ""),
     0,
     "",
     {},
     {},
     "slices, 5 x 4 x 3, RGB, 3 pictures"},
    {"pattern_from_0", Slices({"00.bmp", "01.bmp", "02.bmp"}, "%02d.bmp"), 0},
    {"pattern_from_1", Slices({"s1.bmp", "s2.bmp", "s3.bmp"}, "s%d.bmp"), 0},
};

class FormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatTest, ReadsEveryVoxelAndThePlacement) {
  const FormatCase& c = GetParam();
  TempFolder folder;
  const std::string path = c.write(folder);
  VolumeOptions options;
  if (!c.raw.empty()) options.raw = ParseRawLayout(c.raw);
  const Volume volume = LoadVolume(path, options);
  const VoxelSource& voxels = volume.Voxels();
  ASSERT_EQ(voxels.Extent(), (VoxelSource::Size{kWidth, kHeight, kDepth}));
  EXPECT_EQ(voxels.IsRgb(), c.scale == 0);
  for (std::int64_t z = 0; z < kDepth; ++z)
    for (std::int64_t y = 0; y < kHeight; ++y)
      for (std::int64_t x = 0; x < kWidth; ++x) {
        const std::int64_t label = Label(x, y, z);
        ASSERT_EQ(voxels.At(x, y, z), c.scale == 0 ? RgbValue(label) : label * c.scale)
            << "at " << x << ", " << y << ", " << z;
      }
  EXPECT_EQ(voxels.At(kWidth, 0, 0), -1);
  EXPECT_EQ(voxels.At(0, 0, kDepth), -1);
  EXPECT_EQ(volume.Spacing(), c.spacing);
  EXPECT_EQ(volume.Origin(), c.origin);
  if (!c.description.empty()) {
    EXPECT_EQ(volume.Description(), c.description);
  }
  EXPECT_FALSE(volume.SourceChanged());
  // Raw data is read where it lies in the mapped file: no decoded copy is taken.
  if (volume.Description().ends_with(", raw")) {
    options.max_decoded_bytes = 0;
    EXPECT_EQ(LoadVolume(path, options).Voxels().At(4, 3, 2), voxels.At(4, 3, 2));
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, FormatTest, ::testing::ValuesIn(kFormatCases),
                         test_support::CaseName{});

// The voxels outlive the Volume they were read through only in its copies.
TEST(VolumeTest, CopiesShareTheDecodedVoxels) {
  TempFolder folder;
  const std::string path = folder.Write("v.nrrd", Join(kNrrdGzip, Gzip(Samples(kU16Be))));
  std::optional<Volume> volume = LoadVolume(path);
  const Volume copy = *volume;
  volume.reset();
  EXPECT_EQ(copy.Voxels().At(4, 3, 2), Label(4, 3, 2) * 1000);
}

// A mapped file cut short while it is read: the voxels past the cut read as
// void, never a crash, and the volume says its file changed.
TEST(VolumeTest, AMappedFileCutShortReadsAsVoidAndSaysSo) {
  TempFolder folder;
  const std::string path = folder.Write("v.raw", Samples(kU8));
  VolumeOptions options;
  options.raw = ParseRawLayout("5x4x3:u8");
  const Volume volume = LoadVolume(path, options);
  std::filesystem::resize_file(path, 0);
  EXPECT_TRUE(volume.SourceChanged());
  EXPECT_EQ(volume.Voxels().At(4, 3, 2), 0);
}

}  // namespace
}  // namespace quadmesh::volumes
