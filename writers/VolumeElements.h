#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/VolumeSink.h"
#include "writers/GroupedRecords.h"
#include "writers/SolidShapes.h"
#include "writers/SpoolFile.h"

namespace quadmesh::writers {

// The cells and boundary faces of a volume mesh as the solvers' formats (Gmsh
// MSH, Abaqus INP, Exodus II) list them: the cells material by material and,
// within a material, kind by kind (kSolidShapes' order); the faces tag by tag,
// each in the order they came. A cell keeps its number (its place in the
// order cells came), so that a face names its owner in the file by it. The
// cells are filed by material as they come (the header gives each material's
// count); a material of several kinds is read once a kind. The faces, whose
// counts by tag are known only at the end, wait in the order they came and
// are filed by tag then, each with its owner's kind, material and place among
// them, looked up in a spool of these a cell (read back a window at a time:
// owners are mostly recent).
class VolumeElements {
 public:
  struct Cell {
    std::int64_t number;     // from 0, in the order the cells came
    std::int64_t points[8];  // in VTK's order; PointsOf(shape) of them
    std::int32_t kind;       // its place in kSolidShapes
    std::int32_t unused;
  };
  struct Face {
    std::int64_t number;     // from 0, in the order the faces came
    std::int64_t cell;       // its owner's number
    std::int64_t points[4];  // 3 for a triangle
    std::int32_t tag;
    std::int32_t cell_face;  // the owner's face, in VTK's face order of its kind
    std::int32_t corners;    // 3 or 4
    // Known after Finish: the owner's kind (its place in kSolidShapes), its
    // material's place, and how many cells of that material and kind came
    // before it (its place in the file's block of them).
    std::int32_t owner_kind;
    std::int32_t owner_material;
    std::int32_t unused;
    std::int64_t owner_rank;
  };

  VolumeElements(const SpoolPlace& spools, const VolumeHeader& header);

  void AddCell(CellShape shape, const std::int64_t* points, int material);
  void AddFace(CellShape shape, const std::int64_t* points, int tag, std::int64_t cell,
               int cell_face);
  // Every cell and face has come: the faces are filed by tag.
  void Finish();

  // After Finish: on_cell(const Cell&) for each cell of the material (by its
  // place) and kind (place in kSolidShapes), in the order they came;
  // on_face(const Face&) the same for a tag (of either face kind, or of the
  // kind at place `face_kind` in kFaceShapes).
  template <class OnCell>
  void ForEachCellOf(int material, int kind, OnCell&& on_cell) {
    if (CellsOf(material, kind) == 0) return;
    const bool one_kind = CellsOf(material, kind) == cells_.SizeOf(material);
    cells_.ReadGroup(material, [&](const char* records, std::size_t count) {
      const auto* cells = reinterpret_cast<const Cell*>(records);
      for (std::size_t i = 0; i < count; ++i)
        if (one_kind || cells[i].kind == kind) on_cell(cells[i]);
    });
  }
  template <class OnFace>
  void ForEachFaceOf(int tag, OnFace&& on_face, int face_kind = -1) {
    faces_->ReadGroup(tag, [&](const char* records, std::size_t count) {
      const auto* faces = reinterpret_cast<const Face*>(records);
      for (std::size_t i = 0; i < count; ++i)
        if (face_kind < 0 || kFaceShapes[std::size_t(face_kind)].points == faces[i].corners)
          on_face(faces[i]);
    });
  }
  std::int64_t Cells() const { return cells_added_; }
  std::int64_t Faces() const { return faces_added_; }
  std::int64_t CellsOf(int material) const { return cells_.SizeOf(material); }
  std::int64_t CellsOf(int material, int kind) const {
    return cells_of_kind_[static_cast<std::size_t>(material)][static_cast<std::size_t>(kind)];
  }
  std::int64_t CellsOfKind(int kind) const;
  std::int64_t FacesOf(int tag) const { return faces_of_tag_[static_cast<std::size_t>(tag)]; }
  std::int64_t FacesOf(int tag, int face_kind) const {
    return faces_of_kind_[static_cast<std::size_t>(tag)][static_cast<std::size_t>(face_kind)];
  }
  // Whether every cell is a hexahedron (an empty mesh too).
  bool HexahedraOnly() const;

 private:
  // Where a cell went, by its number.
  struct CellPlace {
    std::int64_t rank;  // cells of its material and kind before it
    std::int32_t material;
    std::int32_t kind;
  };
  class PlaceLookup;
  SpoolPlace spools_;
  GroupedRecords cells_;
  std::vector<std::array<std::int64_t, kSolidShapeCount>> cells_of_kind_;
  SpoolFile places_;  // a CellPlace a cell, in the order cells came
  std::string places_pending_;
  SpoolFile arriving_faces_;
  std::vector<std::int64_t> faces_of_tag_;
  std::vector<std::array<std::int64_t, kFaceShapeCount>> faces_of_kind_;
  std::optional<GroupedRecords> faces_;
  std::int64_t cells_added_ = 0;
  std::int64_t faces_added_ = 0;
};

}  // namespace quadmesh::writers
