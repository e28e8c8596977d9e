#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/CornerNumbering.h"
#include "core/MaterialProperties.h"
#include "core/MeshSink.h"
#include "writers/PlacedText.h"

namespace quadmesh::python {

// Numbers kept in the narrow type where every value fits it, as the .vtu file
// keeps them (Float32 points, Int32 indices), else in the wide one.
template <class Narrow, class Wide>
struct EitherWidth {
  bool wide = false;
  std::vector<Narrow> narrow;
  std::vector<Wide> wide_values;

  void Reserve(std::size_t n) { wide ? wide_values.reserve(n) : narrow.reserve(n); }
  void Push(Wide value) {
    if (wide)
      wide_values.push_back(value);
    else
      narrow.push_back(static_cast<Narrow>(value));
  }
  std::size_t Size() const { return wide ? wide_values.size() : narrow.size(); }
};

// The cells of one kind, with their cell data: what becomes one meshio cell
// block. Only the arrays the mesh has are filled.
struct CellBlock {
  CellBlock(const char* kind_name, int corner_count) : kind(kind_name), corners(corner_count) {}

  const char* kind;  // meshio's name: "quad", "triangle", "line"
  int corners;
  EitherWidth<std::int32_t, std::int64_t> connectivity;  // `corners` point indices a cell
  std::vector<std::int32_t> material;
  std::vector<std::uint8_t> rgb;  // three a cell
  std::vector<std::int32_t> colour;
  std::vector<std::int32_t> boundary;
  std::vector<std::int32_t> side;
  std::vector<std::vector<double>> properties;  // MeshArrays::properties' values

  std::int64_t Cells() const { return static_cast<std::int64_t>(connectivity.Size()) / corners; }
};

// The mesh in memory, as the .vtu file of the same options holds it: the same
// points in the same order (three coordinates each), the same cells grouped
// by kind (each kind in the file's order), the same cell arrays, and the
// boundary tags' field data (name, value in "boundary" or "side").
struct MeshArrays {
  EitherWidth<float, double> points;  // three coordinates a point
  std::vector<CellBlock> blocks;      // quad, triangle, line; empty ones too
  std::vector<std::pair<std::string, int>> field_data;
  bool has_colours = false;
  bool has_boundaries = false;
  bool has_sides = false;
  // With property arrays: the properties some material has, each block a
  // column of them (the cell's material's value, NaN where it has none).
  std::vector<Property> properties;
};

// The mesher's events collected into MeshArrays: the points numbered as the
// file writers number them (each cell's own four, or each distinct corner
// once), placed in the file's coordinates. Every array is sized from the
// header's counts where they are known, so that it grows without copies.
class MeshArraysSink final : public MeshSink, public MeshFileSink {
 public:
  MeshFileSink& Begin(const MeshHeader& header) override;
  void End() override {}

  void AddCell(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
               Colour colour) override;
  void AddPiece(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                const Corner* corners, int count, Colour colour) override;
  void AddBoundary(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, int tag,
                   const SegmentOwner& owner) override;
  void Finish() override {}
  std::int64_t Points() const override {
    return static_cast<std::int64_t>(arrays_.points.Size() / 3);
  }

  MeshArrays Take() { return std::move(arrays_); }

 private:
  void PutCell(const Corner* corners, int count, Colour colour);
  std::int64_t NumberCorner(const Corner& corner);
  void PutPoint(const Corner& corner);
  void PutProperties(CellBlock& block, const MaterialProperties* properties);

  MeshFileOptions options_;
  std::int64_t flip_height_ = 0;
  std::optional<writers::PlacedCoordinates> placed_;
  std::optional<CornerNumbering> numbering_;
  MeshArrays arrays_;
};

}  // namespace quadmesh::python
