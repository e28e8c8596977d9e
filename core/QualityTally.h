#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "core/CellQuality.h"
#include "core/VolumeSink.h"

namespace quadmesh {

// The exact median of a stream of values, each rounded to a float (seven
// significant digits) and counted by value; a median is reported as the
// first value counted under its key. The mesher's cells are copies of a
// fixed set of shapes, scaled by powers of two, and the measures do not change
// with scale, so a mesh has few distinct values however many cells it has.
// Memory is held to kMostDistinct values all the same: beyond that a new
// value is counted as its nearest neighbour, and the median is then only as
// exact as the values are dense.
class ValueCounts {
 public:
  static constexpr std::size_t kMostDistinct = std::size_t{1} << 16;

  void Add(double value);
  // The middle value, or the mean of the two middle ones; NaN when empty.
  double Median() const;

 private:
  double ValueAtRank(std::int64_t rank) const;

  struct Count {
    double value;  // the first value of this key, reported as it came
    std::int64_t count;
  };
  std::map<float, Count> counts_;
  std::int64_t total_ = 0;
};

// The smallest and largest of a stream of values; NaN while empty.
struct ValueRange {
  double smallest = 0;
  double largest = 0;
  bool any = false;

  void Add(double value) {
    smallest = any ? std::min(smallest, value) : value;
    largest = any ? std::max(largest, value) : value;
    any = true;
  }
};

// The figures of one material's cells of one kind. The scaled Jacobian is a
// quadrilateral's, hexahedron's; the angle a triangle's corner angle or a
// tetrahedron's dihedral angle; the aspect ratio any of these four's. Other
// kinds (pyramids, wedges) are only counted.
struct KindQuality {
  std::int64_t cells = 0;
  ValueRange jacobian;
  ValueCounts jacobian_values;
  ValueRange angle;
  ValueRange aspect;
  ValueCounts aspect_values;
};

// Running figures of a mesh's cells, by material and cell kind: the materials
// as the front end numbers them (a picture's colour or group, a volume's
// place in its header).
class QualityTally {
 public:
  using Key = std::pair<std::int64_t, CellShape>;

  void AddTriangle(std::int64_t material, const std::array<QualityPoint2, 3>& corners);
  void AddQuad(std::int64_t material, const std::array<QualityPoint2, 4>& corners);
  // A volume cell of `shape`, its PointsOf(shape) corners in VTK's order.
  void AddVolumeCell(std::int64_t material, CellShape shape, const QualityPoint3* corners);

  // Ascending by material, then by the kind's VTK number.
  const std::map<Key, KindQuality>& Figures() const { return figures_; }

 private:
  KindQuality& Of(std::int64_t material, CellShape shape);

  std::map<Key, KindQuality> figures_;
  Key last_key_{-1, CellShape::kTriangle};
  KindQuality* last_ = nullptr;  // the figures of the last key: cells come in runs
};

}  // namespace quadmesh
