#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/CellCorners.h"
#include "core/GroupSizes.h"
#include "writers/BoundaryLines.h"
#include "writers/GroupedMesh.h"
#include "writers/SpoolFile.h"

namespace quadmesh::writers {

// Cut pieces on their way to a GroupedMesh. The mesh must know how many
// elements each group gets before the first arrives, and the counting walk
// knows only how many pieces there are in all: so the pieces wait on the disk
// in the scan's order, with their group, while their groups are counted, and
// are handed to the mesh in that same order (which its corner numbering needs)
// once the scan is over. The boundary segments wait with them, each with the
// number of pieces before it, so that each reaches its lines right after the
// same pieces as in the scan, while the numbering holds their corners.
// Memory: the counts (a byte a group, as GroupSizes keeps them) and buffers.
class PieceSpool {
 public:
  PieceSpool(const SpoolPlace& spools, int groups);

  // As MeshFileSink::AddPiece gives it: the block and the corners in half pixels.
  void Add(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
           const Corner* corners, int count, int group);
  // As MeshFileSink::AddBoundary gives it, after the pieces that come before it.
  void AddBoundary(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, int tag,
                   const SegmentOwner& owner);
  std::int64_t Pieces() const { return pieces_; }
  // The pieces of each group, for the mesh to keep while the pieces are replayed.
  GroupSizes TakePiecesPerGroup() { return std::move(per_group_); }
  // Adds every piece to `mesh`, opened with the sizes TakePiecesPerGroup()
  // gave, in the order they came, and every boundary segment to `lines`
  // (when given) in its place among them.
  void ReplayInto(GroupedMesh& mesh, BoundaryLines* lines);

 private:
  struct Record {
    std::int32_t block[4];  // x0, y0, x1, y1
    std::int32_t corners[4][2];
    std::int32_t count;
    std::int32_t group;
  };
  struct Segment {
    std::int64_t after;  // the pieces before it
    std::int32_t ends[4];
    std::int32_t tag;
    std::int32_t owner_block[4];  // SegmentOwner's, in half pixels
    std::int8_t owner_piece, owner_corners, owner_edge, unused;
  };
  void ReplaySegments(std::int64_t pieces, GroupedMesh& mesh, BoundaryLines& lines);

  SpoolFile spool_;
  SpoolFile segments_;
  std::int64_t segment_count_ = 0;
  std::int64_t replayed_segments_ = 0;
  std::vector<Segment> segment_piece_;  // read back a piece at a time
  std::size_t segment_at_ = 0;
  GroupSizes per_group_;
  std::int64_t pieces_ = 0;
};

}  // namespace quadmesh::writers
