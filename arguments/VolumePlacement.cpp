#include "arguments/VolumePlacement.h"

#include <cmath>
#include <string>

#include "volumes/VolumeError.h"

namespace quadmesh {

Placed Place(const volumes::Volume& volume, const ExportArguments& a) {
  Placed placed{volume.Voxels()};
  const auto& header_spacing = volume.Spacing();
  std::array<bool, 3> backwards{};
  for (int axis = 0; axis < 3; ++axis) {
    if (a.pixel_size_given.size() == 1) {
      placed.spacing[axis] = a.pixel_size_given[0];
    } else if (a.pixel_size_given.size() == 3) {
      placed.spacing[axis] = a.pixel_size_given[axis];
    } else if (header_spacing) {
      const double s = (*header_spacing)[axis];
      if (!(std::isfinite(s) && s != 0))
        throw volumes::VolumeError(a.input + ": the header's voxel size along " +
                                   std::string(1, "xyz"[axis]) +
                                   " is not a number other than 0; give --pixel-size");
      backwards[axis] = s < 0;
      placed.spacing[axis] = std::fabs(s);
      if (backwards[axis]) placed.voxels = placed.voxels.Flipped(axis);
    }
  }
  if (a.origin_given.size() == 3) {
    for (int axis = 0; axis < 3; ++axis) placed.corner[axis] = a.origin_given[axis];
  } else if (volume.Origin()) {
    // The header's origin is the first voxel's centre; an axis run backwards
    // starts at the last voxel's.
    for (int axis = 0; axis < 3; ++axis) {
      double centre = (*volume.Origin())[axis];
      if (backwards[axis])
        centre += (*header_spacing)[axis] * static_cast<double>(placed.voxels.Extent()[axis] - 1);
      placed.corner[axis] = centre - placed.spacing[axis] / 2;
    }
  }
  return placed;
}

}  // namespace quadmesh
