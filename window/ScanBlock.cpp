/*
 * Scans the picture as a quadtree, depth first: a single pixel returns its value, and a larger
 * block returns its four quadrants' common colour when they merge, drawing the whole block. When
 * they do not merge, each quadrant that is a cell is written, so a block's cells are written by
 * its parent; the caller writes the top block itself.
 */
#include "window/ScanBlock.h"

#include <string>

#include "core/QuadtreeRule.h"
#include "forms/Application.h"
#include "window/EmitCell.h"
#include "window/Unit1.h"

using forms::TColor;
using quadmesh::IsCell;
using quadmesh::Quadrants;
using quadmesh::QuadrantsMerge;

std::int64_t LeafCount = 0;

namespace {

// The preview square of the block of side `side` whose bottom-right pixel is (x, y).
void DrawBlock(std::int32_t x, std::int32_t y, std::int64_t side, TColor colour) {
  forms::TCanvas& canvas = Form1->Image2->Canvas();
  canvas.Brush.Color = colour;
  canvas.Pen.Color = forms::clBlack;
  const std::int64_t right = kPreviewScale * (std::int64_t{x} + 1);
  const std::int64_t bottom = kPreviewScale * (std::int64_t{y} + 1);
  // For x = 7 and side 8 the square runs from 0 to 48 on each axis.
  canvas.Rectangle(right - kPreviewScale * side, bottom - kPreviewScale * side, right, bottom);
}

TColor ReadPixel(std::int32_t x, std::int32_t y) {
  const TColor value = Form1->Image1->Canvas().Pixel(x, y);
  // A failed read shows a message with its coordinates and is still returned.
  if (value == -1) forms::ShowMessage("lol " + std::to_string(x) + " " + std::to_string(y));
  return value;
}

}  // namespace

TColor ScanBlock(std::int32_t x, std::int32_t y, std::int32_t L) {
  forms::Application->ProcessMessages();
  const TColor value = ReadPixel(x, y);
  if (L == 0) {
    // A failed read (-1) is drawn too; its brush value paints white.
    if (value != 0) DrawBlock(x, y, 1, value);
    ++LeafCount;
    return value;
  }

  const auto quadrants = Quadrants(x, y, L);
  std::array<TColor, 4> q{};
  for (std::size_t i = 0; i < 4; ++i) q[i] = ScanBlock(quadrants[i].x, quadrants[i].y, L - 1);

  // Half the block's side: L = 3 gives side 8 and quadrants of side 4.
  const std::int32_t c = std::int32_t{1} << (L - 1);
  if (QuadrantsMerge(q)) {
    DrawBlock(x, y, 2 * std::int64_t{c}, q[0]);
    return q[0];
  }
  for (std::size_t i = 0; i < 4; ++i)
    if (IsCell(q[i])) EmitCell(quadrants[i].x, quadrants[i].y, c);
  // -1 tells the parent this block is already written and cannot merge.
  return -1;
}
