/*
 * Writes each leaf cube as a hexahedron of eight shared points. The corner numbering gives each
 * lattice corner one point index and reports its first use, which is when PointAt sends the point
 * to the sink.
 */
#include "core/HexahedronWriter.h"

namespace quadmesh {

std::int64_t HexahedronWriter::Write(const Orthant<3>& leaf, int material) {
  // The cell must be started before its corners are numbered.
  numbering_.StartCell(leaf);
  const std::int64_t x0 = leaf.first[0], y0 = leaf.first[1], z0 = leaf.first[2];
  const std::int64_t x1 = x0 + leaf.Side(), y1 = y0 + leaf.Side(), z1 = z0 + leaf.Side();
  // The file's low y first: the scan's y1 when rows are flipped.
  const std::int64_t low_y = y_up_ ? y1 : y0;
  const std::int64_t high_y = y_up_ ? y0 : y1;
  const std::array<Corner, 8> corners{{{x0, low_y, z0},
                                       {x1, low_y, z0},
                                       {x1, high_y, z0},
                                       {x0, high_y, z0},
                                       {x0, low_y, z1},
                                       {x1, low_y, z1},
                                       {x1, high_y, z1},
                                       {x0, high_y, z1}}};
  // Every corner is prefetched before any of them is numbered.
  for (const Corner& corner : corners) numbering_.Prefetch(corner);
  std::array<VolumeSink::PointIndex, 8> points;
  for (std::size_t i = 0; i < 8; ++i) points[i] = PointAt(corners[i]);
  sink_.AddCell(CellShape::kHexahedron, points.data(), material);
  // Post-increment, so the first cell written is number 0.
  return cells_++;
}

VolumeSink::PointIndex HexahedronWriter::PointAt(const Corner& corner) {
  const VolumeCornerNumbering::Numbered numbered = numbering_.Number(corner);
  if (numbered.first_use) {
    // With y_up and a height of 8, a corner at y 3 gets file y 5, which is sent as 10.
    const std::int64_t y = y_up_ ? height_ - corner[1] : corner[1];
    sink_.AddPoint({2 * corner[0], 2 * y, 2 * corner[2]});
  }
  return numbered.index;
}

}  // namespace quadmesh
