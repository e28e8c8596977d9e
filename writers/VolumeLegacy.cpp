#include "writers/VolumeLegacy.h"

#include <charconv>

#include "writers/LineText.h"
#include "writers/VtkText.h"

namespace quadmesh::writers {

namespace {

constexpr std::int64_t kLinesAPiece = 16384;

// "12" CR LF: a cell's type line.
void PutTypeLine(SpoolFile& spool, CellShape shape) {
  LineText line;
  line << std::int64_t{static_cast<int>(shape)} << "\r\n";
  spool.Write(line.View());
}

}  // namespace

VolumeLegacy::VolumeLegacy(ByteSink& file, const SpoolPlace& spools)
    : VolumeWriter("VTK legacy", 17, false), file_(file), spools_(spools) {}

void VolumeLegacy::Line(std::string_view text) {
  file_.Write(text);
  file_.Write("\r\n");
}

void VolumeLegacy::Open() {
  coordinates_.emplace(Header());
  for (std::string_view header : vtk_text::kHeaderLines) Line(header);
  for (auto* spool :
       {&points_, &cells_, &cell_types_, &materials_, &faces_, &face_types_, &face_tags_})
    spool->emplace(spools_);
  if (NamedSides()) face_sides_.emplace(spools_);
}

// The dataset's field data, when there is some, after the cells' types,
// where VTK and meshio both read it as the dataset's (as the 2-D file has
// it): the tags' names, an int
// array a tag, named by it, holding the value the faces of that tag have in
// the "boundary" array; with the sides told apart the six sides' names with
// their "side" values; then the materials' properties, a double array of
// (material number, value) pairs a property (PropertyFields), as the 2-D
// file writes them.
void VolumeLegacy::WriteFieldData() {
  const auto& tags = Header().boundary_tags;
  const std::vector<PropertyField> properties = PropertyFields(NumberedMaterials());
  const std::size_t sides = NamedSides() ? kBoxSides : 0;
  if (tags.empty() && properties.empty()) return;
  LineText field;
  field << "FIELD FieldData " << std::int64_t(tags.size() + sides + properties.size());
  Line(field.View());
  const auto put_name = [&](const std::string& name, std::int64_t value) {
    Line(name + " 1 1 int");
    LineText text;
    text << value;
    Line(text.View());
  };
  for (std::size_t tag = 0; tag < tags.size(); ++tag) put_name(tags[tag], std::int64_t(tag + 1));
  for (std::size_t side = 1; side <= sides; ++side)
    put_name(BoxSideName(static_cast<int>(side)), std::int64_t(side));
  for (const PropertyField& property : properties) {
    LineText head;
    head << property.name << " 2 " << std::int64_t(property.pairs.size()) << " double";
    Line(head.View());
    for (const std::string& pair : property.pairs) Line(pair);
  }
}

void VolumeLegacy::Point(const HalfVoxels& point) {
  char line[3 * kPlacedRoom + 8];
  char* end = coordinates_->PutPoint(line, point, " ");
  *end++ = '\r';
  *end++ = '\n';
  points_->Write(std::string_view(line, static_cast<std::size_t>(end - line)));
}

std::int64_t VolumeLegacy::PutConnectivity(SpoolFile& spool, const PointIndex* points, int count) {
  char line[2 + 8 * 21 + 2];
  char* end = std::to_chars(line, line + 2, count).ptr;
  for (int i = 0; i < count; ++i) {
    *end++ = ' ';
    end = std::to_chars(end, line + sizeof line, points[i]).ptr;
  }
  *end++ = '\r';
  *end++ = '\n';
  spool.Write(std::string_view(line, static_cast<std::size_t>(end - line)));
  return count + 1;
}

void VolumeLegacy::Cell(CellShape shape, const PointIndex* points, int material) {
  connectivity_size_ += PutConnectivity(*cells_, points, PointsOf(shape));
  PutTypeLine(*cell_types_, shape);
  LineText id;
  id << std::int64_t{Header().materials[static_cast<std::size_t>(material)].id} << "\r\n";
  materials_->Write(id.View());
}

void VolumeLegacy::Face(CellShape shape, const PointIndex* points, int tag, std::int64_t, int) {
  connectivity_size_ += PutConnectivity(*faces_, points, PointsOf(shape));
  PutTypeLine(*face_types_, shape);
  LineText value;
  value << std::int64_t{tag + 1} << "\r\n";
  face_tags_->Write(value.View());
  if (face_sides_) {
    const char side[3] = {static_cast<char>('0' + SideOf(tag)), '\r', '\n'};
    face_sides_->Write(std::string_view(side, sizeof side));
  }
}

// `count` lines of `text`, for the values of the cells that have none.
void VolumeLegacy::RepeatLine(std::string_view text, std::int64_t count) {
  std::string piece;
  for (std::int64_t done = 0; done < count; done += kLinesAPiece) {
    piece.clear();
    for (std::int64_t i = 0; i < std::min(kLinesAPiece, count - done); ++i) {
      piece += text;
      piece += "\r\n";
    }
    file_.Write(piece);
  }
}

void VolumeLegacy::Close() {
  const std::int64_t all = Cells() + Faces();
  Line(vtk_text::PointsLine(Points(), coordinates_->ExactInFloat32() ? "float" : "double"));
  points_->CopyTo(file_);
  Line(vtk_text::CellsLine(all, connectivity_size_));
  cells_->CopyTo(file_);
  faces_->CopyTo(file_);
  Line(vtk_text::CellTypesLine(all));
  cell_types_->CopyTo(file_);
  face_types_->CopyTo(file_);
  WriteFieldData();
  LineText data;
  data << "CELL_DATA " << all;
  Line(data.View());
  Line(IdsFitInt32() ? "SCALARS material int 1" : "SCALARS material unsigned_int 1");
  Line("LOOKUP_TABLE default");
  materials_->CopyTo(file_);
  RepeatLine("0", Faces());
  if (Header().boundary_tags.empty()) return;
  Line("SCALARS boundary int 1");
  Line("LOOKUP_TABLE default");
  RepeatLine("0", Cells());
  face_tags_->CopyTo(file_);
  if (!face_sides_) return;
  // The box's side a face lies on: 1 left ... 6 back; 0 elsewhere.
  Line("SCALARS side int 1");
  Line("LOOKUP_TABLE default");
  RepeatLine("0", Cells());
  face_sides_->CopyTo(file_);
}

}  // namespace quadmesh::writers
