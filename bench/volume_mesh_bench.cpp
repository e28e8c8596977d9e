// Times the octree mesher on a volume held in memory, into a sink that only
// counts: no file is written, so the mesher's own cost shows. For an N^3
// volume of 8-bit labels (make_spheres.py writes one), the best of RUNS of:
//   switch  the counting walk reading each voxel through VoxelSource::At (a
//           switch on the voxel kind a voxel), for comparison
//   count   the counting walk as the mesher makes it (VoxelCube: one scan a
//           kind) with each cell's material counted
//   mesh    MeshVolume whole: the counting walk, then the writing walk with
//           shared points and hexahedra sent to the sink
// and the mesh's cells and points, voxels a CPU second, and the peak memory.
//
//   volume_mesh_bench RAW N [RUNS]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <vector>

#include "core/OrthantScan.h"
#include "core/VolumeMaterials.h"
#include "core/VolumeMesher.h"
#include "core/VoxelCube.h"

namespace {

// Counts what it is sent; every event is still a virtual call, as a writer's is.
class CountingSink : public quadmesh::VolumeSink {
 public:
  void Begin(const quadmesh::VolumeHeader&) override {}
  void AddPoint(const HalfVoxels& p) override { checksum += p[0] + p[1] + p[2]; }
  void AddCell(quadmesh::CellShape, const PointIndex* points, int material) override {
    checksum += points[7] + material;
  }
  void AddFace(quadmesh::CellShape, const PointIndex*, int, std::int64_t, int) override {}
  void End() override {}
  std::int64_t checksum = 0;
};

// The volume as the scan would read it through At: the switch a voxel.
struct SwitchingSource {
  const quadmesh::VoxelSource& voxels;
  int level;
  int DomainLevel() const { return level; }
  std::int64_t ValueAt(const quadmesh::Point<3>& p) const {
    const std::int64_t value = voxels.At(p[0], p[1], p[2]);
    return value < 0 ? 0 : value;
  }
};

// Wall and CPU seconds of the fastest of `runs` runs. The machine is shared:
// the CPU time is the steadier figure of the two.
struct Took {
  double wall = 1e30;
  double cpu = 1e30;
};

template <class Walk>
Took Best(int runs, Walk&& walk) {
  Took best;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpu_start = std::clock();
    walk();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const double cpu = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
    if (cpu < best.cpu) best = {took.count(), cpu};
  }
  return best;
}

template <class Source>
std::int64_t CountWalk(const Source& source, bool colours) {
  quadmesh::VolumeMaterials materials(colours);
  return quadmesh::ScanOrthants<3>(
             source,
             [&](const quadmesh::Orthant<3>&, std::int64_t value) { materials.CountCell(value); },
             [](std::int64_t) {})
      .cells;
}

std::vector<std::uint8_t> ReadVolume(const char* path, std::int64_t n) {
  std::vector<std::uint8_t> voxels(static_cast<std::size_t>(n * n * n));
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(voxels.data()), static_cast<std::streamsize>(voxels.size()));
  if (in.gcount() != static_cast<std::streamsize>(voxels.size())) voxels.clear();
  return voxels;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: volume_mesh_bench RAW N [RUNS]\n");
    return 2;
  }
  const std::int64_t n = std::atol(argv[2]);
  const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
  if (n < 1 || n > 2048 || runs < 1) {
    std::fprintf(stderr, "volume_mesh_bench: N must be 1 to 2048, RUNS at least 1\n");
    return 2;
  }
  const std::vector<std::uint8_t> bytes = ReadVolume(argv[1], n);
  if (bytes.empty()) {
    std::fprintf(stderr, "volume_mesh_bench: %s does not hold %ld^3 bytes\n", argv[1], n);
    return 1;
  }
  const auto voxels =
      quadmesh::VoxelSource::Packed(bytes.data(), {n, n, n}, quadmesh::VoxelKind::kLabel8);
  const int k = quadmesh::CubeExponentFor(voxels);
  const quadmesh::VoxelCube<quadmesh::VoxelKind::kLabel8> cube(voxels, k);

  std::int64_t cells = 0;
  const Took by_switch = Best(runs, [&] { cells = CountWalk(SwitchingSource{voxels, k}, false); });
  const Took count = Best(runs, [&] { cells = CountWalk(cube, false); });
  quadmesh::VolumeSummary summary;
  const Took mesh = Best(runs, [&] {
    CountingSink sink;
    summary = quadmesh::MeshVolume(voxels, {}, sink);
  });
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);

  // Voxels a CPU second: what the walks cost, whatever else the machine runs.
  const double visited = static_cast<double>(summary.voxels_visited);
  std::printf("%6s %9s %9s %9s %15s %15s %15s %9s %9s %8s\n", "side", "cells", "points",
              "cells/vox", "switch cpu/wall", "count cpu/wall", "mesh cpu/wall", "count_v/s",
              "mesh_v/s", "peak_rss");
  std::printf(
      "%6ld %9ld %9ld %9.4f %6.2fs/%6.2fs %6.2fs/%6.2fs %6.2fs/%6.2fs %8.0fM %8.0fM %7ldM\n", n,
      summary.cells, summary.points, static_cast<double>(summary.cells) / visited, by_switch.cpu,
      by_switch.wall, count.cpu, count.wall, mesh.cpu, mesh.wall, visited / count.cpu / 1e6,
      visited / mesh.cpu / 1e6, usage.ru_maxrss / 1024);
  return cells == summary.cells ? 0 : 1;
}
