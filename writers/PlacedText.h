#pragma once

#include <cstddef>
#include <cstdint>

#include "core/Placement.h"

namespace quadmesh::writers {

// Writes a coordinate of the file at `out` (room for kPlacedRoom characters):
// the integer itself when the placement is the identity, else the shortest
// decimal that reads back as the same double. Returns the end.
inline constexpr std::size_t kPlacedRoom = 32;
char* PutPlacedX(char* out, std::int64_t x, const Placement& placement);
char* PutPlacedY(char* out, std::int64_t y, const Placement& placement);
// The same for a coordinate counted in half pixels: with the identity placement
// "n" or "n.5", exactly.
char* PutPlacedHalfX(char* out, std::int64_t x2, const Placement& placement);
char* PutPlacedHalfY(char* out, std::int64_t y2, const Placement& placement);

}  // namespace quadmesh::writers
