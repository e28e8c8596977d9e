#include "writers/PlacedText.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "writers/DecimalText.h"

namespace quadmesh::writers {

namespace {

// Abaqus reads a number from a field of at most 20 characters, where 13
// significant digits always fit: "-d.dddddddddddde-308".
constexpr int kInpDigits = 13;

}  // namespace

char* PutNumber(char* out, double value, std::size_t width) {
  if (value == 0) value = 0;  // -0 reads as 0 everywhere, but looks odd
  char* end = std::to_chars(out, out + kPlacedRoom, value).ptr;
  for (int precision = 16;
       width != 0 && static_cast<std::size_t>(end - out) > width && precision >= kInpDigits - 1;
       --precision)
    end =
        std::to_chars(out, out + kPlacedRoom, value, std::chars_format::scientific, precision).ptr;
  return end;
}

PlacedCoordinates::PlacedCoordinates(const Placement& placement, int fraction_bits,
                                     std::size_t field_width)
    : identity_(placement.IsIdentity() && fraction_bits <= 1),
      fraction_bits_(fraction_bits),
      field_width_(field_width),
      scale_(std::ldexp(1.0, -fraction_bits)),
      x_(placement.origin_x, placement.pixel_size, fraction_bits),
      y_(placement.origin_y, placement.pixel_size, fraction_bits) {}

char* PlacedCoordinates::Put(char* out, std::int64_t units, const PlacedAxis& axis) const {
  if (identity_)
    return fraction_bits_ == 0 ? PutCoordinate(out, units) : PutHalfCoordinate(out, units);
  return PutNumber(out, axis.At(units), field_width_);
}

char* PlacedCoordinates::PutX(char* out, std::int64_t units) const { return Put(out, units, x_); }

char* PlacedCoordinates::PutY(char* out, std::int64_t units) const { return Put(out, units, y_); }

bool PlacedCoordinates::ExactInFloat32(std::int64_t last) const {
  return (identity_ && last <= (std::int64_t{1} << 24)) ||
         (x_.ExactInFloat32(last) && y_.ExactInFloat32(last));
}

std::string PlacementProblemFor(const MeshFileOptions& options, int side_exponent) {
  if (options.placement.IsIdentity()) return {};
  return PlacementProblem(options.placement, std::int64_t{1} << side_exponent,
                          options.pieces ? 1 : 0,
                          options.format == MeshFormat::kInp ? kInpDigits : 17);
}

}  // namespace quadmesh::writers
