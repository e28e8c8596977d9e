#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/MeshFileOptions.h"
#include "core/PlacedAxis.h"
#include "core/Placement.h"

namespace quadmesh::writers {

// The room a coordinate's text takes at most (a sign, 17 digits, a point and
// an exponent).
inline constexpr std::size_t kPlacedRoom = 32;

// The room of a number in an Abaqus input file.
inline constexpr std::size_t kInpFieldWidth = 20;

// Writes the shortest text that reads back as `value` at `out` (room for
// kPlacedRoom characters); when it is longer than `width` (0: no limit), the
// value rounded to as many significant digits as fit, at least 13. Returns the end.
char* PutNumber(char* out, double value, std::size_t width = 0);

// A file's coordinates, as numbers and as text, for corners counted in units of
// 1/2^fraction_bits pixel (0: whole pixels, 1: half pixels). With the identity
// placement a coordinate is the integer itself ("n" or "n.5"), from the table
// of DecimalText; else the coordinate PlacedAxis computes, written as the
// shortest decimal that reads back as it. `field_width` (0: none) caps the
// text's length for a format whose numbers have a fixed room (Abaqus input:
// 20): a longer text is rounded to the most significant digits that fit, at
// least 13 (which PlacementProblemFor holds the placement to).
class PlacedCoordinates {
 public:
  PlacedCoordinates(const Placement& placement, int fraction_bits, std::size_t field_width = 0);

  double X(std::int64_t units) const { return identity_ ? Whole(units) : x_.At(units); }
  double Y(std::int64_t units) const { return identity_ ? Whole(units) : y_.At(units); }
  // Writes the coordinate at `out` (room for kPlacedRoom characters); returns the end.
  char* PutX(char* out, std::int64_t units) const;
  char* PutY(char* out, std::int64_t units) const;
  // Whether every coordinate from 0 to `last` units is exactly a 32-bit float:
  // a VTK file's points are Float32 (float) then, else Float64 (double).
  bool ExactInFloat32(std::int64_t last) const;

 private:
  double Whole(std::int64_t units) const { return static_cast<double>(units) * scale_; }
  char* Put(char* out, std::int64_t units, const PlacedAxis& axis) const;

  bool identity_;
  int fraction_bits_;
  std::size_t field_width_;
  double scale_;  // pixels a unit
  PlacedAxis x_;
  PlacedAxis y_;
};

// Why the options' placement cannot be written to their format for a mesh in
// the square of side 2^side_exponent pixels: a coordinate not finite, or
// distinct corners that would be written as one number; empty when it can.
std::string PlacementProblemFor(const MeshFileOptions& options, int side_exponent);

}  // namespace quadmesh::writers
