#pragma once

#include <array>
#include <cstdint>

#include "quadtree/Scan.h"

namespace quadtree {

// How a balanced quadtree's leaves are cut so that no point of the mesh hangs
// on another cell's edge.
enum class ConformingKind {
  kNone,       // the leaves as they are
  kTriangles,  // triangles only
  kMixed,      // leaves with no point on their sides stay quadrilaterals
};

// A corner of a piece, in the scan's coordinates (x right, y down, in pixels).
struct PiecePoint {
  std::int64_t x;
  std::int64_t y;
};

// A triangle or quadrilateral cut from a leaf; its corners run so that its
// signed area in the scan's coordinates is positive (upper left, upper right,
// lower right, lower left for a whole leaf, as the mesh files list them).
struct Piece {
  std::array<PiecePoint, 4> corners;
  int count;  // 3 or 4
};

// The sides of a leaf on whose middle a neighbour's corner lies (in a 2:1
// balanced tree the neighbour there is two leaves of half the side).
enum Side : unsigned { kTop = 1, kRight = 2, kBottom = 4, kLeft = 8 };

// At most 8 pieces: a centre fan over four sides each cut in two.
inline constexpr int kMostPieces = 8;

// Cuts `leaf`, with the midpoints of the `hanging` sides (a set of Side bits)
// as corners too, into pieces; returns how many. A leaf with no such midpoint is
// two triangles, or one quadrilateral in kMixed; one with them is a fan of
// triangles around its centre, two on a side with a midpoint, one on the others.
int CutLeaf(const Leaf& leaf, unsigned hanging, ConformingKind kind,
            std::array<Piece, kMostPieces>& pieces);

// How many pieces CutLeaf gives, without making them.
int PieceCount(unsigned hanging, ConformingKind kind);

}  // namespace quadtree
