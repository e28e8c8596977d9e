#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/VolumeSink.h"
#include "core/VoxelSource.h"

namespace test_support {

// How a test volume's voxels lie in memory.
enum class VoxelLayout {
  kPacked,    // x fastest, then y, then z: a C array [depth][height][width]
  kZFastest,  // z fastest, then y, then x: a Fortran array read the other way
};

// A small volume painted in code: value_at(x, y, z) gives each voxel's value
// as VoxelSource::At reads it back (a label, or r | g << 8 | b << 16), stored
// in the kind's own bytes (swapped kinds in the other byte order; a negative
// value of a signed kind as its two's complement).
class PaintedVolume {
 public:
  using ValueAt = std::function<std::int64_t(std::int64_t x, std::int64_t y, std::int64_t z)>;

  PaintedVolume(quadmesh::VoxelSource::Size size, quadmesh::VoxelKind kind, const ValueAt& value_at,
                VoxelLayout layout = VoxelLayout::kPacked);
  PaintedVolume(const PaintedVolume&) = delete;
  PaintedVolume& operator=(const PaintedVolume&) = delete;

  // A view of the bytes, valid while this volume lives.
  const quadmesh::VoxelSource& Voxels() const { return voxels_; }

 private:
  std::vector<std::uint8_t> bytes_;
  quadmesh::VoxelSource voxels_;
};

// A VolumeSink that keeps every event, and checks their order as it goes:
// Begin first and once, every point index a cell or face names already sent,
// a face after its cell, End last.
class RecordingVolumeSink : public quadmesh::VolumeSink {
 public:
  struct Cell {
    quadmesh::CellShape shape;
    std::vector<PointIndex> points;
    int material;
  };
  struct Face {
    quadmesh::CellShape shape;
    std::vector<PointIndex> points;
    int tag;
    std::int64_t cell;
    int cell_face;
  };

  void Begin(const quadmesh::VolumeHeader& header) override;
  void AddPoint(const HalfVoxels& point) override;
  void AddCell(quadmesh::CellShape shape, const PointIndex* points, int material) override;
  void AddFace(quadmesh::CellShape shape, const PointIndex* points, int tag, std::int64_t cell,
               int cell_face) override;
  void End() override;

  quadmesh::VolumeHeader header;
  std::vector<HalfVoxels> points;
  std::vector<Cell> cells;
  std::vector<Face> faces;
  bool begun = false;
  bool ended = false;

 private:
  void ExpectPoints(const PointIndex* indices, int count) const;
};

}  // namespace test_support
