#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/MeshFileOptions.h"
#include "writers/ByteSink.h"
#include "writers/SpoolFile.h"

namespace quadmesh::writers {

// Opens a format's writer on `out`, its spool files in `spools`, for a picture
// of side 2^side_exponent whose scan will write `cells` cells.
using OpenWriter = std::unique_ptr<MeshFileSink> (*)(ByteSink& out, const SpoolPlace& spools,
                                                     std::int64_t cells, int side_exponent,
                                                     const MeshFileOptions& options);

// What a format's file can hold besides whole quadrilateral cells and their
// points. The command refuses an option whose data the format would lose.
struct MeshFormatHolds {
  bool triangles = false;     // triangular cells (--conforming tri or mixed)
  bool pieces = false;        // cells cut from the blocks, corners in half pixels (--conforming)
  bool cell_colours = false;  // the picture's colours as cell data
  bool materials = false;     // each cell's material, as cell data or as groups
  bool boundaries = false;    // the boundary segments, as line cells
  bool binary = false;        // a binary variant of the text
  bool compression = false;   // compressed arrays
  bool appended = false;      // the arrays as raw data after the text
  bool element_families = false;  // element types of a chosen family (--elements)
  bool property_arrays = false;   // the materials' properties as cell arrays
  bool pictures = true;           // 2-D meshes (pictures) as well as volumes
};

// One row per mesh file format: what the command line calls it, the file name
// ending that implies it, the output written when none is named, a line for
// --help, what it holds, and its writer. A new format is a row here and its
// writer's files.
struct MeshFormatRow {
  MeshFormat format;
  std::string_view name;
  std::string_view extension;
  std::string_view default_output;
  std::string_view description;
  MeshFormatHolds holds;
  OpenWriter open;
};

// The writer of `options.format` on `out` for a picture of side 2^side_exponent
// that the scan will write `cells` cells of. The parts that wait for later ones
// go to spool files in `spools.folder`, which the caller picks (SpoolFolderFor).
std::unique_ptr<MeshFileSink> OpenMeshFile(ByteSink& out, const SpoolPlace& spools,
                                           std::int64_t cells, int side_exponent,
                                           const MeshFileOptions& options);

extern const std::array<MeshFormatRow, 5> kMeshFormats;

// The row of a --format value; none for an unknown name.
const MeshFormatRow* MeshFormatNamed(std::string_view name);
// The row whose extension (or another name ending of its format, ".e" for
// Exodus II) `path` ends in, in any case; none for other names.
const MeshFormatRow* MeshFormatOfPath(std::string_view path);
const MeshFormatRow& RowOf(MeshFormat format);
// "vtk or vtu": the names, for messages.
std::string MeshFormatNames();

}  // namespace quadmesh::writers
