// Times the volume mesh writers on a mesh too large to hold: a cube of M^3
// single-voxel hexahedra (the octree's worst case: no two voxels merge),
// material 2 inside a ball and 1 around it, with boundary faces between the
// two and on the box's sides. The points of a layer come right before the
// first cells that use them, as the mesher gives them; each cell's faces
// follow it. Prints the time, the peak resident memory (the mesh waits on the
// disk: it must not grow with M) and the output's size.
//
//   volume_writers_bench M FORMAT OUTPUT
//   (FORMAT vtk, vtu, vtu-lz4, vtu-none, vtu-appended, msh, msh-binary, inp or exo)
#include <sys/resource.h>
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "core/VolumeSink.h"
#include "platform/OutputFile.h"
#include "platform/SpoolFolder.h"
#include "writers/ByteSink.h"
#include "writers/VolumeFile.h"

namespace {

using quadmesh::CellShape;
using quadmesh::MeshFormat;

constexpr int kHexCorners[8] = {0b000, 0b100, 0b110, 0b010, 0b001, 0b101, 0b111, 0b011};
constexpr int kFaceCorners[6][4] = {{0b000, 0b001, 0b011, 0b010}, {0b100, 0b110, 0b111, 0b101},
                                    {0b000, 0b100, 0b101, 0b001}, {0b010, 0b011, 0b111, 0b110},
                                    {0b000, 0b010, 0b110, 0b100}, {0b001, 0b101, 0b111, 0b011}};

struct Cube {
  std::int64_t m;
  bool InBall(std::int64_t x, std::int64_t y, std::int64_t z) const {
    const auto d = [this](std::int64_t v) { return 2 * v + 1 - m; };
    return d(x) * d(x) + d(y) * d(y) + d(z) * d(z) <= m * m / 2;  // a radius of m / 2.8
  }
  // Points of layers z and z + 1 are live while slab z is written: their
  // numbers are the layer's parity times a layer plus the place in it.
  std::int64_t Point(std::int64_t layer_base, std::int64_t x, std::int64_t y) const {
    return layer_base + x + (m + 1) * y;
  }
};

quadmesh::writers::VolumeFileSettings SettingsOf(const std::string& format, const char* output) {
  quadmesh::writers::VolumeFileSettings settings;
  settings.spools = {output, quadmesh::SpoolFolderFor(output)};
  if (format == "vtk") settings.format = MeshFormat::kLegacy;
  if (format.starts_with("vtu")) settings.format = MeshFormat::kVtu;
  if (format == "vtu-lz4") settings.compression = quadmesh::Compression::kLz4;
  if (format == "vtu-none") settings.compression = quadmesh::Compression::kNone;
  settings.appended_data = format == "vtu-appended";
  if (format.starts_with("msh")) settings.format = MeshFormat::kMsh;
  settings.binary = format == "msh-binary";
  if (format == "inp") settings.format = MeshFormat::kInp;
  if (format == "exo") settings.format = MeshFormat::kExodus;
  return settings;
}

// Tags: 0..5 "1/left" ... "1/back", 6 "1/2".
quadmesh::VolumeHeader HeaderOf(const Cube& cube) {
  quadmesh::VolumeHeader header;
  int k = 0;
  while ((std::int64_t{1} << k) < cube.m) ++k;
  header.size = {cube.m, cube.m, cube.m};
  header.side_exponent = k;
  header.materials = {{1, "1", 0}, {2, "2", 0}};
  for (std::int64_t z = 0; z < cube.m; ++z)
    for (std::int64_t y = 0; y < cube.m; ++y)
      for (std::int64_t x = 0; x < cube.m; ++x) ++header.materials[cube.InBall(x, y, z)].cells;
  header.cells = cube.m * cube.m * cube.m;
  header.boundary_tags = {"1/left", "1/right", "1/top", "1/bottom", "1/front", "1/back", "1/2"};
  header.spacing = {1e-3, 1e-3, 1e-3};
  return header;
}

std::int64_t WriteMesh(const Cube& cube, quadmesh::VolumeSink& sink) {
  const std::int64_t m = cube.m;
  const std::int64_t layer = (m + 1) * (m + 1);
  std::int64_t faces = 0;
  std::int64_t cell_number = 0;
  const auto put_layer = [&](std::int64_t z) {
    for (std::int64_t y = 0; y <= m; ++y)
      for (std::int64_t x = 0; x <= m; ++x) sink.AddPoint({2 * x, 2 * y, 2 * z});
  };
  put_layer(0);
  for (std::int64_t z = 0; z < m; ++z) {
    put_layer(z + 1);
    const std::int64_t base[2] = {z * layer, (z + 1) * layer};
    for (std::int64_t y = 0; y < m; ++y)
      for (std::int64_t x = 0; x < m; ++x) {
        const auto corner = [&](int bits) {
          return cube.Point(base[bits & 1], x + (bits >> 2 & 1), y + (bits >> 1 & 1));
        };
        const bool ball = cube.InBall(x, y, z);
        std::int64_t points[8];
        for (int i = 0; i < 8; ++i) points[i] = corner(kHexCorners[i]);
        sink.AddCell(CellShape::kHexahedron, points, ball ? 1 : 0);
        for (int f = 0; f < 6 && !ball; ++f) {
          std::int64_t across[3] = {x, y, z};
          across[f / 2] += f % 2 == 0 ? -1 : 1;
          const bool side = across[f / 2] < 0 || across[f / 2] >= m;
          if (!side && !cube.InBall(across[0], across[1], across[2])) continue;
          std::int64_t face[4];
          for (int i = 0; i < 4; ++i) face[i] = corner(kFaceCorners[f][i]);
          sink.AddFace(CellShape::kQuad, face, side ? f : 6, cell_number, f);
          ++faces;
        }
        ++cell_number;
      }
  }
  return faces;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: volume_writers_bench M FORMAT OUTPUT\n");
    return 2;
  }
  const Cube cube{std::atoll(argv[1])};
  if (cube.m < 2 || cube.m > 2048) {
    std::fprintf(stderr, "M must be from 2 to 2048\n");
    return 2;
  }
  const std::string format = argv[2];
  const quadmesh::VolumeHeader header = HeaderOf(cube);
  const auto start = std::chrono::steady_clock::now();
  quadmesh::OutputFile file(argv[3]);
  quadmesh::writers::BytesTo<quadmesh::OutputFile> bytes(file);
  const auto writer = quadmesh::writers::OpenVolumeFile(SettingsOf(format, argv[3]), bytes);
  writer->Begin(header);
  const std::int64_t faces = WriteMesh(cube, *writer);
  writer->End();
  file.Commit();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  struct stat written {};
  stat(argv[3], &written);
  std::printf("%lld^3 %s: %lld cells, %lld points, %lld faces, %.2f s, peak %.0f MiB, %.1f MiB\n",
              static_cast<long long>(cube.m), format.c_str(), static_cast<long long>(header.cells),
              static_cast<long long>((cube.m + 1) * (cube.m + 1) * (cube.m + 1)),
              static_cast<long long>(faces), seconds, usage.ru_maxrss / 1024.0,
              static_cast<double>(written.st_size) / (1 << 20));
  return 0;
}
