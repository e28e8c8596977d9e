#pragma once

#include "arguments/ExportArguments.h"
#include "cli/ConsoleView.h"

namespace quadmesh {

// Whether the command's input is a volume (a stack, a folder of slices, a
// volume format, or raw voxels with --raw) rather than a picture.
bool InputIsVolume(const ExportArguments& arguments);

// The export of a volume: reads it, meshes its octree into hexahedra with
// their materials (and boundary faces), streams them to the mesh file and
// commits it; nothing is written when anything fails. Messages go to stderr;
// the number of voxels visited is printed once the file is committed.
int RunVolumeExport(const ExportArguments& arguments, ConsoleView& view);

}  // namespace quadmesh
