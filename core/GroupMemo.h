#pragma once

#include <cstdint>
#include <vector>

#include "core/Colour.h"
#include "core/Materials.h"

namespace quadmesh {

// The material group of a colour, remembered for recent colours in a small
// direct-mapped table in front of Materials::GroupOf: the boundary walk asks
// for the pixel across each side of every leaf, where counting the colour's
// rank would cost more than the rest of the side. A picture of a few thousand
// colours is answered from the table almost always.
class GroupMemo {
 public:
  explicit GroupMemo(const Materials& materials)
      : materials_(materials), slots_(std::size_t{1} << kBits, Slot{kEmpty, 0}) {}

  int GroupOf(Colour colour) {
    const auto key = static_cast<std::uint32_t>(colour);
    Slot& slot = slots_[(key * 0x9E3779B1u) >> (32 - kBits)];
    if (slot.colour != key) slot = {key, materials_.GroupOf(colour)};
    return slot.group;
  }

 private:
  static constexpr int kBits = 12;                            // 32 KiB
  static constexpr std::uint32_t kEmpty = ~std::uint32_t{0};  // no colour: they have 24 bits
  struct Slot {
    std::uint32_t colour;
    std::int32_t group;
  };

  const Materials& materials_;
  std::vector<Slot> slots_;
};

}  // namespace quadmesh
