#include "mesh/EmitCell.h"

#include "app/Unit1.h"
#include "mesh/DecimalText.h"
#include "mesh/LineText.h"
#include "mesh/MeshStream.h"

std::int64_t PointCount = 0;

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
  // Four whole lines at the end of the text: the same as adding them one by one.
  char lines[kCornerLinesRoom];
  const char* end = PutCornerLines(lines, x0, y0, x1, y1);
  Form1->Memo2->Lines.AppendText(std::string_view(lines, static_cast<std::size_t>(end - lines)));

  const std::int64_t p = PointCount;
  LineText cell;
  cell << "4 " << p << " " << p + 1 << " " << p + 2 << " " << p + 3;
  Form1->Memo3->Lines.Add(cell.View());
  PointCount += 4;
}
