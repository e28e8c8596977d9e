#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>

namespace quadmesh::volumes {

// Sizes of volume data are bounded far below 2^64 so that an offset plus a
// size never wraps: no file or memory comes near 2^62 bytes.
inline constexpr std::uint64_t kSizeLimit = std::uint64_t{1} << 62;

// The product of `factors`, or none when it passes kSizeLimit.
inline std::optional<std::uint64_t> CheckedProduct(std::initializer_list<std::uint64_t> factors) {
  std::uint64_t product = 1;
  for (const std::uint64_t factor : factors) {
    if (factor != 0 && product > kSizeLimit / factor) return std::nullopt;
    product *= factor;
  }
  return product;
}

// Deflate emits at least one bit for every 258 bytes it packs, so a gzip or
// zlib stream never inflates to more than 1032 times its size (plus the
// stream's few header bytes): a header that claims more data than that
// over a short stream lies, and is refused before anything is allocated.
inline constexpr std::uint64_t kMaxDeflateRatio = 1032;

inline std::uint64_t MostInflatedBytes(std::uint64_t compressed) {
  return compressed > kSizeLimit / kMaxDeflateRatio ? kSizeLimit
                                                    : compressed * kMaxDeflateRatio + 1024;
}

}  // namespace quadmesh::volumes
