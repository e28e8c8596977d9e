#include "writers/VolumeVtu.h"

#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>

#include "writers/LineText.h"
#include "writers/SpoolRecords.h"

namespace quadmesh::writers {

namespace {

// A boundary face as it waits in its spool.
struct FaceRecord {
  std::int64_t points[4];
  std::int32_t shape;
  std::int32_t tag;
};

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

// Whether the connectivity (and so the offsets and point indices) could pass
// Int32: each cell lists at most 8 points, and each boundary face is a face
// of a cell no larger than the cell across (or a whole face of its owner),
// so there are at most 6 faces a cell, of at most 4 points.
bool NeedsWideIndices(const VolumeHeader& header) {
  const std::int64_t per_cell = header.boundary_tags.empty() ? 8 : 8 + 6 * 4;
  return header.cells > std::numeric_limits<std::int32_t>::max() / per_cell;
}

}  // namespace

VolumeVtu::VolumeVtu(ByteSink& file, const SpoolPlace& spools, Compression compression,
                     bool appended, bool property_arrays)
    : VolumeWriter("VTK XML", 17, false),
      file_(file),
      spools_(spools),
      compression_(compression),
      appended_(appended),
      property_arrays_(property_arrays) {}

// Blocks still in the compressor's hands refer to the arrays: they go first.
VolumeVtu::~VolumeVtu() { compressor_.reset(); }

void VolumeVtu::Open() {
  coordinates_.emplace(Header());
  wide_points_ = !coordinates_->ExactInFloat32();
  wide_indices_ = NeedsWideIndices(Header());
  if (compression_ != Compression::kNone)
    compressor_ =
        std::make_unique<BlockCompressor>(compression_, std::thread::hardware_concurrency());
  const char* index_type = wide_indices_ ? "Int64" : "Int32";
  BlockCompressor* compressor = compressor_.get();
  points_ = std::make_unique<AppendedArray>("Points", wide_points_ ? "Float64" : "Float32", 3,
                                            spools_, compressor);
  connectivity_ =
      std::make_unique<AppendedArray>("connectivity", index_type, 1, spools_, compressor);
  offsets_ = std::make_unique<AppendedArray>("offsets", index_type, 1, spools_, compressor,
                                             BlockCompressor::Content::kArithmetic);
  types_ = std::make_unique<AppendedArray>("types", "UInt8", 1, spools_, compressor);
  materials_ = std::make_unique<AppendedArray>("material", IdsFitInt32() ? "Int32" : "UInt32", 1,
                                               spools_, compressor);
  if (!Header().boundary_tags.empty()) {
    tags_ = std::make_unique<AppendedArray>("boundary", "Int32", 1, spools_, compressor);
    faces_.emplace(spools_);
  }
  if (NamedSides())
    sides_ = std::make_unique<AppendedArray>("side", "Int32", 1, spools_, compressor);
  if (property_arrays_) OpenPropertyArrays(compressor);
}

// A Float64 cell array a property some material has, each cell its
// material's value (NaN where the material lacks it, and on the faces).
void VolumeVtu::OpenPropertyArrays(BlockCompressor* compressor) {
  for (const Property p : kProperties) {
    bool any = false;
    for (const VolumeMaterial& material : Header().materials) any |= material.properties.Has(p);
    if (!any) continue;
    properties_.push_back({p, std::make_unique<AppendedArray>(std::string(KeyOf(p)), "Float64", 1,
                                                              spools_, compressor)});
  }
}

template <class Real>
void VolumeVtu::PutPoint(const HalfVoxels& point) {
  const Real xyz[3] = {static_cast<Real>(coordinates_->At(0, point[0])),
                       static_cast<Real>(coordinates_->At(1, point[1])),
                       static_cast<Real>(coordinates_->At(2, point[2]))};
  points_->Append(xyz, sizeof xyz);
}

void VolumeVtu::Point(const HalfVoxels& point) {
  if (wide_points_)
    PutPoint<double>(point);
  else
    PutPoint<float>(point);
}

void VolumeVtu::PutTopology(CellShape shape, const PointIndex* points) {
  const int count = PointsOf(shape);
  if (!wide_indices_ && (Points() > std::numeric_limits<std::int32_t>::max() ||
                         connectivity_size_ + count > std::numeric_limits<std::int32_t>::max()))
    throw std::logic_error("more points or corners than the header's cells let the .vtu hold");
  if (wide_indices_) {
    connectivity_->Append(points, static_cast<std::size_t>(count) * sizeof points[0]);
  } else {
    std::int32_t narrow[8];
    for (int i = 0; i < count; ++i) narrow[i] = static_cast<std::int32_t>(points[i]);
    connectivity_->Append(narrow, static_cast<std::size_t>(count) * sizeof narrow[0]);
  }
  connectivity_size_ += count;
  if (wide_indices_)
    offsets_->Put(connectivity_size_);
  else
    offsets_->Put(static_cast<std::int32_t>(connectivity_size_));
  types_->Put(static_cast<std::uint8_t>(shape));
}

void VolumeVtu::Cell(CellShape shape, const PointIndex* points, int material) {
  PutTopology(shape, points);
  const VolumeMaterial& of = Header().materials[static_cast<std::size_t>(material)];
  materials_->Put(of.id);
  if (tags_) tags_->Put(std::int32_t{0});
  if (sides_) sides_->Put(std::int32_t{0});
  for (const auto& [p, array] : properties_) array->Put(of.properties.Of(p));
}

void VolumeVtu::Face(CellShape shape, const PointIndex* points, int tag, std::int64_t, int) {
  FaceRecord face{};
  std::memcpy(face.points, points, static_cast<std::size_t>(PointsOf(shape)) * sizeof points[0]);
  face.shape = static_cast<std::int32_t>(shape);
  face.tag = tag;
  faces_->Write(std::string_view(reinterpret_cast<const char*>(&face), sizeof face));
}

// After the cells: the spooled faces, as cells of every array.
void VolumeVtu::PutFaces() {
  constexpr std::size_t kFacesAPiece = 16384;
  ForEachSpooledPiece<FaceRecord>(
      *faces_, 0, Faces(), kFacesAPiece, [&](const FaceRecord* faces, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
          PutTopology(static_cast<CellShape>(faces[i].shape), faces[i].points);
          materials_->Put(std::uint32_t{0});
          tags_->Put(std::int32_t{faces[i].tag + 1});
          if (sides_) sides_->Put(std::int32_t{SideOf(faces[i].tag)});
          for (const auto& property : properties_)
            property.array->Put(std::numeric_limits<double>::quiet_NaN());
        }
      });
}

