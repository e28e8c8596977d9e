/*
 * Scans Image1 as a quadtree. ScanBlock at level L covers the square of side 2^L whose
 * bottom-right pixel is (x, y), recurses into its four quadrants, and returns their shared
 * positive colour, or -1 when they differ. A mixed block writes its uniform quadrants with
 * EmitCell. Merged blocks and leaves are drawn on the Image2 preview, and LeafCount counts the
 * pixels read.
 */
#include "mesh/ScanBlock.h"

#include <string>

#include "app/Unit1.h"
#include "forms/Application.h"
#include "mesh/EmitCell.h"

using forms::TColor;

std::int64_t LeafCount = 0;

namespace {

constexpr std::int64_t kPreviewScale = 6;

// The preview square of the block of side `side` whose bottom-right pixel is (x, y).
void DrawBlock(std::int32_t x, std::int32_t y, std::int64_t side, TColor colour) {
  forms::TCanvas& canvas = Form1->Image2->Canvas();
  canvas.Brush.Color = colour;
  canvas.Pen.Color = forms::clBlack;
  // Six preview pixels per picture pixel: x = 3 and side 2 give a square from 12 to 24.
  const std::int64_t right = kPreviewScale * (std::int64_t{x} + 1);
  const std::int64_t bottom = kPreviewScale * (std::int64_t{y} + 1);
  canvas.Rectangle(right - kPreviewScale * side, bottom - kPreviewScale * side, right, bottom);
}

TColor ReadPixel(std::int32_t x, std::int32_t y) {
  const TColor value = Form1->Image1->Canvas().Pixel(x, y);
  if (value == -1)
    forms::ShowMessage("lol " + std::to_string(x) + " " + std::to_string(y));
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

  const std::int32_t c = std::int32_t{1} << (L - 1);
  const TColor q1 = ScanBlock(x - c, y - c, L - 1);
  const TColor q2 = ScanBlock(x, y - c, L - 1);
  const TColor q3 = ScanBlock(x - c, y, L - 1);
  const TColor q4 = ScanBlock(x, y, L - 1);

  // Colours 0 and -1 never merge and never emit, so a block of colour 0 writes no cell.
  if (q1 > 0 && q1 == q2 && q2 == q3 && q3 == q4) {
    DrawBlock(x, y, 2 * std::int64_t{c}, q1);
    return q1;
  }
  if (q1 > 0) EmitCell(x - c, y - c, c);
  if (q2 > 0) EmitCell(x, y - c, c);
  if (q3 > 0) EmitCell(x - c, y, c);
  if (q4 > 0) EmitCell(x, y, c);
  return -1;
}
