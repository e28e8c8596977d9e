#pragma once

#include <array>
#include <string>
#include <string_view>

#include "vtk/MeshFileOptions.h"

namespace quadmesh {

// One row per mesh file format: what the command line calls it, the file name
// ending that implies it, and the output written when none is named.
struct MeshFormatRow {
  MeshFormat format;
  std::string_view name;
  std::string_view extension;
  std::string_view default_output;
};

inline constexpr std::array<MeshFormatRow, 2> kMeshFormats = {{
    {MeshFormat::kLegacy, "vtk", ".vtk", "paratest.vtk"},
    {MeshFormat::kVtu, "vtu", ".vtu", "paratest.vtu"},
}};

// The row of a --format value; none for an unknown name.
const MeshFormatRow* MeshFormatNamed(std::string_view name);
// The row whose extension `path` ends in (any case); none for other names.
const MeshFormatRow* MeshFormatOfPath(std::string_view path);
const MeshFormatRow& RowOf(MeshFormat format);
// "vtk or vtu": the names, for messages.
std::string MeshFormatNames();

}  // namespace quadmesh
