#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/Orthant.h"

// What lies across a cell's faces: the block of equal size there, the points
// just across, and whether a smaller leaf lies across. The hanging-side test
// of the cut and the boundary walk both look across faces through these, so
// they see the same neighbours.
namespace quadmesh {

// Face f of a cell is the low (f even) or high (f odd) side along axis f / 2.
// In 2-D (y down): 0 left, 1 right, 2 top, 3 bottom; in 3-D then 4 front
// (low z), 5 back.
inline constexpr int FaceAxis(int face) { return face / 2; }
inline constexpr bool FaceHigh(int face) { return (face & 1) != 0; }

// The axes along a face, in increasing order: the axes other than its own.
template <int D>
std::array<int, D - 1> FaceTangents(int face) {
  std::array<int, D - 1> tangents{};
  int n = 0;
  for (int axis = 0; axis < D; ++axis)
    if (axis != FaceAxis(face)) tangents[static_cast<std::size_t>(n++)] = axis;
  return tangents;
}

// The block of o's size across the face; outside the domain when o lies on
// the domain's side there.
template <int D>
Orthant<D> Across(const Orthant<D>& o, int face) {
  Orthant<D> next = o;
  const auto side = static_cast<std::int32_t>(o.Side());
  next.first[FaceAxis(face)] += FaceHigh(face) ? side : -side;
  return next;
}

// The point just across the face, `along[i]` points from the face's first
// point along its i-th tangent axis.
template <int D>
Point<D> PointAcross(const Orthant<D>& o, int face, const std::array<std::int32_t, D - 1>& along) {
  Point<D> p = o.first;
  const int axis = FaceAxis(face);
  p[axis] =
      FaceHigh(face) ? static_cast<std::int32_t>(o.first[axis] + o.Side()) : o.first[axis] - 1;
  const std::array<int, D - 1> tangents = FaceTangents<D>(face);
  for (std::size_t i = 0; i < tangents.size(); ++i) p[tangents[i]] += along[i];
  return p;
}

// Calls visit(point) for every point just across the face, the first tangent
// axis fastest: a face of side s has s^(D-1) of them.
template <int D, class Visit>
void ForEachPointAcross(const Orthant<D>& o, int face, Visit&& visit) {
  const auto side = static_cast<std::int32_t>(o.Side());
  std::array<std::int32_t, D - 1> along{};
  for (;;) {
    visit(PointAcross(o, face, along));
    std::size_t i = 0;
    while (i < along.size() && ++along[i] == side) along[i++] = 0;
    if (i == along.size()) return;
  }
}

// The first point just across each half-size block of the face, in the order
// of Child: where a 2:1 balanced tree puts a smaller leaf across, if any.
template <int D>
std::array<Point<D>, (1 << (D - 1))> HalfFaceProbes(const Orthant<D>& o, int face) {
  const auto half = static_cast<std::int32_t>(o.Side() / 2);
  std::array<Point<D>, (1 << (D - 1))> probes{};
  for (std::size_t i = 0; i < probes.size(); ++i) {
    std::array<std::int32_t, D - 1> along{};
    for (std::size_t t = 0; t < along.size(); ++t) along[t] = ((i >> t) & 1) * half;
    probes[i] = PointAcross(o, face, along);
  }
  return probes;
}

// Whether a leaf smaller than o lies across the face, as the cut templates
// need it: at the first point across either half (quarter in 3-D) of the face;
// the other points across may be void. level_at(point) is the level of the leaf
// holding a point, none for a void point or one outside the domain. A single
// point has no smaller neighbour.
template <int D, class LevelAt>
bool SmallerAcross(const Orthant<D>& o, int face, LevelAt&& level_at) {
  if (o.level == 0) return false;
  for (const Point<D>& p : HalfFaceProbes(o, face)) {
    const std::optional<int> there = level_at(p);
    if (there && *there < o.level) return true;
  }
  return false;
}

}  // namespace quadmesh
