#pragma once

#include <array>
#include <cstdint>

namespace quadmesh {

// A cell corner in the scan's coordinates: x to the right, y downward, as the
// picture's rows go.
struct Corner {
  std::int64_t x;
  std::int64_t y;
};

// The corners of the cell [x0, x1] x [y0, y1] in the order a mesh file lists
// them, so that they run counter-clockwise seen from +z in the file's own
// coordinates. With y downward that is upper left, upper right, lower right,
// lower left. A file with y upward (y' = side - y) mirrors the cell, which would
// turn that order clockwise: it starts at the lower left instead.
inline std::array<Corner, 4> CornersInFileOrder(std::int64_t x0, std::int64_t y0, std::int64_t x1,
                                                std::int64_t y1, bool y_up) {
  if (y_up) return {{{x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}}};
  return {{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}};
}

// A piece's corners in the order the file lists them: as given (a positive
// signed area in the scan's coordinates), reversed when the file's y grows
// upward, which mirrors the piece.
inline std::array<Corner, 4> PieceInFileOrder(const Corner* corners, int count, bool y_up) {
  std::array<Corner, 4> ordered{};
  for (int i = 0; i < count; ++i)
    ordered[static_cast<std::size_t>(i)] = corners[y_up ? count - 1 - i : i];
  return ordered;
}

// The block [x0, x1] x [y0, y1] as a piece of itself: its corners in half
// pixels, upper left, upper right, lower right, lower left (a positive signed
// area in the scan's coordinates), for files that take pieces and whole cells
// in one list.
inline std::array<Corner, 4> BlockAsPiece(std::int64_t x0, std::int64_t y0, std::int64_t x1,
                                          std::int64_t y1) {
  return {{{2 * x0, 2 * y0}, {2 * x1, 2 * y0}, {2 * x1, 2 * y1}, {2 * x0, 2 * y1}}};
}

// The file's y of a scan row boundary y in a picture of this side.
inline std::int64_t FileY(std::int64_t y, std::int64_t side, bool y_up) {
  return y_up ? side - y : y;
}

}  // namespace quadmesh
