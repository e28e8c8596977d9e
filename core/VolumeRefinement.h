#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/BorderNaming.h"
#include "core/BoundaryFaces.h"
#include "core/FaceTags.h"
#include "core/HexahedronWriter.h"
#include "core/OctreeBalance.h"
#include "core/Orthant.h"
#include "core/VolumeMaterials.h"
#include "core/VolumeMesher.h"
#include "core/VolumeSink.h"

namespace quadmesh {

// What the octree mesher adds to its walks for --balance and --boundaries:
// an index walk first (the leaves of side 2 and more, then the balance's
// splits, which every later walk takes), the faces' census in the counting
// walk, and each cell's faces right after it in the writing walk. Without
// either option it asks for no walk and does nothing.
template <class Cube>
class VolumeRefinement {
 public:
  VolumeRefinement(const Cube& cube, const VolumeRequest& request,
                   const std::array<std::int64_t, 3>& size)
      : leaves_(cube, KindOf(request.balance)),
        wanted_(request.balance != VolumeBalance::kNone || request.boundaries.has_value()),
        y_up_(request.y_up) {
    if (request.boundaries) faces_.emplace(cube, leaves_, *request.boundaries, size);
  }
  // The faces look across through the leaves' index it holds.
  VolumeRefinement(const VolumeRefinement&) = delete;
  VolumeRefinement& operator=(const VolumeRefinement&) = delete;

  // Whether the mesher must walk the cube once more, first, for AddLeaf.
  bool NeedsIndexWalk() const { return wanted_; }
  // Every leaf of the index walk (the plain tree with the largest cell).
  void AddLeaf(const Orthant<3>& leaf) { leaves_.AddLeaf(leaf); }
  // After the index walk: balances, and keeps the splits for the walks after.
  void Refine() {
    leaves_.Refine();
    splits_ = leaves_.SplitBlocksInScanOrder();
  }
  // What the walks after the index walk split (OrthantScanOptions::split_blocks).
  const std::vector<std::uint64_t>* SplitBlocks() const {
    return splits_.empty() ? nullptr : &splits_;
  }

  // The counting walk's cell: its faces counted by tag.
  void CountFaces(const Orthant<3>& leaf, std::int64_t value) {
    if (!faces_) return;
    faces_->Of(leaf, value, leaf_faces_);
    for (const BoundaryFace& f : leaf_faces_) tags_.Count(f.pair);
  }
  // After the counting walk, the materials sealed: the tags' names for the
  // header, by the materials' numbers.
  std::vector<std::string> Tags(const VolumeMaterials& materials,
                                const std::vector<VolumeMaterial>& list) {
    if (!faces_) return {};
    tags_.Finish([&](std::int64_t value) {
      return list[static_cast<std::size_t>(materials.PlaceOf(value))].id;
    });
    return tags_.Names();
  }

  // The writing walk's cell, numbered `cell`, right after its hexahedron:
  // its faces, their points through the cells' numbering.
  void WriteFaces(const Orthant<3>& leaf, std::int64_t value, std::int64_t cell,
                  HexahedronWriter& writer, VolumeSink& sink) {
    if (!faces_) return;
    faces_->Of(leaf, value, leaf_faces_);
    for (const BoundaryFace& f : leaf_faces_) {
      std::array<VolumeSink::PointIndex, 4> points;
      const auto corners = FaceCorners(f, y_up_);
      for (std::size_t i = 0; i < 4; ++i) points[i] = writer.PointAt(corners[i]);
      sink.AddFace(CellShape::kQuad, points.data(), tags_.TagOf(f.pair), cell, FileFace(f.face));
      ++faces_written_;
    }
  }

  std::int64_t FacesWritten() const { return faces_written_; }
  // The refined leaves' index (after Refine).
  const OctreeBalance<Cube>& Leaves() const { return leaves_; }
  int TagCount() const { return tags_.Size(); }

 private:
  static OctreeBalanceKind KindOf(VolumeBalance balance) {
    switch (balance) {
      case VolumeBalance::kFaces:
        return OctreeBalanceKind::kFaces;
      case VolumeBalance::kEdges:
        return OctreeBalanceKind::kEdges;
      case VolumeBalance::kCorners:
        return OctreeBalanceKind::kCorners;
      case VolumeBalance::kNone:
        break;
    }
    return OctreeBalanceKind::kNone;
  }

  // The face's number on the cell as the file holds it: with the rows
  // flipped the scan's low-y face is the file's high-y one (the hexahedron's
  // points start from it).
  int FileFace(int face) const { return y_up_ && FaceAxis(face) == 1 ? face ^ 1 : face; }

  OctreeBalance<Cube> leaves_;
  bool wanted_;
  bool y_up_;
  std::vector<std::uint64_t> splits_;
  std::optional<BoundaryFaces<Cube>> faces_;
  FaceTags tags_;
  std::vector<BoundaryFace> leaf_faces_;  // room kept from cell to cell
  std::int64_t faces_written_ = 0;
};

}  // namespace quadmesh
