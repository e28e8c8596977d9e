/*
 * Maps cell colours to material numbers with an open-addressing table of 2^17 slots and linear
 * probing. MaterialCensus fills the table while the counting walk reports colours, counting cells
 * per slot and refusing new colours past 65535. Finish sorts the colours it found, numbers them
 * 1..n in ascending order into a copy of the table and pairs each number with its cell count;
 * Materials then answers lookups from that copy.
 */
#include "vtk/Materials.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace quadmesh {

std::size_t Materials::Home(std::uint32_t colour) {
  // Fibonacci hashing: neighbouring colours land far apart.
  return static_cast<std::size_t>((colour * 0x9E3779B1u) >> 15) & (kSlots - 1);
}

int Materials::Of(forms::TColor colour) const {
  const auto key = static_cast<std::uint32_t>(colour);
  // The table holds at most 65535 colours in 131072 slots, so a probe always reaches the colour or
  // a free slot.
  for (std::size_t i = Home(key);; i = (i + 1) & (kSlots - 1)) {
    if (slots_[i].colour == key) return static_cast<int>(slots_[i].id);
    // Every cell's colour was counted: a colour not found is a programming error.
    if (slots_[i].colour == kEmpty) throw std::logic_error("a cell colour without a material");
  }
}

std::string Materials::NameOf(int id) const {
  const forms::TColor c = ColourOf(id);
  char name[8];
  // TColor keeps red in the low byte, so 0x00BBGGRR 0x0000FF prints as "#FF0000".
  std::snprintf(name, sizeof name, "#%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  return name;
}

MaterialCensus::MaterialCensus()
    : slots_(Materials::kSlots, {Materials::kEmpty, 0}), counts_(Materials::kSlots, 0) {}

Materials::Slot* MaterialCensus::Find(std::uint32_t colour) {
  for (std::size_t i = Materials::Home(colour);; i = (i + 1) & (Materials::kSlots - 1)) {
    if (slots_[i].colour == colour) return &slots_[i];
    if (slots_[i].colour != Materials::kEmpty) continue;
    // Once the limit is reached an unseen colour is not placed, and its cells are not counted.
    if (distinct_ == Materials::kMaxMaterials) {
      too_many_ = true;
      return nullptr;
    }
    ++distinct_;
    slots_[i].colour = colour;
    return &slots_[i];
  }
}

std::optional<Materials> MaterialCensus::Finish() const {
  if (too_many_) return std::nullopt;
  std::vector<std::uint32_t> colours;
  for (const Materials::Slot& slot : slots_)
    if (slot.colour != Materials::kEmpty) colours.push_back(slot.colour);
  std::sort(colours.begin(), colours.end());
  Materials materials;
  materials.slots_ = slots_;
  // Colours are numbered in sorted order, so the smallest colour is material 1.
  for (std::size_t i = 0; i < colours.size(); ++i) {
    materials.colours_.push_back(static_cast<forms::TColor>(colours[i]));
    // Found at once: the census placed every colour.
    const std::uint32_t key = colours[i];
    std::size_t s = Materials::Home(key);
    while (slots_[s].colour != key) s = (s + 1) & (Materials::kSlots - 1);
    materials.slots_[s].id = static_cast<std::uint32_t>(i + 1);
    // Cells are counted by slot, so the count is read from the slot the colour occupies.
    materials.cells_.push_back(counts_[s]);
  }
  return materials;
}

}  // namespace quadmesh
