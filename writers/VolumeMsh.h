#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "writers/ByteSink.h"
#include "writers/SpoolFile.h"
#include "writers/VolumeElements.h"
#include "writers/VolumeWriter.h"

namespace quadmesh::writers {

// A volume mesh as a Gmsh MSH 4.1 file, ASCII or binary:
//   $MeshFormat; $PhysicalNames: one 3-D physical group a material that has
//   cells, named by the material's name, and one 2-D group a boundary tag that
//   has faces, named by the tag; $Entities: one volume a material (entity tag
//   its place + 1) and one surface a tag (its place + 1), each in its physical
//   group, with the mesh's bounding box; $Nodes: every point in one block, tag
//   = its place + 1; $Elements: a material's cells, one block a kind
//   (tetrahedra 4, hexahedra 5, prisms 6, pyramids 7, in that order; nodes in
//   VTK's order, which is Gmsh's but for the prism's, writers/SolidShapes.h),
//   then a tag's faces, one block a kind (triangles 2, quadrilaterals 3).
//   $ElementData: a view a property a table gives some material, each cell its
//   material's value, NaN where it lacks it and on the faces.
// A material's physical tag is its id, or its place + 1 when some id passes
// 2^31 - 1 (Gmsh's tags are signed 32-bit); a tag's physical tag is its place
// + 1. With the box's sides told apart, the 2-D groups `left` ... `back` are
// 1..6, each over the surfaces of its side's tags (a face is written once, its
// surface in two groups), and the tags' groups follow from 7. An element's tag
// is its cell's number + 1 (the order cells came), a face's the cells' count +
// its number + 1: the tags run 1..n, each block's rising.
class VolumeMsh final : public VolumeWriter {
 public:
  VolumeMsh(ByteSink& file, const SpoolPlace& spools, bool binary);

 private:
  void Open() override;
  void Point(const HalfVoxels& point) override;
  void Cell(CellShape shape, const PointIndex* points, int material) override;
  void Face(CellShape shape, const PointIndex* points, int tag, std::int64_t cell,
            int cell_face) override;
  void Close() override;

  std::vector<int> MaterialsWithCells() const;
  std::vector<int> TagsWithFaces() const;
  int PhysicalTagOf(int material) const;
  void WritePhysicalNames(const std::vector<int>& materials, const std::vector<int>& tags);
  void WriteEntities(const std::vector<int>& materials, const std::vector<int>& tags);
  void WriteEntity(int tag, int physical_tag, int second_physical);
  int TagPhysical(int tag) const;
  std::vector<int> SidesWithFaces(const std::vector<int>& tags) const;
  void WriteElementData(Property p, const std::vector<int>& materials,
                        const std::vector<int>& tags);
  void WriteNodes(const std::vector<int>& materials);
  void WriteElements(const std::vector<int>& materials, const std::vector<int>& tags);
  void WriteBlockHead(int dimension, int entity, int type, std::int64_t elements);
  void WriteElement(std::int64_t tag, const std::int64_t* nodes, int count);
  // A section's counts: numbers in binary, a line of them in text.
  void WriteCounts(std::initializer_list<std::int64_t> counts);
  template <class T>
  void Binary(T value) {
    text_.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  void Text(std::string_view text) { text_ += text; }
  void FlushIfFull();

  ByteSink& file_;
  SpoolPlace spools_;
  bool binary_;
  std::optional<VolumeCoordinates> coordinates_;
  std::optional<SpoolFile> nodes_;  // each point's coordinates, as the file gives them
  std::optional<VolumeElements> elements_;
  // The mesh's box in the points' units, for the entities.
  std::array<std::int64_t, 3> low_{};
  std::array<std::int64_t, 3> high_{};
  std::string text_;  // what goes out next
};

}  // namespace quadmesh::writers
