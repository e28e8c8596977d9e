#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace quadmesh {

// How many cells each group of a mesh has, in a byte a group: most groups of
// a picture of millions of colours have a cell or two, and the few that reach
// 255 keep their count aside. Millions of groups cost a few megabytes. When
// more than a few groups are that large (a huge picture of many colours), all
// counts move to 32 bits a group, which keeps the worst case at 64 MiB for
// every 24-bit colour.
class GroupSizes {
 public:
  explicit GroupSizes(int groups) : small_(static_cast<std::size_t>(groups), 0) {}
  // One group of `cells` cells.
  static GroupSizes One(std::int64_t cells);

  void Add(int group) {
    const auto g = static_cast<std::size_t>(group);
    if (!wide_.empty()) {
      if (++wide_[g] == 0) Overflow();
    } else if (small_[g] < kAside) {
      ++small_[g];
    } else {
      AddAside(group);
    }
  }
  std::int64_t At(int group) const;
  int Count() const { return count_ != 0 ? count_ : static_cast<int>(small_.size()); }

 private:
  static constexpr std::uint8_t kAside = 255;  // the count goes on in large_
  void AddAside(int group);
  void Widen();
  [[noreturn]] static void Overflow();

  std::vector<std::uint8_t> small_;
  std::unordered_map<int, std::int64_t> large_;  // the cells beyond the first 255
  std::vector<std::uint32_t> wide_;              // every count, once large_ grew too long
  int count_ = 0;                                // the groups, once widened
};

}  // namespace quadmesh
