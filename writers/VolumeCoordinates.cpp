/*
 * Turns point counts in the header's units into coordinates, both as doubles and as text, using
 * one PlacedCoordinates per axis that is built from that axis's spacing and origin alone. For a
 * cube whose side is at most 2^15 units, the constructor fills a table per axis once, and At and
 * Put then index the table instead of computing. Larger cubes, and units outside a table, are
 * computed each time. VolumePlacementProblem checks the axes one by one and rewords the first
 * problem in the volume's terms.
 */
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
  return PlacedCoordinates(AxisPlacement(header, axis), header.point_fraction_bits, field_width);
}

// Axes of up to 2^15 units (a cube of side 2^14 voxels in half voxels, or
// 2^10 in 1/32 voxels) have their coordinates in tables: a few megabytes at
// most.
constexpr int kLargestTabledBits = 15;

// The cube's last corner, in the points' units.
std::int64_t CubeEnd(const VolumeHeader& header) {
  // For example, with side_exponent 4 and 1 fraction bit this is 1 << 5 = 32 units, the far corner
  // of a 16-voxel cube in half voxels.
  return std::int64_t{1} << (header.side_exponent + header.point_fraction_bits);
}

// The axis's problem as the picture's x axis words it, in the volume's terms.
std::string InVolumeTerms(std::string problem, const char* axis) {
  const auto replace = [&problem](std::string_view from, std::string_view to) {
    // The search resumes after the inserted text, so a replacement that contains `from` is not
    // replaced again.
    for (std::size_t at = problem.find(from); at != std::string::npos;
         at = problem.find(from, at + to.size()))
      problem.replace(at, from.size(), to);
  };
  // The leading space limits the match to the whole word: " x coordinate" becomes " z coordinate"
  // for axis z.
  replace(" x coordinate", std::string(" ") + axis + " coordinate");
  replace("pixel", "voxel");  // "half a pixel", "a fraction of a pixel" too
  return problem;
}

}  // namespace

VolumeCoordinates::VolumeCoordinates(const VolumeHeader& header, std::size_t field_width)
    : axes_{AxisCoordinates(header, 0, field_width), AxisCoordinates(header, 1, field_width),
            AxisCoordinates(header, 2, field_width)},
      exact_in_float32_(axes_[0].ExactInFloat32(CubeEnd(header)) &&
                        axes_[1].ExactInFloat32(CubeEnd(header)) &&
                        axes_[2].ExactInFloat32(CubeEnd(header))) {
  // For example, side exponent 14 in half voxels has 15 bits and is tabled with 32769 entries per
  // axis; exponent 15 in half voxels has 16 bits and leaves the tables empty, so InTable always
  // fails.
  if (header.side_exponent + header.point_fraction_bits > kLargestTabledBits) return;
  for (int axis = 0; axis < 3; ++axis) FillTable(axis, CubeEnd(header));
}

void VolumeCoordinates::FillTable(int axis, std::int64_t last) {
  const PlacedCoordinates& coordinates = axes_[static_cast<std::size_t>(axis)];
  Table& table = tables_[static_cast<std::size_t>(axis)];
  // Both ends of the cube are points, so units 0 through last give last + 1 entries.
  table.values.resize(static_cast<std::size_t>(last) + 1);
  table.text_ends.resize(table.values.size());
  for (std::int64_t u = 0; u <= last; ++u) {
    char text[kPlacedRoom];
    const auto i = static_cast<std::size_t>(u);
    table.values[i] = coordinates.X(u);
    // The texts are laid end to end, and text_ends[i] is the offset just past text i.
    table.text.append(text, static_cast<std::size_t>(coordinates.PutX(text, u) - text));
    table.text_ends[i] = static_cast<std::uint32_t>(table.text.size());
  }
}

char* VolumeCoordinates::Put(int axis, char* out, std::int64_t units) const {
  const Table& table = tables_[static_cast<std::size_t>(axis)];
  // A unit with no table entry (no tables at all, a negative unit, or a unit past the cube) is
  // computed directly.
  if (!InTable(table, units)) return axes_[static_cast<std::size_t>(axis)].PutX(out, units);
  const auto i = static_cast<std::size_t>(units);
  // Text i runs from the previous end to its own end: with texts "0", "0.5" and "1", the ends are
  // 1, 4 and 5, and unit 1 copies 3 characters from offset 1.
  const std::uint32_t begin = i == 0 ? 0 : table.text_ends[i - 1];
  const std::size_t size = table.text_ends[i] - begin;
  std::memcpy(out, table.text.data() + begin, size);
  return out + size;
}

char* VolumeCoordinates::PutPoint(char* out, const VolumeSink::HalfVoxels& point,
                                  std::string_view separator) const {
  for (int axis = 0; axis < 3; ++axis) {
    if (axis > 0) {
      // A separator comes only between axes, and no terminating NUL is written.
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
    // An axis without a placement writes its counts as they are and needs no check.
    if (placement.IsIdentity()) continue;
    const std::string problem = PlacementProblem(placement, std::int64_t{1} << header.side_exponent,
                                                 header.point_fraction_bits, digits);
    // Only the first axis with a problem is reported.
    if (!problem.empty()) return InVolumeTerms(problem, kAxisNames[axis]);
  }
  return {};
}

}  // namespace quadmesh::writers
