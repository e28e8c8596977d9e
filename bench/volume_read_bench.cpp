// Times the volume readers on a two-phase uint8 volume of side N (spheres in
// a matrix, labels 1 and 2), written once into a temporary folder in each
// format: raw (mapped), .npy (mapped), NRRD gzip (inflated), NIfTI .nii.gz
// (inflated), a multi-page deflate TIFF (decoded page by page). For each, the
// best of RUNS loads and the time of one read of every voxel through the view
// (the octree scan's access pattern: x fastest). Times are the process's CPU
// time (user and system), which other work on a shared machine does not
// stretch as it stretches the wall clock.
//
//   volume_read_bench N [RUNS]   (default N 256, RUNS 3)
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "volumes/Volume.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The process's CPU time, user and system, in seconds.
double CpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// Fills an n^3 volume with label 1, then cuts it into blocks of side n/4 and sets label 2 on
// voxels strictly within n/8 of each block's centre. For n = 256, step is 64 and r is 32, so dx
// runs from -32 to 31 and each block holds one ball. Voxels are stored x fastest, at (z * n + y) *
// n + x.
Bytes Spheres(std::int64_t n) {
  Bytes voxels(static_cast<std::size_t>(n * n * n), 1);
  const std::int64_t r = n / 8, step = n / 4;
  for (std::int64_t z = 0; z < n; ++z)
    for (std::int64_t y = 0; y < n; ++y)
      for (std::int64_t x = 0; x < n; ++x) {
        const std::int64_t dx = x % step - step / 2, dy = y % step - step / 2,
                           dz = z % step - step / 2;
        if (dx * dx + dy * dy + dz * dz < r * r) voxels[(z * n + y) * n + x] = 2;
      }
  return voxels;
}

// The head goes out as text before the bytes; with empty data this writes a header alone.
void Write(const std::string& path, const std::string& head, const Bytes& data) {
  std::ofstream out(path, std::ios::binary);
  out << head;
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// Level 6 gzip. The head is written inside the compressed stream, so a .nii.gz header is deflated
// with the voxels.
void WriteGzip(const std::string& path, const std::string& head, const Bytes& data) {
  gzFile out = gzopen(path.c_str(), "wb6");
  gzwrite(out, head.data(), static_cast<unsigned>(head.size()));
  // gzwrite takes an unsigned length, so the data goes in slices of 1 GiB; 2048^3 bytes is eight
  // of them.
  for (std::size_t at = 0; at < data.size(); at += 1 << 30)
    gzwrite(out, data.data() + at,
            static_cast<unsigned>(std::min<std::size_t>(1 << 30, data.size() - at)));
  gzclose(out);
}

// A gzip-compressed NRRD: the header as text, then the gzip stream.
void WriteNrrdGzip(const std::string& path, std::int64_t n, const Bytes& data) {
  // The blank line after the encoding field ends the NRRD header; the gzip stream must start right
  // after it.
  const std::string head = "NRRD0004\ntype: uchar\ndimension: 3\nsizes: " + std::to_string(n) +
                           " " + std::to_string(n) + " " + std::to_string(n) +
                           "\nencoding: gzip\n\n";
  // The plain header is written first; the stream is compressed to a side file, appended in binary
  // mode and then deleted.
  Write(path, head, {});
  const std::string stream = path + ".gz";
  WriteGzip(stream, "", data);
  std::ifstream in(stream, std::ios::binary);
  std::ofstream(path, std::ios::binary | std::ios::app) << in.rdbuf();
  std::filesystem::remove(stream);
}

// Builds an NPY version 1.0 header: the magic and version, a two-byte little-endian length, then
// the dict. The dict is padded with spaces and a newline so that 10 plus its length is a multiple
// of 64. For n = 256 the dict is 68 characters, gets 49 spaces and a newline, and comes to 118,
// for 128 in all.
std::string Npy(std::int64_t n) {
  std::string dict = "{'descr': '|u1', 'fortran_order': False, 'shape': (" + std::to_string(n) +
                     ", " + std::to_string(n) + ", " + std::to_string(n) + "), }";
  dict += std::string(63 - (10 + dict.size()) % 64, ' ') + "\n";
  return std::string("\x93NUMPY\x01\x00", 8) + static_cast<char>(dict.size() & 0xFF) +
         static_cast<char>(dict.size() >> 8) + dict;
}

// Builds a single-file NIfTI-1 header: 348 bytes plus four zero extension bytes, so the voxels
// start at 352. The fields are sizeof_hdr at 0, dim at 40 (three dimensions, then 1s), datatype 2
// (unsigned char) and bitpix 8 at 70, vox_offset at 108 and the "n+1" magic at 344. Fields are
// copied in the host's byte order. dim is int16, which holds any n up to 2048.
std::string Nifti(std::int64_t n) {
  std::string header(352, '\0');
  const auto put = [&](std::size_t at, const void* value, std::size_t size) {
    std::copy_n(static_cast<const char*>(value), size, header.begin() + static_cast<long>(at));
  };
  const std::int32_t size = 348;
  const std::int16_t dim[8] = {3,
                               static_cast<std::int16_t>(n),
                               static_cast<std::int16_t>(n),
                               static_cast<std::int16_t>(n),
                               1,
                               1,
                               1,
                               1};
  const std::int16_t type[2] = {2, 8};
  const float offset = 352;
  put(0, &size, 4), put(40, dim, 16), put(70, type, 4), put(108, &offset, 4), put(344, "n+1", 4);
  return header;
}

void WriteTiff(const std::string& path, std::int64_t n, const Bytes& data) {
  // Mode "w8" makes libtiff write BigTIFF, whose 64-bit offsets let files grow past 4 GiB.
  TIFF* tiff = TIFFOpen(path.c_str(), "w8");
  // One page per z slice. The tags are set again for each page because TIFFWriteDirectory closes
  // the page and the next one starts with a fresh directory.
  for (std::int64_t z = 0; z < n; ++z) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(n));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(n));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
    for (std::int64_t y = 0; y < n; ++y)
      TIFFWriteScanline(tiff, const_cast<std::uint8_t*>(data.data() + (z * n + y) * n),
                        static_cast<std::uint32_t>(y), 0);
    TIFFWriteDirectory(tiff);
  }
  TIFFClose(tiff);
}

}  // namespace

