/*
 * Turns the counted cell values into the header's material list. A listed table's ids are entered
 * first with no cells, and the counting walk adds cells and new values. Seal then sorts the
 * values, so each value's place is its rank. List names each material from the table, by its web
 * colour, or as its decimal value.
 */
#include "core/VolumeMaterials.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "core/ColourName.h"

namespace quadmesh {

void VolumeMaterials::Unknown() {
  // Every cell's value was counted: a value not found is a programming error.
  throw std::logic_error("a cell value without a material");
}

VolumeMaterials::VolumeMaterials(bool colours, const std::vector<ListedMaterial>* listed)
    : colours_(colours), listed_(listed) {
  if (listed_ == nullptr) return;
  for (const ListedMaterial& material : *listed_) {
    places_.FindOrInsert(material.id, std::ssize(found_));
    found_.push_back({material.id, 0});
  }
}

void VolumeMaterials::Seal() {
  std::sort(found_.begin(), found_.end());
  // Sorting moves the entries, so the table is rebuilt from scratch: the old places point to
  // positions from before the sort.
  places_ = CornerTable();
  for (std::size_t place = 0; place < found_.size(); ++place)
    places_.FindOrInsert(found_[place].first, static_cast<std::int64_t>(place));
}

std::vector<VolumeMaterial> VolumeMaterials::List() const {
  std::vector<VolumeMaterial> list;
  list.reserve(found_.size());
  for (std::size_t place = 0; place < found_.size(); ++place) {
    const auto [value, cells] = found_[place];
    if (listed_ != nullptr) {
      const ListedMaterial& listed = (*listed_)[place];  // both in ascending order of id
      list.push_back({value, listed.name, cells, listed.properties});
    } else if (colours_)
      list.push_back({static_cast<std::uint32_t>(place + 1), WebColourName(value), cells});
    else
      list.push_back({value, std::to_string(value), cells});
  }
  return list;
}

}  // namespace quadmesh
