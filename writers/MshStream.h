#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/MaterialProperties.h"
#include "core/MeshFileOptions.h"
#include "writers/ByteSink.h"
#include "writers/DecimalText.h"
#include "writers/SolverMesh.h"

namespace quadmesh::writers {

// The mesh as a Gmsh MSH 4.1 file, ASCII or binary (options.binary):
//   $MeshFormat, $PhysicalNames (one 2-D physical group a material, named by
//   its colour, "domain" for every cell without --materials; one 1-D group a
//   boundary tag, named by it), $Entities (one surface a material, one curve a
//   boundary tag), $Nodes (every distinct corner once, in one block), then
//   $Elements (a material's type 3 quads, then its type 2 triangles, one block
//   each; then a tag's type 1 lines, one block a tag), then an $ElementData
//   view a property the materials of a table have, one value an element.
// Gmsh, meshio, deal.II and dolfinx read it. Node tags are the first-use order
// plus one; element tags run 1..n block by block, the lines' after the cells'.
class MshStream : public MeshFileSink {
 public:
  MshStream(ByteSink& file, const SpoolPlace& spools, std::int64_t cells, int side_exponent,
            const MeshFileOptions& options);

  void AddCell(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
               Colour colour) override {
    mesh_.AddCell(x0, y0, x1, y1, colour);
  }
  void AddPiece(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                const Corner* corners, int count, Colour colour) override {
    mesh_.AddPiece(x0, y0, x1, y1, corners, count, colour);
  }
  void AddBoundary(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, int tag,
                   const SegmentOwner& owner) override {
    mesh_.AddBoundary(x0, y0, x1, y1, tag, owner);
  }
  void Finish() override;
  std::int64_t Points() const override { return mesh_.Nodes(); }

 private:
  // The materials that have cells (each a physical group and an entity):
  // how many, and the first, with no list of them kept for millions.
  struct WrittenMaterials {
    std::int64_t count = 0;
    int first = 0;
  };
  WrittenMaterials MaterialsWithCells() const;
  // The boundary tags that have lines.
  std::vector<int> WrittenTags();
  void WriteHeader();
  void WritePhysicalNames(const WrittenMaterials& materials, const std::vector<int>& tags);
  void WriteEntities(const WrittenMaterials& materials, const std::vector<int>& tags);
  // An entity in one physical group, or in two (second_physical > 0).
  void WriteEntity(int tag, const GroupedMesh::Bounds& box, int physical_tag,
                   int second_physical = 0);
  // With the picture's sides told apart: the 1-D physical tag of a boundary
  // tag (after the four sides'), the side group its lines also belong to (0
  // for none), and the sides that have lines.
  int TagPhysical(int tag) const;
  int SideOf(int tag) const;
  std::vector<int> WrittenSides(const std::vector<int>& tags) const;
  void WriteNodes(const WrittenMaterials& materials);
  void WriteElements(const std::vector<int>& tags);
  void WriteBlockHead(int dimension, int entity, int type, std::int64_t elements);
  void WriteElement(std::int64_t tag, DecimalCounter& text_tag, const std::int64_t* nodes,
                    int count);
  void WritePropertyView(Property p);
  template <class T>
  void Binary(T value) {
    text_.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  void Text(std::string_view text) { text_ += text; }
  void FlushIfFull();

  ByteSink& file_;
  MeshFileOptions options_;
  SolverMesh mesh_;
  std::string text_;  // what goes out next
};

}  // namespace quadmesh::writers
