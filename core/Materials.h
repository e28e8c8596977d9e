#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Colour.h"
#include "core/ColourRanks.h"
#include "core/GroupSizes.h"
#include "core/MaterialProperties.h"

namespace quadmesh {

// A material a table lists: the colour its pixels are written in, its number,
// its name and the properties the table gives it.
struct MaterialEntry {
  Colour colour;
  int id;
  std::string name;
  MaterialProperties properties = {};
};

// The materials of a mesh: each cell's material is told by its colour. They
// are the mesh's groups 0..Count()-1, in ascending order of their numbers.
// From the picture's colours (--materials), the distinct non-black colours are
// numbered 1..n in ascending 0x00BBGGRR order, so the numbers stay the same
// when the picture is cropped or padded, and named "#RRGGBB": any number of
// them, up to every 24-bit colour, found by their place in a set of colours.
// From a table (--materials=FILE), they are the table's, found by a probe in a
// small flat table. Either lookup is cheap enough for every cell of a huge
// picture.
class Materials {
 public:
  // The colours of a picture's cells, numbered by ascending colour.
  static Materials Numbered(ColourRanks colours);
  // The materials of a table, in ascending order of their numbers. A number
  // listed for several colours is one material, in the first colour's name
  // and with the first entry's properties that gives any.
  static Materials Listed(const std::vector<MaterialEntry>& table);

  // The group of a cell of this colour.
  int GroupOf(Colour colour) const {
    const auto key = static_cast<std::uint32_t>(colour);
    if (!numbered_) return ListedGroupOf(key);
    if (key >= ColourRanks::kColours || !numbered_->Contains(key)) Unknown();
    return numbered_->RankOf(key);
  }
  int IdOf(Colour colour) const { return IdAt(GroupOf(colour)); }
  int Count() const { return sizes_.Count(); }
  int IdAt(int group) const;
  std::string NameAt(int group) const;
  // A table's material's properties; none for the colours of a picture.
  const MaterialProperties& PropertiesAt(int group) const;
  // Whether some material has the property (the files then hold it).
  bool AnyHas(Property p) const { return present_.Has(p); }
  bool AnyProperties() const { return present_.Any(); }

  // The counting walk: every cell of the mesh once, before any is written.
  void CountCell(Colour colour) { sizes_.Add(GroupOf(colour)); }
  const GroupSizes& Sizes() const { return sizes_; }

 private:
  struct Listing {
    int id;
    std::string name;
    MaterialProperties properties;
  };
  struct Slot {
    std::uint32_t colour;  // kEmpty: a free slot
    std::int32_t group;
  };
  static constexpr std::uint32_t kEmpty = ~std::uint32_t{0};

  explicit Materials(int groups) : sizes_(groups) {}
  std::size_t Home(std::uint32_t colour) const;
  int ListedGroupOf(std::uint32_t colour) const;
  [[noreturn]] static void Unknown();

  std::optional<ColourRanks> numbered_;  // the colours, when numbered by colour
  std::vector<Slot> slots_;              // a table's colours: open addressing, linear probing
  int shift_ = 0;                        // the product's bits above it make a slot
  std::vector<Listing> listings_;        // a table's materials, by group
  // A property is set here when some material has it: what the files hold.
  MaterialProperties present_;
  GroupSizes sizes_;
};

}  // namespace quadmesh
