#include "writers/SolverMesh.h"

#include <stdexcept>

#include "core/Materials.h"

namespace quadmesh::writers {

namespace {

int MaterialCount(const MeshFileOptions& options) {
  return options.materials ? options.materials->Count() : 1;
}

}  // namespace

SolverMesh::SolverMesh(const SpoolPlace& spools, std::int64_t cells, int side_exponent,
                       const MeshFileOptions& options)
    : spools_(spools),
      options_(options),
      announced_(cells),
      side_exponent_(side_exponent + (options.pieces ? 1 : 0)),
      flip_height_(FlipHeight(options, side_exponent)),
      half_pixels_(options.pieces),
      kinds_(options.pieces ? 2 : 1),
      placed_(options.placement, options.pieces ? 1 : 0,
              options.format == MeshFormat::kInp ? kInpFieldWidth : 0) {
  // Whole cells are counted by material before the scan: they go to the mesh
  // as they come. Pieces wait until they are counted.
  if (options.pieces) {
    pieces_.emplace(spools, MaterialCount(options) * kinds_);
  } else {
    if (!options.materials) own_sizes_ = GroupSizes::One(cells);
    mesh_.emplace(spools, side_exponent_, options.y_up, flip_height_,
                  options.materials ? options.materials->Sizes() : *own_sizes_);
  }
  if (options.boundaries)
    lines_.emplace(spools, *options.boundaries, half_pixels_, options.y_up, flip_height_);
  if (mesh_ && WantsFaces()) mesh_->NumberElements();
}

int SolverMesh::GroupOf(Colour colour) const {
  return options_.materials ? options_.materials->GroupOf(colour) : 0;
}

void SolverMesh::AddCell(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                         Colour colour) {
  if (pieces_) {
    const std::array<Corner, 4> corners = BlockAsPiece(x0, y0, x1, y1);
    AddPiece(2 * x0, 2 * y0, 2 * x1, 2 * y1, corners.data(), 4, colour);
    return;
  }
  mesh_->AddCell(x0, y0, x1, y1, GroupOf(colour));
  if (lines_ && lines_->Waiting()) lines_->Settle(*mesh_);
}

void SolverMesh::AddPiece(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                          const Corner* corners, int count, Colour colour) {
  if (!pieces_) throw std::logic_error("pieces written to a file opened for blocks");
  pieces_->Add(x0, y0, x1, y1, corners, count, GroupOf(colour) * kinds_ + (count == 3 ? 1 : 0));
}

void SolverMesh::AddBoundary(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                             int tag, const SegmentOwner& owner) {
  if (!lines_) throw std::logic_error("boundary segments written to a file opened without them");
  // Pieces reach the mesh after the scan: their segments wait with them.
  if (pieces_)
    pieces_->AddBoundary(x0, y0, x1, y1, tag, owner);
  else
    lines_->Add(x0, y0, x1, y1, tag, owner, *mesh_);
}

void SolverMesh::Finish() {
  if (pieces_) {
    if (pieces_->Pieces() != announced_)
      throw std::logic_error("the scan wrote " + std::to_string(pieces_->Pieces()) +
                             " pieces, not " + std::to_string(announced_));
    own_sizes_ = pieces_->TakePiecesPerGroup();
    mesh_.emplace(spools_, side_exponent_, options_.y_up, flip_height_, *own_sizes_);
    if (WantsFaces()) mesh_->NumberElements();
    pieces_->ReplayInto(*mesh_, lines_ ? &*lines_ : nullptr);
    pieces_.reset();  // its spool is no longer needed
  }
  mesh_->Finish();
  if (lines_) lines_->Resolve();
  if (WantsFaces()) lines_->ResolveFaces(*mesh_);
}

std::int64_t SolverMesh::CellsOfMaterial(int material) const {
  std::int64_t cells = 0;
  for (int k = 0; k < kinds_; ++k) cells += mesh_->CellsOf(material * kinds_ + k);
  return cells;
}

int SolverMesh::MaterialId(int material) const {
  return options_.materials ? options_.materials->IdAt(material) : 1;
}

std::string SolverMesh::MaterialName(int material) const {
  return options_.materials ? options_.materials->NameAt(material) : "domain";
}

const MaterialProperties& SolverMesh::PropertiesOf(int material) const {
  static const MaterialProperties kNone;
  return options_.materials ? options_.materials->PropertiesAt(material) : kNone;
}

}  // namespace quadmesh::writers
