#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/CornerTable.h"
#include "core/VolumeSink.h"

namespace quadmesh {

// The materials of a volume mesh, found by the counting walk: each cell's
// value is counted, then the values are sorted and each one's place among
// them is its material's place in the header. A label is its own material's
// number and name ("7"); an RGB volume's colours are numbered 1..n by
// ascending 0x00BBGGRR value and named "#RRGGBB", as a picture's colours are.
// A cell's value is found by one probe of a flat table, cheap beside the
// cell's own events.
class VolumeMaterials {
 public:
  explicit VolumeMaterials(bool colours) : colours_(colours) {}

  // The counting walk: every cell of the mesh once (or `cells` of one value
  // at once: a leaf's conforming cut), before Seal.
  void CountCell(std::int64_t value, std::int64_t cells = 1) {
    const auto [place, found_now] =
        places_.FindOrInsert(static_cast<std::uint64_t>(value), std::ssize(found_));
    if (found_now) found_.push_back({static_cast<std::uint32_t>(value), 0});
    found_[static_cast<std::size_t>(place)].second += cells;
  }
  // Orders the materials by value: count no more cells afterwards.
  void Seal();

  int Count() const { return static_cast<int>(found_.size()); }
  // The place of the material of cells of this value (after Seal); throws
  // std::logic_error for a value the counting walk did not see.
  int PlaceOf(std::int64_t value) const {
    const std::int64_t place = places_.Find(static_cast<std::uint64_t>(value));
    if (place < 0) Unknown();
    return static_cast<int>(place);
  }
  // The header's list: number, name and cells of each, by place.
  std::vector<VolumeMaterial> List() const;

 private:
  [[noreturn]] static void Unknown();

  bool colours_;
  CornerTable places_;                                         // value -> place in found_
  std::vector<std::pair<std::uint32_t, std::int64_t>> found_;  // value, cells
};

}  // namespace quadmesh
