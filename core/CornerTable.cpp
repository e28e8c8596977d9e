#include "core/CornerTable.h"

namespace quadmesh {

namespace {
constexpr std::size_t kInitialSlots = 1024;
constexpr int kInitialShift = 64 - 10;
}  // namespace

CornerTable::CornerTable()
    : slots_(kInitialSlots, Slot{kEmpty, 0}), mask_(kInitialSlots - 1), shift_(kInitialShift) {}

std::int64_t CornerTable::Find(std::uint64_t key) const {
  for (std::size_t i = Home(key);; i = (i + 1) & mask_) {
    const Slot& slot = slots_[i];
    if (slot.key == key) return slot.value;
    if (slot.key == kEmpty) return -1;
  }
}

void CornerTable::Erase(std::uint64_t key) {
  std::size_t hole = Home(key);
  while (slots_[hole].key != key) {
    if (slots_[hole].key == kEmpty) return;
    hole = (hole + 1) & mask_;
  }
  // Moves back every later entry of the run whose home is not between the hole
  // and itself, so that each stays reachable from its home.
  for (std::size_t next = (hole + 1) & mask_; slots_[next].key != kEmpty;
       next = (next + 1) & mask_) {
    const std::size_t home = Home(slots_[next].key);
    if (((next - home) & mask_) >= ((next - hole) & mask_)) {
      slots_[hole] = slots_[next];
      hole = next;
    }
  }
  slots_[hole].key = kEmpty;
  --size_;
}

void CornerTable::Grow() {
  std::vector<Slot> old(2 * slots_.size(), Slot{kEmpty, 0});
  old.swap(slots_);
  mask_ = slots_.size() - 1;
  --shift_;
  size_ = 0;
  for (const Slot& slot : old)
    if (slot.key != kEmpty) FindOrInsert(slot.key, slot.value);
}

}  // namespace quadmesh
