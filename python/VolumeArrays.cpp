#include "python/VolumeArrays.h"

namespace quadmesh::python {

const char* MeshioName(CellShape shape) {
  switch (shape) {
    case CellShape::kTriangle:
      return "triangle";
    case CellShape::kQuad:
      return "quad";
    case CellShape::kTetrahedron:
      return "tetra";
    case CellShape::kHexahedron:
      return "hexahedron";
    case CellShape::kWedge:
      return "wedge";
    case CellShape::kPyramid:
      return "pyramid";
  }
  return "unknown";
}

void VolumeArraysSink::Begin(const VolumeHeader& header) {
  header_ = header;
  coordinates_.emplace(header_);
  arrays_.has_boundaries = !header.boundary_tags.empty();
  for (std::size_t tag = 0; tag < header.boundary_tags.size(); ++tag)
    arrays_.field_data.emplace_back(header.boundary_tags[tag], static_cast<int>(tag) + 1);
  // The octree's cells are hexahedra, as many as the header says.
  VolumeBlock& hexahedra = BlockOf(CellShape::kHexahedron, false);
  hexahedra.connectivity.reserve(8 * static_cast<std::size_t>(header.cells));
  hexahedra.material.reserve(static_cast<std::size_t>(header.cells));
  if (arrays_.has_boundaries) hexahedra.boundary.reserve(static_cast<std::size_t>(header.cells));
}

void VolumeArraysSink::AddPoint(const HalfVoxels& point) {
  arrays_.points.insert(arrays_.points.end(),
                        {coordinates_->At(0, point[0]), coordinates_->At(1, point[1]),
                         coordinates_->At(2, point[2])});
}

VolumeBlock& VolumeArraysSink::BlockOf(CellShape shape, bool faces) {
  for (VolumeBlock& block : arrays_.blocks)
    if (block.shape == shape && block.faces == faces) return block;
  arrays_.blocks.emplace_back(shape, faces);
  return arrays_.blocks.back();
}

void VolumeArraysSink::AddCell(CellShape shape, const PointIndex* points, int material) {
  VolumeBlock& block = BlockOf(shape, false);
  block.connectivity.insert(block.connectivity.end(), points, points + PointsOf(shape));
  block.material.push_back(header_.materials[static_cast<std::size_t>(material)].id);
  if (arrays_.has_boundaries) block.boundary.push_back(0);
}

void VolumeArraysSink::AddFace(CellShape shape, const PointIndex* points, int tag, std::int64_t,
                               int) {
  VolumeBlock& block = BlockOf(shape, true);
  block.connectivity.insert(block.connectivity.end(), points, points + PointsOf(shape));
  block.material.push_back(0);
  block.boundary.push_back(tag + 1);
}

}  // namespace quadmesh::python
