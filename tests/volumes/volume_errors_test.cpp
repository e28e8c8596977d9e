// What the volume readers refuse, and the message each gives: files that lie
// about their size (refused before any voxel memory is taken, however large
// the claim), types no label can be, turned axes, stacks whose slices or
// pages do not match, patterns and folders that name no stack. Every message
// names the file. Also the --raw layout's parser and the test that tells a
// volume from a picture.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "pictures/PictureFile.h"
#include "pictures/TBitmap.h"
#include "tests/support/Cases.h"
#include "tests/support/Folders.h"
#include "tests/volumes/VolumeFiles.h"
#include "volumes/Volume.h"
#include "volumes/VolumeError.h"

namespace quadmesh::volumes {
namespace {

using namespace volume_files;
using test_support::TempFolder;

using Writer = std::function<std::string(const TempFolder&)>;

struct BadCase {
  std::string name;
  Writer write;  // writes the files; returns the path to read
  std::string message;
  std::string raw = "";
  std::uint64_t max_decoded_bytes = kMaxDecodedVolumeBytes;
};

using test_support::PrintTo;

Writer File(const std::string& name, Bytes bytes) {
  return [=](const TempFolder& folder) { return folder.Write(name, bytes); };
}

void SavePicture(const std::string& path, std::int32_t width, std::int32_t height) {
  pictures::SaveBitmapFile(pictures::TBitmap::Blank(width, height, pictures::clWhite), path);
}

// Pictures of the given widths (4 rows high) under the given names; `read` is the path to load.
Writer Pictures(std::vector<std::pair<std::string, std::int32_t>> files, std::string read) {
  return [=](const TempFolder& folder) {
    for (const auto& [name, width] : files) SavePicture(folder.Path(name), width, 4);
    return folder.Path(read);
  };
}

// A NRRD header with `fields` (lines, the last one's newline optional) and its blank line.
std::string Nrrd(std::string fields) {
  if (fields.ends_with('\n')) fields.pop_back();
  return "NRRD0004\ndimension: 3\nendian: little\n" + fields + "\n\n";
}

const Bytes k60 = Samples({1, false, 1});
const std::string kU8Nrrd = "type: uchar\nencoding: raw\n";
const std::string kMhaStart = "ObjectType = Image\nNDims = 3\nDimSize = 5 4 3\n";
const std::string kMhaEnd = "ElementDataFile = LOCAL\n";
// 2048 x 1024 x 1024: 2^31 voxels.
const std::string kHugeSizes = "sizes: 2048 1024 1024\n";

const BadCase kBadCases[] = {
    {"raw_cut_short", File("v.raw", Bytes(59, 1)), "the file holds 59 bytes; 5 x 4 x 3 uint8 voxels take 60",
     "5x4x3:u8"},
    {"raw_too_long", File("v.raw", Bytes(121, 1)), "the file holds 121 bytes; 5 x 4 x 3 uint16", "5x4x3:u16le"},
    {"raw_huge", File("v.raw", k60), "2147483648", "2048x1024x1024:u8"},
    {"nrrd_short_data", File("v.nrrd", Join(Nrrd(kU8Nrrd + "sizes: 5 4 4"), k60)),
     "the data holds 60 bytes; the header's 5 x 4 x 4 uint8 voxels need 80"},
    {"nrrd_2g_voxels_raw", File("v.nrrd", Join(Nrrd(kU8Nrrd + kHugeSizes), k60)),
     "voxels need 2147483648"},
    {"nrrd_2g_voxels_gzip", File("v.nrrd", Join(Nrrd("type: uchar\nencoding: gzip\n" + kHugeSizes),
                                                Gzip(k60))),
     "bytes of gzip data cannot hold the header's 2048 x 1024 x 1024 uint8 voxels"},
    {"nrrd_gzip_short", File("v.nrrd", Join(Nrrd("type: uchar\nencoding: gzip\nsizes: 5 4 4"),
                                            Gzip(k60))),
     "the compressed data ends early"},
    {"nrrd_gzip_damaged", File("v.nrrd", Join(Nrrd("type: uchar\nencoding: gzip\nsizes: 5 4 3"),
                                              Bytes{0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3, 0xFF, 0xFF})),
     "invalid block type (the header's 5 x 4 x 3 uint8 voxels need 60 bytes)"},
    {"nrrd_float", File("v.nrrd", Join(Nrrd("type: float\nencoding: raw\nsizes: 5 4 3"), k60)),
     "type \"float\" is not a label type"},
    {"nrrd_int64", File("v.nrrd", Join(Nrrd("type: int64\nencoding: raw\nsizes: 5 4 3"), k60)),
     "type \"int64\" is not a label type"},
    {"nrrd_rotated", File("v.nrrd", Join(Nrrd(kU8Nrrd + "sizes: 5 4 3\nspace directions: "
                                                        "(0.7,0.7,0) (-0.7,0.7,0) (0,0,1)"),
                                         k60)),
     "turn the axes"},
    {"nrrd_no_sizes", File("v.nrrd", Join(Nrrd(kU8Nrrd), k60)), "header has no \"sizes\" field"},
    {"nrrd_no_endian", File("v.nrrd", Join("NRRD0004\ndimension: 3\ntype: ushort\nencoding: raw\n"
                                           "sizes: 5 4 3\n\n",
                                           k60)),
     "no \"endian\" field for a uint16"},
    {"nrrd_ascii", File("v.nrrd", Join(Nrrd("type: uchar\nencoding: ascii\nsizes: 5 4 3"), k60)),
     "encoding \"ascii\" is not one this program reads"},
    {"nrrd_two_samples", File("v.nrrd", Join("NRRD0004\ndimension: 4\ntype: uchar\nencoding: raw\n"
                                             "sizes: 2 5 4 3\n\n",
                                             k60)),
     "4-D volume is read only as 3 uint8 colour samples"},
    {"nhdr_data_file_missing", File("v.nhdr", Join(Nrrd(kU8Nrrd + "sizes: 5 4 3\ndata file: gone.raw"), {})),
     "gone.raw: No such file or directory"},
    {"npy_short_data", File("v.npy", Npy("|u1", false, "(4, 4, 5)", 1, k60)),
     "the data holds 60 bytes; the header's 5 x 4 x 4 uint8 voxels need 80"},
    {"npy_2g_voxels", File("v.npy", Npy("|u1", false, "(1024, 1024, 2048)", 1, k60)),
     "voxels need 2147483648"},
    {"npy_float32", File("v.npy", Npy("<f4", false, "(3, 4, 5)", 1, k60)),
     "NumPy type \"<f4\" is not a label type"},
    {"npy_int64", File("v.npy", Npy("<i8", false, "(3, 4, 5)", 1, k60)),
     "NumPy type \"<i8\" is not a label type"},
    {"npy_two_axes", File("v.npy", Npy("|u1", false, "(12, 5)", 1, k60)), "this array has 2"},
    {"npy_version_9", File("v.npy", [] {
       Bytes npy = Npy("|u1", false, "(3, 4, 5)", 1, k60);
       npy[6] = 9;
       return npy;
     }()),
     "NumPy file version 9"},
    {"mha_float", File("v.mha", Join(kMhaStart + "ElementType = MET_FLOAT\n" + kMhaEnd, k60)),
     "ElementType \"MET_FLOAT\" is not a label type"},
    {"mha_int64", File("v.mha", Join(kMhaStart + "ElementType = MET_LONG_LONG\n" + kMhaEnd, k60)),
     "ElementType \"MET_LONG_LONG\" is not a label type"},
    {"mha_rotated", File("v.mha", Join(kMhaStart + "ElementType = MET_UCHAR\n"
                                                   "TransformMatrix = 0 1 0 1 0 0 0 0 1\n" + kMhaEnd,
                                       k60)),
     "turns the axes"},
    {"mha_short_data", File("v.mha", Join(kMhaStart + "ElementType = MET_USHORT\n" + kMhaEnd, k60)),
     "the data holds 60 bytes; the header's 5 x 4 x 3 uint16 voxels need 120"},
    {"mha_no_data_line", File("v.mha", Join(kMhaStart + "ElementType = MET_UCHAR\n", {})),
     "no ElementDataFile line"},
    {"nii_short_data", File("v.nii", Nifti({512, 16}, k60)),
     "the data holds 60 bytes; the header's 5 x 4 x 3 uint16 voxels need 120"},
    {"nii_gz_2g_voxels", File("v.nii.gz", Gzip(Nifti({.dim = {3, 2048, 1024, 1024, 1, 1, 1, 1}}, k60))),
     "cannot hold the header's 2048 x 1024 x 1024 uint8 voxels"},
    {"nii_float32", File("v.nii", Nifti({16, 32}, k60)), "NIfTI datatype 16 is not a label type"},
    {"nii_int64", File("v.nii", Nifti({1024, 64}, k60)), "NIfTI datatype 1024 is not a label type"},
    {"nii_time_series", File("v.nii", Nifti({.dim = {4, 5, 4, 3, 2, 1, 1, 1}}, k60)),
     "holds 2 volumes along axis 4"},
    {"nii_pair", File("v.nii", Nifti({.magic = "ni1"}, k60)), "a NIfTI .hdr/.img pair is not read"},
    {"tiff_pages_differ",
     [](const TempFolder& folder) {
       WriteTiff(folder.Path("v.tif"), {.last_width = 4}, k60);
       return folder.Path("v.tif");
     },
     "TIFF page 3 is 4 x 4 uint8, page 1 is 5 x 4 uint8: every page of a volume must be of one size"},
    {"slices_differ", Pictures({{"a1.bmp", 5}, {"a2.bmp", 6}}, ""),
     "a2.bmp is 6 x 4 pixels"},
    {"pattern_gap", Pictures({{"s0.bmp", 5}, {"s1.bmp", 5}, {"s3.bmp", 5}}, "s%d.bmp"),
     "s2.bmp is missing, but"},
    {"pattern_matches_nothing", Pictures({{"s0.bmp", 5}}, "t%03d.bmp"),
     "no slice matches the pattern (neither"},
    {"folder_without_pictures", File("notes.txt", Bytes{'h', 'i'}), "holds no picture files"},
    {"folder_name_without_number", Pictures({{"a1.bmp", 5}, {"b.bmp", 5}}, ""),
     "b.bmp: a slice's name must hold its number"},
    {"folder_same_number", Pictures({{"a1.bmp", 5}, {"a01.bmp", 5}}, ""), "hold the same slice number 1"},
    {"unknown_content", File("v.vol", Bytes{'h', 'e', 'l', 'l', 'o'}),
     "not a volume this program reads"},
    {"above_the_decode_limit", File("v.nrrd", Join(Nrrd("type: uchar\nencoding: gzip\nsizes: 5 4 3"),
                                                   Gzip(k60))),
     "60 bytes of voxels is more than this program decodes (59)", "", 59},
};

class BadInputTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadInputTest, IsRefusedWithAMessageNamingTheFile) {
  const BadCase& c = GetParam();
  TempFolder folder;
  std::string path = c.write(folder);
  if (path.ends_with(".txt")) path = folder.Path("");  // the folder it lies in
  VolumeOptions options;
  if (!c.raw.empty()) options.raw = ParseRawLayout(c.raw);
  options.max_decoded_bytes = c.max_decoded_bytes;
  try {
    LoadVolume(path, options);
    FAIL() << "read " << path;
  } catch (const VolumeError& error) {
    EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find(folder.Path().string()), std::string::npos)
        << error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Volumes, BadInputTest, ::testing::ValuesIn(kBadCases),
                         test_support::CaseName{});

struct RawCase {
  std::string name;
  std::string text;
  std::string message;  // empty: read as size and kind
  VoxelSource::Size size = {};
  VoxelKind kind = VoxelKind::kLabel8;
};

const RawCase kRawCases[] = {
    {"u8", "5x4x3:u8", "", {5, 4, 3}, VoxelKind::kLabel8},
    {"u16le", "256x256x128:u16le", "", {256, 256, 128}, VoxelKind::kLabel16},
    {"u16be", "1x2x3:u16be", "", {1, 2, 3}, VoxelKind::kLabel16Swapped},
    {"u32be", "7x1x1:u32be", "", {7, 1, 1}, VoxelKind::kLabel32Swapped},
    {"i16le", "2x2x2:i16le", "", {2, 2, 2}, VoxelKind::kSignedLabel16},
    {"i16be", "2x2x2:i16be", "", {2, 2, 2}, VoxelKind::kSignedLabel16Swapped},
    {"no_type", "5x4x3", "no type after a colon"},
    {"two_sizes", "5x4:u8", "not three sizes"},
    {"four_sizes", "5x4x3x2:u8", "the sizes are not whole numbers"},
    {"zero", "0x4x3:u8", "the sizes are not whole numbers"},
    {"negative", "-5x4x3:u8", "the sizes are not whole numbers"},
    {"words", "axbxc:u8", "the sizes are not whole numbers"},
    {"float", "5x4x3:f32", "unknown type \"f32\""},
    {"no_byte_order", "5x4x3:u16", "unknown type \"u16\""},
};

class RawLayoutTest : public ::testing::TestWithParam<RawCase> {};

TEST_P(RawLayoutTest, ParsesOrSaysWhatIsWrong) {
  const RawCase& c = GetParam();
  if (!c.message.empty()) {
    try {
      ParseRawLayout(c.text);
      FAIL() << "parsed " << c.text;
    } catch (const VolumeError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
      EXPECT_NE(std::string(error.what()).find("WxHxD:TYPE"), std::string::npos) << error.what();
    }
    return;
  }
  const RawLayout layout = ParseRawLayout(c.text);
  EXPECT_EQ(layout.size, c.size);
  EXPECT_EQ(layout.kind, c.kind);
}

INSTANTIATE_TEST_SUITE_P(Texts, RawLayoutTest, ::testing::ValuesIn(kRawCases),
                         test_support::CaseName{});

struct InputCase {
  std::string name;
  Writer write;
  bool volume;
};

Writer Tiff(TiffPages pages) {
  return [=](const TempFolder& folder) {
    const std::string path = folder.Path("p.tiff");
    WriteTiff(path, pages, Samples({1, false, 1}));
    return path;
  };
}

const InputCase kInputCases[] = {
    {"folder", [](const TempFolder& folder) { return folder.Path(""); }, true},
    {"pattern", [](const TempFolder& folder) { return folder.Path("s%03d.png"); }, true},
    {"nrrd_by_name", File("v.nrrd", Bytes{'x'}), true},
    {"nifti_gz_by_name", File("v.NII.GZ", Bytes{'x'}), true},
    {"npy_by_content", File("v.dat", Npy("|u1", false, "(3, 4, 5)", 1, k60)), true},
    {"nifti_by_content", File("brain", Nifti({}, k60)), true},
    {"tiff_pages", Tiff({}), true},
    {"tiff_one_page", Tiff({.pages = 1}), false},
    {"tiff_pages_of_two_sizes", Tiff({.last_width = 4}), false},
    {"bmp_picture",
     [](const TempFolder& folder) {
       SavePicture(folder.Path("p.bmp"), 5, 4);
       return folder.Path("p.bmp");
     },
     false},
    {"missing_picture", [](const TempFolder& folder) { return folder.Path("gone.png"); }, false},
    {"standard_input", [](const TempFolder&) { return std::string("-"); }, false},
};

class InputKindTest : public ::testing::TestWithParam<InputCase> {};

TEST_P(InputKindTest, TellsAVolumeFromAPicture) {
  TempFolder folder;
  EXPECT_EQ(IsVolumeInput(GetParam().write(folder)), GetParam().volume);
}

INSTANTIATE_TEST_SUITE_P(Inputs, InputKindTest, ::testing::ValuesIn(kInputCases),
                         test_support::CaseName{});

}  // namespace
}  // namespace quadmesh::volumes
