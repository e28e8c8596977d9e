#pragma once

#include <cstdint>
#include <utility>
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
  // second is true in that case. Inline: every corner of every cell asks.
  std::pair<std::int64_t, bool> FindOrInsert(std::uint64_t key, std::int64_t fresh) {
    if (2 * (size_ + 1) > slots_.size()) Grow();
    for (std::size_t i = Home(key);; i = (i + 1) & mask_) {
      Slot& slot = slots_[i];
      if (slot.key == key) return {slot.value, false};
      if (slot.key == kEmpty) {
        slot = Slot{key, fresh};
        ++size_;
        return {fresh, true};
      }
    }
  }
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

  // Fibonacci hashing: neighbouring corners differ in few low bits, which the
  // multiplication spreads over the high bits used here.
  std::size_t Home(std::uint64_t key) const {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  void Grow();

  std::vector<Slot> slots_;
  std::size_t mask_;
  int shift_;  // 64 - log2(slots)
  std::size_t size_ = 0;
};

}  // namespace quadmesh
