#include "core/Materials.h"

#include <bit>
#include <map>
#include <stdexcept>

namespace quadmesh {

namespace {

// "#RRGGBB", the colour as the web writes it (by hand: millions of names).
std::string WebName(std::uint32_t c) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string name = "#RRGGBB";
  for (int channel = 0; channel < 3; ++channel) {
    const std::uint32_t value = (c >> (8 * channel)) & 0xFF;
    name[static_cast<std::size_t>(1 + 2 * channel)] = kDigits[value >> 4];
    name[static_cast<std::size_t>(2 + 2 * channel)] = kDigits[value & 0xF];
  }
  return name;
}

}  // namespace

void Materials::Unknown() {
  // Every cell's colour was counted: a colour not found is a programming error.
  throw std::logic_error("a cell colour without a material");
}

Materials Materials::Numbered(ColourRanks colours) {
  colours.Seal();
  Materials materials(colours.Count());
  materials.numbered_.emplace(std::move(colours));
  return materials;
}

Materials Materials::Listed(const std::vector<MaterialEntry>& table) {
  std::map<int, const MaterialEntry*> first_of_id;
  std::map<int, const MaterialProperties*> properties_of_id;
  for (const MaterialEntry& entry : table) {
    first_of_id.try_emplace(entry.id, &entry);
    if (entry.properties.Any()) properties_of_id.try_emplace(entry.id, &entry.properties);
  }
  Materials materials(static_cast<int>(first_of_id.size()));
  std::map<int, int> group_of_id;
  for (const auto& [id, entry] : first_of_id) {
    group_of_id[id] = static_cast<int>(materials.listings_.size());
    const auto given = properties_of_id.find(id);
    const MaterialProperties properties =
        given == properties_of_id.end() ? MaterialProperties() : *given->second;
    materials.listings_.push_back({id, entry->name, properties});
    for (Property p : kProperties)
      if (properties.Has(p)) materials.present_.Set(p, 1);
  }
  // At most half full, whatever the table's length.
  materials.slots_.assign(std::bit_ceil(2 * table.size() + 2), {kEmpty, 0});
  materials.shift_ = 64 - std::countr_zero(materials.slots_.size());
  for (const MaterialEntry& entry : table) {
    const auto key = static_cast<std::uint32_t>(entry.colour);
    std::size_t i = materials.Home(key);
    while (materials.slots_[i].colour != kEmpty && materials.slots_[i].colour != key)
      i = (i + 1) & (materials.slots_.size() - 1);
    if (materials.slots_[i].colour == key) continue;  // listed twice: the first one holds
    materials.slots_[i] = {key, group_of_id[entry.id]};
  }
  return materials;
}

std::size_t Materials::Home(std::uint32_t colour) const {
  // Fibonacci hashing: neighbouring colours land far apart.
  return static_cast<std::size_t>((colour * std::uint64_t{0x9E3779B97F4A7C15}) >> shift_);
}

int Materials::ListedGroupOf(std::uint32_t key) const {
  for (std::size_t i = Home(key);; i = (i + 1) & (slots_.size() - 1)) {
    if (slots_[i].colour == key) return slots_[i].group;
    if (slots_[i].colour == kEmpty) Unknown();
  }
}

int Materials::IdAt(int group) const {
  if (numbered_) return group + 1;
  return listings_[static_cast<std::size_t>(group)].id;
}

const MaterialProperties& Materials::PropertiesAt(int group) const {
  static const MaterialProperties kNone;
  if (numbered_) return kNone;
  return listings_[static_cast<std::size_t>(group)].properties;
}

std::string Materials::NameAt(int group) const {
  if (numbered_) return WebName(numbered_->ColourAt(group));
  return listings_[static_cast<std::size_t>(group)].name;
}

}  // namespace quadmesh
