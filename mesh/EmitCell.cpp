#include "mesh/EmitCell.h"

#include "app/Unit1.h"
#include "mesh/LineText.h"
#include "mesh/MeshStream.h"

std::int64_t PointCount = 0;

namespace {

void AddPoint(forms::TStrings& lines, std::int64_t x, std::int64_t y) {
  LineText line;
  line << x << " " << y << " 0";
  lines.Add(line.View());
}

}  // namespace

void EmitCell(std::int32_t x, std::int32_t y, std::int32_t c) {
  const std::int64_t x0 = std::int64_t{x} + 1 - c;
  const std::int64_t x1 = std::int64_t{x} + 1;
  const std::int64_t y0 = std::int64_t{y} + 1 - c;
  const std::int64_t y1 = std::int64_t{y} + 1;
  if (StreamedCells != nullptr) {
    // The cell is of one colour: its bottom-right pixel tells which.
    StreamedCells->AddCell(x0, y0, x1, y1, Form1->Image1->Canvas().Pixel(x, y));
    PointCount += 4;
    return;
  }
  forms::TStrings& points = Form1->Memo2->Lines;
  // Upper left, upper right, lower right, lower left.
  AddPoint(points, x0, y0);
  AddPoint(points, x1, y0);
  AddPoint(points, x1, y1);
  AddPoint(points, x0, y1);

  const std::int64_t p = PointCount;
  LineText cell;
  cell << "4 " << p << " " << p + 1 << " " << p + 2 << " " << p + 3;
  Form1->Memo3->Lines.Add(cell.View());
  PointCount += 4;
}
