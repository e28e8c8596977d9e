#pragma once

#include <array>
#include <cstdint>

#include "core/Orthant.h"
#include "core/VolumeCornerNumbering.h"
#include "core/VolumeSink.h"

namespace quadmesh {

// Sends the octree's leaves to a VolumeSink as hexahedra with shared points:
// each corner becomes a point the first time a cell uses it, and every cell
// lists its eight points in VTK's order (0-3 the face of low z counter-
// clockwise seen from +z, then 4-7 above them), which gives a positive volume
// in the file's coordinates. With y_up the file's y is the volume's height
// less the scan's, which mirrors the cell: its low-y face in the file is the
// scan's high-y face, so the order starts there and the volume stays positive.
// Leaves must come in the scan's order (core/VolumeCornerNumbering.h).
class HexahedronWriter {
 public:
  using Corner = VolumeCornerNumbering::Corner;

  HexahedronWriter(VolumeSink& sink, int side_exponent, bool y_up, std::int64_t height)
      : sink_(sink), numbering_(side_exponent), y_up_(y_up), height_(height) {}

  // Writes the leaf as the next cell, of the material at `material` in the
  // header; returns its number (cells count from 0).
  std::int64_t Write(const Orthant<3>& leaf, int material);

  // A corner of the voxel lattice as a point of the mesh (for the faces that
  // follow a cell): its index, sent to the sink first if it is new.
  VolumeSink::PointIndex PointAt(const Corner& corner);

  std::int64_t Cells() const { return cells_; }
  std::int64_t Points() const { return numbering_.Count(); }
  // The corners held for later cells: a measure of the memory the sharing takes.
  std::size_t LiveCorners() const { return numbering_.Live(); }

 private:
  VolumeSink& sink_;
  VolumeCornerNumbering numbering_;
  bool y_up_;
  std::int64_t height_;
  std::int64_t cells_ = 0;
};

}  // namespace quadmesh
