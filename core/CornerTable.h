#pragma once

#include <cstdint>
#include <vector>

namespace quadmesh {

// The point index of each corner still in use, by the corner's packed
// coordinates: open addressing with linear probing in one flat array, so that a
// lookup costs no allocation and stays in cache. Entries are removed by shifting
// the following ones back (no tombstones), so a long run's churn of corners
// never slows the lookups down.
class CornerTable {
 public:
  CornerTable();

  // The index stored for `key`, or `fresh` stored for it if there was none; the
  // second is true in that case.
  std::pair<std::int64_t, bool> FindOrInsert(std::uint64_t key, std::int64_t fresh);
  // The index stored for `key`, or -1 if there is none.
  std::int64_t Find(std::uint64_t key) const;
  void Erase(std::uint64_t key);
  // Starts loading the slot where `key` is looked for: several lookups
  // prefetched together wait for memory once instead of once each.
  void Prefetch(std::uint64_t key) const { __builtin_prefetch(&slots_[Home(key)]); }
  std::size_t Size() const { return size_; }

 private:
  struct Slot {
    std::uint64_t key;
    std::int64_t value;
  };
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};

  std::size_t Home(std::uint64_t key) const;
  void Grow();

  std::vector<Slot> slots_;
  std::size_t mask_;
  int shift_;  // 64 - log2(slots)
  std::size_t size_ = 0;
};

}  // namespace quadmesh
