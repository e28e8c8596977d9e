#pragma once

#include <optional>
#include <string>
#include <vector>

#include "arguments/ExportArguments.h"
#include "core/Mesher.h"
#include "python/ArraySource.h"
#include "python/MeshArrays.h"
#include "python/VolumeArrays.h"

namespace quadmesh::python {

// The options of one call: the command's, read and checked by the command's
// own parser from the words the module makes of its keywords, and the
// material table's text when it was given as text rather than a file.
struct CallOptions {
  ExportArguments arguments;
  std::optional<std::string> table_text;
};

// Reads the words as the command line would (with "--", a name for the array
// and the output's name last). Throws std::domain_error with the command's
// message when they do not hold.
CallOptions ParseOptions(const std::vector<std::string>& words,
                         std::optional<std::string> table_text);

// Meshes the array into memory, as mesh() gives it: every cell with its
// material. Needs no GIL; `progress` may throw to stop it.
MeshArrays MeshPicture(const ArrayLayout& layout, const ArraySource& source,
                       const CallOptions& options, const MeshProgress& progress);
VolumeArrays MeshVolumeArray(const ArrayLayout& layout, const ArraySource& source,
                             const CallOptions& options, const MeshProgress& progress);

// Meshes the array into the options' output file, which appears whole once
// everything is written, or not at all. Returns the cells written.
std::int64_t WriteMesh(const ArrayLayout& layout, const ArraySource& source,
                       const CallOptions& options, const MeshProgress& progress);

}  // namespace quadmesh::python
