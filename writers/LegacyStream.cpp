#include "writers/LegacyStream.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <tuple>
#include <utility>

#include "core/BoundaryTags.h"
#include "core/CellCorners.h"
#include "core/Materials.h"
#include "writers/BoundaryFieldNames.h"
#include "writers/DecimalText.h"
#include "writers/LineText.h"
#include "writers/PlacedText.h"
#include "writers/PointLinesThreads.h"
#include "writers/PropertyFields.h"
#include "writers/QuadCells.h"
#include "writers/VtkText.h"

namespace quadmesh::writers {

namespace {

constexpr std::int64_t kCellsPerPiece = 16384;
// Fewer cells are not worth a thread for the sections after the points.
constexpr std::int64_t kCellsAheadAtLeast = 16384;

// Room for a point line in physical units.
constexpr std::size_t kPlacedLineRoom = 2 * kPlacedRoom + 8;

// One point line "x y 0" CR LF in the file's coordinates, the corner in the
// placement's units; returns the end.
char* PutPlacedPointLine(char* out, std::int64_t x, std::int64_t y,
                         const PlacedCoordinates& placed) {
  out = placed.PutX(out, x);
  *out++ = ' ';
  out = placed.PutY(out, y);
  std::memcpy(out, " 0\r\n", 4);
  return out + 4;
}

}  // namespace

std::optional<PointsTextSize> PointsTextSize::For(const MeshFileOptions& options,
                                                  int side_exponent) {
  if (options.format != MeshFormat::kLegacy || options.shared_points || options.pieces ||
      options.boundaries != nullptr || !options.placement.IsIdentity())
    return std::nullopt;
  return PointsTextSize(options.y_up, FlipHeight(options, side_exponent));
}

// The same corners as LegacyStream::AddCell writes.
void PointsTextSize::AddCell(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                             Colour) {
  if (y_up_) std::tie(y0, y1) = std::pair(flip_height_ - y1, flip_height_ - y0);
  if (cells_ % PointLinesThreads::kCellsPerBatch == 0) marks_.push_back(bytes_);
  bytes_ += CornerLinesSize(x0, y0, x1, y1);
  ++cells_;
}

LegacyStream::LegacyStream(ByteSink& file, const SpoolPlace& spools, std::int64_t cells,
                           int side_exponent, const MeshFileOptions& options)
    : file_(file),
      announced_(cells),
      flip_height_(FlipHeight(options, side_exponent)),
      options_(options),
      placed_(options.placement, options.pieces ? 1 : 0),
      point_type_(
          placed_.ExactInFloat32((std::int64_t{1} << side_exponent) << (options.pieces ? 1 : 0))
              ? "float"
              : "double") {
  if (options_.pieces) {
    options_.shared_points = true;
    ++side_exponent;
  }
  // The lines' ends are the cells' corners: one point each.
  if (options_.boundaries) options_.shared_points = true;
  for (std::string_view header : vtk_text::kHeaderLines) Line(header);
  if (options_.boundaries) {
    lines_.emplace(spools);
    line_tags_.emplace(spools);
    if (options_.boundaries->NamedSides()) line_sides_.emplace(spools);
  }
  if (options_.shared_points) {
    numbering_.emplace(side_exponent);
    points_.emplace(spools);
    connectivity_.emplace(spools);
    if (options_.pieces) types_.emplace(spools);
  } else {
    Line(vtk_text::PointsLine(4 * cells, point_type_));
    StartCellsAhead(cells);
  }
  if (KeepsColours()) colours_.reserve(static_cast<std::size_t>(cells));
}

LegacyStream::~LegacyStream() = default;

// With the points' text measured, the sections after it are written on a
// second thread while the scan runs: the cells' text costs about as much as
// the points'. Not for a sink that must take its bytes in order (a pipe, a tap).
void LegacyStream::StartCellsAhead(std::int64_t cells) {
  if (options_.points_text < 0 || cells < kCellsAheadAtLeast) return;
  points_end_ = file_.Position() + static_cast<std::uint64_t>(options_.points_text);
  std::unique_ptr<ByteSink> ahead = file_.WriterAt(points_end_);
  if (!ahead) return;
  try {
    ahead_ = std::make_unique<QuadCellsAhead>(std::move(ahead), cells);
    // The scan then only hands each cell's corners over: on a busy machine
    // each thread gets its share of the cores.
    if (options_.points_text_marks != nullptr)
      points_threads_ = std::make_unique<PointLinesThreads>(
          file_, file_.Position(), *options_.points_text_marks, options_.points_text);
  } catch (const std::system_error&) {
    // No thread to be had: what has none is written in sequence.
  }
}

char* LegacyStream::PointsRoom(std::size_t size) {
  if (static_cast<std::size_t>(points_room_end_ - points_at_) < size) {
    EndPoints();
    points_at_ = file_.Space(ByteSink::kSpaceLimit);
    points_room_end_ = points_at_ + ByteSink::kSpaceLimit;
  }
  return points_at_;
}

void LegacyStream::EndPoints() {
  if (points_at_ != nullptr) file_.Wrote(points_at_);
  points_at_ = points_room_end_ = nullptr;
}

bool LegacyStream::KeepsColours() const {
  return options_.cell_colours || options_.materials != nullptr;
}

// The dataset's field data, when there is some, after the cells' types: there
// both VTK and meshio read it as the dataset's (meshio takes a FIELD right
// after DATASET for the dataset's own description, and VTK keeps only the last
// FIELD section of a dataset, so there is one). The boundary tags' names,
// an int array a tag, named by it, holding the value the lines of that tag
// have in the "boundary" array (and the sides' names with their "side"
// values); then the materials' properties, a double array of (material
// number, value) pairs a property (PropertyFields).
void LegacyStream::WriteFieldData() {
  const std::vector<PropertyField> properties = PropertyFields(options_.materials);
  const int names = options_.boundaries ? FieldNameCount(*options_.boundaries) : 0;
  if (!options_.boundaries && properties.empty()) return;
  LineText field;
  field << "FIELD FieldData " << std::int64_t{names} + std::int64_t(properties.size());
  Line(field.View());
  if (options_.boundaries)
    ForEachFieldName(*options_.boundaries, [&](const std::string& name, int value) {
      Line(name + " 1 1 int");
      LineText text;
      text << std::int64_t{value};
      Line(text.View());
    });
  for (const PropertyField& property : properties) {
    LineText head;
    head << property.name << " 2 " << std::int64_t(property.pairs.size()) << " double";
    Line(head.View());
    for (const std::string& pair : property.pairs) Line(pair);
  }
}

void LegacyStream::Line(std::string_view text) {
  file_.Write(text);
  file_.Write("\r\n");
}

void LegacyStream::AddCell(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                           Colour colour) {
  if (types_) {
    const std::array<Corner, 4> corners = BlockAsPiece(x0, y0, x1, y1);
    AddPiece(2 * x0, 2 * y0, 2 * x1, 2 * y1, corners.data(), 4, colour);
    return;
  }
  if (numbering_) {
    AddSharedCell(x0, y0, x1, y1);
  } else {
    // Mirrored, the cell's lower edge comes first: the corners stay counter-clockwise.
    if (options_.y_up) std::tie(y0, y1) = std::pair(flip_height_ - y1, flip_height_ - y0);
    if (points_threads_) {
      // Measured cells lie within a picture: their coordinates fit.
      points_threads_->Add(static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0),
                           static_cast<std::int32_t>(x1), static_cast<std::int32_t>(y1));
    } else {
      char* lines = PointsRoom(4 * kPlacedLineRoom);
      points_at_ = options_.placement.IsIdentity() ? PutCornerLines(lines, x0, y0, x1, y1)
                                                   : PutPlacedCornerLines(lines, x0, y0, x1, y1);
    }
  }
  if (KeepsColours()) colours_.push_back(colour);
  ++written_;
}

