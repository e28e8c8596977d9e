#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/CellFaces.h"
#include "core/FaceTags.h"
#include "core/LeafSurroundings.h"
#include "core/OctreeBalance.h"
#include "core/PieceWriter.h"
#include "core/SurroundingsMemo.h"
#include "core/VolumeLeafCut.h"
#include "core/VolumeMaterials.h"
#include "core/VolumeMesher.h"

namespace quadmesh {

// The octree mesher's walks for --conforming: each leaf goes
//   leaf -> pieces (CutVolumeLeaf, from what lies around it)
//        -> the request's further division, if any (divide_pieces)
//        -> points numbered and events sent (PieceWriter),
// the counting walk stopping after the division to count the cells by
// material and the boundary faces by pair. Both walks cut alike, so the
// counts hold for what the writing walk sends; the writing walk reads back
// which faces and edges the counting walk found divided rather than look
// around each leaf again.
template <class Cube>
class ConformingVolume {
 public:
  ConformingVolume(const Cube& cube, const OctreeBalance<Cube>& leaves,
                   const VolumeRequest& request, const std::array<std::int64_t, 3>& size)
      : finder_(cube, leaves, request.boundaries, size),
        cut_{.kind = request.conforming,
             .boundaries = request.boundaries.has_value(),
             .y_up = request.y_up,
             .height = size[1]},
        divide_(request.divide_pieces),
        named_sides_(request.boundaries == BorderNaming::kSides) {}

  // The counting walk's leaf: its cells by material, its faces by pair.
  void Count(const Orthant<3>& leaf, std::int64_t value, VolumeMaterials& materials) {
    finder_.FindPoints(leaf, around_);
    if (leaf.level > 0) memo_.Record(around_);
    Cut(leaf, value, 0);
    materials.CountCell(value, static_cast<std::int64_t>(pieces_.size()));
    cells_counted_ += static_cast<std::int64_t>(pieces_.size());
    ForEachTag([&](int& tag) { tags_.Count(pairs_[static_cast<std::size_t>(tag)]); });
  }

  // After the counting walk, the materials sealed: the tags' names for the
  // header, by the materials' numbers.
  std::vector<std::string> Tags(const VolumeMaterials& materials,
                                const std::vector<VolumeMaterial>& list) {
    if (!cut_.boundaries) return {};
    tags_.Finish([&](std::int64_t value) {
      return list[static_cast<std::size_t>(materials.PlaceOf(value))].id;
    });
    return tags_.Names();
  }

  // After Tags(): with the box's sides told apart, the side of each tag.
  std::vector<BoxSide> Sides() const {
    return named_sides_ ? tags_.Sides() : std::vector<BoxSide>();
  }

  // The writing walk's leaf, of the material at `material` in the header.
  void Write(const Orthant<3>& leaf, std::int64_t value, int material, PieceWriter& writer) {
    if (leaf.level == 0 || !memo_.Replay(around_)) finder_.FindPoints(leaf, around_);
    Cut(leaf, value, material);
    ForEachTag([&](int& tag) { tag = tags_.TagOf(pairs_[static_cast<std::size_t>(tag)]); });
    writer.Write(leaf, pieces_);
  }

  int TagCount() const { return tags_.Size(); }
  // The cells the counting walk found.
  std::int64_t CellsCounted() const { return cells_counted_; }

 private:
  // The leaf's pieces, its split faces and edge midpoints already in around_.
  void Cut(const Orthant<3>& leaf, std::int64_t value, int material) {
    finder_.FindAcross(leaf, around_);
    CutVolumeLeaf(leaf, value, material, around_, cut_, pieces_, pairs_);
    if (divide_) divide_(pieces_);
  }

  template <class Visit>
  void ForEachTag(Visit&& visit) {
    if (pairs_.empty()) return;
    for (VolumePiece& piece : pieces_)
      for (int f = 0; f < FacesOf(piece.shape); ++f)
        if (piece.face_tags[static_cast<std::size_t>(f)] >= 0)
          visit(piece.face_tags[static_cast<std::size_t>(f)]);
  }

  LeafSurroundingsFinder<Cube> finder_;
  LeafCutRequest cut_;
  PieceDivision divide_;
  FaceTags tags_;
  bool named_sides_;
  LeafSurroundings around_;
  SurroundingsMemo memo_;
  std::vector<VolumePiece> pieces_;  // room kept from leaf to leaf
  std::vector<FacePair> pairs_;
  std::int64_t cells_counted_ = 0;
};

}  // namespace quadmesh
