#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/VolumeSink.h"
#include "writers/GroupedRecords.h"
#include "writers/SpoolFile.h"

namespace quadmesh::writers {

// The hexahedra and boundary quadrilaterals of a volume mesh as the solvers'
// formats (Gmsh MSH, Abaqus INP) list them: the cells material by material,
// the faces tag by tag, each in the order they came. A cell keeps its number
// (its place in the order cells came), so that a face names its owner in the
// file by it. The cells are filed by material as they come (the header gives
// each material's count); the faces, whose counts by tag are known only at
// the end, wait in the order they came and are filed by tag then.
class VolumeElements {
 public:
  struct Hexahedron {
    std::int64_t number;  // from 0, in the order the cells came
    std::int64_t points[8];
  };
  struct Quad {
    std::int64_t number;  // from 0, in the order the faces came
    std::int64_t cell;    // its owner's number
    std::int64_t points[4];
    std::int32_t tag;
    std::int32_t cell_face;  // the owner's face, 0 low x ... 5 high z
  };

  VolumeElements(const SpoolPlace& spools, const VolumeHeader& header);

  void AddCell(const std::int64_t* points, int material);
  void AddFace(const std::int64_t* points, int tag, std::int64_t cell, int cell_face);
  // Every cell and face has come: the faces are filed by tag.
  void Finish();

  // After Finish: on_cell(const Hexahedron&) for each cell of the material (by
  // its place), in the order they came; on_face(const Quad&) the same for a tag.
  template <class OnCell>
  void ForEachCellOf(int material, OnCell&& on_cell) {
    cells_.ReadGroup(material, [&](const char* records, std::size_t count) {
      const auto* cells = reinterpret_cast<const Hexahedron*>(records);
      for (std::size_t i = 0; i < count; ++i) on_cell(cells[i]);
    });
  }
  template <class OnFace>
  void ForEachFaceOf(int tag, OnFace&& on_face) {
    faces_->ReadGroup(tag, [&](const char* records, std::size_t count) {
      const auto* faces = reinterpret_cast<const Quad*>(records);
      for (std::size_t i = 0; i < count; ++i) on_face(faces[i]);
    });
  }
  std::int64_t Cells() const { return cells_added_; }
  std::int64_t Faces() const { return faces_added_; }
  std::int64_t CellsOf(int material) const { return cells_.SizeOf(material); }
  std::int64_t FacesOf(int tag) const { return faces_of_tag_[static_cast<std::size_t>(tag)]; }

 private:
  SpoolPlace spools_;
  GroupedRecords cells_;
  SpoolFile arriving_faces_;
  std::vector<std::int64_t> faces_of_tag_;
  std::optional<GroupedRecords> faces_;
  std::int64_t cells_added_ = 0;
  std::int64_t faces_added_ = 0;
};

}  // namespace quadmesh::writers