char* LegacyStream::PutPlacedCornerLines(char* out, std::int64_t x0, std::int64_t y0,
                                         std::int64_t x1, std::int64_t y1) const {
  for (const Corner& corner : CornersInFileOrder(x0, y0, x1, y1, false))
    out = PutPlacedPointLine(out, corner.x, corner.y, placed_);
  return out;
}

void LegacyStream::AddSharedCell(std::int64_t x0, std::int64_t y0, std::int64_t x1,
                                 std::int64_t y1) {
  numbering_->StartCell(x0, y0, x1, y1);
  PutSharedCell(CornersInFileOrder(x0, y0, x1, y1, options_.y_up).data(), 4);
}

void LegacyStream::AddPiece(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                            const Corner* corners, int count, Colour colour) {
  if (!types_) throw std::logic_error("pieces written to a file opened for blocks");
  numbering_->StartCell(x0, y0, x1, y1);
  PutSharedCell(PieceInFileOrder(corners, count, options_.y_up).data(), count);
  types_->Write(count == 3 ? "5\r\n" : "9\r\n");
  connectivity_size_ += count + 1;
  if (KeepsColours()) colours_.push_back(colour);
  ++written_;
}

// Numbers the corners (new points go to the points' spool) and writes the
// connectivity line.
void LegacyStream::PutSharedCell(const Corner* corners, int count) {
  char points[kCornerLinesRoom + 4 * kPlacedLineRoom];
  char* points_end = points;
  char cell[2 + 4 * 21 + 2] = {static_cast<char>('0' + count)};
  char* cell_end = cell + 1;
  for (int i = 0; i < count; ++i) {
    *cell_end++ = ' ';
    cell_end =
        std::to_chars(cell_end, cell + sizeof cell, NumberCorner(corners[i], points_end)).ptr;
  }
  *cell_end++ = '\r';
  *cell_end++ = '\n';
  points_->Write(std::string_view(points, static_cast<std::size_t>(points_end - points)));
  connectivity_->Write(std::string_view(cell, static_cast<std::size_t>(cell_end - cell)));
}

