#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/MaterialProperties.h"
#include "core/MeshFileOptions.h"
#include "writers/ByteSink.h"
#include "writers/SolverMesh.h"

namespace quadmesh::writers {

class NodeMarks;

// The mesh as an Abaqus input file (.inp), which Abaqus, CalculiX, MOOSE,
// deal.II and meshio read: *HEADING, *NODE (every distinct corner once), a
// material's *ELEMENT blocks of quads and triangles of the options' element
// family (plane-stress CPS4 and CPS3 by default), its *ELSET by name, and a
// *MATERIAL with the properties a material table gives it (placeholders where
// it gives none, so that the deck is complete) and a *SOLID SECTION for it;
// then a boundary tag's nodes as a *NSET, a node-based *SURFACE on them and an
// element-based *SURFACE of the faces its lines lie on; with the picture's
// sides told apart, a node set and an element surface a side.
class InpStream : public MeshFileSink {
 public:
  InpStream(ByteSink& file, const SpoolPlace& spools, std::int64_t cells, int side_exponent,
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
  void WriteNodes();
  void WriteElements();
  void WriteSetsAndSections();
  void WriteBoundarySets();
  void WriteNodeSet(const std::string& name, const std::vector<int>& of_tags, NodeMarks& listed);
  void WriteElementSurface(const std::string& name, const std::vector<int>& of_tags);
  void FlushIfFull();

  ByteSink& file_;
  ElementFamily family_;
  SolverMesh mesh_;
  std::string text_;  // what goes out next
};

// An Abaqus label for a group name: "#RRGGBB" becomes "RGB_RRGGBB"; any other
// character but a letter, a digit or '_' becomes '_', and a label that does
// not start with a letter gets "M_" in front; the label is cut at 80
// characters, Abaqus's limit. Abaqus ignores case: names whose labels differ
// only in case (or in what the label replaces) are one set, so callers keep
// their names apart as labels (the material table refuses such names).
std::string AbaqusLabel(const std::string& name);

// The label of a boundary tag: "B" and the tag's name in capitals, '/' and
// any other character Abaqus refuses as '_' ("1/void" is "B1_VOID"), cut at
// 78 characters so that the surface's label (with "_S") fits in 80. Tags are
// named by numbers, so their labels are apart.
std::string AbaqusBoundaryLabel(const std::string& tag_name);

// The cards of a material's properties, for its *MATERIAL. A material a
// table gives none has placeholders (a unit modulus and conductivity) marked
// as such, so that the deck runs a stress or a heat step as written; one with
// properties has their cards alone, so that a step it cannot run is refused
// by the solver, not run on made-up values.
std::string AbaqusMaterialCards(const MaterialProperties& properties);

}  // namespace quadmesh::writers
