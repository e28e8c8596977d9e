#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

// The tree arithmetic of a region quadtree (D = 2) or octree (D = 3), once for
// every dimension: cells, their Morton codes and keys, children and parents.
// The scan, the balance, the corner numbering and the boundary walk all order
// and address their blocks with these functions, so that they agree.
namespace quadmesh {

// The largest block has side 2^kMaxLevel (65536) along every axis: the largest
// picture the export takes, and what a key's level field and a Morton code of
// 2^kMaxLevel points an axis are sized for.
inline constexpr int kMaxLevel = 16;

// A point (pixel, voxel) of the domain: x, then y (down in a picture), then z.
// Functions that take one name D explicitly (MortonCode<3>(p)) or take it from
// an Orthant: std::array's size cannot deduce an int.
template <int D>
using Point = std::array<std::int32_t, D>;
template <int D>
using PointArg = std::type_identity_t<Point<D>>;

// A cell of the tree: the block of side 2^level whose first point (smallest
// coordinates on every axis) is `first`.
template <int D>
struct Orthant {
  static_assert(D == 2 || D == 3, "quadtrees and octrees only");
  static constexpr int kChildren = 1 << D;
  static constexpr int kFaces = 2 * D;

  Point<D> first;
  int level;

  std::int64_t Side() const { return std::int64_t{1} << level; }
  friend bool operator==(const Orthant&, const Orthant&) = default;
};

// Morton codes interleave the coordinates' bits, x lowest: the order in which
// a depth-first walk that visits children x fastest, then y, then z reaches
// the points, so that a block's points are one run of codes.
template <int D>
struct Morton;

template <>
struct Morton<2> {
  // The bits of v spread to the even positions: the x half of a code.
  static std::uint64_t Spread(std::uint64_t v) {
    v &= 0xFFFFFFFFull;
    v = (v | (v << 16)) & 0x0000FFFF0000FFFFull;
    v = (v | (v << 8)) & 0x00FF00FF00FF00FFull;
    v = (v | (v << 4)) & 0x0F0F0F0F0F0F0F0Full;
    v = (v | (v << 2)) & 0x3333333333333333ull;
    v = (v | (v << 1)) & 0x5555555555555555ull;
    return v;
  }
  // The inverse of Spread: the even bits of v, packed.
  static std::uint32_t Gather(std::uint64_t v) {
    v &= 0x5555555555555555ull;
    v = (v | (v >> 1)) & 0x3333333333333333ull;
    v = (v | (v >> 2)) & 0x0F0F0F0F0F0F0F0Full;
    v = (v | (v >> 4)) & 0x00FF00FF00FF00FFull;
    v = (v | (v >> 8)) & 0x0000FFFF0000FFFFull;
    v = (v | (v >> 16)) & 0x00000000FFFFFFFFull;
    return static_cast<std::uint32_t>(v);
  }
};

template <>
struct Morton<3> {
  // The low 21 bits of v spread to every third position (2^16 points an axis
  // need only 16 of them).
  static std::uint64_t Spread(std::uint64_t v) {
    v &= 0x1FFFFFull;
    v = (v | (v << 32)) & 0x001F00000000FFFFull;
    v = (v | (v << 16)) & 0x001F0000FF0000FFull;
    v = (v | (v << 8)) & 0x100F00F00F00F00Full;
    v = (v | (v << 4)) & 0x10C30C30C30C30C3ull;
    v = (v | (v << 2)) & 0x1249249249249249ull;
    return v;
  }
  static std::uint32_t Gather(std::uint64_t v) {
    v &= 0x1249249249249249ull;
    v = (v | (v >> 2)) & 0x10C30C30C30C30C3ull;
    v = (v | (v >> 4)) & 0x100F00F00F00F00Full;
    v = (v | (v >> 8)) & 0x001F0000FF0000FFull;
    v = (v | (v >> 16)) & 0x001F00000000FFFFull;
    v = (v | (v >> 32)) & 0x1FFFFFull;
    return static_cast<std::uint32_t>(v);
  }
};

// The Morton code of a point: where the scan reaches it.
template <int D>
std::uint64_t MortonCode(const PointArg<D>& p) {
  std::uint64_t code = 0;
  for (int axis = 0; axis < D; ++axis)
    code |= Morton<D>::Spread(static_cast<std::uint32_t>(p[axis])) << axis;
  return code;
}

template <int D>
Point<D> MortonPoint(std::uint64_t code) {
  Point<D> p{};
  for (int axis = 0; axis < D; ++axis)
    p[axis] = static_cast<std::int32_t>(Morton<D>::Gather(code >> axis));
  return p;
}

// The points a block of side 2^level holds.
template <int D>
std::uint64_t BlockVolume(int level) {
  return std::uint64_t{1} << (D * level);
}

// The code of the first point of the block of side 2^level that holds the
// point of code `code`.
template <int D>
std::uint64_t AlignCode(std::uint64_t code, int level) {
  return code >> (D * level) << (D * level);
}

// A block named by its first point's code and its level: sorted, these keys
// list blocks in the order the scan enters them, except that of the blocks
// that start at one point the smaller comes first. Five bits hold any level
// up to kMaxLevel.
inline std::uint64_t BlockKey(std::uint64_t first_code, int level) {
  return first_code << 5 | static_cast<std::uint64_t>(level);
}
inline std::uint64_t KeyCode(std::uint64_t key) { return key >> 5; }
inline int KeyLevel(std::uint64_t key) { return static_cast<int>(key & 31); }

// The block's place in the scan's post-order (when it finishes): by its last
// point's code, then by level, since a block finishes right after its last
// child.
template <int D>
std::uint64_t FinishKey(std::uint64_t first_code, int level) {
  return (first_code + BlockVolume<D>(level) - 1) << 5 | static_cast<std::uint64_t>(level);
}

template <int D>
std::uint64_t FinishKeyOf(const Orthant<D>& o) {
  return FinishKey<D>(MortonCode<D>(o.first), o.level);
}

template <int D>
std::uint64_t KeyOf(const Orthant<D>& o) {
  return BlockKey(MortonCode<D>(o.first), o.level);
}

template <int D>
Orthant<D> OrthantOfKey(std::uint64_t key) {
  return {MortonPoint<D>(KeyCode(key)), KeyLevel(key)};
}

// Child i (0 to 2^D - 1) of a block of level 1 or more: bit `axis` of i says
// whether it is the upper half along that axis. In 2-D: upper left, upper
// right, lower left, lower right, the scan's order.
template <int D>
Orthant<D> Child(const Orthant<D>& o, int i) {
  const std::int32_t half = std::int32_t{1} << (o.level - 1);
  Orthant<D> child{o.first, o.level - 1};
  for (int axis = 0; axis < D; ++axis) child.first[axis] += ((i >> axis) & 1) * half;
  return child;
}

// The block of twice the side that holds o.
template <int D>
Orthant<D> Parent(const Orthant<D>& o) {
  Orthant<D> parent{o.first, o.level + 1};
  for (int axis = 0; axis < D; ++axis)
    parent.first[axis] = o.first[axis] >> parent.level << parent.level;
  return parent;
}

template <int D>
bool Contains(const Orthant<D>& o, const PointArg<D>& p) {
  for (int axis = 0; axis < D; ++axis)
    if (p[axis] < o.first[axis] || std::int64_t{p[axis]} >= o.first[axis] + o.Side()) return false;
  return true;
}

// The block of side 2^level that holds p.
template <int D>
Orthant<D> BlockAround(const PointArg<D>& p, int level) {
  Orthant<D> o{p, level};
  for (int axis = 0; axis < D; ++axis) o.first[axis] = p[axis] >> level << level;
  return o;
}

}  // namespace quadmesh