std::int64_t LegacyStream::NumberCorner(const Corner& corner, char*& points) {
  const auto [index, first_use] = numbering_->Number(corner.x, corner.y);
  const std::int64_t y = FileY(corner.y, flip_height_, options_.y_up);
  if (first_use) {
    if (options_.placement.IsIdentity())
      points = types_ ? PutHalfPointLine(points, corner.x, y) : PutPointLine(points, corner.x, y);
    else
      points = PutPlacedPointLine(points, corner.x, y, placed_);
  }
  return index;
}

void LegacyStream::AddBoundary(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                               int tag, const SegmentOwner&) {
  if (!lines_) throw std::logic_error("a boundary line written to a file opened without them");
  // Blocks' corners are numbered in whole pixels, pieces' in half pixels.
  const int shift = types_ ? 0 : 1;
  const Corner ends[2] = {{x0 >> shift, y0 >> shift}, {x1 >> shift, y1 >> shift}};
  char points[2 * kPlacedLineRoom];
  char* points_end = points;
  LineText line;
  line << "2 " << NumberCorner(ends[0], points_end) << " " << NumberCorner(ends[1], points_end)
       << "\r\n";
  points_->Write(std::string_view(points, static_cast<std::size_t>(points_end - points)));
  lines_->Write(line.View());
  LineText value;
  value << std::int64_t{tag + 1} << "\r\n";
  line_tags_->Write(value.View());
  if (line_sides_) {
    const char side[3] = {
        static_cast<char>('0' + BoundaryTags::SideNumber(options_.boundaries->At(tag).outer)), '\r',
        '\n'};
    line_sides_->Write(std::string_view(side, sizeof side));
  }
  ++line_count_;
}

void LegacyStream::Finish() {
  if (written_ != announced_)
    throw std::logic_error("the scan wrote " + std::to_string(written_) + " cells, not " +
                           std::to_string(announced_));
  if (options_.boundaries && line_count_ != options_.boundaries->Segments())
    throw std::logic_error("the export wrote " + std::to_string(line_count_) +
                           " boundary lines, not " +
                           std::to_string(options_.boundaries->Segments()));
  if (points_threads_) {
    points_threads_->Finish();
    points_threads_.reset();
    file_.SkipTo(points_end_);  // past the lines the threads wrote
  }
  EndPoints();
  if (numbering_) {
    Line(vtk_text::PointsLine(numbering_->Count(), point_type_));
    points_->CopyTo(file_);
  }
  WriteCells();
  WriteFieldData();
  if (KeepsColours() || lines_) WriteCellData();
}

