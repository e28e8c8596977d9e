#include "core/VolumeMesher.h"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/HexahedronWriter.h"
#include "core/OrthantScan.h"
#include "core/VolumeMaterials.h"
#include "core/VolumePhases.h"
#include "core/VolumeRefinement.h"
#include "core/VoxelCube.h"

namespace quadmesh {
namespace {

// Progress after every block of 64^3 voxels: often enough for a progress
// line, rarely enough to cost nothing.
constexpr int kVolumeProgressLevel = 6;

void CheckRequest(const VoxelSource& voxels, const VolumeRequest& request) {
  if (CubeExponentFor(voxels) == 0)
    throw std::invalid_argument("a volume must have 1 to 65536 voxels along each axis");
  if (request.largest_level < 0 || request.largest_level > kMaxLevel)
    throw std::invalid_argument("the largest cell must be 1 to 65536 voxels a side");
}

// The first voxel whose value no label can be, named in the error.
[[noreturn]] void RefuseUnreadable(const VoxelSource& voxels) {
  const VoxelSource::Size& size = voxels.Extent();
  for (std::int64_t z = 0; z < size[2]; ++z)
    for (std::int64_t y = 0; y < size[1]; ++y)
      for (std::int64_t x = 0; x < size[0]; ++x)
        if (voxels.At(x, y, z) < 0)
          throw std::runtime_error("The voxel at (" + std::to_string(x) + ", " + std::to_string(y) +
                                   ", " + std::to_string(z) +
                                   ") holds a negative label: labels are 0 (void) or above");
  throw std::logic_error("an unreadable voxel the volume does not hold");
}

// One volume mesh: the walks over the cube, in order. The first counts the
// cells and each material's cells, which the sink's header needs before the
// first cell; the last writes. Progress runs over all of them as one total.
template <class Cube>
class VolumeMesher {
 public:
  VolumeMesher(const Cube& cube, const VoxelSource& voxels, const VolumeRequest& request,
               const std::vector<std::string>& names, VolumeSink& sink,
               const MeshProgress& progress)
      : cube_(cube),
        names_(names),
        voxels_(voxels),
        request_(request),
        sink_(sink),
        progress_(progress),
        materials_(voxels.IsRgb()),
        refinement_(cube, request, voxels.Extent()),
        cube_voxels_(static_cast<std::int64_t>(BlockVolume<3>(cube.DomainLevel()))) {}

  VolumeSummary Run() {
    total_ = (kWalks + (refinement_.NeedsIndexWalk() ? 1 : 0)) * cube_voxels_;
    if (refinement_.NeedsIndexWalk()) IndexWalk();
    VolumeHeader header = Header();
    header.cells = CountWalk();
    if (cube_.SawUnreadable()) RefuseUnreadable(voxels_);
    materials_.Seal();
    header.materials = materials_.List();
    NamePhases(header.materials);
    header.boundary_tags = refinement_.Tags(materials_, header.materials);
    sink_.Begin(header);
    HexahedronWriter writer(sink_, cube_.DomainLevel(), request_.y_up, voxels_.Extent()[1]);
    const auto on_leaf = [&](const Orthant<3>& leaf, VoxelSource::Value value) {
      const std::int64_t cell = writer.Write(leaf, materials_.PlaceOf(value));
      refinement_.WriteFaces(leaf, value, cell, writer, sink_);
    };
    const OrthantScanTotals totals = ScanOrthants<3>(cube_, on_leaf, Walk(), ScanOptions());
    sink_.End();
    return {.voxels_visited = totals.points_visited,
            .cells = writer.Cells(),
            .points = writer.Points(),
            .faces = refinement_.FacesWritten(),
            .materials = materials_.Count(),
            .boundary_tags = refinement_.TagCount(),
            .phases = 0,
            .defeatured = {}};
  }

 private:
  static constexpr std::int64_t kWalks = 2;  // count, write (after the index walk, if any)

