#include "writers/VolumeWriter.h"

#include <limits>
#include <stdexcept>
#include <string>

namespace quadmesh::writers {

namespace {

// A cube beyond this would have corners past what the files' 64-bit integers
// and the coordinates' exact arithmetic hold.
constexpr int kLargestSideExponent = 40;

// Points finer than 1/256 voxel are past what PlacedAxis computes exactly.
constexpr int kMostFractionBits = 8;

// The points' unit in words, for messages.
std::string UnitName(int fraction_bits) {
  if (fraction_bits == 0) return "voxels";
  if (fraction_bits == 1) return "half voxels";
  return "units of 1/" + std::to_string(1 << fraction_bits) + " voxel";
}

bool IsCell(CellShape shape) {
  return shape == CellShape::kHexahedron || shape == CellShape::kTetrahedron ||
         shape == CellShape::kWedge || shape == CellShape::kPyramid;
}

bool IsFace(CellShape shape) { return shape == CellShape::kQuad || shape == CellShape::kTriangle; }

}  // namespace

VolumeWriter::VolumeWriter(std::string format, int digits, bool hexahedra_only)
    : format_(std::move(format)), digits_(digits), hexahedra_only_(hexahedra_only) {}

void VolumeWriter::Fail(const std::string& what) const {
  throw std::logic_error("the " + format_ + " volume writer got " + what);
}

void VolumeWriter::CheckStarted() const {
  if (stage_ != Stage::kOpen)
    Fail(stage_ == Stage::kNew ? "an event before Begin" : "an event after End");
}

void VolumeWriter::CheckHeader(const VolumeHeader& header) const {
  if (header.side_exponent < 0 || header.side_exponent > kLargestSideExponent)
    Fail("a cube of side 2^" + std::to_string(header.side_exponent));
  for (const std::int64_t size : header.size)
    if (size < 0 || size > (std::int64_t{1} << header.side_exponent))
      Fail("a volume of " + std::to_string(size) + " voxels along an axis of a cube of side 2^" +
           std::to_string(header.side_exponent));
  if (header.point_fraction_bits < 0 || header.point_fraction_bits > kMostFractionBits)
    Fail("points in units of 2^-" + std::to_string(header.point_fraction_bits) + " voxel");
  std::int64_t cells = 0;
  for (std::size_t m = 0; m < header.materials.size(); ++m) {
    if (m > 0 && header.materials[m].id <= header.materials[m - 1].id)
      Fail("materials out of ascending order of id");
    if (header.materials[m].cells < 0) Fail("a material of a negative cell count");
    cells += header.materials[m].cells;
  }
  if (cells != header.cells)
    Fail("materials of " + std::to_string(cells) + " cells in a header of " +
         std::to_string(header.cells));
  if (!header.boundary_sides.empty() && header.boundary_sides.size() != header.boundary_tags.size())
    Fail("the sides of " + std::to_string(header.boundary_sides.size()) + " tags for " +
         std::to_string(header.boundary_tags.size()) + " tags");
  for (const BoxSide side : header.boundary_sides)
    if (static_cast<int>(side) > kBoxSides) Fail("a tag on side " + std::to_string(int(side)));
  if (header.materials.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
      header.boundary_tags.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    Fail("more materials or tags than places");
}

void VolumeWriter::Begin(const VolumeHeader& header) {
  if (stage_ != Stage::kNew) Fail("a second Begin");
  CheckHeader(header);
  if (const std::string problem = VolumePlacementProblem(header, digits_); !problem.empty())
    throw std::invalid_argument("the placement cannot be written: " + problem);
  header_ = header;
  cells_of_material_.assign(header.materials.size(), 0);
  faces_of_tag_.assign(header.boundary_tags.size(), 0);
  stage_ = Stage::kOpen;
  Open();
}

void VolumeWriter::AddPoint(const HalfVoxels& point) {
  CheckStarted();
  const std::int64_t end = std::int64_t{1} << (header_.side_exponent + header_.point_fraction_bits);
  for (const std::int64_t c : point)
    if (c < 0 || c > end)
      Fail("a point at " + std::to_string(c) + " " + UnitName(header_.point_fraction_bits) +
           ", outside the cube's 0.." + std::to_string(end));
  Point(point);
  ++points_;
}

void VolumeWriter::CheckPoints(const PointIndex* points, int count) const {
  for (int i = 0; i < count; ++i)
    if (points[i] < 0 || points[i] >= points_)
      Fail("point " + std::to_string(points[i]) + " of " + std::to_string(points_) + " given");
}

void VolumeWriter::AddCell(CellShape shape, const PointIndex* points, int material) {
  CheckStarted();
  if (!IsCell(shape)) Fail("a cell of VTK type " + std::to_string(int(shape)));
  if (hexahedra_only_ && shape != CellShape::kHexahedron)
    Fail("a cell other than a hexahedron (VTK type " + std::to_string(int(shape)) + ")");
  if (material < 0 || static_cast<std::size_t>(material) >= header_.materials.size())
    Fail("a cell of material place " + std::to_string(material));
  auto& count = cells_of_material_[static_cast<std::size_t>(material)];
  if (count == header_.materials[static_cast<std::size_t>(material)].cells)
    Fail("more cells of material " + std::to_string(header_.materials[std::size_t(material)].id) +
         " than the header counts");
  CheckPoints(points, PointsOf(shape));
  Cell(shape, points, material);
  ++count;
  ++cells_;
}

void VolumeWriter::AddFace(CellShape shape, const PointIndex* points, int tag, std::int64_t cell,
                           int cell_face) {
  CheckStarted();
  if (!IsFace(shape)) Fail("a face of VTK type " + std::to_string(int(shape)));
  if (hexahedra_only_ && shape != CellShape::kQuad) Fail("a face other than a quadrilateral");
  if (tag < 0 || static_cast<std::size_t>(tag) >= header_.boundary_tags.size())
    Fail("a face of tag place " + std::to_string(tag));
  if (cell < 0 || cell >= cells_)
    Fail("a face of cell " + std::to_string(cell) + " of " + std::to_string(cells_) + " given");
  if (cell_face < 0 || cell_face > 5) Fail("a face numbered " + std::to_string(cell_face));
  CheckPoints(points, PointsOf(shape));
  Face(shape, points, tag, cell, cell_face);
  ++faces_of_tag_[static_cast<std::size_t>(tag)];
  ++faces_;
}

void VolumeWriter::End() {
  CheckStarted();
  if (cells_ != header_.cells)
    Fail(std::to_string(cells_) + " cells, not the " + std::to_string(header_.cells) +
         " of the header");
  stage_ = Stage::kEnded;
  Close();
}

std::vector<NumberedProperties> VolumeWriter::NumberedMaterials() const {
  std::vector<NumberedProperties> numbered;
  for (const VolumeMaterial& material : header_.materials)
    numbered.push_back({material.id, &material.properties});
  return numbered;
}

bool VolumeWriter::IdsFitInt32() const {
  return header_.materials.empty() ||
         header_.materials.back().id <= std::uint32_t{std::numeric_limits<std::int32_t>::max()};
}

}  // namespace quadmesh::writers
