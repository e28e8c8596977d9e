#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <utility>
#include <vector>

#include "core/Orthant.h"
#include "core/OrthantScan.h"

// Small label volumes painted in code, as the octree's scan reads them: the
// volume at the corner of the smallest cube that holds it, void beyond.
namespace quadmesh::testing {

struct LabelVolume {
  std::array<std::int64_t, 3> size{};  // voxels along x, y, z
  std::vector<std::int64_t> labels;    // x fastest, then y, then z; 0 is void
  int level = 1;                       // the cube's side exponent

  int DomainLevel() const { return level; }
  std::int64_t ValueAt(const Point<3>& p) const { return Inside(p) ? labels[Index(p)] : 0; }
  bool Inside(const Point<3>& p) const {
    for (int axis = 0; axis < 3; ++axis)
      if (p[axis] < 0 || p[axis] >= size[axis]) return false;
    return true;
  }
  std::size_t Index(const Point<3>& p) const {
    return static_cast<std::size_t>(p[0] + size[0] * (p[1] + size[1] * p[2]));
  }
  std::int64_t& operator[](const Point<3>& p) { return labels[Index(p)]; }
};

using LabelOf = std::function<std::int64_t(int x, int y, int z)>;

inline LabelVolume PaintVolume(const std::array<std::int64_t, 3>& size, const LabelOf& label) {
  LabelVolume v;
  v.size = size;
  v.labels.resize(static_cast<std::size_t>(size[0] * size[1] * size[2]));
  while ((std::int64_t{1} << v.level) < std::max({size[0], size[1], size[2]})) ++v.level;
  for (int z = 0; z < size[2]; ++z)
    for (int y = 0; y < size[1]; ++y)
      for (int x = 0; x < size[0]; ++x) v[{x, y, z}] = label(x, y, z);
  return v;
}

// A volume of `base` with `boxes` random boxes (sides 1 to 4) of labels 0 to
// `labels`: leaves of many sizes, void among them.
inline LabelVolume RandomBoxes(const std::array<std::int64_t, 3>& size, std::int64_t base,
                               int boxes, int labels, unsigned seed) {
  LabelVolume v = PaintVolume(size, [&](int, int, int) { return base; });
  std::mt19937 random(seed);
  const auto below = [&](std::int64_t n) {
    return static_cast<std::int32_t>(std::uniform_int_distribution<std::int64_t>(0, n - 1)(random));
  };
  for (int b = 0; b < boxes; ++b) {
    const std::int64_t label = below(labels + 1);
    Point<3> first, last;
    for (int axis = 0; axis < 3; ++axis) {
      first[axis] = below(size[axis]);
      last[axis] =
          std::min<std::int32_t>(first[axis] + below(4), static_cast<std::int32_t>(size[axis] - 1));
    }
    for (int z = first[2]; z <= last[2]; ++z)
      for (int y = first[1]; y <= last[1]; ++y)
        for (int x = first[0]; x <= last[0]; ++x) v[{x, y, z}] = label;
  }
  return v;
}

// The leaves the scan finds, with their values.
inline std::vector<std::pair<Orthant<3>, std::int64_t>> ScanLeaves(
    const LabelVolume& v, const OrthantScanOptions& options = {}) {
  std::vector<std::pair<Orthant<3>, std::int64_t>> leaves;
  ScanOrthants<3>(
      v, [&](const Orthant<3>& o, std::int64_t value) { leaves.emplace_back(o, value); },
      [](std::int64_t) {}, options);
  return leaves;
}

}  // namespace quadmesh::testing
