#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/VolumeSink.h"
#include "python/MeshArrays.h"
#include "writers/VolumeCoordinates.h"

namespace quadmesh::python {

// The cells of one shape of a volume mesh and their cell data, as one meshio
// cell block: area faces (boundaries) come in blocks of their own after the
// cells, as the .vtu lists them after the cells.
struct VolumeBlock {
  VolumeBlock(CellShape cell_shape, bool are_faces) : shape(cell_shape), faces(are_faces) {}

  CellShape shape;
  bool faces;  // boundary faces, not cells
  EitherWidth<std::int32_t, std::int64_t> connectivity;
  EitherWidth<std::int32_t, std::uint32_t> material;  // a volume's labels reach 2^32 - 1
  std::vector<std::int32_t> boundary;
  std::vector<std::int32_t> side;               // with the box's sides named
  std::vector<std::vector<double>> properties;  // VolumeArrays::properties' values

  std::int64_t Cells() const {
    return static_cast<std::int64_t>(connectivity.Size()) / PointsOf(shape);
  }
};

// The .vtu's types: Float32 points where every coordinate is exactly a float,
// Int32 indices where they fit, Int32 materials where the numbers do.
struct VolumeArrays {
  EitherWidth<float, double> points;  // three coordinates a point
  std::vector<VolumeBlock> blocks;    // cells by shape as they first come, then faces by shape
  std::vector<std::pair<std::string, int>> field_data;
  bool has_boundaries = false;
  bool has_sides = false;
  // With property arrays: the properties some material has, each block a
  // column of them (the cell's material's value, NaN where it has none).
  std::vector<Property> properties;
};

// meshio's name of a cell shape: "hexahedron", "tetra", "quad" ...
const char* MeshioName(CellShape shape);

// The volume mesher's events collected into VolumeArrays, in the .vtu's
// coordinates (the header's placement) and numbering.
class VolumeArraysSink final : public VolumeSink {
 public:
  // `octree`: the cells are the octree's hexahedra, as many as the header
  // says (no conforming cut), so their arrays are sized ahead.
  // `property_arrays`: the materials' properties as cell arrays.
  VolumeArraysSink(bool octree, bool property_arrays)
      : octree_(octree), property_arrays_(property_arrays) {}

  void Begin(const VolumeHeader& header) override;
  void AddPoint(const HalfVoxels& point) override;
  void AddCell(CellShape shape, const PointIndex* points, int material) override;
  void AddFace(CellShape shape, const PointIndex* points, int tag, std::int64_t cell,
               int cell_face) override;
  void End() override {}

  // The blocks that hold cells, the cells' first and the faces' after them.
  VolumeArrays Take();

 private:
  VolumeBlock& BlockOf(CellShape shape, bool faces);
  VolumeBlock& NewBlock(CellShape shape, bool faces);

  VolumeHeader header_;
  std::optional<writers::VolumeCoordinates> coordinates_;
  VolumeArrays arrays_;
  void PutProperties(VolumeBlock& block, const MaterialProperties* properties);

  bool octree_;
  bool property_arrays_;
  bool wide_indices_ = false;
  bool wide_materials_ = false;
};

}  // namespace quadmesh::python
