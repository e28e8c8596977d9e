#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace quadmesh {

// How much of a stream its content takes, as far as the bytes held so far tell.
struct StreamExtent {
  // known: the content ends after this many bytes (what follows is not read).
  // Otherwise: hold at least this many bytes before asking again.
  std::uint64_t bytes = 0;
  bool known = false;
};

// Asked with every byte held so far, whenever the last answer's bytes are in.
using StreamExtentFinder = std::function<StreamExtent(std::span<const std::uint8_t> held)>;

// a * b, or the largest value where that would overflow: a size so large is
// refused by whoever reads it.
inline std::uint64_t SaturatingProduct(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > UINT64_MAX / a) return UINT64_MAX;
  return a * b;
}

inline std::uint64_t SaturatingSum(std::uint64_t a, std::uint64_t b) {
  return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

}  // namespace quadmesh
