#include "window/MeshExport.h"

#include <string>

#include "forms/Application.h"
#include "pictures/FileSave.h"
#include "window/CellCount.h"
#include "window/EmitCell.h"
#include "window/ScanBlock.h"
#include "window/Unit1.h"
#include "window/WindowMeshFile.h"
#include "writers/VtkText.h"

namespace {

constexpr std::int64_t kBackgroundSide = 800;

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
  for (std::string_view line : quadmesh::writers::vtk_text::kHeaderLines)
    form.Memo2->Lines.Add(line);
  form.Memo2->Lines.Add(kPointsPlaceholder);
  PaintBackground();
  LeafCount = 0;
  PointCount = 0;
  const auto k = quadmesh::AcceptedSideExponent(form.Image1->Width, form.Image1->Height);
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

// Memo2 becomes the file's whole text, and Memo3 its connectivity lines.
void ShowFileText(std::shared_ptr<const forms::IndexedText> text) {
  const std::int64_t cells = PointCount / 4;
  const std::int64_t first_cell_line =
      std::size(quadmesh::writers::vtk_text::kHeaderLines) + 2 + PointCount;
  Form1->Memo3->Lines.ShowText(text, first_cell_line, cells);
  Form1->Memo2->Lines.ShowText(text, 0, text->lines.LineBreaks());
  Form1->Memo2->Visible = true;
}

// The window's export: the file is written as the command writes it, the window
// repainting all the while, and Memo2 then shows the file's text. A file that
// fails is reported only once the scan has finished the preview and the caption;
// Memo2 stays hidden unless the file was saved.
void ExportThroughWindow(int k, const quadmesh::MeshExportOptions& options) {
  std::shared_ptr<const forms::IndexedText> text;
  try {
    WindowMeshFile file(options.output, quadmesh::CountCells(Form1->Image1->Picture(), k), k,
                        options.text_copy_limit);
    {
      const CellsGoTo cells_to_file(file);
      ScanPicture(k);
    }
    text = file.Finish();
  } catch (const quadmesh::FileError& error) {
    forms::ThrowCannotCreate(error);
  }
  ShowFileText(std::move(text));
}

}  // namespace

quadmesh::MeshExportResult ExportMesh() { return ExportMesh(quadmesh::MeshExportOptions{}); }

quadmesh::MeshExportResult ExportMesh(const quadmesh::MeshExportOptions& options) {
  const auto k = PrepareExport();
  if (!k) return {};
  ExportThroughWindow(*k, options);
  return {.refused = false, .pixels_visited = LeafCount, .cells = PointCount / 4};
}