  VolumeHeader Header() const {
    VolumeHeader header;
    header.size = voxels_.Extent();
    header.side_exponent = cube_.DomainLevel();
    header.spacing = request_.spacing;
    header.origin = request_.origin;
    header.y_up = request_.y_up;
    return header;
  }

  // A phase's label is its number: its name is the phase's own.
  void NamePhases(std::vector<VolumeMaterial>& materials) const {
    for (VolumeMaterial& material : materials)
      if (material.id >= 1 && material.id <= names_.size()) material.name = names_[material.id - 1];
  }

  // Every walk splits the same blocks: the largest cell's, and those a
  // balance splits (none in the index walk, which finds them).
  OrthantScanOptions ScanOptions() const {
    return {.largest_level = request_.largest_level,
            .split_blocks = refinement_.SplitBlocks(),
            .progress_level = kVolumeProgressLevel};
  }

  // The plain tree's leaves indexed, then balanced: what the faces look
  // across with and what the balance splits.
  void IndexWalk() {
    const auto index = [&](const Orthant<3>& leaf, VoxelSource::Value) {
      refinement_.AddLeaf(leaf);
    };
    ScanOrthants<3>(cube_, index, Walk(), ScanOptions());
    if (cube_.SawUnreadable()) RefuseUnreadable(voxels_);
    refinement_.Refine();
  }

  // The cells and each material's cells, and the boundary faces of each tag,
  // with nothing sent.
  std::int64_t CountWalk() {
    const auto count = [&](const Orthant<3>& leaf, VoxelSource::Value value) {
      materials_.CountCell(value);
      refinement_.CountFaces(leaf, value);
    };
    return ScanOrthants<3>(cube_, count, Walk(), ScanOptions()).cells;
  }

  // The progress of the next walk: its voxels after those of the walks before.
  std::function<void(std::int64_t)> Walk() {
    const std::int64_t before = walks_done_++ * cube_voxels_;
    return [this, before](std::int64_t voxels) {
      if (progress_) progress_(before + voxels, total_);
    };
  }

  const Cube& cube_;
  const std::vector<std::string>& names_;  // the phases' names, by number
  const VoxelSource& voxels_;
  const VolumeRequest& request_;
  VolumeSink& sink_;
  const MeshProgress& progress_;
  VolumeMaterials materials_;
  VolumeRefinement<Cube> refinement_;
  std::int64_t cube_voxels_;
  std::int64_t total_ = 0;
  std::int64_t walks_done_ = 0;
};

}  // namespace

int CubeExponentFor(const VoxelSource& voxels) {
  const VoxelSource::Size& size = voxels.Extent();
  const std::int64_t longest = std::max({size[0], size[1], size[2]});
  if (std::min({size[0], size[1], size[2]}) <= 0) return 0;
  for (int k = 1; k <= kMaxLevel; ++k)
    if (longest <= (std::int64_t{1} << k)) return k;
  return 0;
}

namespace {

VolumeSummary MeshVoxels(const VoxelSource& voxels, const VolumeRequest& request,
                         const std::vector<std::string>& names, VolumeSink& sink,
                         const MeshProgress& progress) {
  return WithVoxelCube(voxels, CubeExponentFor(voxels), [&](const auto& cube) {
    return VolumeMesher(cube, voxels, request, names, sink, progress).Run();
  });
}

}  // namespace

VolumeSummary MeshVolume(const VoxelSource& voxels, const VolumeRequest& request, VolumeSink& sink,
                         const MeshProgress& progress) {
  CheckRequest(voxels, request);
  if (request.phases == 0 && request.defeature.smallest <= 1)
    return MeshVoxels(voxels, request, {}, sink, progress);
  const CleanedVolume cleaned = CleanVolume(voxels, request.phases, request.defeature);
  VolumeSummary summary = MeshVoxels(cleaned.voxels, request, cleaned.names, sink, progress);
  summary.phases = static_cast<int>(cleaned.names.size());
  summary.defeatured = cleaned.defeatured;
  return summary;
}

}  // namespace quadmesh
