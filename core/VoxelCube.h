#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "core/Orthant.h"
#include "core/VoxelSource.h"

namespace quadmesh {

// A volume placed at the corner of the cube of side 2^level, as the tree
// kernel's scan reads it (a Source of core/OrthantScan.h): a voxel's value,
// 0 (void) beyond the volume. One class a voxel kind, so that the scan's
// innermost read is a few instructions with no switch or call a voxel.
template <VoxelKind K>
class VoxelCube {
 public:
  using Value = VoxelSource::Value;

  VoxelCube(const VoxelSource& voxels, int level)
      : first_(voxels.FirstVoxel()),
        strides_(voxels.StridesInBytes()),
        width_(static_cast<std::uint32_t>(voxels.Extent()[0])),
        height_(static_cast<std::uint32_t>(voxels.Extent()[1])),
        depth_(static_cast<std::uint32_t>(voxels.Extent()[2])),
        level_(level) {}

  int DomainLevel() const { return level_; }

  // A block that starts beyond the volume along some axis lies wholly
  // outside it: void, unread. Blocks of side 2 are read, which costs less.
  bool Outside(const Point<3>& first, int level) const {
    return level > 1 && (static_cast<std::uint32_t>(first[0]) >= width_ ||
                         static_cast<std::uint32_t>(first[1]) >= height_ ||
                         static_cast<std::uint32_t>(first[2]) >= depth_);
  }

  Value ValueAt(const Point<3>& p) const {
    if (static_cast<std::uint32_t>(p[0]) >= width_ || static_cast<std::uint32_t>(p[1]) >= height_ ||
        static_cast<std::uint32_t>(p[2]) >= depth_)
      return 0;
    const Value value = VoxelSource::Decode<K>(first_ + p[2] * strides_[2] + p[1] * strides_[1] +
                                               p[0] * strides_[0]);
    if constexpr (kMayBeUnreadable) {
      if (value < 0) saw_unreadable_ = true;
    }
    return value;
  }

  // The eight voxels of the block of side 2 at `first`, in the order of
  // Child: where it lies inside the volume, as eight loads at fixed steps
  // from one address.
  void ReadPoints(const Point<3>& first, std::array<Value, 8>& values) const {
    if (static_cast<std::uint32_t>(first[0]) + 1 >= width_ ||
        static_cast<std::uint32_t>(first[1]) + 1 >= height_ ||
        static_cast<std::uint32_t>(first[2]) + 1 >= depth_) {
      for (int i = 0; i < 8; ++i)
        values[static_cast<std::size_t>(i)] =
            ValueAt({first[0] + (i & 1), first[1] + (i >> 1 & 1), first[2] + (i >> 2)});
      return;
    }
    const std::uint8_t* p =
        first_ + first[2] * strides_[2] + first[1] * strides_[1] + first[0] * strides_[0];
    const std::ptrdiff_t x = strides_[0], y = strides_[1], z = strides_[2];
    values = {VoxelSource::Decode<K>(p),         VoxelSource::Decode<K>(p + x),
              VoxelSource::Decode<K>(p + y),     VoxelSource::Decode<K>(p + x + y),
              VoxelSource::Decode<K>(p + z),     VoxelSource::Decode<K>(p + x + z),
              VoxelSource::Decode<K>(p + y + z), VoxelSource::Decode<K>(p + x + y + z)};
    if constexpr (kMayBeUnreadable) {
      for (const Value value : values)
        if (value < 0) saw_unreadable_ = true;
    }
  }

  // Whether a read met a voxel no label can be (a negative signed one): the
  // scan takes it for a mixed block, so the caller asks after the walk.
  bool SawUnreadable() const { return saw_unreadable_; }

 private:
  static constexpr bool kMayBeUnreadable =
      K == VoxelKind::kSignedLabel16 || K == VoxelKind::kSignedLabel16Swapped;

  const std::uint8_t* first_;
  VoxelSource::Strides strides_;
  std::uint32_t width_, height_, depth_;
  int level_;
  mutable bool saw_unreadable_ = false;
};

// Calls use(cube) with the VoxelCube of the source's kind, and returns what it
// returns: the one switch on the kind, made once a mesh instead of once a
// voxel.
template <class Use>
decltype(auto) WithVoxelCube(const VoxelSource& voxels, int level, Use&& use) {
  switch (voxels.Kind()) {
    case VoxelKind::kLabel8:
      return use(VoxelCube<VoxelKind::kLabel8>(voxels, level));
    case VoxelKind::kLabel16:
      return use(VoxelCube<VoxelKind::kLabel16>(voxels, level));
    case VoxelKind::kLabel16Swapped:
      return use(VoxelCube<VoxelKind::kLabel16Swapped>(voxels, level));
    case VoxelKind::kLabel32:
      return use(VoxelCube<VoxelKind::kLabel32>(voxels, level));
    case VoxelKind::kLabel32Swapped:
      return use(VoxelCube<VoxelKind::kLabel32Swapped>(voxels, level));
    case VoxelKind::kSignedLabel16:
      return use(VoxelCube<VoxelKind::kSignedLabel16>(voxels, level));
    case VoxelKind::kSignedLabel16Swapped:
      return use(VoxelCube<VoxelKind::kSignedLabel16Swapped>(voxels, level));
    case VoxelKind::kRgb:
      break;
  }
  return use(VoxelCube<VoxelKind::kRgb>(voxels, level));
}

}  // namespace quadmesh
