#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/VolumeSink.h"

namespace quadmesh::writers {

// A 3-D cell kind as the solvers' formats (Gmsh MSH, Abaqus INP, Exodus II)
// name and number it. The events give points in VTK's order; a format's node
// i is the cell's VTK point FileNode(i). The three formats share one order for
// each kind, which is VTK's but for the wedge: VTK lists a wedge's first
// triangle clockwise seen from the second, the others counter-clockwise, so
// the file swaps its points 1 and 2 (and 4 and 5). A face of the events (the
// cell's face in VTK's face order, core/VolumeSink.h) is the format's face:
// Abaqus's Sn and Exodus's side n, both counted from 1.
struct SolidShape {
  CellShape shape;
  int points;
  int faces;
  int gmsh_type;
  std::string_view abaqus_type;
  std::string_view exodus_type;    // the name meshio knows too ("TETRA", not "TETRA4")
  std::array<int, 8> file_node;    // the VTK point of the file's node i
  std::array<int, 6> abaqus_face;  // n of Sn, by the VTK face
  std::array<int, 6> exodus_side;  // the side number, by the VTK face

  int FileNode(int i) const { return file_node[static_cast<std::size_t>(i)]; }
};

// The kinds in ascending order of their VTK type: tetrahedron, hexahedron,
// wedge, pyramid. A format that lists its cells kind by kind keeps this order.
inline constexpr int kSolidShapeCount = 4;
extern const std::array<SolidShape, kSolidShapeCount> kSolidShapes;

// The place of a 3-D cell kind in kSolidShapes; -1 for a face's kind.
int SolidShapePlace(CellShape shape);
const SolidShape& SolidShapeOf(CellShape shape);

// The boundary faces' kinds: triangle, then quadrilateral, with their Gmsh
// and Exodus names.
struct FaceShape {
  CellShape shape;
  int points;
  int gmsh_type;
  std::string_view exodus_type;  // the name meshio knows too ("TETRA", not "TETRA4")
};
inline constexpr int kFaceShapeCount = 2;
extern const std::array<FaceShape, kFaceShapeCount> kFaceShapes;
int FaceShapePlace(CellShape shape);

}  // namespace quadmesh::writers
