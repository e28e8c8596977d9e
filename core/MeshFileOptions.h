#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "core/CellCorners.h"
#include "core/CellSink.h"
#include "core/Placement.h"

namespace quadmesh {

enum class MeshFormat {
  kLegacy,  // VTK legacy ASCII 2.0 (.vtk), the window's file
  kVtu,     // VTK XML UnstructuredGrid with binary data arrays (.vtu)
  kMsh,     // Gmsh MSH 4.1 (.msh)
  kInp,     // Abaqus input (.inp)
  kExodus,  // Exodus II (.exo, .e), volumes only
};

class Materials;
class BoundaryTags;

// The kind of element an Abaqus input file declares its cells as: what the
// solver computes on them (the nodes and cells are the same for each).
enum class ElementFamily {
  kPlaneStress,   // CPS4 and CPS3
  kPlaneStrain,   // CPE4 and CPE3
  kAxisymmetric,  // CAX4 and CAX3: x is the radius, y the axis
  kHeat,          // DC2D4 and DC2D3, Abaqus's heat transfer elements
};

// How the .vtu's arrays are compressed (the legacy text is never compressed).
enum class Compression { kNone, kZlib, kLz4 };

// What a streamed mesh file holds besides the cells. The defaults are the
// window's file, byte for byte.
struct MeshFileOptions {
  MeshFormat format = MeshFormat::kLegacy;
  Compression compression = Compression::kZlib;
  bool cell_colours = false;   // the picture's colours as cell data: rgb and colour
  bool shared_points = false;  // each distinct corner once, cells referring to it
  bool y_up = false;           // y' = height - y, so the picture stands upright
  // The picture's own height for y_up, when it lies in a larger (padded)
  // square; 0 is the square's side.
  std::int64_t picture_height = 0;
  // .vtu only: the arrays as raw appended data after the XML (smaller, faster to
  // load) instead of base64 text inside their elements. VTK before 9.3.1 may
  // fail to read appended data with a newer expat than it was made for.
  bool appended_data = false;
  // Cells of three or four corners (AddPiece), with shared points: a mesh
  // whose blocks are cut into triangles or smaller quadrilaterals, with
  // corners in half pixels.
  bool pieces = false;
  // Each cell's material by its colour (--materials): cell data in the VTK
  // files, groups in the solvers' formats. None: no material data, and one
  // group of every cell where a format needs groups. The export owns it.
  const Materials* materials = nullptr;
  // .vtu only: each property the materials have (a table's) as a cell array
  // too, besides the field data of every VTK file (--property-arrays).
  bool property_arrays = false;
  // The boundary segments the export adds after its cells (--boundaries), by
  // tag; none: no boundary segments. The export owns it.
  const BoundaryTags* boundaries = nullptr;
  bool binary = false;  // the binary variant of a format that has one (msh)
  Placement placement;  // the coordinates in physical units
  // The legacy file's points' text in bytes, when the sink measured it in the
  // count walk (MeshSink::CountWalkCells), and its size before every
  // batch of cells the writer hands to its threads: the points and the cells
  // that follow them can then be written side by side. -1: not measured.
  std::int64_t points_text = -1;
  const std::vector<std::int64_t>* points_text_marks = nullptr;
  // The inp file's element types (--elements): the same cells for each.
  ElementFamily element_family = ElementFamily::kPlaneStress;
};

// The height y_up flips within, in the file's corner units: the picture's own
// height (or the square's side), doubled when corners count in half pixels.
inline std::int64_t FlipHeight(const MeshFileOptions& options, int side_exponent) {
  const std::int64_t height =
      options.picture_height != 0 ? options.picture_height : std::int64_t{1} << side_exponent;
  return height << (options.pieces ? 1 : 0);
}

// The cell a boundary segment is a face of, for the formats that name faces
// of elements (Abaqus's element surfaces): a cell or piece of the leaf on the
// side of the segment's first-named material (the material itself for a
// segment beside the void or the picture's border), and the edge of it the
// segment lies on. Without --conforming a segment may be a part of that edge
// (a larger cell beside smaller ones); with it, the whole edge.
struct SegmentOwner {
  // The leaf's block, in half pixels when the file takes pieces (as AddPiece
  // gives it), else in whole pixels (as AddCell does).
  std::int64_t x0, y0, x1, y1;
  int piece;    // its place among the block's cells or pieces, in the order they come
  int corners;  // that cell's or piece's corners: 3 or 4
  int edge;     // from its corner `edge` to the next, in the order AddPiece gives them
};

// A mesh file streamed to its output while the scan runs. The output is the
// caller's to commit once Finish() has written the rest.
class MeshFileSink : public CellSink {
 public:
  // A triangle or quadrilateral (`count` corners) cut from the block
  // [x0, x1] x [y0, y1], whose pieces come one after another in the scan's
  // order; the block and the corners in the scan's coordinates counted in half
  // pixels, the corners running so that the signed area there is positive.
  // Only with MeshFileOptions::pieces.
  virtual void AddPiece(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                        const Corner* corners, int count, Colour colour) = 0;
  // A boundary segment from (x0, y0) to (x1, y1), in the scan's coordinates
  // counted in half pixels; both ends are corners of the mesh's cells (or
  // pieces), and no corner lies strictly between them. `tag` is its place in
  // MeshFileOptions::boundaries. Only with boundaries. A segment comes right
  // after the cells of the leaf whose side it lies on, while the writer's
  // numbering still holds that leaf's corners; an end may be the corner of a
  // smaller neighbour still to come, which the writer numbers then as a cell
  // would. The lines go in the file after every cell. `owner` may be a leaf
  // written earlier or later than the one whose side the segment lies on.
  virtual void AddBoundary(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                           int tag, const SegmentOwner& owner) {
    (void)x0, (void)y0, (void)x1, (void)y1, (void)tag, (void)owner;
    throw std::logic_error("this format does not write boundary segments");
  }
  // Throws if the cells written were not the cells announced.
  virtual void Finish() = 0;
  // The points written: four a cell, or each distinct corner once when shared.
  virtual std::int64_t Points() const = 0;
};

}  // namespace quadmesh
