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

// One row per mesh file format: what the command line calls it, the file name
// ending that implies it, the output written when none is named, a line for
// --help, and its writer. A new format is a row here and its writer's files.
struct MeshFormatRow {
  MeshFormat format;
  std::string_view name;
  std::string_view extension;
  std::string_view default_output;
  std::string_view description;
  OpenWriter open;
};

// The writer of `options.format` on `out` for a picture of side 2^side_exponent
// that the scan will write `cells` cells of. The parts that wait for later ones
// go to spool files in `spools.folder`, which the caller picks (SpoolFolderFor).
std::unique_ptr<MeshFileSink> OpenMeshFile(ByteSink& out, const SpoolPlace& spools,
                                           std::int64_t cells, int side_exponent,
                                           const MeshFileOptions& options);

extern const std::array<MeshFormatRow, 4> kMeshFormats;

// The row of a --format value; none for an unknown name.
const MeshFormatRow* MeshFormatNamed(std::string_view name);
// The row whose extension `path` ends in (any case); none for other names.
const MeshFormatRow* MeshFormatOfPath(std::string_view path);
const MeshFormatRow& RowOf(MeshFormat format);
// "vtk or vtu": the names, for messages.
std::string MeshFormatNames();

}  // namespace quadmesh::writers
