#pragma once

#include <cstdint>
#include <string>

#include "meshfiles/GroupedMesh.h"
#include "meshfiles/MeshFileOptions.h"
#include "platform/OutputFile.h"

namespace quadmesh {

// The mesh as an Abaqus input file (.inp), which Abaqus, CalculiX, MOOSE,
// deal.II and meshio read: *HEADING, *NODE (every distinct corner once), one
// *ELEMENT block of plane-stress quads (CPS4) a material, its *ELSET by name,
// and a *MATERIAL with placeholder properties and a *SOLID SECTION for it, so
// that the deck is complete; the properties are the user's to fill in.
class InpStream : public MeshFileSink {
 public:
  InpStream(OutputFile& file, std::int64_t cells, int side_exponent,
            const MeshFileOptions& options);

  void AddCell(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
               forms::TColor colour) override;
  // Cut pieces are not written in this format yet (the command refuses them).
  void AddPiece(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                const Corner* corners, int count, forms::TColor colour) override;
  void Finish() override;
  std::int64_t Points() const override { return mesh_.Nodes(); }

 private:
  void WriteNodes();
  void WriteElements();
  void WriteSetsAndSections();
  std::string SetName(int group) const;
  void FlushIfFull();

  OutputFile& file_;
  MeshFileOptions options_;
  GroupSizes one_group_;  // all cells, without materials
  GroupedMesh mesh_;
  std::string text_;  // what goes out next
};

// An Abaqus label for a group name: "#RRGGBB" becomes "RGB_RRGGBB"; any other
// character but a letter, a digit or '_' becomes '_', and a label that does
// not start with a letter gets "M_" in front.
std::string AbaqusLabel(const std::string& name);

}  // namespace quadmesh
