#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/VolumeSink.h"
#include "writers/PlacedText.h"

namespace quadmesh::writers {

// A volume mesh's coordinates in the file, as numbers and as text, for points
// counted in the header's units (1/2^point_fraction_bits voxel: half voxels
// for the octree, finer for a further division): each axis placed by the
// header's origin and spacing through its own PlacedAxis, so that the decimals
// are exact (20 voxels of 2e-6 are 4e-05; 3/32 voxel is 0.09375). Without a
// placement and in half voxels a coordinate is the count itself, "n" or
// "n.5"; in finer units the shortest decimal of the exact binary fraction.
class VolumeCoordinates {
 public:
  // `field_width` (0: none) caps a text's length, as PlacedCoordinates does
  // for an Abaqus input file.
  explicit VolumeCoordinates(const VolumeHeader& header, std::size_t field_width = 0);

  double At(int axis, std::int64_t units) const {
    const Table& table = tables_[static_cast<std::size_t>(axis)];
    if (InTable(table, units)) return table.values[static_cast<std::size_t>(units)];
    return axes_[static_cast<std::size_t>(axis)].X(units);
  }
  // Writes the coordinate at `out` (room for kPlacedRoom characters); returns the end.
  char* Put(int axis, char* out, std::int64_t units) const;
  // Writes "x<separator>y<separator>z" (room for 3 * kPlacedRoom and two
  // separators); returns the end.
  char* PutPoint(char* out, const VolumeSink::HalfVoxels& point, std::string_view separator) const;
  // Whether every coordinate of the cube is exactly a 32-bit float: a VTK
  // file's points are Float32 (float) then, else Float64 (double).
  bool ExactInFloat32() const { return exact_in_float32_; }

 private:
  // An axis's every coordinate, as a number and as text (each text ends where
  // the next begins), for a cube small enough: a point then costs three
  // lookups, not three exact computations and shortest-decimal conversions.
  struct Table {
    std::vector<double> values;
    std::string text;
    std::vector<std::uint32_t> text_ends;
  };
  static bool InTable(const Table& table, std::int64_t units) {
    return units >= 0 && static_cast<std::size_t>(units) < table.values.size();
  }
  void FillTable(int axis, std::int64_t last);

  std::array<PlacedCoordinates, 3> axes_;
  bool exact_in_float32_;
  std::array<Table, 3> tables_;
};

// Why the header's placement cannot be written with numbers of `digits`
// significant digits (17: a double's; an Abaqus field holds 13): a coordinate
// not finite, or distinct points of the cube (in the header's units) written
// as one number on some axis; empty when it can.
std::string VolumePlacementProblem(const VolumeHeader& header, int digits);

}  // namespace quadmesh::writers
