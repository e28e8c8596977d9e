#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "cli/BoundarySegments.h"
#include "cli/RefinedCells.h"
#include "meshfiles/BoundaryTags.h"
#include "meshfiles/MeshFileOptions.h"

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
  MeshBoundaries(const quadtree::SquareView& square, const RefinedCells& refined,
                 const Materials& materials, quadtree::ConformingKind conforming,
                 BorderNaming naming, std::int64_t width, std::int64_t height);

  // The census walk; progress as the scan reports it.
  void Count(const std::function<void(std::int64_t)>& progress);
  const BoundaryTags& Tags() const { return tags_; }

  // One leaf of the writing walk, after its cells.
  void Write(const quadtree::Leaf& leaf, MeshFileSink& file);

 private:
  const quadtree::SquareView& square_;
  const RefinedCells& refined_;
  BoundarySegments segments_;
  BoundaryTags tags_;
  std::vector<BoundarySegment> leaf_segments_;  // room kept from leaf to leaf
};

}  // namespace quadmesh
