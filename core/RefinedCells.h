#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/Balance.h"
#include "core/ConformingCut.h"
#include "core/MeshFileOptions.h"
#include "core/MeshRefinement.h"
#include "core/QuadAngles.h"
#include "core/Scan.h"
#include "core/SquareView.h"

namespace quadmesh {

// The cells an export writes under a refinement: the count pass (which also
// balances the tree), the options of the write pass's scan, and each scanned
// leaf written as one cell or cut into pieces. Without a refinement it is the
// plain export.
class RefinedCells {
 public:
  // `index_leaves`: the count pass also indexes the leaves of a plain mesh,
  // for Leaves().
  RefinedCells(const quadmesh::SquareView& square, const MeshRefinement& refinement,
               bool index_leaves = false);

  // What the summary line adds: the quadrilaterals' smallest and largest angle.
  std::string Note() const;

  // The first walk: the cells the file will hold. Without a balance or cuts,
  // those cells also go to `plain_cells` (if given), as the second walk will
  // write them.
  std::int64_t Count(const std::function<void(std::int64_t)>& progress,
                     CellSink* plain_cells = nullptr);
  // How the file must be opened for these cells.
  void Adjust(MeshFileOptions& file) const;
  // The second walk's scan options (valid while this object lives).
  const quadmesh::ScanOptions& WriteScan() const { return write_scan_; }
  // The leaves the second walk writes, after Count(): balanced where asked,
  // else indexed as the scan finds them (only with `index_leaves`).
  const quadmesh::Balance& Leaves() const { return *balance_; }

  // The pieces the second walk cuts `leaf` into (one, itself, without cuts);
  // returns how many.
  int PiecesOf(const quadmesh::Leaf& leaf, quadmesh::Pieces& pieces) const;
  quadmesh::ConformingKind Conforming() const { return refinement_.conforming; }

  // One leaf of the second walk, to the file.
  void Write(const quadmesh::Leaf& leaf, MeshFileSink& file) {
    if (refinement_.conforming == quadmesh::ConformingKind::kNone)
      file.AddCell(leaf.left, leaf.top, std::int64_t{leaf.left} + leaf.side,
                   std::int64_t{leaf.top} + leaf.side, leaf.colour);
    else
      WritePieces(leaf, file);
  }

 private:
  void WritePieces(const quadmesh::Leaf& leaf, MeshFileSink& file);
  // The sides of the leaf at (x, y) of side 2^level with a neighbour's corner
  // in their middle.
  unsigned HangingSides(std::int64_t x, std::int64_t y, int level) const;
  std::int64_t CountPieces(std::int64_t leaves) const;

  const quadmesh::SquareView& square_;
  MeshRefinement refinement_;
  bool index_leaves_;
  std::optional<quadmesh::Balance> balance_;
  std::vector<std::uint64_t> split_blocks_;
  quadmesh::ScanOptions write_scan_;
  QuadAngles angles_;
};

}  // namespace quadmesh
