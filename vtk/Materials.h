#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codecs/TColor.h"

namespace quadmesh {

// The materials of a mesh, numbered 1..n: each cell's material is told by its
// colour. From the picture's colours (--materials), the distinct non-black
// colours are numbered in ascending 0x00BBGGRR order, so the numbers stay the
// same when the picture is cropped or padded. Lookups are a probe in a small
// flat table: cheap enough for every cell of a huge picture.
class Materials {
 public:
  // More materials than any format's group numbering and a solver's input want:
  // a picture with more distinct colours is refused.
  static constexpr int kMaxMaterials = 65535;

  // The material of a cell of this colour: 1..Count().
  int Of(forms::TColor colour) const;
  int Count() const { return static_cast<int>(colours_.size()); }
  forms::TColor ColourOf(int id) const { return colours_[static_cast<std::size_t>(id - 1)]; }
  // The cells of the mesh with this material.
  std::int64_t CellsOf(int id) const { return cells_[static_cast<std::size_t>(id - 1)]; }
  // "#RRGGBB", the colour as the web writes it.
  std::string NameOf(int id) const;

 private:
  friend class MaterialCensus;
  struct Slot {
    std::uint32_t colour;  // kEmpty: a free slot
    std::uint32_t id;
  };
  static constexpr std::uint32_t kEmpty = ~std::uint32_t{0};
  static constexpr std::size_t kSlots = std::size_t{1} << 17;  // twice kMaxMaterials
  static std::size_t Home(std::uint32_t colour);

  std::vector<Slot> slots_;             // by colour: open addressing, linear probing
  std::vector<forms::TColor> colours_;  // by id - 1
  std::vector<std::int64_t> cells_;     // by id - 1
};

// Collects the distinct colours of a mesh's cells and how many cells each has,
// as the counting walk of the scan reports them; stops collecting once there
// are more than Materials::kMaxMaterials (memory stays bounded).
class MaterialCensus {
 public:
  MaterialCensus();
  void Add(forms::TColor colour) {
    Materials::Slot* slot = Find(static_cast<std::uint32_t>(colour));
    if (slot != nullptr) ++counts_[slot - slots_.data()];
  }
  bool TooMany() const { return too_many_; }
  // The materials, numbered by ascending colour; none when there were too many.
  std::optional<Materials> Finish() const;

 private:
  Materials::Slot* Find(std::uint32_t colour);

  std::vector<Materials::Slot> slots_;
  std::vector<std::int64_t> counts_;  // by slot
  int distinct_ = 0;
  bool too_many_ = false;
};

}  // namespace quadmesh
