#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codecs/TColor.h"
#include "platform/OutputFile.h"
#include "vtk/CellSink.h"

namespace quadmesh {

// The mesh file written straight to its output while the scan runs, for exports
// with no window to show the text in: nothing of the file sits in memory. The
// number of cells must be known up front (CountCells), since the POINTS line
// precedes the points. The output is the caller's to commit once Finish() has
// written the last section.
class MeshStream : public CellSink {
 public:
  MeshStream(quadmesh::OutputFile& file, std::int64_t cells, bool cell_colours);

  // The four corners in the file's order: upper left, upper right, lower right, lower left.
  void AddCell(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
               forms::TColor colour) override;

  // The sections after the points; throws if the cells written were not the cells announced.
  void Finish();

 private:
  void Line(std::string_view text);
  void WriteCellColours();

  quadmesh::OutputFile& file_;
  std::int64_t announced_;
  std::int64_t written_ = 0;
  bool cell_colours_;
  std::vector<forms::TColor> colours_;
  std::string pending_;
};

}  // namespace quadmesh
