/*
 * Counts cells per group, one byte per group while counts stay below 255, and keeps what lies
 * beyond 255 in a map. Once that map grows too long, Widen() moves every count to 32 bits.
 */
#include "core/GroupSizes.h"

#include <limits>
#include <stdexcept>
#include <utility>

namespace quadmesh {

GroupSizes GroupSizes::One(std::int64_t cells) {
  GroupSizes sizes(1);
  if (cells >= kAside) {
    sizes.small_[0] = kAside;
    // With 300 cells, for example, the byte holds 255 and large_ holds 45.
    sizes.large_[0] = cells - kAside;
  } else {
    sizes.small_[0] = static_cast<std::uint8_t>(cells);
  }
  return sizes;
}

std::int64_t GroupSizes::At(int group) const {
  const auto g = static_cast<std::size_t>(group);
  if (!wide_.empty()) return wide_[g];
  if (small_[g] < kAside) return small_[g];
  const auto large = large_.find(group);
  return kAside + (large == large_.end() ? 0 : large->second);
}

void GroupSizes::AddAside(int group) {
  ++large_[group];
  // A map entry costs some 40 bytes: past one group in 32 the flat counts are smaller.
  if (large_.size() > small_.size() / 32 + 4096) Widen();
}

void GroupSizes::Widen() {
  std::vector<std::uint32_t> wide(small_.size());
  for (std::size_t g = 0; g < wide.size(); ++g) {
    // At() still reads small_ and large_ here, so they must be cleared only afterwards.
    const std::int64_t cells = At(static_cast<int>(g));
    if (cells > std::numeric_limits<std::uint32_t>::max()) Overflow();
    wide[g] = static_cast<std::uint32_t>(cells);
  }
  // Count() falls back to small_.size(), so it must be read before small_ is emptied.
  count_ = Count();
  wide_ = std::move(wide);
  small_ = {};
  large_ = {};
}

void GroupSizes::Overflow() { throw std::overflow_error("more than 2^32 - 1 cells in a group"); }

}  // namespace quadmesh
