#include "core/QualityTaps.h"

#include <cmath>

#include "core/ColourName.h"
#include "core/Materials.h"

namespace quadmesh {

std::int64_t PictureQualityTap::MaterialOf(Colour colour) const {
  return materials_ != nullptr ? materials_->GroupOf(colour) : colour;
}

void PictureQualityTap::AddCell(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                                Colour colour) {
  writer_.AddCell(x0, y0, x1, y1, colour);
  const auto X = [](std::int64_t x) { return static_cast<double>(x); };
  tally_.AddQuad(MaterialOf(colour),
                 {{{X(x0), X(y0)}, {X(x1), X(y0)}, {X(x1), X(y1)}, {X(x0), X(y1)}}});
}

void PictureQualityTap::AddPiece(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                                 const Corner* corners, int count, Colour colour) {
  writer_.AddPiece(x0, y0, x1, y1, corners, count, colour);
  const auto P = [&](int i) {
    return QualityPoint2{static_cast<double>(corners[i].x), static_cast<double>(corners[i].y)};
  };
  if (count == 3)
    tally_.AddTriangle(MaterialOf(colour), {P(0), P(1), P(2)});
  else
    tally_.AddQuad(MaterialOf(colour), {P(0), P(1), P(2), P(3)});
}

void PictureQualityTap::Finish() {
  writer_.Finish();
  for (const auto& [key, figures] : tally_.Figures()) {
    const std::int64_t material = key.first;
    if (names_.contains(material)) continue;
    names_[material] = materials_ != nullptr ? materials_->NameAt(static_cast<int>(material))
                                             : WebColourName(static_cast<std::uint32_t>(material));
  }
}

void VolumeQualityTap::Begin(const VolumeHeader& header) {
  const double fraction = std::ldexp(1.0, -header.point_fraction_bits);
  for (std::size_t axis = 0; axis < 3; ++axis) scale_[axis] = header.spacing[axis] * fraction;
  for (std::size_t place = 0; place < header.materials.size(); ++place) {
    const VolumeMaterial& material = header.materials[place];
    names_[static_cast<std::int64_t>(place)] =
        material.name.empty() ? std::to_string(material.id) : material.name;
  }
  writer_.Begin(header);
}

void VolumeQualityTap::AddPoint(const HalfVoxels& point) {
  writer_.AddPoint(point);
  points_.push_back({static_cast<double>(point[0]) * scale_[0],
                     static_cast<double>(point[1]) * scale_[1],
                     static_cast<double>(point[2]) * scale_[2]});
}

void VolumeQualityTap::AddCell(CellShape shape, const PointIndex* points, int material) {
  writer_.AddCell(shape, points, material);
  std::array<QualityPoint3, 8> corners;
  const int count = PointsOf(shape);
  for (int i = 0; i < count; ++i)
    corners[static_cast<std::size_t>(i)] = points_.at(static_cast<std::size_t>(points[i]));
  tally_.AddVolumeCell(material, shape, corners.data());
}

}  // namespace quadmesh
