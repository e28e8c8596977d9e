#include "writers/PlacedText.h"

#include <charconv>

#include "writers/DecimalText.h"

namespace quadmesh::writers {

namespace {

char* PutDouble(char* out, double value) {
  if (value == 0) value = 0;  // -0 reads as 0 everywhere, but looks odd
  return std::to_chars(out, out + kPlacedRoom, value).ptr;
}

}  // namespace

char* PutPlacedX(char* out, std::int64_t x, const Placement& placement) {
  if (placement.IsIdentity()) return PutCoordinate(out, x);
  return PutDouble(out, placement.X(x));
}

char* PutPlacedY(char* out, std::int64_t y, const Placement& placement) {
  if (placement.IsIdentity()) return PutCoordinate(out, y);
  return PutDouble(out, placement.Y(y));
}

char* PutPlacedHalfX(char* out, std::int64_t x2, const Placement& placement) {
  if (placement.IsIdentity()) return PutHalfCoordinate(out, x2);
  return PutDouble(out, placement.HalfX(x2));
}

char* PutPlacedHalfY(char* out, std::int64_t y2, const Placement& placement) {
  if (placement.IsIdentity()) return PutHalfCoordinate(out, y2);
  return PutDouble(out, placement.HalfY(y2));
}

}  // namespace quadmesh::writers
