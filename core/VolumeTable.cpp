#include "core/VolumeTable.h"

#include <algorithm>

namespace quadmesh {

VolumeTable::VolumeTable(std::vector<ListedMaterial> materials, bool unmatched_void,
                         std::string source)
    : materials_(std::move(materials)),
      unmatched_void_(unmatched_void),
      source_(std::move(source)) {
  std::sort(materials_.begin(), materials_.end(),
            [](const ListedMaterial& a, const ListedMaterial& b) { return a.id < b.id; });
}

void VolumeTable::Add(std::uint64_t value, std::uint32_t id) {
  if (value < kDenseLabels) {
    // The flat table reaches the largest small value listed, no further.
    if (value >= dense_.size()) dense_.resize(value + 1, -1);
    dense_[value] = id;
  } else {
    sparse_.FindOrInsert(value, id);
  }
}

VolumeTable VolumeTable::OfLabels(
    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& labels,
    std::vector<ListedMaterial> materials, bool unmatched_void, std::string source) {
  VolumeTable table(std::move(materials), unmatched_void, std::move(source));
  for (const auto& [label, id] : labels) table.Add(label, id);
  return table;
}

VolumeTable VolumeTable::OfColours(ColourSnap snap,
                                   const std::vector<std::pair<Colour, std::uint32_t>>& colours,
                                   std::vector<ListedMaterial> materials) {
  // The snap itself says what an unmatched colour is (black or an error).
  VolumeTable table(std::move(materials), false, {});
  table.snap_.emplace(std::move(snap));
  for (const auto& [colour, id] : colours) table.Add(static_cast<std::uint32_t>(colour), id);
  return table;
}

std::int64_t VolumeTable::Unmatched(std::int64_t value, const Point<3>& p) const {
  // A snapped voxel is a listed material's colour or black, so only a label
  // comes here; black is void.
  if (snap_ || unmatched_void_) return 0;
  throw EUnmatchedLabel("Voxel (" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " +
                            std::to_string(p[2]) + ") of label " + std::to_string(value) +
                            " matches no material of " + source_,
                        value);
}

}  // namespace quadmesh
