/*
 * Cuts one quadtree leaf into the triangles or the quadrilateral of a conforming mesh. It also
 * counts those pieces without building them. PieceCount has to agree with CutLeaf for every
 * hanging set and kind.
 */
#include "quadtree/ConformingCut.h"

#include <bit>

namespace quadtree {

int PieceCount(unsigned hanging, ConformingKind kind) {
  if (kind == ConformingKind::kNone) return 1;
  if (hanging == 0) return kind == ConformingKind::kMixed ? 1 : 2;
  // For example, hanging = kTop | kLeft gives 4 corners plus 2 midpoints, so 6 fan triangles.
  return 4 + std::popcount(hanging);
}

int CutLeaf(const Leaf& leaf, unsigned hanging, ConformingKind kind,
            std::array<Piece, kMostPieces>& pieces) {
  const std::int64_t x0 = leaf.left, y0 = leaf.top;
  const std::int64_t x1 = x0 + leaf.side, y1 = y0 + leaf.side;
  const PiecePoint ul{x0, y0}, ur{x1, y0}, lr{x1, y1}, ll{x0, y1};
  if (kind == ConformingKind::kNone || (hanging == 0 && kind == ConformingKind::kMixed)) {
    pieces[0] = {{ul, ur, lr, ll}, 4};
    return 1;
  }
  if (hanging == 0) {
    pieces[0] = {{ul, ur, lr}, 3};
    pieces[1] = {{ul, lr, ll}, 3};
    return 2;
  }
  // The boundary, counter-clockwise, with the midpoints that are corners of
  // neighbours; each stretch of it and the centre make a triangle.
  const std::int64_t h = leaf.side / 2;
  const PiecePoint centre{x0 + h, y0 + h};
  PiecePoint ring[8];
  int n = 0;
  const PiecePoint corners[4] = {ul, ur, lr, ll};
  const PiecePoint middles[4] = {{x0 + h, y0}, {x1, y0 + h}, {x0 + h, y1}, {x0, y0 + h}};
  // Side number i matches Side bit 1 << i (top, right, bottom, left). Each corner goes in before
  // its side's midpoint, so the ring stays in boundary order.
  for (int side = 0; side < 4; ++side) {
    ring[n++] = corners[side];
    if (hanging & (1u << side)) ring[n++] = middles[side];
  }
  // Each pair of neighbouring ring points forms a triangle with the centre, and the last pair
  // wraps from ring[n - 1] back to ring[0].
  for (int i = 0; i < n; ++i) pieces[i] = {{ring[i], ring[(i + 1) % n], centre}, 3};
  return n;
}

}  // namespace quadtree
