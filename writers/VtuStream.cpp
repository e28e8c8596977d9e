#include "writers/VtuStream.h"

#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/BoundaryTags.h"
#include "core/CellCorners.h"
#include "writers/BoundaryFieldNames.h"
#include "writers/LineText.h"
#include "writers/PropertyFields.h"

namespace quadmesh::writers {

namespace {

constexpr std::uint8_t kVtkQuad = 9;
constexpr std::uint8_t kVtkTriangle = 5;
constexpr std::uint8_t kVtkLine = 3;

// A boundary line as it waits in its spool.
struct LineRecord {
  std::int64_t ends[2];
  std::int64_t tag;
};

// The corners the cells list, and the lines' two ends.
std::int64_t ConnectivitySize(std::int64_t cells, const MeshFileOptions& options) {
  return 4 * cells + (options.boundaries != nullptr ? 2 * options.boundaries->Segments() : 0);
}

std::unique_ptr<BlockCompressor> MakeCompressor(Compression compression) {
  if (compression == Compression::kNone) return nullptr;
  return std::make_unique<BlockCompressor>(compression, std::thread::hardware_concurrency());
}

const char* CompressorName(Compression compression) {
  switch (compression) {
    case Compression::kZlib:
      return " compressor=\"vtkZLibDataCompressor\"";
    case Compression::kLz4:
      return " compressor=\"vtkLZ4DataCompressor\"";
    case Compression::kNone:
      break;
  }
  return "";
}

}  // namespace

VtuStream::VtuStream(ByteSink& file, const SpoolPlace& spools, std::int64_t cells,
                     int side_exponent, const MeshFileOptions& options)
    : file_(file),
      announced_(cells),
      flip_height_(FlipHeight(options, side_exponent)),
      options_(options),
      placed_(options.placement, options.pieces ? 1 : 0),
      wide_points_(
          !placed_.ExactInFloat32((std::int64_t{1} << side_exponent) << (options.pieces ? 1 : 0))),
      wide_indices_(ConnectivitySize(cells, options) > std::numeric_limits<std::int32_t>::max()),
      compressor_(MakeCompressor(options.compression)),
      points_("Points", wide_points_ ? "Float64" : "Float32", 3, spools, compressor_.get()),
      connectivity_("connectivity", wide_indices_ ? "Int64" : "Int32", 1, spools,
                    compressor_.get()),
      offsets_("offsets", wide_indices_ ? "Int64" : "Int32", 1, spools, compressor_.get(),
               BlockCompressor::Content::kArithmetic),
      types_("types", "UInt8", 1, spools, compressor_.get()) {
  // The lines' ends are the cells' corners: one point each.
  if (options.pieces)
    numbering_.emplace(side_exponent + 1);
  else if (options.shared_points || options.boundaries)
    numbering_.emplace(side_exponent);
  for (const VtuCellArray& kind : kVtuCellArrays)
    if (kind.present(options))
      cell_data_.push_back(
          {&kind, std::make_unique<AppendedArray>(kind.name, kind.type, kind.components, spools,
                                                  compressor_.get())});
  if (options.boundaries) lines_.emplace(spools);
}

// Blocks still in the compressor's hands refer to the arrays: they go first.
VtuStream::~VtuStream() { compressor_.reset(); }

void VtuStream::PutIndices(const std::int64_t* indices, int count) {
  const auto n = static_cast<std::size_t>(count);
  if (wide_indices_) {
    connectivity_.Append(indices, n * sizeof indices[0]);
    return;
  }
  std::int32_t narrow[4];
  for (std::size_t i = 0; i < n; ++i) narrow[i] = static_cast<std::int32_t>(indices[i]);
  connectivity_.Append(narrow, n * sizeof narrow[0]);
}

void VtuStream::AddCell(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                        Colour colour) {
  if (options_.pieces) {
    const std::array<Corner, 4> corners = BlockAsPiece(x0, y0, x1, y1);
    AddPiece(2 * x0, 2 * y0, 2 * x1, 2 * y1, corners.data(), 4, colour);
    return;
  }
  if (numbering_) numbering_->StartCell(x0, y0, x1, y1);
  PutCell(CornersInFileOrder(x0, y0, x1, y1, options_.y_up).data(), 4, colour);
}

void VtuStream::AddPiece(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                         const Corner* corners, int count, Colour colour) {
  if (!options_.pieces) throw std::logic_error("pieces written to a file opened for blocks");
  numbering_->StartCell(x0, y0, x1, y1);
  PutCell(PieceInFileOrder(corners, count, options_.y_up).data(), count, colour);
}

void VtuStream::PutCell(const Corner* corners, int count, Colour colour) {
  // The cell's values are gathered here and appended once an array.
  Corner new_corners[4];
  std::int64_t indices[4];
  int new_points = 0;
  for (int i = 0; i < count; ++i) {
    const Corner& corner = corners[i];
    bool new_point = true;
    if (numbering_) {
      const auto numbered = numbering_->Number(corner.x, corner.y);
      indices[i] = numbered.index;
      new_point = numbered.first_use;
    } else {
      indices[i] = connectivity_size_ + i;  // points of its own
    }
    if (new_point) new_corners[new_points++] = corner;
  }
  PutPoints(new_corners, new_points);
  PutIndices(indices, count);
  // Offsets and types go out with the cell, so that their compression overlaps the scan.
  connectivity_size_ += count;
  if (wide_indices_)
    offsets_.Put(connectivity_size_);
  else
    offsets_.Put(static_cast<std::int32_t>(connectivity_size_));
  types_.Put(count == 3 ? kVtkTriangle : kVtkQuad);
  for (CellData& data : cell_data_) data.kind->put_cell(*data.array, colour, options_);
  ++written_;
}

std::int64_t VtuStream::NumberCorner(const Corner& corner) {
  const auto numbered = numbering_->Number(corner.x, corner.y);
  if (numbered.first_use) PutPoints(&corner, 1);
  return numbered.index;
}

void VtuStream::PutPoints(const Corner* corners, int count) {
  if (wide_points_)
    PutPointsAs<double>(corners, count);
  else
    PutPointsAs<float>(corners, count);
}

template <class Real>
void VtuStream::PutPointsAs(const Corner* corners, int count) {
  Real points[4][3] = {};
  for (int i = 0; i < count; ++i) {
    points[i][0] = static_cast<Real>(placed_.X(corners[i].x));
    points[i][1] = static_cast<Real>(placed_.Y(FileY(corners[i].y, flip_height_, options_.y_up)));
  }
  points_.Append(points, static_cast<std::size_t>(count) * sizeof points[0]);
}

void VtuStream::AddBoundary(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                            int tag, const SegmentOwner&) {
  if (!lines_) throw std::logic_error("a boundary line written to a file opened without them");
  // Blocks' corners are numbered in whole pixels, pieces' in half pixels.
  const int shift = options_.pieces ? 0 : 1;
  const LineRecord line{
      {NumberCorner({x0 >> shift, y0 >> shift}), NumberCorner({x1 >> shift, y1 >> shift})}, tag};
  lines_->Write(std::string_view(reinterpret_cast<const char*>(&line), sizeof line));
  ++line_count_;
}

void VtuStream::PutBoundaryLines() {
  std::string partial;  // a record cut between two pieces of the spool
  lines_->ReadBack([&](std::string_view piece) {
    partial.append(piece);
    std::size_t at = 0;
    for (; at + sizeof(LineRecord) <= partial.size(); at += sizeof(LineRecord)) {
      LineRecord line;
      std::memcpy(&line, partial.data() + at, sizeof line);
      PutLine(line.ends, static_cast<std::int32_t>(line.tag));
    }
    partial.erase(0, at);
  });
}

void VtuStream::PutLine(const std::int64_t ends[2], std::int32_t tag) {
  PutIndices(ends, 2);
  connectivity_size_ += 2;
  if (wide_indices_)
    offsets_.Put(connectivity_size_);
  else
    offsets_.Put(static_cast<std::int32_t>(connectivity_size_));
  types_.Put(kVtkLine);
  for (CellData& data : cell_data_) data.kind->put_line(*data.array, tag, options_);
}

void VtuStream::Finish() {
  if (written_ != announced_)
    throw std::logic_error("the scan wrote " + std::to_string(written_) + " cells, not " +
                           std::to_string(announced_));
  if (lines_) {
    if (line_count_ != options_.boundaries->Segments())
      throw std::logic_error("the export wrote " + std::to_string(line_count_) +
                             " boundary lines, not " +
                             std::to_string(options_.boundaries->Segments()));
    PutBoundaryLines();
  }
  for (AppendedArray* array : ArraysInFileOrder()) array->Close();
  if (compressor_) compressor_->Drain();
  if (options_.appended_data)
    WriteAppended();
  else
    WriteXml([this](AppendedArray& array) { array.WriteInlineElement(file_); });
  file_.Write("</VTKFile>\n");
}

std::vector<AppendedArray*> VtuStream::ArraysInFileOrder() {
  std::vector<AppendedArray*> order = {&points_, &connectivity_, &offsets_, &types_};
  for (CellData& data : cell_data_) order.push_back(data.array.get());
  return order;
}

void VtuStream::WriteXml(const std::function<void(AppendedArray&)>& element) {
  const std::int64_t points = Points();
  std::string xml = "<?xml version=\"1.0\"?>\n";
  xml += "<VTKFile type=\"UnstructuredGrid\" version=\"1.0\" byte_order=\"LittleEndian\"";
  xml += " header_type=\"UInt64\"";
  xml += CompressorName(options_.compression);
  xml += ">\n  <UnstructuredGrid>\n";
  xml += FieldData();
  LineText piece;
  piece << "    <Piece NumberOfPoints=\"" << points << "\" NumberOfCells=\""
        << written_ + line_count_ << "\">\n";
  xml += piece.View();
  const auto put_elements = [&](const char* open, const std::vector<AppendedArray*>& arrays,
                                const char* close) {
    xml += open;
    for (AppendedArray* array : arrays) {
      file_.Write(xml + "        ");
      element(*array);
      xml.assign(1, '\n');
    }
    xml += close;
  };
  put_elements("      <Points>\n", {&points_}, "      </Points>\n");
  put_elements("      <Cells>\n", {&connectivity_, &offsets_, &types_}, "      </Cells>\n");
  // The first cell array is the active scalars, as in the legacy file: rgb when
  // the colours are there, since they are what a viewer shows.
  std::vector<AppendedArray*> cell_data;
  for (CellData& data : cell_data_) cell_data.push_back(data.array.get());
  if (!cell_data.empty()) {
    const std::string open =
        std::string("      <CellData Scalars=\"") + cell_data_.front().kind->name + "\">\n";
    put_elements(open.c_str(), cell_data, "      </CellData>\n");
  }
  file_.Write(xml + "    </Piece>\n  </UnstructuredGrid>\n");
}

// The grid's field data, when there is some: the boundary tags' names, an
// Int32 array a tag, named by it, holding the value the lines of that tag have
// in the "boundary" array (with the sides told apart, one a side, "left", with
// its "side" value); then the materials' properties, a Float64 array of
// (material number, value) pairs a property (PropertyFields).
std::string VtuStream::FieldData() const {
  const std::vector<PropertyField> properties = PropertyFields(options_.materials);
  if (!options_.boundaries && properties.empty()) return {};
  std::string xml = "    <FieldData>\n";
  if (options_.boundaries)
    ForEachFieldName(*options_.boundaries, [&](const std::string& name, int value) {
      LineText text;
      text << std::int64_t{value};
      xml += "      <DataArray type=\"Int32\" Name=\"" + name +
             "\" NumberOfTuples=\"1\" format=\"ascii\">" + std::string(text.View()) +
             "</DataArray>\n";
    });
  for (const PropertyField& property : properties) {
    xml += "      <DataArray type=\"Float64\" Name=\"" + std::string(property.name) +
           "\" NumberOfComponents=\"2\" NumberOfTuples=\"" + std::to_string(property.pairs.size()) +
           "\" format=\"ascii\">";
    for (std::size_t i = 0; i < property.pairs.size(); ++i)
      xml += (i == 0 ? "" : " ") + property.pairs[i];
    xml += "</DataArray>\n";
  }
  return xml + "    </FieldData>\n";
}

// The arrays' elements give their offsets in the appended data that follows.
void VtuStream::WriteAppended() {
  std::uint64_t offset = 0;
  WriteXml([&](AppendedArray& array) {
    file_.Write(array.Element(offset));
    offset += array.EncodedSize();
  });
  file_.Write("  <AppendedData encoding=\"raw\">\n   _");
  for (AppendedArray* array : ArraysInFileOrder()) array->WriteEncoded(file_);
  file_.Write("\n  </AppendedData>\n");
}

std::int64_t VtuStream::Points() const {
  return numbering_ ? numbering_->Count() : connectivity_size_;
}

}  // namespace quadmesh::writers
