#pragma once

#include <cstdint>
#include <vector>

namespace quadmesh::writers {

// A bit an item (a node; a cell's face): which a set has listed already. The
// marks a set leaves are cleared by a second pass over its items, so that a
// set costs its items, never a pass over every bit.
class ItemMarks {
 public:
  explicit ItemMarks(std::int64_t items) : bits_(static_cast<std::size_t>((items + 63) / 64)) {}
  // True when the item was not marked yet.
  bool Mark(std::int64_t item) {
    std::uint64_t& word = bits_[static_cast<std::size_t>(item / 64)];
    const std::uint64_t mask = std::uint64_t{1} << (item % 64);
    const bool fresh = (word & mask) == 0;
    word |= mask;
    return fresh;
  }
  void Clear(std::int64_t item) {
    bits_[static_cast<std::size_t>(item / 64)] &= ~(std::uint64_t{1} << (item % 64));
  }

 private:
  std::vector<std::uint64_t> bits_;
};

}  // namespace quadmesh::writers
