#include "core/QualityTally.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace quadmesh {

void ValueCounts::Add(double value) {
  const float key = static_cast<float>(value);
  ++total_;
  auto at = counts_.lower_bound(key);
  if (at != counts_.end() && at->first == key) {
    ++at->second.count;
  } else if (counts_.size() < kMostDistinct) {
    counts_.emplace_hint(at, key, Count{value, 1});
  } else if (at == counts_.end() ||
             (at != counts_.begin() && key - std::prev(at)->first < at->first - key)) {
    ++std::prev(at)->second.count;
  } else {
    ++at->second.count;
  }
}

double ValueCounts::ValueAtRank(std::int64_t rank) const {
  for (const auto& [key, entry] : counts_) {
    if (rank < entry.count) return entry.value;
    rank -= entry.count;
  }
  return std::numeric_limits<double>::quiet_NaN();
}

double ValueCounts::Median() const {
  if (total_ == 0) return std::numeric_limits<double>::quiet_NaN();
  const double low = ValueAtRank((total_ - 1) / 2);
  const double high = ValueAtRank(total_ / 2);
  return low == high ? low : (low + high) / 2;
}

KindQuality& QualityTally::Of(std::int64_t material, CellShape shape) {
  const Key key{material, shape};
  if (last_ == nullptr || key != last_key_) {
    last_ = &figures_[key];
    last_key_ = key;
  }
  ++last_->cells;
  return *last_;
}

void QualityTally::AddTriangle(std::int64_t material, const std::array<QualityPoint2, 3>& corners) {
  KindQuality& figures = Of(material, CellShape::kTriangle);
  const DihedralRange angles = TriangleAngles(corners);
  figures.angle.Add(angles.smallest);
  figures.angle.Add(angles.largest);
  const double aspect = TriangleAspectRatio(corners);
  figures.aspect.Add(aspect);
  figures.aspect_values.Add(aspect);
}

void QualityTally::AddQuad(std::int64_t material, const std::array<QualityPoint2, 4>& corners) {
  KindQuality& figures = Of(material, CellShape::kQuad);
  const double jacobian = QuadScaledJacobian(corners);
  figures.jacobian.Add(jacobian);
  figures.jacobian_values.Add(jacobian);
  const double aspect = QuadAspectRatio(corners);
  figures.aspect.Add(aspect);
  figures.aspect_values.Add(aspect);
}

void QualityTally::AddVolumeCell(std::int64_t material, CellShape shape,
                                 const QualityPoint3* corners) {
  KindQuality& figures = Of(material, shape);
  double aspect = 0;
  if (shape == CellShape::kHexahedron) {
    std::array<QualityPoint3, 8> hexahedron;
    std::copy_n(corners, 8, hexahedron.begin());
    const double jacobian = HexahedronScaledJacobian(hexahedron);
    figures.jacobian.Add(jacobian);
    figures.jacobian_values.Add(jacobian);
    aspect = HexahedronAspectRatio(hexahedron);
  } else if (shape == CellShape::kTetrahedron) {
    std::array<QualityPoint3, 4> tetrahedron;
    std::copy_n(corners, 4, tetrahedron.begin());
    const DihedralRange angles = TetrahedronDihedralAngles(tetrahedron);
    figures.angle.Add(angles.smallest);
    figures.angle.Add(angles.largest);
    aspect = TetrahedronAspectRatio(tetrahedron);
  } else {
    return;
  }
  figures.aspect.Add(aspect);
  figures.aspect_values.Add(aspect);
}

}  // namespace quadmesh
