#pragma once

#include <array>
#include <cstdint>

#include "core/VolumeSink.h"

namespace quadmesh {

// A point of a conforming cut before it is numbered: its exact coordinates in
// units of 1/2^bits voxel (the bits are the producer's, said beside the
// pieces).
using PiecePoint = std::array<std::int64_t, 3>;

// One cell of a conforming volume cut before its points are numbered: its
// shape, its corners in VTK's order (PointsOf(shape) of them, positive
// volume), its material's place in the header, and the boundary tag on each
// of its faces (-1 for none; faces numbered as VolumeSink::AddFace numbers a
// shape's faces). A leaf's cut is a list of these; a further division (every
// piece into hexahedra) maps such a list to another, and the numbering of
// shared points comes after.
struct VolumePiece {
  CellShape shape = CellShape::kHexahedron;
  std::array<PiecePoint, 8> points{};
  int material = 0;
  std::array<int, 6> face_tags{-1, -1, -1, -1, -1, -1};
};

}  // namespace quadmesh
