#pragma once

#include <cstdint>
#include <utility>

#include "core/CellCorners.h"
#include "core/GroupSizes.h"
#include "writers/GroupedMesh.h"
#include "writers/SpoolFile.h"

namespace quadmesh::writers {

// Cut pieces on their way to a GroupedMesh. The mesh must know how many
// elements each group gets before the first arrives, and the counting walk
// knows only how many pieces there are in all: so the pieces wait on the disk
// in the scan's order, with their group, while their groups are counted, and
// are handed to the mesh in that same order (which its corner numbering needs)
// once the scan is over. Memory: the counts (a byte a group, as GroupSizes
// keeps them) and a buffer.
class PieceSpool {
 public:
  PieceSpool(const SpoolPlace& spools, int groups);

  // As MeshFileSink::AddPiece gives it: the block and the corners in half pixels.
  void Add(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
           const Corner* corners, int count, int group);
  std::int64_t Pieces() const { return pieces_; }
  // The pieces of each group, for the mesh to keep while the pieces are replayed.
  GroupSizes TakePiecesPerGroup() { return std::move(per_group_); }
  // Adds every piece to `mesh`, opened with the sizes TakePiecesPerGroup()
  // gave, in the order they came.
  void ReplayInto(GroupedMesh& mesh);

 private:
  struct Record {
    std::int32_t block[4];  // x0, y0, x1, y1
    std::int32_t corners[4][2];
    std::int32_t count;
    std::int32_t group;
  };

  SpoolFile spool_;
  GroupSizes per_group_;
  std::int64_t pieces_ = 0;
};

}  // namespace quadmesh::writers
