#include "core/VolumeMesher.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/ConformingVolume.h"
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
  if (request.conforming == VolumeConforming::kHexahedra && !request.divide_pieces)
    throw std::invalid_argument("a conforming mesh of hexahedra needs a division into hexahedra");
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

// What the walks' refinement takes of the request: a conforming cut needs
// its leaves balanced across edges at least (so that no point but a corner,
// an edge's midpoint or a face's centre lies on a leaf's surface), and writes
// its own boundary faces, on its pieces.
VolumeRequest RefinementRequest(const VolumeRequest& request) {
  if (request.conforming == VolumeConforming::kNone) return request;
  VolumeRequest refined = request;
  refined.balance = std::max(request.balance, VolumeBalance::kEdges);
  refined.boundaries.reset();
  refined.divide_pieces = nullptr;
  return refined;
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
        materials_(voxels.IsRgb(), request.table ? &request.table->Materials() : nullptr),
        refinement_request_(RefinementRequest(request)),
        refinement_(cube, refinement_request_, voxels.Extent()),
        cube_voxels_(static_cast<std::int64_t>(BlockVolume<3>(cube.DomainLevel()))) {
    if (request.conforming != VolumeConforming::kNone)
      conforming_.emplace(cube, refinement_.Leaves(), request, voxels.Extent());
  }

  VolumeSummary Run() {
    total_ = (kWalks + (refinement_.NeedsIndexWalk() ? 1 : 0) + (refinement_.Balances() ? 1 : 0)) *
             cube_voxels_;
    if (refinement_.NeedsIndexWalk()) IndexWalk();
    VolumeHeader header = Header();
    header.cells = CountWalk();
    if (cube_.SawUnreadable()) RefuseUnreadable(voxels_);
    materials_.Seal();
    header.materials = materials_.List();
    NamePhases(header.materials);
    header.boundary_tags = conforming_ ? conforming_->Tags(materials_, header.materials)
                                       : refinement_.Tags(materials_, header.materials);
    header.boundary_sides = conforming_ ? conforming_->Sides() : refinement_.Sides();
    sink_.Begin(header);
    return conforming_ ? WritePieces() : WriteHexahedra();
  }

 private:
  static constexpr std::int64_t kWalks = 2;  // count, write (after the index walk, if any)
  // A conforming cut's points count half voxels: its centres of leaves of
  // side 1 lie between the voxels' corners.
  static constexpr int kPieceFractionBits = 1;
  // The pieces' units once divided further.
  int PieceFractionBits() const {
    return kPieceFractionBits + (request_.divide_pieces ? request_.divided_extra_bits : 0);
  }

  VolumeHeader Header() const {
    VolumeHeader header;
    header.size = voxels_.Extent();
    header.side_exponent = cube_.DomainLevel();
    header.spacing = request_.spacing;
    header.origin = request_.origin;
    header.y_up = request_.y_up;
    if (conforming_) header.point_fraction_bits = PieceFractionBits();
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
    if (!refinement_.Balances()) return refinement_.Refine();
    // The balance counts as a walk of its own: a large volume's balance takes
    // as long as a walk or longer, and the progress must not stand still.
    const std::int64_t before = walks_done_++ * cube_voxels_;
    refinement_.Refine([this, before](std::int64_t done, std::int64_t leaves) {
      if (progress_ && leaves > 0)
        progress_(before + static_cast<std::int64_t>(static_cast<double>(cube_voxels_) *
                                                     static_cast<double>(done) /
                                                     static_cast<double>(leaves)),
                  total_);
    });
  }

  // The cells and each material's cells, and the boundary faces of each tag,
  // with nothing sent.
  std::int64_t CountWalk() {
    const auto count = [&](const Orthant<3>& leaf, VoxelSource::Value value) {
      if (conforming_) return conforming_->Count(leaf, value, materials_);
      materials_.CountCell(value);
      refinement_.CountFaces(leaf, value);
    };
    const std::int64_t leaves = ScanOrthants<3>(cube_, count, Walk(), ScanOptions()).cells;
    return conforming_ ? conforming_->CellsCounted() : leaves;
  }

  // The writing walk of the plain octree: each leaf a hexahedron, its
  // boundary faces after it.
  VolumeSummary WriteHexahedra() {
    HexahedronWriter writer(sink_, cube_.DomainLevel(), request_.y_up, voxels_.Extent()[1]);
    const auto on_leaf = [&](const Orthant<3>& leaf, VoxelSource::Value value) {
      const std::int64_t cell = writer.Write(leaf, materials_.PlaceOf(value));
      refinement_.WriteFaces(leaf, value, cell, writer, sink_);
    };
    const OrthantScanTotals totals = ScanOrthants<3>(cube_, on_leaf, Walk(), ScanOptions());
    sink_.End();
    VolumeSummary summary;
    summary.voxels_visited = totals.points_visited;
    summary.cells = writer.Cells();
    summary.points = writer.Points();
    summary.faces = refinement_.FacesWritten();
    summary.materials = materials_.Count();
    summary.boundary_tags = refinement_.TagCount();
    return summary;
  }

  // The writing walk of a conforming cut: each leaf's pieces as cells.
  VolumeSummary WritePieces() {
    PieceWriter writer(sink_, cube_.DomainLevel(), PieceFractionBits(), request_.y_up,
                       voxels_.Extent()[1], request_.spacing);
    const auto on_leaf = [&](const Orthant<3>& leaf, VoxelSource::Value value) {
      conforming_->Write(leaf, value, materials_.PlaceOf(value), writer);
    };
    const OrthantScanTotals totals = ScanOrthants<3>(cube_, on_leaf, Walk(), ScanOptions());
    sink_.End();
    VolumeSummary summary;
    summary.voxels_visited = totals.points_visited;
    summary.cells = writer.Cells();
    summary.points = writer.Points();
    summary.faces = writer.Faces();
    summary.materials = materials_.Count();
    summary.boundary_tags = conforming_->TagCount();
    summary.tetrahedra = writer.Tetrahedra();
    if (summary.tetrahedra > 0) {
      summary.smallest_dihedral = writer.Dihedral().smallest;
      summary.largest_dihedral = writer.Dihedral().largest;
    }
    summary.hexahedra = writer.Hexahedra();
    if (summary.hexahedra > 0) {
      summary.smallest_scaled_jacobian = writer.ScaledJacobian().smallest;
      summary.largest_scaled_jacobian = writer.ScaledJacobian().largest;
    }
    return summary;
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
  VolumeRequest refinement_request_;
  VolumeRefinement<Cube> refinement_;
  std::optional<ConformingVolume<Cube>> conforming_;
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
    if (request.table == nullptr)
      return VolumeMesher(cube, voxels, request, names, sink, progress).Run();
    const TabledCube tabled(cube, *request.table);
    return VolumeMesher(tabled, voxels, request, names, sink, progress).Run();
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
