#include "core/RefinedCells.h"

#include <array>
#include <bit>
#include <cstdio>
#include <utility>

#include "core/ConformingCut.h"

namespace quadmesh {

RefinedCells::RefinedCells(const quadmesh::SquareView& square, const MeshRefinement& refinement,
                           bool index_leaves)
    : square_(square), refinement_(refinement), index_leaves_(index_leaves) {
  write_scan_.largest_level = refinement.largest_level;
}

std::int64_t RefinedCells::Count(const std::function<void(std::int64_t)>& progress,
                                 CellSink* plain_cells) {
  if (refinement_.balance == quadmesh::BalanceKind::kNone &&
      refinement_.conforming == quadmesh::ConformingKind::kNone && !index_leaves_) {
    if (plain_cells == nullptr) return quadmesh::CountCells(square_, progress, write_scan_);
    const auto to_cells = [plain_cells](const Leaf& leaf) {
      plain_cells->AddCell(leaf.left, leaf.top, std::int64_t{leaf.left} + leaf.side,
                           std::int64_t{leaf.top} + leaf.side, leaf.colour);
    };
    return quadmesh::Scan(square_, to_cells, progress, write_scan_).cells;
  }
  balance_.emplace(square_, refinement_.balance);
  const quadmesh::ScanTotals totals = quadmesh::Scan(
      square_, [this](const quadmesh::Leaf& leaf) { balance_->AddLeaf(leaf); }, progress,
      write_scan_);
  // The balance reads the picture too: the progress callback (at the first
  // walk's end) keeps its pages in check.
  balance_->SetTick([progress, pixels = totals.pixels_visited] { progress(pixels); });
  balance_->Refine();
  split_blocks_ = balance_->SplitBlocksInScanOrder();
  write_scan_.split_blocks = &split_blocks_;
  // Each split block is four leaves where there was one.
  return CountPieces(totals.cells + 3 * balance_->Splits());
}

// Single pixels are never cut by a neighbour's corner: only the larger leaves
// are looked at one by one.
std::int64_t RefinedCells::CountPieces(std::int64_t leaves) const {
  const quadmesh::ConformingKind kind = refinement_.conforming;
  if (kind == quadmesh::ConformingKind::kNone) return leaves;
  std::int64_t large = 0, pieces = 0;
  balance_->ForEachLargeLeaf([&](std::int64_t x, std::int64_t y, int level) {
    ++large;
    pieces += quadmesh::PieceCount(HangingSides(x, y, level), kind);
  });
  return pieces + (leaves - large) * quadmesh::PieceCount(0, kind);
}

void RefinedCells::Adjust(MeshFileOptions& file) const {
  if (refinement_.conforming == quadmesh::ConformingKind::kNone) return;
  file.shared_points = true;
  file.pieces = true;
}

// Either half of a side may hold the smaller neighbours (the other may be
// black); the sides are looked at in the cut's order.
unsigned RefinedCells::HangingSides(std::int64_t x, std::int64_t y, int level) const {
  constexpr std::pair<int, Side> kFaces[] = {{2, kTop}, {1, kRight}, {3, kBottom}, {0, kLeft}};
  const Orthant<2> leaf{{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)}, level};
  unsigned sides = 0;
  for (const auto& [face, side] : kFaces)
    if (balance_->SmallerAcross(leaf, face)) sides |= side;
  return sides;
}

int RefinedCells::PiecesOf(const quadmesh::Leaf& leaf, quadmesh::Pieces& pieces) const {
  const int level = std::countr_zero(static_cast<std::uint32_t>(leaf.side));
  const unsigned hanging = refinement_.conforming == quadmesh::ConformingKind::kNone
                               ? 0u
                               : HangingSides(leaf.left, leaf.top, level);
  return quadmesh::CutLeaf(leaf, hanging, refinement_.conforming, pieces);
}

void RefinedCells::WritePieces(const quadmesh::Leaf& leaf, MeshFileSink& file) {
  const int level = std::countr_zero(static_cast<std::uint32_t>(leaf.side));
  quadmesh::Pieces pieces;
  const int count = PiecesOf(leaf, pieces);
  // The pieces count in half pixels, and so does the block they are cut from.
  const std::int64_t x0 = 2 * std::int64_t{leaf.left}, y0 = 2 * std::int64_t{leaf.top};
  const std::int64_t x1 = x0 + 2 * std::int64_t{leaf.side}, y1 = y0 + 2 * std::int64_t{leaf.side};
  for (int i = 0; i < count; ++i) {
    const quadmesh::Piece& piece = pieces[static_cast<std::size_t>(i)];
    if (piece.count == 4 && level > 0) angles_.Add(piece.corners);
    file.AddPiece(x0, y0, x1, y1, piece.corners.data(), piece.count, leaf.colour);
  }
}

std::string RefinedCells::Note() const {
  if (refinement_.conforming != quadmesh::ConformingKind::kQuads || angles_.Empty()) return {};
  char note[96];
  std::snprintf(note, sizeof note, ", quadrilateral angles %.1f to %.1f degrees",
                angles_.Smallest(), angles_.Largest());
  return note;
}

}  // namespace quadmesh