int main(int argc, char** argv) {
  const std::int64_t n = argc > 1 ? std::atoll(argv[1]) : 256;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  // n of at least 8 keeps the block side at 2 or more and the radius at 1 or more.
  if (n < 8 || n > 2048 || runs < 1) {
    std::fprintf(stderr, "usage: volume_read_bench N [RUNS]   (N from 8 to 2048)\n");
    return 2;
  }
  // The process id keeps folders of concurrent runs apart.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("volume-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const Bytes voxels = Spheres(n);
  const auto path = [&](const char* name) { return (folder / name).string(); };
  Write(path("v.raw"), "", voxels);
  Write(path("v.npy"), Npy(n), voxels);
  WriteNrrdGzip(path("v.nrrd"), n, voxels);
  WriteGzip(path("v.nii.gz"), Nifti(n), voxels);
  WriteTiff(path("v.tif"), n, voxels);

  quadmesh::volumes::VolumeOptions raw;
  // A raw file has no header, so its layout is given, for example "256x256x256:u8".
  raw.raw = quadmesh::volumes::ParseRawLayout(std::to_string(n) + "x" + std::to_string(n) + "x" +
                                              std::to_string(n) + ":u8");
  std::printf("%lld^3 uint8, best of %d loads, CPU seconds\n", static_cast<long long>(n), runs);
  for (const char* name : {"v.raw", "v.npy", "v.nrrd", "v.nii.gz", "v.tif"}) {
    const quadmesh::volumes::VolumeOptions options =
        std::string(name) == "v.raw" ? raw : quadmesh::volumes::VolumeOptions{};
    double best = 1e30, scan = 0;
    std::int64_t ones = 0;
    std::string description;
    // Each run loads the file anew, and only the fastest load is kept. The scan time, the
    // description and the count are those of the last run.
    for (int run = 0; run < runs; ++run) {
      const double start = CpuSeconds();
      const quadmesh::volumes::Volume volume = quadmesh::volumes::LoadVolume(path(name), options);
      best = std::min(best, CpuSeconds() - start);
      description = volume.Description();
      const double scan_start = CpuSeconds();
      const quadmesh::VoxelSource& v = volume.Voxels();
      // Counting the matrix voxels uses every value read and gives a figure to compare across
      // formats. x runs innermost to follow the layout.
      ones = 0;
      for (std::int64_t z = 0; z < n; ++z)
        for (std::int64_t y = 0; y < n; ++y)
          for (std::int64_t x = 0; x < n; ++x) ones += v.At(x, y, z) == 1;
      scan = CpuSeconds() - scan_start;
    }
    std::printf("  %-9s %7.3f s load, %6.3f s to read every voxel (%lld matrix)  %s, %llu bytes\n",
                name, best, scan, static_cast<long long>(ones), description.c_str(),
                static_cast<unsigned long long>(std::filesystem::file_size(path(name))));
  }
  // Removes every written file, whatever the format.
  std::filesystem::remove_all(folder);
  return 0;
}
