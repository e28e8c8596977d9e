#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "core/CornerTable.h"
#include "core/Orthant.h"

namespace quadmesh {

// Numbers the distinct corners of an octree's cells in the order cells first
// use them, holding only the corners a later cell may still share: the 3-D
// twin of CornerNumbering, on the same argument.
//
// The scan writes a cell once its parent block has been scanned, so parents
// come in post-order. Every cell with a corner v lies in the smallest block
// B(v) that holds all the voxels around v, and so does its parent; once a cell
// whose parent finishes after B(v) arrives, v is never used again and is
// forgotten. What is kept is the corners on the faces of the blocks still
// being scanned: a few times side^2, never (side + 1)^3.
//
// The same holds for any point on the surface of the cells that use it, not
// only their corners: a conforming cut's face centres and edge midpoints, or
// a further division's points on a cell's face. Such points count
// 1/2^fraction_bits voxels; along an axis where a point lies inside a voxel's
// span, no plane of the lattice separates its cells, and B(v) is the voxel's
// own block there.
class VolumeCornerNumbering {
 public:
  using Corner = std::array<std::int64_t, 3>;

  // Corners count whole voxels unless `fraction_bits` (0 to 8; the cube and the
  // bits 20 at most together) says finer.
  explicit VolumeCornerNumbering(int side_exponent, int fraction_bits = 0);

  // Called for each cell, in the scan's order, before its corners are
  // numbered: forgets the corners no later cell can share. Throws
  // std::logic_error for a cell out of the scan's order.
  void StartCell(const Orthant<3>& cell);

  struct Numbered {
    std::int64_t index;
    bool first_use;  // a new point, given the index asked for (Count() - 1 by default)
  };
  // Any point of the cube's lattice, 0 to 2^(side_exponent + fraction_bits)
  // on each axis.
  Numbered Number(const Corner& corner) { return Number(corner, count_); }
  // The same, a new point given `index_if_new` rather than the next of its
  // own count: for a caller that numbers other points in between.
  Numbered Number(const Corner& corner, std::int64_t index_if_new);
  // Starts loading what Number(corner) will read (a cell's corners lie far
  // apart in the table).
  void Prefetch(const Corner& corner) const { table_.Prefetch(Pack(corner)); }
  // The index of a corner a cell has used and a later cell may still share;
  // -1 for any other (never used, or forgotten).
  std::int64_t Find(const Corner& corner) const { return table_.Find(Pack(corner)); }

  std::int64_t Count() const { return count_; }
  std::size_t Live() const { return table_.Size(); }

 private:
  // 21 bits an axis: room for 65536 voxels, the largest side, in sixteenths.
  static std::uint64_t Pack(const Corner& c) {
    return static_cast<std::uint64_t>(c[0]) << 42 | static_cast<std::uint64_t>(c[1]) << 21 |
           static_cast<std::uint64_t>(c[2]);
  }
  int DyingLevel(const Corner& corner) const;
  std::uint64_t DyingKey(const Corner& corner, int level) const;
  void Forget(std::uint64_t parent_key);

  int k_;
  int bits_;
  std::int64_t side_;  // in 1/2^bits_ voxels
  CornerTable table_;
  struct LiveCorner {
    std::uint64_t corner;
    std::uint64_t dying_key;  // the finish key of B(corner)
  };
  std::vector<std::deque<LiveCorner>> live_by_level_;  // in first-use order
  Orthant<3> parent_{{-1, -1, -1}, 0};                 // the last cell's parent
  std::uint64_t parent_key_ = 0;
  std::int64_t count_ = 0;
};

}  // namespace quadmesh
