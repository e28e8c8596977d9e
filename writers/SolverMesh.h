#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "core/GroupSizes.h"
#include "core/MaterialProperties.h"
#include "core/MeshFileOptions.h"
#include "writers/BoundaryLines.h"
#include "writers/GroupedMesh.h"
#include "writers/PieceSpool.h"
#include "writers/PlacedText.h"
#include "writers/SpoolFile.h"

namespace quadmesh::writers {

// What the solvers' formats (Gmsh MSH, Abaqus INP) share: every distinct
// corner once, the cells (or cut pieces) grouped by material and, within a
// material, by kind (quadrilaterals, then triangles: a file's element block
// holds one kind), and the boundary lines by tag. The mesh's group of material
// m and kind k is m * Kinds() + k. Cut pieces count in half pixels, and wait on
// the disk until the scan has counted them by group.
class SolverMesh {
 public:
  SolverMesh(const SpoolPlace& spools, std::int64_t cells, int side_exponent,
             const MeshFileOptions& options);

  void AddCell(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, Colour colour);
  void AddPiece(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                const Corner* corners, int count, Colour colour);
  void AddBoundary(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, int tag,
                   const SegmentOwner& owner);
  // After the scan: the mesh complete, the boundary lines filed by tag. Throws if the cells written
  // were not the cells announced.
  void Finish();

  // After Finish().
  GroupedMesh& Mesh() { return *mesh_; }
  std::int64_t Nodes() const { return mesh_ ? mesh_->Nodes() : 0; }
  // The boundary lines; none without boundaries.
  BoundaryLines* Lines() { return lines_ ? &*lines_ : nullptr; }
  std::int64_t LineCount() const { return lines_ ? lines_->Lines() : 0; }

  int Kinds() const { return kinds_; }
  int Materials() const { return mesh_->Groups() / kinds_; }
  int MaterialOf(int group) const { return group / kinds_; }
  bool TrianglesIn(int group) const { return group % kinds_ == 1; }
  std::int64_t CellsOfMaterial(int material) const;
  // Calls on_material(int material, const GroupedMesh::Bounds&) for every
  // material with cells, in order, with its box in the nodes' units: a pass
  // over the element records (a material's kinds are consecutive groups).
  template <class OnMaterial>
  void ForEachMaterialBounds(OnMaterial&& on_material) {
    int material = -1;
    GroupedMesh::Bounds box{};
    mesh_->ForEachGroupBounds([&](int group, const GroupedMesh::Bounds& b) {
      if (MaterialOf(group) != material) {
        if (material >= 0) on_material(material, box);
        material = MaterialOf(group);
        box = b;
        return;
      }
      box = {std::min(box.x0, b.x0), std::min(box.y0, b.y0), std::max(box.x1, b.x1),
             std::max(box.y1, b.y1)};
    });
    if (material >= 0) on_material(material, box);
  }
  // The material's number (1 without materials) and name ("domain" without).
  int MaterialId(int material) const;
  std::string MaterialName(int material) const;
  // The properties a table gives the material; none without a table.
  const MaterialProperties& PropertiesOf(int material) const;

  // A node's coordinate as written (whole or half pixels, placed).
  char* PutX(char* out, std::int64_t x) const { return placed_.PutX(out, x); }
  char* PutY(char* out, std::int64_t y) const { return placed_.PutY(out, y); }
  double X(std::int64_t x) const { return placed_.X(x); }
  double Y(std::int64_t y) const { return placed_.Y(y); }

 private:
  int GroupOf(Colour colour) const;
  // Whether the lines need their element faces (Abaqus's element surfaces).
  bool WantsFaces() const { return lines_ && options_.format == MeshFormat::kInp; }

  const SpoolPlace spools_;
  const MeshFileOptions options_;
  std::int64_t announced_;
  int side_exponent_;         // in the nodes' units
  std::int64_t flip_height_;  // in the nodes' units
  bool half_pixels_;
  int kinds_;
  PlacedCoordinates placed_;
  // The mesh's group sizes when the materials do not hold them: one group
  // without materials, or the pieces counted by group.
  std::optional<GroupSizes> own_sizes_;
  std::optional<GroupedMesh> mesh_;
  std::optional<PieceSpool> pieces_;
  std::optional<BoundaryLines> lines_;
};

}  // namespace quadmesh::writers
