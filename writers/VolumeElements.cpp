/*
 * Files a volume's cells into per-material groups as they arrive, and writes a CellPlace
 * (material, kind and rank within both) to a spool for each cell, in cell-number order. Faces go
 * unsorted to a spool of their own and are counted by tag and by shape. Finish must follow the
 * last cell and face: it completes the cell groups and pushes out the pending places. It then
 * reads the faces back in arrival order, fills in each one's owner through PlaceLookup, and files
 * it into a GroupedRecords by tag.
 */
#include "writers/VolumeElements.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>

#include "writers/SpoolRecords.h"

namespace quadmesh::writers {

namespace {

std::vector<std::int64_t> CellsByMaterial(const VolumeHeader& header) {
  std::vector<std::int64_t> sizes;
  sizes.reserve(header.materials.size());
  // Sizes follow the header's material order, so material m is group m of cells_.
  for (const VolumeMaterial& material : header.materials) sizes.push_back(material.cells);
  return sizes;
}

// Places are batched in memory up to a megabyte before being written to the spool.
constexpr std::size_t kPlacesBuffer = std::size_t{1} << 20;

}  // namespace

// The owners' places read back from the spool a window at a time: a face's
// owner is mostly a cell shortly before it, so a few windows serve them all.
class VolumeElements::PlaceLookup {
 public:
  explicit PlaceLookup(SpoolFile& places) : places_(places) {}

  const CellPlace& PlaceOf(std::int64_t cell) {
    // The cache is mapped directly: cell 100000 lies in window 3, uses slot 3, and is found at
    // index 1696. Windows 3 and 11 share slot 3 and evict each other.
    const std::int64_t window = cell / kWindow;
    Slot& slot = slots_[static_cast<std::size_t>(window % kSlots)];
    if (slot.window != window) {
      // The slot is sized for a full window before reading, then cut to what was actually read.
      slot.places.resize(kWindow);
      std::size_t got = 0;
      const std::size_t bytes = slot.places.size() * sizeof(CellPlace);
      const auto from = static_cast<std::uint64_t>(window * kWindow) * sizeof(CellPlace);
      char* into = reinterpret_cast<char*>(slot.places.data());
      while (got < bytes) {
        const std::size_t read = places_.ReadAt(from + got, into + got, bytes - got);
        // A read of 0 is the end of the spool: the last window may be partial.
        if (read == 0) break;
        got += read;
      }
      slot.places.resize(got / sizeof(CellPlace));
      slot.window = window;
    }
    const auto at = static_cast<std::size_t>(cell % kWindow);
    // An owner number past the spooled places has no CellPlace to return.
    if (at >= slot.places.size()) throw std::logic_error("a face's owner past the cells spooled");
    return slot.places[at];
  }

 private:
  // A window holds 32768 sixteen-byte places, 512 KiB per slot and 4 MiB for all eight slots.
  static constexpr std::int64_t kWindow = std::int64_t{1} << 15;
  static constexpr std::int64_t kSlots = 8;
  struct Slot {
    std::int64_t window = -1;
    std::vector<CellPlace> places;
  };
  SpoolFile& places_;
  std::array<Slot, kSlots> slots_;
};

VolumeElements::VolumeElements(const SpoolPlace& spools, const VolumeHeader& header)
    : spools_(spools),
      cells_(spools, sizeof(Cell), CellsByMaterial(header)),
      cells_of_kind_(header.materials.size(), std::array<std::int64_t, kSolidShapeCount>{}),
      places_(spools),
      arriving_faces_(spools),
      faces_of_tag_(header.boundary_tags.size(), 0),
      faces_of_kind_(header.boundary_tags.size(), std::array<std::int64_t, kFaceShapeCount>{}) {}

void VolumeElements::AddCell(CellShape shape, const std::int64_t* points, int material) {
  Cell cell{};
  cell.number = cells_added_++;
  cell.kind = SolidShapePlace(shape);
  std::copy_n(points, PointsOf(shape), cell.points);
  cells_.Add(material, &cell);
  // The rank counts the earlier cells of the same material and kind; the third hexahedron of
  // material 0 gets rank 2.
  std::int64_t& rank =
      cells_of_kind_[static_cast<std::size_t>(material)][static_cast<std::size_t>(cell.kind)];
  const CellPlace place{rank++, material, cell.kind};
  // The places are written in cell-number order, so cell n's place is found at n *
  // sizeof(CellPlace).
  places_pending_.append(reinterpret_cast<const char*>(&place), sizeof place);
  if (places_pending_.size() >= kPlacesBuffer) {
    places_.Write(places_pending_);
    places_pending_.clear();
  }
}

void VolumeElements::AddFace(CellShape shape, const std::int64_t* points, int tag,
                             std::int64_t cell, int cell_face) {
  Face face{};
  face.number = faces_added_++;
  face.cell = cell;
  face.corners = PointsOf(shape);
  std::copy_n(points, face.corners, face.points);
  face.tag = tag;
  face.cell_face = cell_face;
  // This stays -1 until Finish fills in the owner.
  face.owner_kind = -1;
  ++faces_of_tag_[static_cast<std::size_t>(tag)];
  ++faces_of_kind_[static_cast<std::size_t>(tag)][static_cast<std::size_t>(FaceShapePlace(shape))];
  arriving_faces_.Write(std::string_view(reinterpret_cast<const char*>(&face), sizeof face));
}

std::int64_t VolumeElements::CellsOfKind(int kind) const {
  std::int64_t cells = 0;
  for (const auto& counts : cells_of_kind_) cells += counts[static_cast<std::size_t>(kind)];
  return cells;
}

bool VolumeElements::HexahedraOnly() const {
  // An empty mesh also counts as hexahedra only, because 0 equals 0.
  return CellsOfKind(SolidShapePlace(CellShape::kHexahedron)) == cells_added_;
}

void VolumeElements::Finish() {
  cells_.Finish();
  // The last places must be in the spool before PlaceLookup reads them back.
  places_.Write(places_pending_);
  places_pending_.clear();
  // Faces can be grouped only now, because their counts per tag are known only once every face has
  // come.
  faces_.emplace(spools_, sizeof(Face), faces_of_tag_);
  PlaceLookup lookup(places_);
  constexpr std::size_t kFacesAPiece = 16384;
  ForEachSpooledPiece<Face>(
      arriving_faces_, 0, faces_added_, kFacesAPiece, [&](const Face* faces, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
          Face face = faces[i];
          const CellPlace& owner = lookup.PlaceOf(face.cell);
          // The face number must be one of the owner kind's faces, or the owner's side cannot be
          // named later.
          if (face.cell_face >= kSolidShapes[static_cast<std::size_t>(owner.kind)].faces)
            throw std::logic_error(
                "a face numbered " + std::to_string(face.cell_face) + " of a cell of VTK type " +
                std::to_string(int(kSolidShapes[std::size_t(owner.kind)].shape)));
          face.owner_kind = owner.kind;
          face.owner_material = owner.material;
          face.owner_rank = owner.rank;
          // The copy, with its owner fields filled in, is filed under its tag.
          faces_->Add(face.tag, &face);
        }
      });
  faces_->Finish();
}

}  // namespace quadmesh::writers
