#pragma once

#include <cstdint>
#include <vector>

#include "core/BoundaryTags.h"
#include "core/CellCorners.h"
#include "core/Colour.h"
#include "core/Materials.h"
#include "core/MeshFileOptions.h"
#include "tests/writers/MeshModel.h"

namespace conformance {

// The small mesh every writer is given: an 8 x 8 picture (side 2^3) with
// cells of sides 1, 2 and 4 in three materials (a fourth listed without
// cells; the table gives them properties, all, some or none), boundary segments of three tags (a
// fourth without segments), as the mesher's events come in the scan's order. In the pieces variant
// two blocks are cut: one into four triangles about its centre (a half-pixel corner), one into a
// quadrilateral and two triangles. The empty one is a black picture's.
inline constexpr int kSideExponent = 3;

struct Event {
  enum Kind { kCell, kPiece, kBoundary };
  Kind kind;
  // A cell's block in pixels; a piece's block in half pixels; a boundary
  // segment's ends (x0, y0) to (x1, y1) in half pixels.
  std::int64_t x0, y0, x1, y1;
  quadmesh::Colour colour = 0;            // cells and pieces
  std::vector<quadmesh::Corner> corners;  // pieces: in half pixels, positive signed area
  int tag = 0;                            // boundary segments
};

enum class Fixture { kBlocks, kPieces, kEmpty };

const std::vector<Event>& Events(Fixture fixture);
// The materials of the events' colours, with their cells counted as the
// mesher counts them before writing.
quadmesh::Materials EventMaterials(const std::vector<Event>& events);
// The boundary tags, each with the segments the events give it.
quadmesh::BoundaryTags EventTags(const std::vector<Event>& events);
std::int64_t AreaCells(const std::vector<Event>& events);
// The events to `sink`: the boundary segments only `with_boundaries`.
void Feed(const std::vector<Event>& events, bool with_boundaries, quadmesh::MeshFileSink& sink);

// What a file of the events holds, by the format's kind of data.
enum class Holds {
  kVtkArrays,  // cell arrays and field data (legacy, .vtu)
  kPhysicals,  // physical groups (MSH)
  kSets,       // element and node sets (INP)
};

struct Expectation {
  Holds holds;
  bool shared_points;  // each corner once (the solver formats always)
  bool pieces;         // cut pieces, whose corners a file always shares
  bool cell_colours;
  bool materials;
  bool boundaries;
  quadmesh::Placement placement;
  bool y_up;
  bool property_arrays = false;  // the properties as cell arrays too (.vtu)
};

// The events as a file of that kind should read back, worked out from the
// events and the tables above, normalised.
ModelMesh Expected(const std::vector<Event>& events, const Expectation& expect);

}  // namespace conformance
