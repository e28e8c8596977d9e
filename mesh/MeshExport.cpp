#include "mesh/MeshExport.h"

#include <string>

#include "app/Unit1.h"
#include "forms/Application.h"
#include "mesh/EmitCell.h"
#include "mesh/LineText.h"
#include "mesh/ScanBlock.h"

namespace {

constexpr int kMaxSideExponent = 16;
constexpr std::int64_t kBackgroundSide = 800;
constexpr int kPointsLineIndex = 4;

void WriteHeader(forms::TStrings& out) {
  out.Add("# vtk DataFile Version 2.0");
  out.Add("Unstructured Grid Example");
  out.Add("ASCII");
  out.Add("DATASET UNSTRUCTURED_GRID");
  out.Add(kPointsPlaceholder);
}

void PaintBackground() {
  forms::TCanvas& canvas = Form1->Image2->Canvas();
  canvas.Brush.Style = forms::TBrushStyle::bsSolid;
  canvas.Pen.Color = forms::clBlack;
  canvas.Brush.Color = forms::clBlack;
  canvas.Rectangle(0, 0, kBackgroundSide, kBackgroundSide);
}

// n lines "9", appended in large pieces rather than line by line.
void AppendCellTypes(forms::TStrings& out, std::int64_t n) {
  static const std::string kChunk = [] {
    std::string chunk;
    for (int i = 0; i < 4096; ++i) chunk += "9\r\n";
    return chunk;
  }();
  const std::int64_t per_chunk = static_cast<std::int64_t>(kChunk.size() / 3);
  for (; n >= per_chunk; n -= per_chunk) out.AppendText(kChunk);
  out.AppendText(std::string_view(kChunk).substr(0, static_cast<std::size_t>(n) * 3));
}

void WriteCellSections(forms::TStrings& out, const forms::TStrings& cells) {
  const std::int64_t n = cells.Count();
  LineText line;
  line << "CELLS " << n << " " << 5 * n;
  out.Add(line.View());
  out.AppendText(cells.Text());  // all connectivity lines in one operation
  LineText types;
  types << "CELL_TYPES " << n;
  out.Add(types.View());
  AppendCellTypes(out, n);
  LineText points;
  points << "POINTS " << PointCount << " float";
  out.SetLine(kPointsLineIndex, points.View());
}

}  // namespace

std::optional<int> AcceptedSideExponent(std::int32_t width, std::int32_t height) {
  for (int k = 1; k <= kMaxSideExponent; ++k)
    if ((std::int32_t{1} << k) == width && width == height) return k;
  return std::nullopt;
}

void ExportMesh() {
  TForm1& form = *Form1;
  form.Memo2->Visible = false;
  form.Memo2->Lines.Clear();
  form.Memo3->Lines.Clear();
  WriteHeader(form.Memo2->Lines);
  PaintBackground();
  LeafCount = 0;
  PointCount = 0;

  const auto k = AcceptedSideExponent(form.Image1->Width, form.Image1->Height);
  if (!k) {
    forms::ShowMessage(kSizeMessage);
    return;
  }
  const std::int32_t last = (std::int32_t{1} << *k) - 1;
  const forms::TColor whole = ScanBlock(last, last, *k);
  // A picture all of one colour merges into the top block, which has no parent to
  // write it: write it here, or the mesh would be empty.
  if (whole > 0) EmitCell(last, last, last + 1);
  form.Button2->Caption = std::to_string(LeafCount);

  WriteCellSections(form.Memo2->Lines, form.Memo3->Lines);
  form.Memo2->Lines.SaveToFile(kMeshFileName);
  form.Memo2->Visible = true;
}
