#include "writers/SolidShapes.h"

#include <stdexcept>

namespace quadmesh::writers {

// The faces' numbers, worked out from each format's node lists of its faces
// against VTK's face order (core/VolumeSink.h):
//   Abaqus C3D4 S1 (1,2,3) S2 (1,4,2) S3 (2,4,3) S4 (3,4,1); C3D8 S1 (1,2,3,4)
//   S2 (5,8,7,6) S3 (1,5,6,2) S4 (2,6,7,3) S5 (3,7,8,4) S6 (4,8,5,1); C3D6 S1
//   (1,2,3) S2 (4,6,5) S3 (1,4,5,2) S4 (2,5,6,3) S5 (3,6,4,1); C3D5 S1
//   (1,2,3,4) S2 (1,5,2) S3 (2,5,3) S4 (3,5,4) S5 (4,5,1).
//   Exodus TETRA4 1 (1,2,4) 2 (2,3,4) 3 (1,4,3) 4 (1,3,2); HEX8 1 (1,2,6,5)
//   2 (2,3,7,6) 3 (3,4,8,7) 4 (1,5,8,4) 5 (1,4,3,2) 6 (5,6,7,8); WEDGE6 1
//   (1,2,5,4) 2 (2,3,6,5) 3 (1,4,6,3) 4 (1,3,2) 5 (4,5,6); PYRAMID5 1 (1,2,5)
//   2 (2,3,5) 3 (3,4,5) 4 (1,5,4) 5 (1,4,3,2).
const std::array<SolidShape, kSolidShapeCount> kSolidShapes = {{
    {CellShape::kTetrahedron, 4, 4, 4, "C3D4", "TETRA", {0, 1, 2, 3}, {2, 3, 4, 1}, {1, 2, 3, 4}},
    {CellShape::kHexahedron,
     8,
     6,
     5,
     "C3D8",
     "HEX8",
     {0, 1, 2, 3, 4, 5, 6, 7},
     {6, 4, 3, 5, 1, 2},
     {4, 2, 1, 3, 5, 6}},
    {CellShape::kWedge,
     6,
     5,
     6,
     "C3D6",
     "WEDGE",
     {0, 2, 1, 3, 5, 4},
     {1, 2, 5, 4, 3},
     {4, 5, 3, 2, 1}},
    {CellShape::kPyramid,
     5,
     5,
     7,
     "C3D5",
     "PYRAMID",
     {0, 1, 2, 3, 4},
     {1, 2, 3, 4, 5},
     {5, 1, 2, 3, 4}},
}};

const std::array<FaceShape, kFaceShapeCount> kFaceShapes = {{
    {CellShape::kTriangle, 3, 2, "TRI3"},
    {CellShape::kQuad, 4, 3, "QUAD4"},
}};

int SolidShapePlace(CellShape shape) {
  for (int i = 0; i < kSolidShapeCount; ++i)
    if (kSolidShapes[static_cast<std::size_t>(i)].shape == shape) return i;
  return -1;
}

const SolidShape& SolidShapeOf(CellShape shape) {
  const int place = SolidShapePlace(shape);
  if (place < 0) throw std::logic_error("no solid shape of VTK type " + std::to_string(int(shape)));
  return kSolidShapes[static_cast<std::size_t>(place)];
}

int FaceShapePlace(CellShape shape) {
  for (int i = 0; i < kFaceShapeCount; ++i)
    if (kFaceShapes[static_cast<std::size_t>(i)].shape == shape) return i;
  return -1;
}

}  // namespace quadmesh::writers
