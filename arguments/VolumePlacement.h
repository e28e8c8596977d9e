#pragma once

#include <array>

#include "arguments/ExportArguments.h"
#include "core/VoxelSource.h"
#include "volumes/Volume.h"

namespace quadmesh {

// The volume as the mesh places it: the voxels (an axis the header runs
// backwards turned round, so that cells keep a positive volume where they
// lie), a voxel's size, and the corner of voxel (0, 0, 0).
struct Placed {
  VoxelSource voxels;
  std::array<double, 3> spacing{1, 1, 1};
  std::array<double, 3> corner{0, 0, 0};
};

// Throws volumes::VolumeError for a header voxel size of 0 or not a number
// that --pixel-size does not replace.
Placed Place(const volumes::Volume& volume, const ExportArguments& a);

}  // namespace quadmesh
