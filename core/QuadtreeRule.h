#pragma once

#include <array>
#include <cstdint>

#include "core/Colour.h"
#include "core/OrthantScan.h"

// The quadtree's one rule, shared by the window's scan that draws and writes
// the cells and by the headless scan (core/Scan.h) that counts and streams
// them, so the two cannot disagree: the tree kernel's rule for D = 2.

namespace quadmesh {

// The four quadrants of the block of side 2^L (L >= 1) whose bottom-right pixel
// is (x, y), each addressed by its own bottom-right pixel, in the order they are
// visited and written: upper left, upper right, lower left, lower right.
struct Quadrant {
  std::int32_t x;
  std::int32_t y;
};

inline std::array<Quadrant, 4> Quadrants(std::int32_t x, std::int32_t y, std::int32_t L) {
  const std::int32_t c = std::int32_t{1} << (L - 1);
  return {{{x - c, y - c}, {x, y - c}, {x - c, y}, {x, y}}};
}

// Four quadrants merge into one block when all are of one and the same
// non-black colour (black, 0, is empty; -1 is a mixed block or a failed read).
inline bool QuadrantsMerge(const std::array<Colour, 4>& q) { return ChildrenMerge(q); }

// A quadrant that does not merge with its siblings is a cell when it is of one
// non-black colour.
inline bool IsCell(Colour quadrant) { return IsRegion(quadrant); }

}  // namespace quadmesh
