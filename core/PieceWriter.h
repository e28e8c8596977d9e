#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/CellQuality.h"
#include "core/Orthant.h"
#include "core/VolumeCornerNumbering.h"
#include "core/VolumePiece.h"
#include "core/VolumeSink.h"

namespace quadmesh {

// Sends a conforming cut's pieces to a VolumeSink, leaf by leaf in the scan's
// order: each point the first time a piece uses it, each piece as a cell,
// then the boundary faces its face_tags name (those are tag places of the
// header by now), each the whole face of its cell.
//
// A point on the leaf's surface may be shared with the leaves around, and is
// numbered through a VolumeCornerNumbering (which forgets it once no later
// leaf can reach it); a point inside the leaf belongs to it alone and is
// numbered within the leaf only. Points count 1/2^fraction_bits voxels in the
// file's axes (rows flipped when y_up, the volume `height` rows high), as the
// pieces hold them and the header says.
//
// It measures the tetrahedra as they pass: the smallest and largest dihedral
// angle, with the voxel `spacing` applied; and the hexahedra: their smallest
// and largest scaled Jacobian.
class PieceWriter {
 public:
  PieceWriter(VolumeSink& sink, int side_exponent, int fraction_bits, bool y_up,
              std::int64_t height, const std::array<double, 3>& spacing);

  void Write(const Orthant<3>& leaf, const std::vector<VolumePiece>& pieces);

  std::int64_t Cells() const { return cells_; }
  std::int64_t Points() const { return points_; }
  std::int64_t Faces() const { return faces_; }
  std::int64_t Tetrahedra() const { return tetrahedra_; }
  // Over every tetrahedron written; {180, 0} when there was none.
  DihedralRange Dihedral() const { return dihedral_; }
  std::int64_t Hexahedra() const { return hexahedra_; }
  // The smallest and largest scaled Jacobian over every hexahedron written.
  struct Range {
    double smallest;
    double largest;
  };
  Range ScaledJacobian() const { return scaled_jacobian_; }

 private:
  VolumeSink::PointIndex PointOf(const PiecePoint& point);
  bool Inside(const PiecePoint& scan) const;
  void Measure(const VolumePiece& piece);
  void MeasureHexahedron(const VolumePiece& piece);

  VolumeSink& sink_;
  VolumeCornerNumbering numbering_;
  int bits_;
  bool y_up_;
  std::int64_t height_;         // in 1/2^bits voxels
  std::array<double, 3> unit_;  // a point's unit along each axis, physical
  Orthant<3> leaf_{{0, 0, 0}, 0};
  // The points inside the current leaf: few, searched in turn.
  std::vector<std::pair<PiecePoint, VolumeSink::PointIndex>> inner_;
  std::int64_t cells_ = 0;
  std::int64_t points_ = 0;
  std::int64_t faces_ = 0;
  std::int64_t tetrahedra_ = 0;
  DihedralRange dihedral_{180, 0};
  std::int64_t hexahedra_ = 0;
  Range scaled_jacobian_{1, -1};
};

}  // namespace quadmesh
