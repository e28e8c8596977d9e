#include "writers/VolumeCoordinates.h"

#include <cstring>

#include "core/PlacedAxis.h"

namespace quadmesh::writers {

namespace {

constexpr const char* kAxisNames[3] = {"x", "y", "z"};

// One axis as a placement of its own: the 2-D placement's x is the axis.
Placement AxisPlacement(const VolumeHeader& header, int axis) {
  const auto a = static_cast<std::size_t>(axis);
  return Placement{header.spacing[a], header.origin[a], header.origin[a]};
}

PlacedCoordinates AxisCoordinates(const VolumeHeader& header, int axis, std::size_t field_width) {
  return PlacedCoordinates(AxisPlacement(header, axis), 1, field_width);
}

// The cube's last corner, in half voxels.
std::int64_t CubeEnd(const VolumeHeader& header) { return std::int64_t{2} << header.side_exponent; }

// The axis's problem as the picture's x axis words it, in the volume's terms.
std::string InVolumeTerms(std::string problem, const char* axis) {
  const auto replace = [&problem](std::string_view from, std::string_view to) {
    for (std::size_t at = problem.find(from); at != std::string::npos;
         at = problem.find(from, at + to.size()))
      problem.replace(at, from.size(), to);
  };
  replace(" x coordinate", std::string(" ") + axis + " coordinate");
  replace("pixel", "voxel");
  return problem;
}

}  // namespace

VolumeCoordinates::VolumeCoordinates(const VolumeHeader& header, std::size_t field_width)
    : axes_{AxisCoordinates(header, 0, field_width), AxisCoordinates(header, 1, field_width),
            AxisCoordinates(header, 2, field_width)},
      exact_in_float32_(axes_[0].ExactInFloat32(CubeEnd(header)) &&
                        axes_[1].ExactInFloat32(CubeEnd(header)) &&
                        axes_[2].ExactInFloat32(CubeEnd(header))) {}

char* VolumeCoordinates::PutPoint(char* out, const VolumeSink::HalfVoxels& point,
                                  std::string_view separator) const {
  for (int axis = 0; axis < 3; ++axis) {
    if (axis > 0) {
      std::memcpy(out, separator.data(), separator.size());
      out += separator.size();
    }
    out = Put(axis, out, point[static_cast<std::size_t>(axis)]);
  }
  return out;
}

std::string VolumePlacementProblem(const VolumeHeader& header, int digits) {
  for (int axis = 0; axis < 3; ++axis) {
    const Placement placement = AxisPlacement(header, axis);
    if (placement.IsIdentity()) continue;
    const std::string problem =
        PlacementProblem(placement, std::int64_t{1} << header.side_exponent, 1, digits);
    if (!problem.empty()) return InVolumeTerms(problem, kAxisNames[axis]);
  }
  return {};
}

}  // namespace quadmesh::writers
