/*
 * Builds the text of a legacy VTK file's cell sections: the count lines, connectivity that gives
 * cell i the points 4i to 4i+3, and cell type 9 (a quad) for each cell. The lines appended here
 * end in CRLF.
 */
#include "mesh/VtkText.h"

#include "mesh/LineText.h"

namespace vtk_text {
namespace {

std::string Line(std::string_view label, std::int64_t n) {
  LineText line;
  line << label << n;
  return std::string(line.View());
}

}  // namespace

std::string PointsLine(std::int64_t points) {
  LineText line;
  line << "POINTS " << points << " float";
  return std::string(line.View());
}

std::string CellsLine(std::int64_t cells) {
  LineText line;
  // Five numbers per cell: the count 4 and the four point indices.
  line << "CELLS " << cells << " " << 5 * cells;
  return std::string(line.View());
}

std::string CellTypesLine(std::int64_t cells) { return Line("CELL_TYPES ", cells); }

void AppendConnectivity(std::string& out, std::int64_t first, std::int64_t count) {
  for (std::int64_t cell = first; cell < first + count; ++cell) {
    const std::int64_t p = 4 * cell;
    LineText line;
    line << "4 " << p << " " << p + 1 << " " << p + 2 << " " << p + 3 << "\r\n";
    out.append(line.View());
  }
}

void AppendCellTypes(std::string& out, std::int64_t count) {
  static const std::string kChunk = [] {
    std::string chunk;
    for (int i = 0; i < 4096; ++i) chunk += "9\r\n";
    return chunk;
  }();
  constexpr std::int64_t kPerChunk = 4096;
  for (; count >= kPerChunk; count -= kPerChunk) out.append(kChunk);
  // The rest takes 3 bytes a cell, so 4100 cells give one whole chunk and then 12 bytes.
  out.append(kChunk, 0, static_cast<std::size_t>(count) * 3);
}

}  // namespace vtk_text
