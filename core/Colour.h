#pragma once

#include <cstdint>

namespace quadmesh {

// A cell's value as the mesher sees it: a colour 0x00BBGGRR (red in the low
// byte) or an integer label. 0 is void (black: neither meshed nor drawn); the
// scan uses -1 for a block of mixed values and for a point outside the picture.
using Colour = std::int32_t;

inline constexpr Colour kVoid = 0;

// Labels and colours alike are numbered as 24-bit values.
inline constexpr Colour kLargestValue = 0xFFFFFF;

}  // namespace quadmesh
