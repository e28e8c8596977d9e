#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Defeature.h"
#include "core/VoxelSource.h"

namespace quadmesh {

// A volume read as its phases, small regions filled: what the octree mesher
// reads instead of the volume itself. Phases alone are a byte a voxel (the
// phase numbers); with small regions filled, 4 bytes a voxel (the filled
// values: phase numbers, labels or RGB colours as the volume's were).
struct CleanedVolume {
  std::vector<std::uint8_t> phase_numbers;
  std::vector<std::uint32_t> filled;
  VoxelSource voxels;              // a view of one of the two
  std::vector<std::string> names;  // phase i's name at i - 1; empty without phases
  DefeatureSummary defeatured;
};

// Throws std::invalid_argument for more than 64 phases, std::runtime_error
// for a voxel no label can be (a negative one).
CleanedVolume CleanVolume(const VoxelSource& voxels, int phases, const DefeatureRequest& defeature);

}  // namespace quadmesh
