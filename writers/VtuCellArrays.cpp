#include "writers/VtuCellArrays.h"

#include <cstdint>
#include <limits>

#include "core/BoundaryTags.h"
#include "core/Materials.h"

namespace quadmesh::writers {

namespace {

bool HasColours(const MeshFileOptions& options) { return options.cell_colours; }
bool HasMaterials(const MeshFileOptions& options) { return options.materials != nullptr; }
bool HasBoundaries(const MeshFileOptions& options) { return options.boundaries != nullptr; }
bool HasSides(const MeshFileOptions& options) {
  return options.boundaries != nullptr && options.boundaries->NamedSides();
}

void PutRgb(AppendedArray& array, Colour colour, const MeshFileOptions&) {
  const std::uint8_t rgb[3] = {static_cast<std::uint8_t>(colour & 0xFF),
                               static_cast<std::uint8_t>((colour >> 8) & 0xFF),
                               static_cast<std::uint8_t>((colour >> 16) & 0xFF)};
  array.Append(rgb, sizeof rgb);
}

void PutColour(AppendedArray& array, Colour colour, const MeshFileOptions&) {
  array.Put(static_cast<std::int32_t>(colour));
}

void PutMaterial(AppendedArray& array, Colour colour, const MeshFileOptions& options) {
  array.Put(static_cast<std::int32_t>(options.materials->IdOf(colour)));
}

// Area cells are no boundary: tag 0, the lines' tags counting from 1.
void PutNoTag(AppendedArray& array, Colour, const MeshFileOptions&) { array.Put(std::int32_t{0}); }

void PutTag(AppendedArray& array, int tag, const MeshFileOptions&) {
  array.Put(std::int32_t{tag + 1});
}

// 1 to 4 for a line on the picture's left, right, top or bottom side; 0 inside.
void PutSide(AppendedArray& array, int tag, const MeshFileOptions& options) {
  array.Put(std::int32_t{BoundaryTags::SideNumber(options.boundaries->At(tag).outer)});
}

// A line has no colour and no material: black, material 0.
void PutBlackRgb(AppendedArray& array, int, const MeshFileOptions&) {
  const std::uint8_t black[3] = {0, 0, 0};
  array.Append(black, sizeof black);
}

void PutZero(AppendedArray& array, int, const MeshFileOptions&) { array.Put(std::int32_t{0}); }

// A material's property in each cell, asked for and given to some material.
template <Property p>
bool HasPropertyArray(const MeshFileOptions& options) {
  return options.property_arrays && options.materials != nullptr && options.materials->AnyHas(p);
}

// NaN where the cell's material lacks it.
template <Property p>
void PutProperty(AppendedArray& array, Colour colour, const MeshFileOptions& options) {
  const Materials& materials = *options.materials;
  array.Put(materials.PropertiesAt(materials.GroupOf(colour)).Of(p));
}

// A line has no material: no property either.
void PutNoProperty(AppendedArray& array, int, const MeshFileOptions&) {
  array.Put(std::numeric_limits<double>::quiet_NaN());
}

template <Property p>
constexpr VtuCellArray PropertyArray() {
  return {kPropertyKeys[static_cast<std::size_t>(p)].data(),
          "Float64",
          1,
          HasPropertyArray<p>,
          PutProperty<p>,
          PutNoProperty};
}

}  // namespace

const std::array<VtuCellArray, 5 + kPropertyCount> kVtuCellArrays = {{
    {"rgb", "UInt8", 3, HasColours, PutRgb, PutBlackRgb},
    {"colour", "Int32", 1, HasColours, PutColour, PutZero},
    {"material", "Int32", 1, HasMaterials, PutMaterial, PutZero},
    {"boundary", "Int32", 1, HasBoundaries, PutNoTag, PutTag},
    {"side", "Int32", 1, HasSides, PutNoTag, PutSide},
    PropertyArray<Property::kModulus>(),
    PropertyArray<Property::kPoisson>(),
    PropertyArray<Property::kConductivity>(),
    PropertyArray<Property::kDensity>(),
    PropertyArray<Property::kExpansion>(),
    PropertyArray<Property::kSpecificHeat>(),
}};

}  // namespace quadmesh::writers
