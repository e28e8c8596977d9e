#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/CellCorners.h"
#include "core/MeshFileOptions.h"

namespace test_support {

// A cell or piece as a writer is given it: its block (whole pixels for a
// cell, half pixels for a piece), its corners in half pixels (positive signed
// area in the scan's coordinates) and its material's number.
struct OwnedCell {
  std::int64_t block[4];
  std::vector<quadmesh::Corner> corners;
  int material;
};

// The owner the mesher gives a segment (ends in half pixels): the cell of
// material `inner` with an edge the segment lies on, its place among its
// block's cells in the order given; none where no such cell has that edge.
inline std::optional<quadmesh::SegmentOwner> OwnerAmong(const std::vector<OwnedCell>& cells,
                                                        std::int64_t x0, std::int64_t y0,
                                                        std::int64_t x1, std::int64_t y1,
                                                        int inner) {
  const auto on = [&](const quadmesh::Corner& a, const quadmesh::Corner& b) {
    if (x0 == x1)
      return a.x == x0 && b.x == x0 && std::min(a.y, b.y) <= std::min(y0, y1) &&
             std::max(a.y, b.y) >= std::max(y0, y1);
    return a.y == y0 && b.y == y0 && std::min(a.x, b.x) <= std::min(x0, x1) &&
           std::max(a.x, b.x) >= std::max(x0, x1);
  };
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const OwnedCell& c = cells[i];
    if (c.material != inner) continue;
    const int n = static_cast<int>(c.corners.size());
    for (int e = 0; e < n; ++e) {
      if (!on(c.corners[static_cast<std::size_t>(e)],
              c.corners[static_cast<std::size_t>((e + 1) % n)]))
        continue;
      const auto piece = std::count_if(
          cells.begin(), cells.begin() + static_cast<long>(i),
          [&](const OwnedCell& o) { return std::equal(o.block, o.block + 4, c.block); });
      return quadmesh::SegmentOwner{
          c.block[0], c.block[1], c.block[2], c.block[3], static_cast<int>(piece), n, e};
    }
  }
  return std::nullopt;
}

}  // namespace test_support
