#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/MaterialProperties.h"

namespace quadmesh {

// The kinds of cell and boundary face a volume mesh is made of, by their VTK
// type numbers (a format's writer maps them to its own). Points of each are in
// VTK's order, so that a cell's volume is positive.
enum class CellShape : std::uint8_t {
  kTriangle = 5,
  kQuad = 9,
  kTetrahedron = 10,
  kHexahedron = 12,
  kWedge = 13,
  kPyramid = 14,
};

inline int PointsOf(CellShape shape) {
  switch (shape) {
    case CellShape::kTriangle:
      return 3;
    case CellShape::kQuad:
    case CellShape::kTetrahedron:
      return 4;
    case CellShape::kHexahedron:
      return 8;
    case CellShape::kWedge:
      return 6;
    case CellShape::kPyramid:
      return 5;
  }
  return 0;
}

// A material of a volume mesh: its number (a label volume's label, up to
// 2^32 - 1; the numbered colours of an RGB volume; a table's number), its name,
// its cells (0 for a material a table lists that no voxel has) and the
// properties a table gives it.
struct VolumeMaterial {
  std::uint32_t id = 0;
  std::string name;
  std::int64_t cells = 0;
  MaterialProperties properties = {};
};

// The box's sides as the side sets number them: 0 for a face inside the box.
enum class BoxSide : std::uint8_t { kNone, kLeft, kRight, kTop, kBottom, kFront, kBack };
inline constexpr int kBoxSides = 6;
// "left" (low x), "right", "top" (the first row), "bottom", "front" (the first
// slice), "back", by BoxSide 1..6.
inline const char* BoxSideName(int side) {
  static constexpr const char* kNames[] = {"", "left", "right", "top", "bottom", "front", "back"};
  return kNames[side];
}

// What a volume mesh holds, known before its first point: the writer opens
// its output with it.
struct VolumeHeader {
  std::array<std::int64_t, 3> size{};  // the volume's voxels along x, y, z
  int side_exponent = 0;               // the cube of side 2^k the tree fills
  std::int64_t cells = 0;              // cells to come
  // The materials, in ascending order of id; a cell names its material by its
  // place here.
  std::vector<VolumeMaterial> materials;
  // The boundary faces' tags ("1/2", "1/void", "3/left"), by their place;
  // empty when no boundary faces come.
  std::vector<std::string> boundary_tags;
  // With the box's sides told apart (--boundaries=sides): the side each tag
  // lies on, by the tag's place (kNone for a tag between two regions); empty
  // otherwise. The files gather the faces by side from it.
  std::vector<BoxSide> boundary_sides;
  // Where the mesh lies in physical units: corner point (0, 0, 0) at `origin`,
  // a voxel `spacing` long on each axis. The PlacedAxis of each axis gives
  // the exact decimal.
  std::array<double, 3> spacing{1, 1, 1};
  std::array<double, 3> origin{0, 0, 0};
  bool y_up = false;  // rows flipped: y' = size[1] - y
  // Points count 1/2^point_fraction_bits of a voxel: half voxels for the
  // octree's corners and a conforming cut's centres; finer where a cut
  // divides cells further.
  int point_fraction_bits = 1;
};

// Where a volume mesher's events go: the header, then points, cells and
// boundary faces in any interleaving, then the end. Points are numbered 0, 1,
// ... in the order they come, before any cell or face that uses them; their
// coordinates count 1/2^point_fraction_bits voxels (half voxels unless the
// header says otherwise), so that a conforming cut's centre points are
// integers too (a hexahedron of the plain octree has even coordinates only).
class VolumeSink {
 public:
  using PointIndex = std::int64_t;
  using HalfVoxels = std::array<std::int64_t, 3>;

  virtual ~VolumeSink() = default;
  virtual void Begin(const VolumeHeader& header) = 0;
  virtual void AddPoint(const HalfVoxels& point) = 0;
  // A cell of `shape` (3-D shapes only) with PointsOf(shape) points, of the
  // material at place `material` in the header.
  virtual void AddCell(CellShape shape, const PointIndex* points, int material) = 0;
  // A boundary face (a quadrilateral or triangle) with the tag at place
  // `tag` in the header: a piece of face `cell_face` of the cell numbered
  // `cell` (cells count from 0 in the order they came; the face comes after
  // its cell), the whole face where the mesh is conforming. The owner is the
  // cell on the side of the tag's first name; the points run counter-clockwise
  // seen from outside it, and are points of the mesh.
  //
  // Face numbers: for a hexahedron the kernel's (core/FaceNeighbours.h: 0 low
  // x, 1 high x, 2 low y, 3 high y, 4 low z, 5 high z), which is VTK's face
  // order (0,4,7,3) (1,2,6,5) (0,1,5,4) (3,7,6,2) (0,3,2,1) (4,5,6,7) for any
  // hexahedron in VTK's point order; for the other shapes
  // the face's place in VTK's face order of that shape (a tetrahedron's faces
  // (0,1,3) (1,2,3) (2,0,3) (0,2,1); a pyramid's base (0,3,2,1), then (0,1,4)
  // (1,2,4) (2,3,4) (3,0,4); a wedge's (0,1,2) (3,5,4) (0,3,4,1) (1,4,5,2)
  // (2,5,3,0)). A writer maps them to its format's side numbers.
  virtual void AddFace(CellShape shape, const PointIndex* points, int tag, std::int64_t cell,
                       int cell_face) = 0;
  // Every event has come; throws if the counts do not match the header.
  virtual void End() = 0;
};

}  // namespace quadmesh
