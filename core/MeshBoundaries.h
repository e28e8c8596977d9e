#pragma once

#include <cstdint>
#include <functional>
#include <utility>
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
  // The census within another walk over the leaves the file will hold (each
  // once, in the scan's order), then EndCount before Tags.
  void CountLeaf(const quadmesh::Leaf& leaf);
  void EndCount();
  const BoundaryTags& Tags() const { return tags_; }

  // For a file that files no segment by its owner (only Abaqus's element
  // surfaces do): Write then hands each segment an empty one, which spares
  // the look across for the owner of every segment it does not own.
  void OmitOwners() { owners_ = false; }
  // One leaf of the writing walk, after its cells.
  void Write(const quadmesh::Leaf& leaf, MeshFileSink& file);

  // The pair numbers a table indexes directly (4 bytes each in the writing
  // walk, 8 in the census): some 2900 materials.
  static constexpr std::int64_t kMostFlatPairs = std::int64_t{1} << 22;

 private:
  void Name(const std::vector<std::pair<std::int64_t, std::int64_t>>& counts);
  // The leaf a segment is a face of, and which of its pieces and edges; the
  // writer owns it when `writes_own` (it has the segment's inner material).
  SegmentOwner OwnerOf(const quadmesh::Leaf& writer, bool writes_own, const BoundarySegment& s);
  // The leaf across the writer's side that `s` lies on.
  quadmesh::Leaf LeafAcross(const quadmesh::Leaf& writer, const BoundarySegment& s) const;

  const quadmesh::SquareView& square_;
  const RefinedCells& refined_;
  const Materials& materials_;
  BorderNaming naming_;
  bool owners_ = true;
  BoundarySegments segments_;
  BoundaryTags tags_;
  // Each pair's tag, looked up a segment: by pair number, or hashed by it.
  bool flat_;
  std::vector<std::int32_t> tag_of_pair_;
  CornerTable tag_of_;
  std::vector<BoundarySegment> leaf_segments_;  // room kept from leaf to leaf
  std::vector<std::int64_t> leaf_tags_;         // and their tags
  std::vector<std::int64_t> leaf_pairs_;        // the census's, without the segments' ends
  // The census's counts: by pair number (flat), or by the pair's place in
  // counts_ (hashed); counts_ is (pair, segments).
  std::vector<std::int64_t> of_pair_;
  CornerTable place_of_;
  std::vector<std::pair<std::int64_t, std::int64_t>> counts_;
  // The last leaf cut to find an owner, and its pieces: a leaf's segments
  // mostly share one.
  quadmesh::Leaf cut_leaf_{0, 0, 0, 0};
  quadmesh::Pieces cut_pieces_;
  int cut_count_ = 0;
};

}  // namespace quadmesh
