#include "vtk/MeshStream.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <stdexcept>

#include "vtk/DecimalText.h"
#include "vtk/LineText.h"
#include "vtk/VtkText.h"

namespace quadmesh {

namespace {

constexpr std::int64_t kCellsPerPiece = 16384;

// A channel of 0..255 as the float 0..1 that colour scalars hold in ASCII files.
const std::array<std::string, 256>& ChannelTexts() {
  static const std::array<std::string, 256> texts = [] {
    std::array<std::string, 256> result;
    for (int i = 0; i < 256; ++i) {
      char buffer[32];
      const auto end = std::to_chars(buffer, buffer + sizeof buffer, i / 255.0f).ptr;
      result[i].assign(buffer, end);
    }
    return result;
  }();
  return texts;
}

}  // namespace

MeshStream::MeshStream(quadmesh::OutputFile& file, std::int64_t cells, bool cell_colours)
    : file_(file), announced_(cells), cell_colours_(cell_colours) {
  for (std::string_view header : vtk_text::kHeaderLines) Line(header);
  Line(vtk_text::PointsLine(4 * cells));
  if (cell_colours_) colours_.reserve(static_cast<std::size_t>(cells));
}

void MeshStream::Line(std::string_view text) {
  file_.Write(text);
  file_.Write("\r\n");
}

void MeshStream::AddCell(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                         forms::TColor colour) {
  char lines[kCornerLinesRoom];
  const char* end = PutCornerLines(lines, x0, y0, x1, y1);
  file_.Write(std::string_view(lines, static_cast<std::size_t>(end - lines)));
  if (cell_colours_) colours_.push_back(colour);
  ++written_;
}

void MeshStream::Finish() {
  if (written_ != announced_)
    throw std::logic_error("the scan wrote " + std::to_string(written_) + " cells, not " +
                           std::to_string(announced_));
  Line(vtk_text::CellsLine(written_));
  for (std::int64_t first = 0; first < written_; first += kCellsPerPiece) {
    pending_.clear();
    vtk_text::AppendConnectivity(pending_, first, std::min(kCellsPerPiece, written_ - first));
    file_.Write(pending_);
  }
  Line(vtk_text::CellTypesLine(written_));
  for (std::int64_t done = 0; done < written_; done += kCellsPerPiece) {
    pending_.clear();
    vtk_text::AppendCellTypes(pending_, std::min(kCellsPerPiece, written_ - done));
    file_.Write(pending_);
  }
  if (cell_colours_) WriteCellColours();
}

// The picture's colours as cell data: RGB colour scalars, which ParaView shows
// as they are, and the colour value as an integer scalar.
void MeshStream::WriteCellColours() {
  LineText data;
  data << "CELL_DATA " << written_;
  Line(data.View());
  Line("COLOR_SCALARS rgb 3");
  const auto& channel = ChannelTexts();
  for (forms::TColor c : colours_) {
    pending_.clear();
    pending_ += channel[c & 0xFF];
    pending_ += ' ';
    pending_ += channel[(c >> 8) & 0xFF];
    pending_ += ' ';
    pending_ += channel[(c >> 16) & 0xFF];
    pending_ += "\r\n";
    file_.Write(pending_);
  }
  Line("SCALARS colour int 1");
  Line("LOOKUP_TABLE default");
  for (forms::TColor c : colours_) {
    LineText line;
    line << c << "\r\n";
    file_.Write(line.View());
  }
}

}  // namespace quadmesh
