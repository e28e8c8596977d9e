#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/VolumeSink.h"

namespace volume_files {

// A small volume mesh of hand-made events, as the octree mesher would give
// them: three voxels of a 2 x 2 x 1 volume, each a hexahedron of its own
// material (A at voxel (0, 0, 0), material 1; C above it at (0, 1, 0),
// material 7 named "steel 7"; B beside A at (1, 0, 0), material `big_id`),
// a fourth material with no cells, and boundary faces: A|C whole ("1/7"),
// B's high x side ("<big>/right") and A's low z side in two pieces whose
// middle points lie on half voxels ("1/void"), one of them after B (a face
// whose owner came two cells before); the tag "7/void" has no faces.
struct Events {
  struct Cell {
    quadmesh::CellShape shape;
    std::vector<std::int64_t> points;
    int material;  // place in the header
  };
  struct Face {
    std::vector<std::int64_t> points;
    int tag;
    std::int64_t cell;
    int cell_face;  // the owner's face in VTK's face order of its kind
  };
  // One event: a point, a cell or a face, by which is set.
  struct Event {
    int point = -1;
    int cell = -1;
    int face = -1;
  };

  quadmesh::VolumeHeader header;
  std::vector<quadmesh::VolumeSink::HalfVoxels> points;
  std::vector<Cell> cells;
  std::vector<Face> faces;
  std::vector<Event> order;

  // Sends every event to `sink`, Begin to End.
  void Replay(quadmesh::VolumeSink& sink) const;
};

// The mesh with material ids 1, 7, 9 and `big_id` (4294967295 passes what a
// signed 32-bit integer holds), placed by `spacing` and `origin`.
Events ThreeVoxels(std::uint32_t big_id, const std::array<double, 3>& spacing,
                   const std::array<double, 3>& origin);

// One cell of each 3-D kind, apart from each other in a cube of side 4
// voxels, each with a boundary face on every one of its faces, tagged by the
// face's number ("f0".."f5"): a tetrahedron (material 1), a hexahedron and a
// wedge (material 2, "two": a material of two kinds), a pyramid (3). The
// cells in the order tetrahedron, hexahedron, pyramid, wedge (not the
// kinds' order), each followed by its faces; the pyramid's faces come after
// the wedge (owners earlier than the last cell).
Events EveryShape();

// The faces of each kind, by the point places in VTK's face order
// (core/VolumeSink.h), -1 after a triangle's third.
const std::vector<std::array<int, 4>>& VtkFacesOf(quadmesh::CellShape shape);

}  // namespace volume_files