// The CELLS and CELL_TYPES sections: the area cells (from their spools with
// shared points), then the boundary lines.
void LegacyStream::WriteCells() {
  if (ahead_) {
    if (file_.Position() != points_end_)
      throw std::logic_error("the points' text is not the size the count walk measured");
    file_.SkipTo(points_end_ + ahead_->Finish());
    ahead_.reset();
    return;
  }
  if (!connectivity_) {
    PutQuadCells(file_, written_);
    return;
  }
  const std::int64_t cells = written_ + line_count_;
  if (types_ || lines_)
    Line(
        vtk_text::CellsLine(cells, (types_ ? connectivity_size_ : 5 * written_) + 3 * line_count_));
  else
    Line(vtk_text::CellsLine(written_));
  connectivity_->CopyTo(file_);
  if (lines_) lines_->CopyTo(file_);
  Line(vtk_text::CellTypesLine(cells));
  if (types_)
    types_->CopyTo(file_);
  else
    WriteCellTypes();
  RepeatLine("3", line_count_);  // VTK_LINE
}

void LegacyStream::WriteCellTypes() {
  for (std::int64_t done = 0; done < written_; done += kCellsPerPiece) {
    const std::int64_t count = std::min(kCellsPerPiece, written_ - done);
    char* out = file_.Space(3 * static_cast<std::size_t>(count));
    file_.Wrote(vtk_text::PutCellTypes(out, count));
  }
}

// The picture's colours as cell data: the channels as unsigned char scalars
// 0..255 (which VTK reads as COLOR_SCALARS would give them, and meshio reads
// too), and the colour value as an integer scalar.
void LegacyStream::WriteCellData() {
  LineText data;
  data << "CELL_DATA " << written_ + line_count_;
  Line(data.View());
  if (options_.cell_colours) WriteCellColours();
  if (options_.materials) WriteMaterials();
  if (lines_) WriteBoundaryData();
}

// `count` lines of `text`, for the line cells' values.
void LegacyStream::RepeatLine(std::string_view text, std::int64_t count) {
  for (std::int64_t done = 0; done < count; done += kCellsPerPiece) {
    pending_.clear();
    for (std::int64_t i = 0; i < std::min(kCellsPerPiece, count - done); ++i) {
      pending_ += text;
      pending_ += "\r\n";
    }
    file_.Write(pending_);
  }
}

// Each cell's material number, as an integer scalar; 0 on the lines.
void LegacyStream::WriteMaterials() {
  Line("SCALARS material int 1");
  Line("LOOKUP_TABLE default");
  for (Colour c : colours_) {
    LineText line;
    line << std::int64_t{options_.materials->IdOf(c)} << "\r\n";
    file_.Write(line.View());
  }
  RepeatLine("0", line_count_);
}

// The lines' tags (their place + 1, as the field data names them); 0 on the
// area cells.
void LegacyStream::WriteBoundaryData() {
  Line("SCALARS boundary int 1");
  Line("LOOKUP_TABLE default");
  RepeatLine("0", written_);
  line_tags_->CopyTo(file_);
  if (!line_sides_) return;
  // The side a line lies on: 1 left, 2 right, 3 top, 4 bottom; 0 elsewhere.
  Line("SCALARS side int 1");
  Line("LOOKUP_TABLE default");
  RepeatLine("0", written_);
  line_sides_->CopyTo(file_);
}

void LegacyStream::WriteCellColours() {
  Line("SCALARS rgb unsigned_char 3");
  Line("LOOKUP_TABLE default");
  for (Colour c : colours_) {
    char line[3 * 4 + 2 + 8];
    char* end = PutCoordinate(line, c & 0xFF);
    *end++ = ' ';
    end = PutCoordinate(end, (c >> 8) & 0xFF);
    *end++ = ' ';
    end = PutCoordinate(end, (c >> 16) & 0xFF);
    *end++ = '\r';
    *end++ = '\n';
    file_.Write(std::string_view(line, static_cast<std::size_t>(end - line)));
  }
  RepeatLine("0 0 0", line_count_);
  Line("SCALARS colour int 1");
  Line("LOOKUP_TABLE default");
  for (Colour c : colours_) {
    LineText line;
    line << c << "\r\n";
    file_.Write(line.View());
  }
  RepeatLine("0", line_count_);
}

std::int64_t LegacyStream::Points() const {
  return numbering_ ? numbering_->Count() : 4 * written_;
}

}  // namespace quadmesh::writers
