#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/ColourSnap.h"
#include "core/CornerTable.h"
#include "core/MaterialProperties.h"
#include "core/Orthant.h"

namespace quadmesh {

// A material a volume's table lists: its number, its name and the properties
// the table gives it.
struct ListedMaterial {
  std::uint32_t id;
  std::string name;
  MaterialProperties properties = {};
};

// A voxel whose label no line of the table lists: the error names the voxel
// and the label, so that a message can name the lines nearest to it.
class EUnmatchedLabel : public std::runtime_error {
 public:
  // `voxel`: "Voxel (x, y, z) of label L matches no material of SOURCE".
  EUnmatchedLabel(const std::string& voxel, std::int64_t label)
      : std::runtime_error(voxel + " (--unmatched void leaves such voxels empty)"),
        voxel_(voxel),
        label_(label) {}
  const std::string& Voxel() const { return voxel_; }
  std::int64_t Label() const { return label_; }

 private:
  std::string voxel_;
  std::int64_t label_;
};

// What a material table (--materials=FILE) makes of a volume's voxels: each
// non-void voxel becomes its material's number before the octree merges
// blocks, so that the merge runs on the materials (two labels of one material
// merge, as two colours of one material do in a picture). A label table lists
// labels; an RGB volume's voxels snap to the table's colours as a picture's
// pixels do. A voxel the table does not take is an error, or void on request.
//
// Cost: a label below 65536 is one load from a flat table; a larger one (or a
// snapped colour) a probe of a hash table, after a check of the last one.
class VolumeTable {
 public:
  // `labels`: each listed label and its material's number.
  static VolumeTable OfLabels(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& labels,
                              std::vector<ListedMaterial> materials, bool unmatched_void,
                              std::string source);
  // `colours`: each material's colour (what `snap` turns a voxel into) and
  // its number.
  static VolumeTable OfColours(ColourSnap snap,
                               const std::vector<std::pair<Colour, std::uint32_t>>& colours,
                               std::vector<ListedMaterial> materials);

  // The materials, in ascending order of their numbers.
  const std::vector<ListedMaterial>& Materials() const { return materials_; }

  // The material number of a non-void voxel's value at `p` (0: void, for an
  // unmatched voxel under --unmatched void). Throws EUnmatchedLabel or
  // EUnmatchedPixel for a value the table does not take.
  std::int64_t Map(std::int64_t value, const Point<3>& p) const {
    if (snap_) {
      value = snap_->MapVoxel(static_cast<Colour>(value), p[0], p[1], p[2]);
      if (value == kVoid) return 0;
    }
    std::int64_t id;
    if (static_cast<std::uint64_t>(value) < dense_.size()) {
      id = dense_[static_cast<std::size_t>(value)];
    } else if (value == last_value_) {
      id = last_id_;
    } else {
      id = sparse_.Find(static_cast<std::uint64_t>(value));
      last_value_ = value;
      last_id_ = id;
    }
    if (id < 0) return Unmatched(value, p);
    return id;
  }

 private:
  static constexpr std::size_t kDenseLabels = std::size_t{1} << 16;

  VolumeTable(std::vector<ListedMaterial> materials, bool unmatched_void, std::string source);
  void Add(std::uint64_t value, std::uint32_t id);
  std::int64_t Unmatched(std::int64_t value, const Point<3>& p) const;

  std::vector<ListedMaterial> materials_;
  std::optional<ColourSnap> snap_;
  std::vector<std::int64_t> dense_;  // by value below kDenseLabels: the id, -1 unlisted
  CornerTable sparse_;               // the larger values' ids
  bool unmatched_void_;
  std::string source_;
  mutable std::int64_t last_value_ = -1;
  mutable std::int64_t last_id_ = -1;
};

// A volume as the scan reads it (core/OrthantScan.h's Source), each voxel's
// value its material's number under the table.
template <class Cube>
class TabledCube {
 public:
  using Value = typename Cube::Value;

  TabledCube(const Cube& cube, const VolumeTable& table) : cube_(cube), table_(table) {}

  int DomainLevel() const { return cube_.DomainLevel(); }
  bool Outside(const Point<3>& first, int level) const { return cube_.Outside(first, level); }
  Value ValueAt(const Point<3>& p) const {
    const Value value = cube_.ValueAt(p);
    return value > 0 ? table_.Map(value, p) : value;
  }
  void ReadPoints(const Point<3>& first, std::array<Value, 8>& values) const {
    cube_.ReadPoints(first, values);
    for (int i = 0; i < 8; ++i) {
      Value& value = values[static_cast<std::size_t>(i)];
      if (value > 0)
        value =
            table_.Map(value, {first[0] + (i & 1), first[1] + (i >> 1 & 1), first[2] + (i >> 2)});
    }
  }
  bool SawUnreadable() const { return cube_.SawUnreadable(); }

 private:
  const Cube& cube_;
  const VolumeTable& table_;
};

}  // namespace quadmesh
