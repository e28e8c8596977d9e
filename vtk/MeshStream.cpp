/*
 * Writes a legacy VTK text mesh while cells arrive: the constructor writes the header, AddCell
 * writes or spools each cell's corners and keeps its colour, and Finish, called once after the
 * last cell, writes the remaining sections in file order. Without shared points every cell gets
 * four point lines of its own, so the POINTS line (four a cell) is written up front. With shared
 * points a corner numbering gives each distinct corner one index, and points and connectivity go
 * to two spools that Finish copies in after a POINTS line it can only count then. Colours are kept
 * in memory, one per cell in cell order, for the CELL_DATA section.
 */
#include "vtk/MeshStream.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <tuple>

#include "vtk/CellCorners.h"
#include "vtk/DecimalText.h"
#include "vtk/LineText.h"
#include "vtk/Materials.h"
#include "vtk/VtkText.h"

namespace quadmesh {

namespace {

// Cells per piece of generated connectivity or cell-type text, so pending_ never holds more than
// one piece: 40000 cells are written as pieces of 16384, 16384 and 7232.
constexpr std::int64_t kCellsPerPiece = 16384;

// Room for a point line in physical units.
constexpr std::size_t kPlacedLineRoom = 2 * kPlacedRoom + 8;

// One point line "x y 0" CR LF in physical units; returns the end.
char* PutPlacedPointLine(char* out, std::int64_t x, std::int64_t y, const Placement& placement) {
  // The identity placement needs no conversion, so the plain integer writer is used.
  if (placement.IsIdentity()) return PutPointLine(out, x, y);
  out = PutPlacedX(out, x, placement);
  *out++ = ' ';
  out = PutPlacedY(out, y, placement);
  std::memcpy(out, " 0\r\n", 4);
  return out + 4;
}

}  // namespace

// flip_height_ is the picture height when given, else the square's side 2^side_exponent: exponent
// 10 gives 1024. The header goes first; the POINTS line with 4 * cells is written here only when
// points are not shared, since the shared count is known only after the last cell.
MeshStream::MeshStream(OutputFile& file, std::int64_t cells, int side_exponent,
                       const MeshFileOptions& options)
    : file_(file),
      announced_(cells),
      flip_height_(options.picture_height != 0 ? options.picture_height
                                               : std::int64_t{1} << side_exponent),
      options_(options) {
  for (std::string_view header : vtk_text::kHeaderLines) Line(header);
  if (options_.shared_points) {
    numbering_.emplace(side_exponent);
    points_.emplace(file);
    connectivity_.emplace(file);
  } else {
    Line(vtk_text::PointsLine(4 * cells));
  }
  if (KeepsColours()) colours_.reserve(static_cast<std::size_t>(cells));
}

bool MeshStream::KeepsColours() const {
  return options_.cell_colours || options_.materials != nullptr;
}

void MeshStream::Line(std::string_view text) {
  file_.Write(text);
  file_.Write("\r\n");
}

void MeshStream::AddCell(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                         forms::TColor colour) {
  if (numbering_) {
    AddSharedCell(x0, y0, x1, y1);
  } else {
    // Mirrored, the cell's lower edge comes first: the corners stay counter-clockwise.
    if (options_.y_up) std::tie(y0, y1) = std::pair(flip_height_ - y1, flip_height_ - y0);
    // Room for four point lines; the placed writers may need more than plain integers.
    char lines[4 * kPlacedLineRoom];
    const char* end = options_.placement.IsIdentity() ? PutCornerLines(lines, x0, y0, x1, y1)
                                                      : PutPlacedCornerLines(lines, x0, y0, x1, y1);
    file_.Write(std::string_view(lines, static_cast<std::size_t>(end - lines)));
  }
  // Colours are pushed in the same order as the cells, so entry i of each cell-data array belongs
  // to cell i.
  if (KeepsColours()) colours_.push_back(colour);
  ++written_;
}

char* MeshStream::PutPlacedCornerLines(char* out, std::int64_t x0, std::int64_t y0, std::int64_t x1,
                                       std::int64_t y1) const {
  for (const Corner& corner : CornersInFileOrder(x0, y0, x1, y1, false))
    out = PutPlacedPointLine(out, corner.x, corner.y, options_.placement);
  return out;
}

void MeshStream::AddSharedCell(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
  // StartCell comes before any Number call for this cell's corners.
  numbering_->StartCell(x0, y0, x1, y1);
  char points[4 * kPlacedLineRoom];
  char* points_end = points;
  // Starts with the vertex count '4'; room for four entries of a space and up to 20 characters,
  // then CR LF.
  char cell[2 + 4 * 21 + 2] = {'4'};
  char* cell_end = cell + 1;
  // Numbering uses the unflipped corners; only the written y is mirrored by FileY, and y_up
  // changes the corner order so the cell stays counter-clockwise. A point line is written only the
  // first time its corner is numbered, while every corner's index goes into the cell line.
  for (const Corner& corner : CornersInFileOrder(x0, y0, x1, y1, options_.y_up)) {
    const auto [index, first_use] = numbering_->Number(corner.x, corner.y);
    if (first_use)
      points_end = PutPlacedPointLine(
          points_end, corner.x, FileY(corner.y, flip_height_, options_.y_up), options_.placement);
    *cell_end++ = ' ';
    cell_end = std::to_chars(cell_end, cell + sizeof cell, index).ptr;
  }
  *cell_end++ = '\r';
  *cell_end++ = '\n';
  // Each cell adds its new points and its connectivity line to the two spools, in cell order.
  points_->Write(std::string_view(points, static_cast<std::size_t>(points_end - points)));
  connectivity_->Write(std::string_view(cell, static_cast<std::size_t>(cell_end - cell)));
}

void MeshStream::Finish() {
  // The POINTS line written up front promised this many cells, so any other count ends here with a
  // logic_error before more is written.
  if (written_ != announced_)
    throw std::logic_error("the scan wrote " + std::to_string(written_) + " cells, not " +
                           std::to_string(announced_));
  if (numbering_) {
    // The shared POINTS count is the number of distinct corners numbered; the spooled point lines
    // follow it.
    Line(vtk_text::PointsLine(numbering_->Count()));
    points_->CopyTo(file_);
  }
  Line(vtk_text::CellsLine(written_));
  WriteConnectivity();
  Line(vtk_text::CellTypesLine(written_));
  WriteCellTypes();
  if (KeepsColours()) WriteCellData();
}

void MeshStream::WriteConnectivity() {
  if (connectivity_) {
    connectivity_->CopyTo(file_);
    return;
  }
  // Without shared points cell i uses points 4i to 4i+3, so connectivity is generated from the
  // cell number alone, piece by piece.
  for (std::int64_t first = 0; first < written_; first += kCellsPerPiece) {
    pending_.clear();
    vtk_text::AppendConnectivity(pending_, first, std::min(kCellsPerPiece, written_ - first));
    file_.Write(pending_);
  }
}

void MeshStream::WriteCellTypes() {
  for (std::int64_t done = 0; done < written_; done += kCellsPerPiece) {
    pending_.clear();
    vtk_text::AppendCellTypes(pending_, std::min(kCellsPerPiece, written_ - done));
    file_.Write(pending_);
  }
}

// The picture's colours as cell data: the channels as unsigned char scalars
// 0..255 (which VTK reads as COLOR_SCALARS would give them, and meshio reads
// too), and the colour value as an integer scalar.
void MeshStream::WriteCellData() {
  LineText data;
  data << "CELL_DATA " << written_;
  Line(data.View());
  if (options_.cell_colours) WriteCellColours();
  if (options_.materials) WriteMaterials();
}

// Each cell's material number, as an integer scalar.
void MeshStream::WriteMaterials() {
  Line("SCALARS material int 1");
  Line("LOOKUP_TABLE default");
  for (forms::TColor c : colours_) {
    LineText line;
    // Each kept colour is turned into its material number by the options' materials.
    line << std::int64_t{options_.materials->IdOf(c)} << "\r\n";
    file_.Write(line.View());
  }
}

void MeshStream::WriteCellColours() {
  Line("SCALARS rgb unsigned_char 3");
  Line("LOOKUP_TABLE default");
  for (forms::TColor c : colours_) {
    char line[3 * 4 + 2 + 8];
    // Channels are written low byte first: colour 0x336699 gives "153 102 51".
    char* end = PutCoordinate(line, c & 0xFF);
    *end++ = ' ';
    end = PutCoordinate(end, (c >> 8) & 0xFF);
    *end++ = ' ';
    end = PutCoordinate(end, (c >> 16) & 0xFF);
    *end++ = '\r';
    *end++ = '\n';
    file_.Write(std::string_view(line, static_cast<std::size_t>(end - line)));
  }
  // A second array holds the whole colour value as one integer per cell.
  Line("SCALARS colour int 1");
  Line("LOOKUP_TABLE default");
  for (forms::TColor c : colours_) {
    LineText line;
    line << c << "\r\n";
    file_.Write(line.View());
  }
}

// Distinct corners when points are shared, otherwise four per cell written.
std::int64_t MeshStream::Points() const { return numbering_ ? numbering_->Count() : 4 * written_; }

}  // namespace quadmesh
