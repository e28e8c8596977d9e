#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "meshfiles/GroupedMesh.h"
#include "meshfiles/MeshFileOptions.h"
#include "platform/OutputFile.h"

namespace quadmesh {

// The mesh as a Gmsh MSH 4.1 file, ASCII or binary (options.binary):
//   $MeshFormat, $PhysicalNames (one 2-D physical group a material, named by
//   its colour; "domain" for every cell without --materials), $Entities (one
//   surface a group), $Nodes (every distinct corner once, in one block), then
//   $Elements (type 3 quads, one block a group).
// Gmsh, meshio, deal.II and dolfinx read it. Node tags are the first-use order
// plus one; element tags run 1..n group by group.
class MshStream : public MeshFileSink {
 public:
  MshStream(OutputFile& file, std::int64_t cells, int side_exponent,
            const MeshFileOptions& options);

  void AddCell(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
               forms::TColor colour) override;
  // Cut pieces are not written in this format yet (the command refuses them).
  void AddPiece(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                const Corner* corners, int count, forms::TColor colour) override;
  void Finish() override;
  std::int64_t Points() const override { return mesh_.Nodes(); }

 private:
  // The groups that have cells: each is a physical group and an entity.
  struct WrittenGroups {
    std::int64_t count = 0;
    int first = 0;  // the first of them
  };
  WrittenGroups GroupsWithCells() const;
  void WriteHeader();
  void WritePhysicalNames(const WrittenGroups& groups);
  void WriteEntities(const WrittenGroups& groups);
  void WriteNodes(const WrittenGroups& groups);
  void WriteElements(const WrittenGroups& groups);
  std::string GroupName(int group) const;
  // The material's number (1 without materials); the entity's tag is the group's place + 1.
  int PhysicalTag(int group) const;
  template <class T>
  void Binary(T value) {
    text_.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  void Text(std::string_view text) { text_ += text; }
  void FlushIfFull();

  OutputFile& file_;
  MeshFileOptions options_;
  GroupSizes one_group_;  // all cells, without materials
  GroupedMesh mesh_;
  std::string text_;  // what goes out next
};

}  // namespace quadmesh
