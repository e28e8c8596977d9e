#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/VolumeSink.h"
#include "writers/VolumeCoordinates.h"

namespace quadmesh::python {

// The cells of one shape of a volume mesh and their cell data, as one meshio
// cell block: area faces (boundaries) come in blocks of their own after the
// cells, as the .vtu lists them after the cells.
struct VolumeBlock {
  VolumeBlock(CellShape cell_shape, bool are_faces) : shape(cell_shape), faces(are_faces) {}

  CellShape shape;
  bool faces;  // boundary faces, not cells
  std::vector<std::int64_t> connectivity;
  std::vector<std::int64_t> material;  // a volume's labels reach 2^32 - 1
  std::vector<std::int32_t> boundary;
};

struct VolumeArrays {
  std::vector<double> points;
  std::vector<VolumeBlock> blocks;  // cells by shape as they first come, then faces by shape
  std::vector<std::pair<std::string, int>> field_data;
  bool has_boundaries = false;
};

// meshio's name of a cell shape: "hexahedron", "tetra", "quad" ...
const char* MeshioName(CellShape shape);

// The volume mesher's events collected into VolumeArrays, in the .vtu's
// coordinates (the header's placement) and numbering.
class VolumeArraysSink final : public VolumeSink {
 public:
  void Begin(const VolumeHeader& header) override;
  void AddPoint(const HalfVoxels& point) override;
  void AddCell(CellShape shape, const PointIndex* points, int material) override;
  void AddFace(CellShape shape, const PointIndex* points, int tag, std::int64_t cell,
               int cell_face) override;
  void End() override {}

  VolumeArrays Take() { return std::move(arrays_); }

 private:
  VolumeBlock& BlockOf(CellShape shape, bool faces);

  VolumeHeader header_;
  std::optional<writers::VolumeCoordinates> coordinates_;
  VolumeArrays arrays_;
};

}  // namespace quadmesh::python
