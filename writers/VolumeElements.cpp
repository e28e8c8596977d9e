#include "writers/VolumeElements.h"

#include <algorithm>
#include <string_view>

#include "writers/SpoolRecords.h"

namespace quadmesh::writers {

namespace {

std::vector<std::int64_t> CellsByMaterial(const VolumeHeader& header) {
  std::vector<std::int64_t> sizes;
  sizes.reserve(header.materials.size());
  for (const VolumeMaterial& material : header.materials) sizes.push_back(material.cells);
  return sizes;
}

}  // namespace

VolumeElements::VolumeElements(const SpoolPlace& spools, const VolumeHeader& header)
    : spools_(spools),
      cells_(spools, sizeof(Hexahedron), CellsByMaterial(header)),
      arriving_faces_(spools),
      faces_of_tag_(header.boundary_tags.size(), 0) {}

void VolumeElements::AddCell(const std::int64_t* points, int material) {
  Hexahedron cell{};
  cell.number = cells_added_++;
  std::copy_n(points, 8, cell.points);
  cells_.Add(material, &cell);
}

void VolumeElements::AddFace(const std::int64_t* points, int tag, std::int64_t cell,
                             int cell_face) {
  Quad face{};
  face.number = faces_added_++;
  face.cell = cell;
  std::copy_n(points, 4, face.points);
  face.tag = tag;
  face.cell_face = cell_face;
  ++faces_of_tag_[static_cast<std::size_t>(tag)];
  arriving_faces_.Write(std::string_view(reinterpret_cast<const char*>(&face), sizeof face));
}

void VolumeElements::Finish() {
  cells_.Finish();
  faces_.emplace(spools_, sizeof(Quad), faces_of_tag_);
  constexpr std::size_t kFacesAPiece = 16384;
  ForEachSpooledPiece<Quad>(arriving_faces_, 0, faces_added_, kFacesAPiece,
                            [&](const Quad* faces, std::size_t count) {
                              for (std::size_t i = 0; i < count; ++i)
                                faces_->Add(faces[i].tag, &faces[i]);
                            });
  faces_->Finish();
}

}  // namespace quadmesh::writers
