#include "mesh/EmitCell.h"

#include "app/Unit1.h"
#include "vtk/DecimalText.h"
#include "vtk/LineText.h"

std::int64_t PointCount = 0;

namespace {

// The window's sink: the point lines go to the end of Memo2's text, the
// connectivity line, numbered from PointCount, to Memo3.
class MemoCells : public quadmesh::CellSink {
 public:
  void AddCell(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
               forms::TColor) override {
    // Four whole lines at the end of the text: the same as adding them one by one.
    char lines[quadmesh::kCornerLinesRoom];
    const char* end = quadmesh::PutCornerLines(lines, x0, y0, x1, y1);
    Form1->Memo2->Lines.AppendText(std::string_view(lines, static_cast<std::size_t>(end - lines)));
    const std::int64_t p = PointCount;
    quadmesh::LineText cell;
    cell << "4 " << p << " " << p + 1 << " " << p + 2 << " " << p + 3;
    Form1->Memo3->Lines.Add(cell.View());
  }
};

MemoCells memo_cells;
quadmesh::CellSink* cell_sink = &memo_cells;

}  // namespace

void EmitCell(std::int32_t x, std::int32_t y, std::int32_t c) {
  const std::int64_t x0 = std::int64_t{x} + 1 - c;
  const std::int64_t x1 = std::int64_t{x} + 1;
  const std::int64_t y0 = std::int64_t{y} + 1 - c;
  const std::int64_t y1 = std::int64_t{y} + 1;
  // The cell is of one colour: its bottom-right pixel tells which.
  cell_sink->AddCell(x0, y0, x1, y1, Form1->Image1->Canvas().Pixel(x, y));
  PointCount += 4;
}

CellsGoTo::CellsGoTo(quadmesh::CellSink& sink) : previous_(cell_sink) { cell_sink = &sink; }

CellsGoTo::~CellsGoTo() { cell_sink = previous_; }
