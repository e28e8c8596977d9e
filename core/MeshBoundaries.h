#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/BoundarySegments.h"
#include "core/BoundaryTags.h"
#include "core/CornerTable.h"
#include "core/MeshFileOptions.h"
#include "core/RefinedCells.h"

namespace quadmesh {

// The boundary segments of an export (--boundaries): a walk over the leaves
// the file will hold counts them by the pair they separate, so that the tags
// are known before the file is opened; then, in the writing walk, each leaf's
// segments go to the file right after its cells, while the file's numbering
// still holds that leaf's corners.
class MeshBoundaries {
 public:
  // `refined` has counted its cells (its leaves are indexed); both it and the
  // materials must outlive this object.
  MeshBoundaries(const quadmesh::SquareView& square, const RefinedCells& refined,
                 const Materials& materials, quadmesh::ConformingKind conforming,
                 BorderNaming naming, std::int64_t width, std::int64_t height);

  // The census walk; progress as the scan reports it.
  void Count(const std::function<void(std::int64_t)>& progress);
  const BoundaryTags& Tags() const { return tags_; }

  // One leaf of the writing walk, after its cells.
  void Write(const quadmesh::Leaf& leaf, MeshFileSink& file);

 private:
  // The leaf a segment is a face of, and which of its pieces and edges.
  SegmentOwner OwnerOf(const quadmesh::Leaf& writer, const BoundarySegment& s);
  // The leaf across the writer's side that `s` lies on.
  quadmesh::Leaf LeafAcross(const quadmesh::Leaf& writer, const BoundarySegment& s) const;

  const quadmesh::SquareView& square_;
  const RefinedCells& refined_;
  const Materials& materials_;
  BorderNaming naming_;
  BoundarySegments segments_;
  BoundaryTags tags_;
  CornerTable tag_of_;  // by pair, as Count() keys them: a flat table, looked up a segment
  std::vector<BoundarySegment> leaf_segments_;  // room kept from leaf to leaf
  // The last leaf cut to find an owner, and its pieces: a leaf's segments
  // mostly share one.
  quadmesh::Leaf cut_leaf_{0, 0, 0, 0};
  quadmesh::Pieces cut_pieces_;
  int cut_count_ = 0;
};

}  // namespace quadmesh
