#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace quadmesh {

// How many cells each group of a mesh has, in a byte a group: most groups of
// a picture of millions of colours have a cell or two, and the few that reach
// 255 keep their count aside. Millions of groups cost a few megabytes.
class GroupSizes {
 public:
  explicit GroupSizes(int groups) : small_(static_cast<std::size_t>(groups), 0) {}
  // One group of `cells` cells.
  static GroupSizes One(std::int64_t cells);

  void Add(int group) {
    std::uint8_t& small = small_[static_cast<std::size_t>(group)];
    if (small < kAside)
      ++small;
    else
      ++large_[group];
  }
  std::int64_t At(int group) const {
    const std::uint8_t small = small_[static_cast<std::size_t>(group)];
    if (small < kAside) return small;
    const auto large = large_.find(group);
    return kAside + (large == large_.end() ? 0 : large->second);
  }
  int Count() const { return static_cast<int>(small_.size()); }

 private:
  static constexpr std::uint8_t kAside = 255;  // the count goes on in large_
  std::vector<std::uint8_t> small_;
  std::unordered_map<int, std::int64_t> large_;  // the cells beyond the first 255
};

}  // namespace quadmesh
