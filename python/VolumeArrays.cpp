/*
 * Collects a volume mesher's events into VolumeArrays. Begin must come first: it keeps the header,
 * chooses the narrow or wide point, index and material types, picks the property columns and
 * boundary field data, and pre-sizes the hexahedra block when the mesh is an octree. AddCell and
 * AddFace append to a block for each shape and face flag, created on first use. Each appends one
 * value to every array the mesh has, so all of a block's arrays stay one row a cell. Take drops
 * empty blocks and moves cell blocks ahead of face blocks.
 */
#include "python/VolumeArrays.h"

#include <algorithm>
#include <limits>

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
  // Reached only for a value outside the listed shapes.
  return "unknown";
}

namespace {

// Whether the .vtu's indices could pass Int32: each cell lists at most 8
// points, and each boundary face is a face of a cell, at most 6 faces a cell
// of at most 4 points (the rule of the .vtu writer, whose types these are).
bool NeedsWideIndices(const VolumeHeader& header) {
  // With tags, 32 indices a cell are allowed; the limit is 2147483647 / 32 = 67108863 cells.
  // Without tags it is 268435455.
  const std::int64_t per_cell = header.boundary_tags.empty() ? 8 : 8 + 6 * 4;
  return header.cells > std::numeric_limits<std::int32_t>::max() / per_cell;
}

bool IdsFitInt32(const VolumeHeader& header) {
  // A header with no materials counts as fitting; otherwise only the last material's id is
  // compared.
  return header.materials.empty() ||
         header.materials.back().id <= std::uint32_t{std::numeric_limits<std::int32_t>::max()};
}

}  // namespace

void VolumeArraysSink::Begin(const VolumeHeader& header) {
  header_ = header;
  coordinates_.emplace(header_);
  // Points are Float32 unless some coordinate is not exact in it.
  arrays_.points.wide = !coordinates_->ExactInFloat32();
  wide_indices_ = NeedsWideIndices(header);
  wide_materials_ = !IdsFitInt32(header);
  arrays_.has_boundaries = !header.boundary_tags.empty();
  arrays_.has_sides = !header.boundary_sides.empty();
  // A property gets a column only when at least one material has it; columns follow kProperties'
  // order.
  if (property_arrays_)
    for (const Property p : kProperties)
      if (std::ranges::any_of(header.materials,
                              [p](const VolumeMaterial& m) { return m.properties.Has(p); }))
        arrays_.properties.push_back(p);
  for (std::size_t tag = 0; tag < header.boundary_tags.size(); ++tag)
    arrays_.field_data.emplace_back(header.boundary_tags[tag], static_cast<int>(tag) + 1);
  // The octree's cells are hexahedra, as many as the header says; a
  // conforming cut's come in the blocks of their shapes as they come.
  if (!octree_) return;
  VolumeBlock& hexahedra = BlockOf(CellShape::kHexahedron, false);
  const auto cells = static_cast<std::size_t>(header.cells);
  // Eight point indices a hexahedron.
  hexahedra.connectivity.Reserve(8 * cells);
  hexahedra.material.Reserve(cells);
  if (arrays_.has_boundaries) hexahedra.boundary.reserve(cells);
}

void VolumeArraysSink::AddPoint(const HalfVoxels& point) {
  for (int axis = 0; axis < 3; ++axis)
    arrays_.points.Push(coordinates_->At(axis, point[static_cast<std::size_t>(axis)]));
}

VolumeBlock& VolumeArraysSink::BlockOf(CellShape shape, bool faces) {
  // Linear search over the existing blocks; a new block is appended in the order shapes first
  // appear.
  for (VolumeBlock& block : arrays_.blocks)
    if (block.shape == shape && block.faces == faces) return block;
  return NewBlock(shape, faces);
}

VolumeBlock& VolumeArraysSink::NewBlock(CellShape shape, bool faces) {
  VolumeBlock& block = arrays_.blocks.emplace_back(shape, faces);
  // Widths come from Begin, which is why Begin must run before any cell or face.
  block.connectivity.wide = wide_indices_;
  block.material.wide = wide_materials_;
  block.properties.resize(arrays_.properties.size());
  return block;
}

void VolumeArraysSink::AddCell(CellShape shape, const PointIndex* points, int material) {
  VolumeBlock& block = BlockOf(shape, false);
  for (int i = 0; i < PointsOf(shape); ++i) block.connectivity.Push(points[i]);
  // `material` indexes the header's list, but the stored value is that material's id.
  const VolumeMaterial& named = header_.materials[static_cast<std::size_t>(material)];
  block.material.Push(named.id);
  if (arrays_.has_boundaries) block.boundary.push_back(0);
  if (arrays_.has_sides) block.side.push_back(0);
  PutProperties(block, &named.properties);
}

// A face has no material: NaN for each property, as in the file.
void VolumeArraysSink::PutProperties(VolumeBlock& block, const MaterialProperties* properties) {
  for (std::size_t i = 0; i < arrays_.properties.size(); ++i)
    block.properties[i].push_back(properties ? properties->Of(arrays_.properties[i])
                                             : std::numeric_limits<double>::quiet_NaN());
}

void VolumeArraysSink::AddFace(CellShape shape, const PointIndex* points, int tag, std::int64_t,
                               int) {
  VolumeBlock& block = BlockOf(shape, true);
  for (int i = 0; i < PointsOf(shape); ++i) block.connectivity.Push(points[i]);
  // A face has no material, so it stores 0.
  block.material.Push(0);
  block.boundary.push_back(tag + 1);
  if (arrays_.has_sides)
    block.side.push_back(
        static_cast<std::int32_t>(header_.boundary_sides[static_cast<std::size_t>(tag)]));
  PutProperties(block, nullptr);
}

VolumeArrays VolumeArraysSink::Take() {
  auto& blocks = arrays_.blocks;
  // Removes, for example, the reserved hexahedra block when no hexahedron came.
  std::erase_if(blocks, [](const VolumeBlock& block) { return block.connectivity.Size() == 0; });
  // Stable, so blocks keep their first-use order within the cells and within the faces.
  std::stable_partition(blocks.begin(), blocks.end(),
                        [](const VolumeBlock& block) { return !block.faces; });
  return std::move(arrays_);
}

}  // namespace quadmesh::python
