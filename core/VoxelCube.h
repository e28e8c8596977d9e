#pragma once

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
