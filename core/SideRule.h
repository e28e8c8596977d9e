#pragma once

#include <cstdint>
#include <optional>

#include "core/Orthant.h"

namespace quadmesh {

// What the export says of a picture it cannot scan.
inline constexpr const char* kSizeMessage =
    "obrazok nieje stvorcovity alebo nema rozmer mocniny dvojky";

// The exponent k of an acceptable picture side 2^k: square, k from 1 to 16
// (2 to 65536 pixels).
inline std::optional<int> AcceptedSideExponent(std::int64_t width, std::int64_t height) {
  for (int k = 1; k <= kMaxLevel; ++k)
    if ((std::int64_t{1} << k) == width && width == height) return k;
  return std::nullopt;
}

}  // namespace quadmesh