void VolumeVtu::Close() {
  if (faces_) PutFaces();
  for (AppendedArray* array : ArraysInFileOrder()) array->Close();
  if (compressor_) compressor_->Drain();
  if (appended_)
    WriteAppended();
  else
    WriteXml([this](AppendedArray& array) { array.WriteInlineElement(file_); });
  file_.Write("</VTKFile>\n");
}

std::vector<AppendedArray*> VolumeVtu::ArraysInFileOrder() {
  std::vector<AppendedArray*> order = {points_.get(), connectivity_.get(), offsets_.get(),
                                       types_.get(), materials_.get()};
  if (tags_) order.push_back(tags_.get());
  if (sides_) order.push_back(sides_.get());
  for (const auto& property : properties_) order.push_back(property.array.get());
  return order;
}

void VolumeVtu::WriteXml(const std::function<void(AppendedArray&)>& element) {
  std::string xml = "<?xml version=\"1.0\"?>\n";
  xml += "<VTKFile type=\"UnstructuredGrid\" version=\"1.0\" byte_order=\"LittleEndian\"";
  xml += " header_type=\"UInt64\"";
  xml += CompressorName(compression_);
  xml += ">\n  <UnstructuredGrid>\n";
  xml += FieldData();
  LineText piece;
  piece << "    <Piece NumberOfPoints=\"" << Points() << "\" NumberOfCells=\"" << Cells() + Faces()
        << "\">\n";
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
  put_elements("      <Points>\n", {points_.get()}, "      </Points>\n");
  put_elements("      <Cells>\n", {connectivity_.get(), offsets_.get(), types_.get()},
               "      </Cells>\n");
  const std::vector<AppendedArray*> all = ArraysInFileOrder();
  const std::vector<AppendedArray*> cell_data(all.begin() + 4, all.end());
  put_elements("      <CellData Scalars=\"material\">\n", cell_data, "      </CellData>\n");
  file_.Write(xml + "    </Piece>\n  </UnstructuredGrid>\n");
}

// The grid's field data, when there is some: the tags' names, an Int32 array
// a tag, named by it, holding the value the faces of that tag have in the
// "boundary" array; with the sides told apart the six sides' names with their
// "side" values; then the materials' properties, a Float64 array of (material
// number, value) pairs a property (PropertyFields), as the 2-D file has.
std::string VolumeVtu::FieldData() const {
  const auto& tags = Header().boundary_tags;
  const std::vector<PropertyField> properties = PropertyFields(NumberedMaterials());
  if (tags.empty() && properties.empty()) return {};
  std::string xml = "    <FieldData>\n";
  const auto put_name = [&](const std::string& name, std::int64_t value) {
    LineText text;
    text << value;
    xml += "      <DataArray type=\"Int32\" Name=\"" + name +
           "\" NumberOfTuples=\"1\" format=\"ascii\">" + std::string(text.View()) +
           "</DataArray>\n";
  };
  for (std::size_t tag = 0; tag < tags.size(); ++tag) put_name(tags[tag], std::int64_t(tag + 1));
  if (NamedSides())
    for (int side = 1; side <= kBoxSides; ++side) put_name(BoxSideName(side), side);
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
void VolumeVtu::WriteAppended() {
  std::uint64_t offset = 0;
  WriteXml([&](AppendedArray& array) {
    file_.Write(array.Element(offset));
    offset += array.EncodedSize();
  });
  file_.Write("  <AppendedData encoding=\"raw\">\n   _");
  for (AppendedArray* array : ArraysInFileOrder()) array->WriteEncoded(file_);
  file_.Write("\n  </AppendedData>\n");
}

}  // namespace quadmesh::writers
