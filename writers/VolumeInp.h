#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "writers/ByteSink.h"
#include "writers/ItemMarks.h"
#include "writers/SpoolFile.h"
#include "writers/VolumeElements.h"
#include "writers/VolumeWriter.h"

namespace quadmesh::writers {

// A volume mesh as an Abaqus input file (.inp), which Abaqus, CalculiX and
// meshio read: *HEADING; *NODE (every point, numbered from 1 in the order
// they came); a material's `*ELEMENT, TYPE=C3D8, ELSET=<label>` block, one a
// kind (C3D4, C3D8, C3D6, C3D5 in that order, each adding to the material's
// set; nodes as writers/SolidShapes.h orders them), the element numbers the
// cells' numbers + 1, so that a material's run is not contiguous; a *MATERIAL
// with the cards of the properties a table gives it (marked placeholders
// without, as the 2-D file has, so that the deck is complete) and a *SOLID
// SECTION for each; then a boundary tag's nodes as a *NSET (each once) and its
// faces as an element-based surface (`*SURFACE, TYPE=ELEMENT`, data lines
// "element, Sn"), and with the box's sides told apart a node set and an
// element surface a side (LEFT ... BACK) over the tags on it. A face is named
// by its owner's face: VTK's face n of the owner's kind is Abaqus's Sn of
// kSolidShapes (a hexahedron's 0..5, low x, high x, low y, high y, low z, high
// z, are C3D8's S6, S4, S3, S5, S1, S2). A surface names whole faces: the pieces of one face
// (where a larger cell meets smaller ones) are that face once, in each tag
// they have. Labels: AbaqusLabel of the material's name, made unique by the
// id where two would be one to Abaqus (which ignores case); a tag's is
// AbaqusBoundaryLabel, its surface's that and "_S". Numbers fit Abaqus's
// 20-character fields.
class VolumeInp final : public VolumeWriter {
 public:
  VolumeInp(ByteSink& file, const SpoolPlace& spools);

 private:
  void Open() override;
  void Point(const HalfVoxels& point) override;
  void Cell(CellShape shape, const PointIndex* points, int material) override;
  void Face(CellShape shape, const PointIndex* points, int tag, std::int64_t cell,
            int cell_face) override;
  void Close() override;

  void WriteElements();
  void WriteSections();
  void WriteBoundaries();
  void WriteNodeSet(const std::vector<int>& tags, const std::string& label, ItemMarks& listed);
  void WriteSurface(const std::vector<int>& tags, const std::string& label, ItemMarks& listed);
  void FlushIfFull();

  ByteSink& file_;
  SpoolPlace spools_;
  std::optional<VolumeCoordinates> coordinates_;
  std::vector<std::string> labels_;  // the materials', by place
  std::optional<SpoolFile> nodes_;   // the *NODE lines
  std::optional<VolumeElements> elements_;
  std::string text_;  // what goes out next
};

// The Abaqus face ("S1".."S6") of face `cell_face` (VTK's face order) of a
// cell of the kind at place `kind` in kSolidShapes.
std::string AbaqusFaceLabel(int kind, int cell_face);

// Unique Abaqus labels for the materials' names, by place: AbaqusLabel of
// each, with "_" and the id added where labels would be one to Abaqus.
std::vector<std::string> MaterialLabels(const std::vector<VolumeMaterial>& materials);

}  // namespace quadmesh::writers
