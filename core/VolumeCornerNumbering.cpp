#include "core/VolumeCornerNumbering.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace quadmesh {

VolumeCornerNumbering::VolumeCornerNumbering(int side_exponent, int fraction_bits)
    : k_(side_exponent),
      bits_(fraction_bits),
      side_(std::int64_t{1} << (side_exponent + fraction_bits)),
      live_by_level_(static_cast<std::size_t>(side_exponent) + 1) {
  if (fraction_bits < 0 || fraction_bits > 8 || side_exponent + fraction_bits > 20)
    throw std::invalid_argument("points finer than the corner table's 21 bits an axis");
}

// The level of B(v): the voxels either side of an inner plane x = c share the
// blocks of side 2^(tz(c) + 1) and up; a plane on the cube's side has voxels
// on one side only and bounds nothing, and a coordinate inside a voxel's
// span none either. A corner of the cube itself can belong
// to a cell of any size, so it lives as long as the whole cube.
int VolumeCornerNumbering::DyingLevel(const Corner& corner) const {
  int level = 0;
  bool inner = false;
  for (const std::int64_t c : corner) {
    if (c == 0 || c == side_) continue;
    inner = true;
    const int zeros = std::countr_zero(static_cast<std::uint64_t>(c));
    if (zeros >= bits_) level = std::max(level, zeros - bits_ + 1);
  }
  return inner ? level : k_;
}

std::uint64_t VolumeCornerNumbering::DyingKey(const Corner& corner, int level) const {
  // A voxel next to the corner that exists: all of them lie in the one block.
  Point<3> voxel;
  for (int axis = 0; axis < 3; ++axis)
    voxel[static_cast<std::size_t>(axis)] = static_cast<std::int32_t>(
        std::min(corner[static_cast<std::size_t>(axis)], side_ - 1) >> bits_);
  return FinishKeyOf(BlockAround<3>(voxel, level));
}

void VolumeCornerNumbering::StartCell(const Orthant<3>& cell) {
  // Cells come in runs of siblings: the parent's key is worked out once a run.
  const Orthant<3> parent = Parent(cell);
  if (parent == parent_) return;
  parent_ = parent;
  const std::uint64_t parent_key = FinishKeyOf(parent);
  if (parent_key == parent_key_) return;
  if (parent_key < parent_key_)
    throw std::logic_error("cells out of the scan's order: corners cannot be shared");
  parent_key_ = parent_key;
  Forget(parent_key);
}

// Blocks before the parent in post-order have been scanned whole, and every
// cell inside them written: their inner corners are done with.
void VolumeCornerNumbering::Forget(std::uint64_t parent_key) {
  for (auto& live : live_by_level_) {
    while (!live.empty() && live.front().dying_key < parent_key) {
      table_.Erase(live.front().corner);
      live.pop_front();
    }
  }
}

VolumeCornerNumbering::Numbered VolumeCornerNumbering::Number(const Corner& corner,
                                                              std::int64_t index_if_new) {
  const std::uint64_t packed = Pack(corner);
  const auto [index, inserted] = table_.FindOrInsert(packed, index_if_new);
  if (!inserted) return {index, false};
  const int level = DyingLevel(corner);
  live_by_level_[static_cast<std::size_t>(level)].push_back({packed, DyingKey(corner, level)});
  ++count_;
  return {index, true};
}

}  // namespace quadmesh
