// Times the octree's refinement alone, on a label volume held in memory: the
// leaves indexed from a scan, the 2:1 balance of one kind, then a census of
// the boundary faces (a scan with the splits, each cell's faces counted by
// tag), as the volume mesher's walks do. The volume: spheres of label 2 in a
// matrix of label 1, N voxels a side (a power of two), with a void slab at
// the back so that faces against the void count too. Prints each step's time,
// the leaves, splits and faces; then the whole mesher (MeshVolume) with that
// balance and --boundaries=sides into a sink that only counts, and without
// either for comparison; and the peak resident memory.
//
//   octree_refine_bench N [KIND]   (KIND none, face, edge or corner; default face)
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/BoundaryFaces.h"
#include "core/FaceTags.h"
#include "core/OctreeBalance.h"
#include "core/OrthantScan.h"
#include "core/VolumeMesher.h"
#include "core/VolumeSink.h"

namespace {

using quadmesh::Orthant;
using quadmesh::Point;

struct Spheres {
  std::int32_t side;
  int level;
  std::vector<std::uint8_t> labels;

  int DomainLevel() const { return level; }
  std::int64_t ValueAt(const Point<3>& p) const {
    return labels[(static_cast<std::size_t>(p[2]) * side + p[1]) * side + p[0]];
  }
};

Spheres MakeSpheres(int level) {
  Spheres v{std::int32_t{1} << level, level, {}};
  const std::size_t n = static_cast<std::size_t>(v.side);
  v.labels.assign(n * n * n, 1);
  std::mt19937 random(1);
  const double side = v.side;
  std::uniform_real_distribution<double> at(0, side), radius(side / 64, side / 16);
  for (int s = 0; s < 200; ++s) {
    const double cx = at(random), cy = at(random), cz = at(random), r = radius(random);
    for (std::int32_t z = std::max(0, static_cast<int>(cz - r));
         z < std::min(v.side, static_cast<int>(cz + r) + 1); ++z)
      for (std::int32_t y = std::max(0, static_cast<int>(cy - r));
           y < std::min(v.side, static_cast<int>(cy + r) + 1); ++y)
        for (std::int32_t x = std::max(0, static_cast<int>(cx - r));
             x < std::min(v.side, static_cast<int>(cx + r) + 1); ++x)
          if ((x - cx) * (x - cx) + (y - cy) * (y - cy) + (z - cz) * (z - cz) < r * r)
            v.labels[(static_cast<std::size_t>(z) * n + y) * n + x] = 2;
  }
  for (std::size_t z = n - n / 8; z < n; ++z)
    for (std::size_t i = 0; i < n * n; ++i) v.labels[z * n * n + i] = 0;
  return v;
}

// Counts what it is sent; every event is still a virtual call, as a writer's is.
class CountingSink : public quadmesh::VolumeSink {
 public:
  void Begin(const quadmesh::VolumeHeader&) override {}
  void AddPoint(const HalfVoxels&) override { ++points; }
  void AddCell(quadmesh::CellShape, const PointIndex*, int) override { ++cells; }
  void AddFace(quadmesh::CellShape, const PointIndex*, int, std::int64_t, int) override { ++faces; }
  void End() override {}
  std::int64_t points = 0, cells = 0, faces = 0;
};

quadmesh::VolumeBalance VolumeBalanceOf(const std::string& name) {
  if (name == "none") return quadmesh::VolumeBalance::kNone;
  if (name == "edge") return quadmesh::VolumeBalance::kEdges;
  if (name == "corner") return quadmesh::VolumeBalance::kCorners;
  return quadmesh::VolumeBalance::kFaces;
}

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

quadmesh::OctreeBalanceKind KindOf(const std::string& name) {
  if (name == "none") return quadmesh::OctreeBalanceKind::kNone;
  if (name == "edge") return quadmesh::OctreeBalanceKind::kEdges;
  if (name == "corner") return quadmesh::OctreeBalanceKind::kCorners;
  return quadmesh::OctreeBalanceKind::kFaces;
}

}  // namespace

int main(int argc, char** argv) {
  const long n = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 128;
  int level = 1;
  while ((1L << level) < n && level < 10) ++level;
  const std::string kind = argc > 2 ? argv[2] : "face";
  const Spheres volume = MakeSpheres(level);
  const auto no_progress = [](std::int64_t) {};

  auto start = std::chrono::steady_clock::now();
  quadmesh::OctreeBalance<Spheres> leaves(volume, KindOf(kind));
  std::int64_t leaf_count = 0;
  quadmesh::ScanOrthants<3>(
      volume,
      [&](const Orthant<3>& o, std::int64_t) {
        leaves.AddLeaf(o);
        ++leaf_count;
      },
      no_progress);
  const double scan = Since(start);

  start = std::chrono::steady_clock::now();
  leaves.Refine();
  const std::vector<std::uint64_t> splits = leaves.SplitBlocksInScanOrder();
  const double balance = Since(start);

  start = std::chrono::steady_clock::now();
  const quadmesh::BoundaryFaces<Spheres> faces(volume, leaves, quadmesh::BorderNaming::kSides,
                                               {volume.side, volume.side, volume.side});
  quadmesh::FaceTags tags;
  std::vector<quadmesh::BoundaryFace> out;
  quadmesh::OrthantScanOptions options;
  options.split_blocks = &splits;
  std::int64_t cells = 0;
  quadmesh::ScanOrthants<3>(
      volume,
      [&](const Orthant<3>& o, std::int64_t value) {
        ++cells;
        faces.Of(o, value, out);
        for (const quadmesh::BoundaryFace& f : out) tags.Count(f.pair);
      },
      no_progress, options);
  tags.Finish();
  const double census = Since(start);

  const std::int64_t side = volume.side;
  const quadmesh::VoxelSource voxels = quadmesh::VoxelSource::Packed(
      volume.labels.data(), {side, side, side}, quadmesh::VoxelKind::kLabel8);
  start = std::chrono::steady_clock::now();
  CountingSink plain_sink;
  quadmesh::MeshVolume(voxels, {}, plain_sink);
  const double plain = Since(start);

  start = std::chrono::steady_clock::now();
  CountingSink sink;
  quadmesh::MeshVolume(
      voxels, {.balance = VolumeBalanceOf(kind), .boundaries = quadmesh::BorderNaming::kSides},
      sink);
  const double mesh = Since(start);

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf(
      "side %d balance %s: scan %.2fs (%lld leaves), balance %.2fs (%zu splits, %lld cells),"
      " faces %.2fs (%lld faces, %d tags); mesh %.2fs (%lld cells, %lld points, %lld faces),"
      " plain mesh %.2fs; peak %ld MiB\n",
      volume.side, kind.c_str(), scan, static_cast<long long>(leaf_count), balance, splits.size(),
      static_cast<long long>(cells), census, static_cast<long long>(tags.Faces()), tags.Size(),
      mesh, static_cast<long long>(sink.cells), static_cast<long long>(sink.points),
      static_cast<long long>(sink.faces), plain, usage.ru_maxrss / 1024);
  return 0;
}
