#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codecs/TColor.h"

namespace quadmesh {

// A material a table lists: the colour its pixels are written in, its number
// and its name.
struct MaterialEntry {
  forms::TColor colour;
  int id;
  std::string name;
};

// The materials of a mesh: each cell's material is told by its colour. They
// are the mesh's groups 0..Count()-1, in ascending order of their numbers.
// From the picture's colours (--materials), the distinct non-black colours are
// numbered 1..n in ascending 0x00BBGGRR order, so the numbers stay the same
// when the picture is cropped or padded, and named "#RRGGBB"; from a table
// (--materials FILE), they are the table's. Lookups are a probe in a small flat
// table: cheap enough for every cell of a huge picture.
class Materials {
 public:
  // More materials than a solver's input wants, and than a group numbering in
  // 16 bits holds: a picture with more distinct colours is refused.
  static constexpr int kMaxMaterials = 65535;

  // The group of a cell of this colour.
  int GroupOf(forms::TColor colour) const;
  int IdOf(forms::TColor colour) const { return IdAt(GroupOf(colour)); }
  int Count() const { return static_cast<int>(groups_.size()); }
  int IdAt(int group) const { return At(group).id; }
  const std::string& NameAt(int group) const { return At(group).name; }
  // The cells of the mesh in the group.
  std::int64_t CellsAt(int group) const { return At(group).cells; }

 private:
  friend class MaterialCensus;
  struct Group {
    int id;
    std::string name;
    std::int64_t cells;
  };
  struct Slot {
    std::uint32_t colour;  // kEmpty: a free slot
    std::int32_t group;
  };
  static constexpr std::uint32_t kEmpty = ~std::uint32_t{0};
  static constexpr std::size_t kSlots = std::size_t{1} << 17;  // twice kMaxMaterials
  static std::size_t Home(std::uint32_t colour);
  const Group& At(int group) const { return groups_[static_cast<std::size_t>(group)]; }

  std::vector<Slot> slots_;  // by colour: open addressing, linear probing
  std::vector<Group> groups_;
};

// Collects the distinct colours of a mesh's cells and how many cells each has,
// as the counting walk of the scan reports them; stops collecting once there
// are more than Materials::kMaxMaterials (memory stays bounded).
class MaterialCensus {
 public:
  MaterialCensus();
  void Add(forms::TColor colour) {
    const std::size_t slot = Find(static_cast<std::uint32_t>(colour));
    if (slot != kNone) ++counts_[slot];
  }
  bool TooMany() const { return too_many_; }
  // The materials numbered by ascending colour; none when there were too many.
  std::optional<Materials> Numbered() const;
  // The materials of a table, in ascending order of their numbers; every
  // colour counted must be a listed one. A number listed for several colours
  // is one material, in the first colour's name.
  Materials Listed(const std::vector<MaterialEntry>& table) const;

 private:
  static constexpr std::size_t kNone = ~std::size_t{0};
  std::size_t Find(std::uint32_t colour);
  std::int64_t CountOf(std::uint32_t colour) const;

  std::vector<Materials::Slot> slots_;
  std::vector<std::int64_t> counts_;  // by slot
  int distinct_ = 0;
  bool too_many_ = false;
};

}  // namespace quadmesh
