/*
 * Maps colours to material groups through a flat table of kSlots slots with linear probing.
 * MaterialCensus fills such a table while counting cells per colour. Numbered or Listed then
 * builds a Materials whose groups are sorted by number and whose own table sends each colour to
 * its group.
 */
#include "meshfiles/Materials.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>

namespace quadmesh {

namespace {

// "#RRGGBB", the colour as the web writes it.
std::string WebName(forms::TColor c) {
  char name[8];
  // TColor keeps red in the low byte, so 0x00332211 gives "#112233".
  std::snprintf(name, sizeof name, "#%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  return name;
}

}  // namespace

std::size_t Materials::Home(std::uint32_t colour) {
  // Fibonacci hashing: neighbouring colours land far apart.
  return static_cast<std::size_t>((colour * 0x9E3779B1u) >> 15) & (kSlots - 1);
}

int Materials::GroupOf(forms::TColor colour) const {
  const auto key = static_cast<std::uint32_t>(colour);
  for (std::size_t i = Home(key);; i = (i + 1) & (kSlots - 1)) {
    if (slots_[i].colour == key) return slots_[i].group;
    // Every cell's colour was counted: a colour not found is a programming error.
    if (slots_[i].colour == kEmpty) throw std::logic_error("a cell colour without a material");
  }
}

MaterialCensus::MaterialCensus()
    : slots_(Materials::kSlots, {Materials::kEmpty, 0}), counts_(Materials::kSlots, 0) {}

std::size_t MaterialCensus::Find(std::uint32_t colour) {
  for (std::size_t i = Materials::Home(colour);; i = (i + 1) & (Materials::kSlots - 1)) {
    if (slots_[i].colour == colour) return i;
    if (slots_[i].colour != Materials::kEmpty) continue;
    // Once kMaxMaterials colours are stored, a new colour is not stored and marks the census as
    // having too many, while stored colours keep counting. The census table thus never fills past
    // half, so its probes always end.
    if (distinct_ == Materials::kMaxMaterials) {
      too_many_ = true;
      return kNone;
    }
    ++distinct_;
    slots_[i].colour = colour;
    return i;
  }
}

std::int64_t MaterialCensus::CountOf(std::uint32_t colour) const {
  for (std::size_t i = Materials::Home(colour);; i = (i + 1) & (Materials::kSlots - 1)) {
    if (slots_[i].colour == colour) return counts_[i];
    // A colour that was never stored has no cells.
    if (slots_[i].colour == Materials::kEmpty) return 0;
  }
}

std::optional<Materials> MaterialCensus::Numbered() const {
  // With too many colours the census is incomplete, so no numbering is made.
  if (too_many_) return std::nullopt;
  std::vector<std::uint32_t> colours;
  for (const Materials::Slot& slot : slots_)
    if (slot.colour != Materials::kEmpty) colours.push_back(slot.colour);
  std::sort(colours.begin(), colours.end());
  std::vector<MaterialEntry> table;
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const auto colour = static_cast<forms::TColor>(colours[i]);
    // Ascending colours get the numbers 1..n and names of the form "#RRGGBB".
    table.push_back({colour, static_cast<int>(i + 1), WebName(colour)});
  }
  return Listed(table);
}

Materials MaterialCensus::Listed(const std::vector<MaterialEntry>& table) const {
  std::map<int, const MaterialEntry*> first_of_id;
  // try_emplace keeps the first entry of each number, and the map orders the groups by ascending
  // number.
  for (const MaterialEntry& entry : table) first_of_id.try_emplace(entry.id, &entry);
  Materials materials;
  std::map<int, int> group_of_id;
  for (const auto& [id, entry] : first_of_id) {
    group_of_id[id] = materials.Count();
    materials.groups_.push_back({id, entry->name, 0});
  }
  materials.slots_.assign(Materials::kSlots, {Materials::kEmpty, 0});
  for (const MaterialEntry& entry : table) {
    const auto key = static_cast<std::uint32_t>(entry.colour);
    std::size_t i = Materials::Home(key);
    while (materials.slots_[i].colour != Materials::kEmpty && materials.slots_[i].colour != key)
      i = (i + 1) & (Materials::kSlots - 1);
    if (materials.slots_[i].colour == key) continue;  // listed twice: the first one holds
    const int group = group_of_id[entry.id];
    materials.slots_[i] = {key, group};
    // A group's cells are the sum of its colours' census counts.
    materials.groups_[static_cast<std::size_t>(group)].cells += CountOf(key);
  }
  return materials;
}

}  // namespace quadmesh
