#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Small volume files of every format the readers take, written byte by byte
// (TIFF through libtiff, gzip and zlib through zlib), all of one 5 x 4 x 3
// volume whose voxels all differ, so that a reader that swaps axes, bytes or
// slices reads other values.
namespace volume_files {

using Bytes = std::vector<std::uint8_t>;
using Triple = std::array<double, 3>;

inline constexpr std::int64_t kWidth = 5, kHeight = 4, kDepth = 3;

// The label of voxel (x, y, z): 1 to 60, each once.
inline std::int64_t Label(std::int64_t x, std::int64_t y, std::int64_t z) {
  return 1 + x + kWidth * y + kWidth * kHeight * z;
}

// How a test volume's labels are stored: label * scale in `bytes` bytes.
struct SampleType {
  int bytes = 1;
  bool big_endian = false;
  std::int64_t scale = 1;
};

// Every voxel's stored value, x fastest (or z fastest, as Fortran order has it).
Bytes Samples(const SampleType& type, bool z_fastest = false);
// Voxel (x, y, z) of label L is the colour red L, green 2L, blue 255 - L.
Bytes RgbSamples();
std::int64_t RgbValue(std::int64_t label);  // as VoxelSource::At gives it

Bytes Gzip(const Bytes& data);
Bytes Zlib(const Bytes& data);
Bytes Join(const std::string& text, const Bytes& data);

// A .npy file: magic, version, header length, the dict padded to 64 bytes.
Bytes Npy(const std::string& descr, bool fortran, const std::string& shape, int version,
          const Bytes& data);

// A NIfTI-1 file (352 bytes of header and extension flag, then `data`), its
// fields in either byte order; the origin in the qform's offset.
struct NiftiFields {
  std::int16_t datatype = 2;
  std::int16_t bitpix = 8;
  bool big_endian = false;
  std::array<std::int16_t, 8> dim = {3, kWidth, kHeight, kDepth, 1, 1, 1, 1};
  Triple spacing = {1, 1, 1};
  Triple origin = {0, 0, 0};
  const char* magic = "n+1";
};
Bytes Nifti(const NiftiFields& fields, const Bytes& data);

// A TIFF file of pages written with libtiff, each `width` x `height` samples
// of `bits` bits (`samples` a pixel), the slices of `data` in order.
struct TiffPages {
  std::uint32_t width = kWidth, height = kHeight;
  int pages = kDepth;
  int bits = 8;
  int samples = 1;
  bool signed_samples = false;
  int compression = 1;  // libtiff's COMPRESSION_ value
  bool tiled = false;
  std::uint32_t last_width = 0;  // the last page's width, when it differs
};
void WriteTiff(const std::string& path, const TiffPages& pages, const Bytes& data);

}  // namespace volume_files
