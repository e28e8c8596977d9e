#include "core/PieceWriter.h"

#include <algorithm>

#include "core/CellFaces.h"

namespace quadmesh {

PieceWriter::PieceWriter(VolumeSink& sink, int side_exponent, int fraction_bits, bool y_up,
                         std::int64_t height, const std::array<double, 3>& spacing)
    : sink_(sink),
      numbering_(side_exponent, fraction_bits),
      bits_(fraction_bits),
      y_up_(y_up),
      height_(height << fraction_bits) {
  for (int axis = 0; axis < 3; ++axis)
    unit_[axis] = spacing[axis] / static_cast<double>(std::int64_t{1} << fraction_bits);
}

// Strictly inside the leaf along every axis: on no face any other leaf has.
bool PieceWriter::Inside(const PiecePoint& scan) const {
  for (int axis = 0; axis < 3; ++axis) {
    const std::int64_t low = std::int64_t{leaf_.first[axis]} << bits_;
    const std::int64_t high = low + (leaf_.Side() << bits_);
    if (scan[axis] <= low || scan[axis] >= high) return false;
  }
  return true;
}

VolumeSink::PointIndex PieceWriter::PointOf(const PiecePoint& point) {
  PiecePoint scan = point;
  if (y_up_) scan[1] = height_ - point[1];
  if (Inside(scan)) {
    for (const auto& [known, index] : inner_)
      if (known == point) return index;
    sink_.AddPoint(point);
    inner_.push_back({point, points_});
    return points_++;
  }
  const VolumeCornerNumbering::Numbered numbered = numbering_.Number(scan, points_);
  if (numbered.first_use) {
    sink_.AddPoint(point);
    ++points_;
  }
  return numbered.index;
}

void PieceWriter::Write(const Orthant<3>& leaf, const std::vector<VolumePiece>& pieces) {
  numbering_.StartCell(leaf);
  leaf_ = leaf;
  inner_.clear();
  for (const VolumePiece& piece : pieces) {
    const int count = PointsOf(piece.shape);
    std::array<VolumeSink::PointIndex, 8> points{};
    for (int i = 0; i < count; ++i) points[i] = PointOf(piece.points[i]);
    sink_.AddCell(piece.shape, points.data(), piece.material);
    const std::int64_t cell = cells_++;
    if (piece.shape == CellShape::kTetrahedron) Measure(piece);
    if (piece.shape == CellShape::kHexahedron) MeasureHexahedron(piece);
    for (int f = 0; f < FacesOf(piece.shape); ++f) {
      if (piece.face_tags[f] < 0) continue;
      const CellFace face = FaceOf(piece.shape, f);
      std::array<VolumeSink::PointIndex, 4> corners{};
      for (int i = 0; i < face.count; ++i) corners[i] = points[face.points[i]];
      sink_.AddFace(face.count == 3 ? CellShape::kTriangle : CellShape::kQuad, corners.data(),
                    piece.face_tags[f], cell, f);
      ++faces_;
    }
  }
}

void PieceWriter::Measure(const VolumePiece& piece) {
  std::array<Vector3, 4> corners;
  for (int i = 0; i < 4; ++i)
    for (int axis = 0; axis < 3; ++axis)
      corners[i][axis] = static_cast<double>(piece.points[i][axis]) * unit_[axis];
  const DihedralRange range = TetrahedronDihedralAngles(corners);
  dihedral_.smallest = std::min(dihedral_.smallest, range.smallest);
  dihedral_.largest = std::max(dihedral_.largest, range.largest);
  ++tetrahedra_;
}

void PieceWriter::MeasureHexahedron(const VolumePiece& piece) {
  std::array<QualityPoint3, 8> corners;
  for (std::size_t i = 0; i < 8; ++i)
    for (std::size_t axis = 0; axis < 3; ++axis)
      corners[i][axis] = static_cast<double>(piece.points[i][axis]) * unit_[axis];
  const double value = HexahedronScaledJacobian(corners);
  scaled_jacobian_.smallest = std::min(scaled_jacobian_.smallest, value);
  scaled_jacobian_.largest = std::max(scaled_jacobian_.largest, value);
  ++hexahedra_;
}

}  // namespace quadmesh
