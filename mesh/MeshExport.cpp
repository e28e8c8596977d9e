#include "mesh/MeshExport.h"

#include <string>

#include "app/Unit1.h"
#include "forms/Application.h"
#include "forms/FileSave.h"
#include "mesh/CellCount.h"
#include "mesh/EmitCell.h"
#include "mesh/ScanBlock.h"
#include "vtk/MeshFileOptions.h"
#include "vtk/VtkText.h"

namespace {

constexpr int kMaxSideExponent = 16;
constexpr std::int64_t kBackgroundSide = 800;
constexpr int kPointsLineIndex = 4;

void PaintBackground() {
  forms::TCanvas& canvas = Form1->Image2->Canvas();
  canvas.Brush.Style = forms::TBrushStyle::bsSolid;
  canvas.Pen.Color = forms::clBlack;
  canvas.Brush.Color = forms::clBlack;
  canvas.Rectangle(0, 0, kBackgroundSide, kBackgroundSide);
}

// Everything before the scan: fresh buffers, the header, the black preview, zero
// counters, and the size check. Returns k for a picture of side 2^k.
std::optional<int> PrepareExport() {
  TForm1& form = *Form1;
  form.Memo2->Visible = false;
  form.Memo2->Lines.Clear();
  form.Memo3->Lines.Clear();
  for (std::string_view line : quadmesh::vtk_text::kHeaderLines) form.Memo2->Lines.Add(line);
  form.Memo2->Lines.Add(kPointsPlaceholder);
  PaintBackground();
  LeafCount = 0;
  PointCount = 0;
  const auto k = AcceptedSideExponent(form.Image1->Width, form.Image1->Height);
  if (!k) forms::ShowMessage(kSizeMessage);
  return k;
}

// Scans the whole picture and puts the number of pixels visited on the button.
void ScanPicture(int k) {
  const std::int32_t last = (std::int32_t{1} << k) - 1;
  const forms::TColor whole = ScanBlock(last, last, k);
  // A picture all of one colour merges into the top block, which has no parent to
  // write it: write it here, or the mesh would be empty.
  if (whole > 0) EmitCell(last, last, last + 1);
  Form1->Button2->Caption = std::to_string(LeafCount);
}

void AppendCellSections(forms::TStrings& out, const forms::TStrings& cells) {
  const std::int64_t n = cells.Count();
  out.Add(quadmesh::vtk_text::CellsLine(n));
  out.AppendText(cells.Text());  // all connectivity lines in one operation
  out.Add(quadmesh::vtk_text::CellTypesLine(n));
  std::string types;
  quadmesh::vtk_text::AppendCellTypes(types, n);
  out.AppendText(types);
  out.SetLine(kPointsLineIndex, quadmesh::vtk_text::PointsLine(PointCount));
}

int Digits(std::int64_t n) {
  int digits = 1;
  for (; n >= 10; n /= 10) ++digits;
  return digits;
}

// Room for the whole text up front, from the number of cells the scan will write:
// growing a text of hundreds of megabytes step by step copies it again and again.
void ReserveMemos(int k, std::int64_t cells) {
  const std::int64_t point_line = 2 * Digits(std::int64_t{1} << k) + 5;
  const std::int64_t cell_line = 4 * (Digits(4 * cells) + 1) + 3;
  const std::int64_t sections = 4 * cells * point_line + cells * (cell_line + 3) + 256;
  Form1->Memo3->Lines.Reserve(static_cast<std::size_t>(cells * cell_line));
  Form1->Memo2->Lines.Reserve(static_cast<std::size_t>(sections));
}

void ExportThroughMemo(int k, const std::string& output) {
  ReserveMemos(k, quadmesh::CountCells(Form1->Image1->Picture(), k));
  ScanPicture(k);
  forms::TStrings& text = Form1->Memo2->Lines;
  AppendCellSections(text, Form1->Memo3->Lines);
  text.SaveToFile(output);
  Form1->Memo2->Visible = true;
}

void ExportStreaming(int k, const quadmesh::MeshExportOptions& options) {
  try {
    const auto stream = quadmesh::OpenMeshFile(
        options.stream_to(), quadmesh::CountCells(Form1->Image1->Picture(), k), k, options.file);
    const CellsGoTo cells_to_file(*stream);
    ScanPicture(k);
    stream->Finish();
  } catch (const quadmesh::FileError& error) {
    forms::ThrowCannotCreate(error);
  }
}

}  // namespace

std::optional<int> AcceptedSideExponent(std::int32_t width, std::int32_t height) {
  for (int k = 1; k <= kMaxSideExponent; ++k)
    if ((std::int32_t{1} << k) == width && width == height) return k;
  return std::nullopt;
}

quadmesh::MeshExportResult ExportMesh() { return ExportMesh(quadmesh::MeshExportOptions{}); }

quadmesh::MeshExportResult ExportMesh(const quadmesh::MeshExportOptions& options) {
  const auto k = PrepareExport();
  if (!k) return {};
  if (options.stream_to)
    ExportStreaming(*k, options);
  else
    ExportThroughMemo(*k, options.output);
  return {.refused = false, .pixels_visited = LeafCount, .cells = PointCount / 4};
}
