#include "python/MeshArrays.h"

#include <limits>
#include <stdexcept>

#include "core/BoundaryTags.h"
#include "core/CellCorners.h"
#include "core/Materials.h"
#include "writers/BoundaryFieldNames.h"

namespace quadmesh::python {
namespace {

enum Block { kQuads, kTriangles, kLines };

void Reserve(CellBlock& block, std::int64_t cells, const MeshArrays& arrays) {
  const auto n = static_cast<std::size_t>(cells);
  block.connectivity.Reserve(n * static_cast<std::size_t>(block.corners));
  block.material.reserve(n);
  if (arrays.has_colours) {
    block.rgb.reserve(3 * n);
    block.colour.reserve(n);
  }
  if (arrays.has_boundaries) block.boundary.reserve(n);
  if (arrays.has_sides) block.side.reserve(n);
}

}  // namespace

MeshFileSink& MeshArraysSink::Begin(const MeshHeader& header) {
  options_ = header.contents;
  flip_height_ = FlipHeight(options_, header.side_exponent);
  placed_.emplace(options_.placement, options_.pieces ? 1 : 0);
  // The lines' ends are the cells' corners: one point each.
  if (options_.pieces)
    numbering_.emplace(header.side_exponent + 1);
  else if (options_.shared_points || options_.boundaries)
    numbering_.emplace(header.side_exponent);
  arrays_.has_colours = options_.cell_colours;
  arrays_.has_boundaries = options_.boundaries != nullptr;
  arrays_.has_sides = arrays_.has_boundaries && options_.boundaries->NamedSides();
  arrays_.blocks = {{"quad", 4}, {"triangle", 3}, {"line", 2}};
  if (options_.property_arrays && options_.materials)
    for (const Property p : kProperties)
      if (options_.materials->AnyHas(p)) arrays_.properties.push_back(p);
  for (CellBlock& block : arrays_.blocks) block.properties.resize(arrays_.properties.size());
  // The types the .vtu writes: Float32 points where a float holds every
  // coordinate exactly, Int32 indices where the corners listed fit.
  arrays_.points.wide = !placed_->ExactInFloat32((std::int64_t{1} << header.side_exponent)
                                                 << (options_.pieces ? 1 : 0));
  const std::int64_t listed =
      4 * header.cells + (options_.boundaries ? 2 * options_.boundaries->Segments() : 0);
  for (CellBlock& block : arrays_.blocks)
    block.connectivity.wide = listed > std::numeric_limits<std::int32_t>::max();
  // Whole blocks are quadrilaterals, as many as the header says; cut pieces
  // of either kind grow their arrays as they come.
  if (!options_.pieces) {
    Reserve(arrays_.blocks[kQuads], header.cells, arrays_);
    if (!numbering_) arrays_.points.Reserve(3 * 4 * static_cast<std::size_t>(header.cells));
  }
  if (options_.boundaries) {
    Reserve(arrays_.blocks[kLines], options_.boundaries->Segments(), arrays_);
    writers::ForEachFieldName(*options_.boundaries, [&](const std::string& name, int value) {
      arrays_.field_data.emplace_back(name, value);
    });
  }
  return *this;
}

void MeshArraysSink::AddCell(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                             Colour colour) {
  if (options_.pieces) {
    const std::array<Corner, 4> corners = BlockAsPiece(x0, y0, x1, y1);
    AddPiece(2 * x0, 2 * y0, 2 * x1, 2 * y1, corners.data(), 4, colour);
    return;
  }
  if (numbering_) numbering_->StartCell(x0, y0, x1, y1);
  PutCell(CornersInFileOrder(x0, y0, x1, y1, options_.y_up).data(), 4, colour);
}

void MeshArraysSink::AddPiece(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                              const Corner* corners, int count, Colour colour) {
  if (!options_.pieces) throw std::logic_error("pieces sent to a mesh opened for blocks");
  numbering_->StartCell(x0, y0, x1, y1);
  PutCell(PieceInFileOrder(corners, count, options_.y_up).data(), count, colour);
}

void MeshArraysSink::PutCell(const Corner* corners, int count, Colour colour) {
  CellBlock& block = arrays_.blocks[count == 3 ? kTriangles : kQuads];
  for (int i = 0; i < count; ++i) {
    if (numbering_) {
      block.connectivity.Push(NumberCorner(corners[i]));
    } else {
      block.connectivity.Push(Points());
      PutPoint(corners[i]);
    }
  }
  // Every cell of mesh() has a material: the request always asks for them.
  block.material.push_back(options_.materials ? options_.materials->IdOf(colour) : 0);
  if (arrays_.has_colours) {
    block.rgb.insert(block.rgb.end(), {static_cast<std::uint8_t>(colour & 0xFF),
                                       static_cast<std::uint8_t>((colour >> 8) & 0xFF),
                                       static_cast<std::uint8_t>((colour >> 16) & 0xFF)});
    block.colour.push_back(colour);
  }
  // Area cells are no boundary: 0, the lines' tags counting from 1.
  if (arrays_.has_boundaries) block.boundary.push_back(0);
  if (arrays_.has_sides) block.side.push_back(0);
  if (!arrays_.properties.empty()) {
    const Materials& materials = *options_.materials;
    PutProperties(block, &materials.PropertiesAt(materials.GroupOf(colour)));
  }
}

// A line has no material: NaN for each property, as in the file.
void MeshArraysSink::PutProperties(CellBlock& block, const MaterialProperties* properties) {
  for (std::size_t i = 0; i < arrays_.properties.size(); ++i)
    block.properties[i].push_back(properties ? properties->Of(arrays_.properties[i])
                                             : std::numeric_limits<double>::quiet_NaN());
}

std::int64_t MeshArraysSink::NumberCorner(const Corner& corner) {
  const auto numbered = numbering_->Number(corner.x, corner.y);
  if (numbered.first_use) PutPoint(corner);
  return numbered.index;
}

void MeshArraysSink::PutPoint(const Corner& corner) {
  arrays_.points.Push(placed_->X(corner.x));
  arrays_.points.Push(placed_->Y(FileY(corner.y, flip_height_, options_.y_up)));
  arrays_.points.Push(0.0);
}

void MeshArraysSink::AddBoundary(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                                 int tag, const SegmentOwner&) {
  // Blocks' corners are numbered in whole pixels, pieces' in half pixels.
  const int shift = options_.pieces ? 0 : 1;
  CellBlock& lines = arrays_.blocks[kLines];
  lines.connectivity.Push(NumberCorner({x0 >> shift, y0 >> shift}));
  lines.connectivity.Push(NumberCorner({x1 >> shift, y1 >> shift}));
  // A line has no material and no colour: material 0, black.
  lines.material.push_back(0);
  if (arrays_.has_colours) {
    lines.rgb.insert(lines.rgb.end(), {0, 0, 0});
    lines.colour.push_back(0);
  }
  lines.boundary.push_back(tag + 1);
  if (arrays_.has_sides)
    lines.side.push_back(BoundaryTags::SideNumber(options_.boundaries->At(tag).outer));
  PutProperties(lines, nullptr);
}

}  // namespace quadmesh::python
