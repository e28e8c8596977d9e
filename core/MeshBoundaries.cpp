#include "core/MeshBoundaries.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quadmesh {

namespace {

// Whether the axis-parallel segment (in half pixels) lies on the edge a-b.
bool OnEdge(const BoundarySegment& s, const Corner& a, const Corner& b) {
  if (s.x0 == s.x1)
    return a.x == s.x0 && b.x == s.x0 && std::min(a.y, b.y) <= std::min(s.y0, s.y1) &&
           std::max(a.y, b.y) >= std::max(s.y0, s.y1);
  return a.y == s.y0 && b.y == s.y0 && std::min(a.x, b.x) <= std::min(s.x0, s.x1) &&
         std::max(a.x, b.x) >= std::max(s.x0, s.x1);
}

}  // namespace

MeshBoundaries::MeshBoundaries(const quadmesh::SquareView& square, const RefinedCells& refined,
                               const Materials& materials, quadmesh::ConformingKind conforming,
                               BorderNaming naming, std::int64_t width, std::int64_t height)
    : square_(square),
      refined_(refined),
      materials_(materials),
      naming_(naming),
      segments_(square, refined.Leaves(), materials, conforming, naming, width, height),
      flat_(segments_.Pairs() <= kMostFlatPairs) {}

void MeshBoundaries::Count(const std::function<void(std::int64_t)>& progress) {
  quadmesh::Scan(
      square_, [this](const quadmesh::Leaf& leaf) { CountLeaf(leaf); }, progress,
      refined_.WriteScan());
  EndCount();
}

// A picture where every pixel is a cell has a segment for almost every pixel
// edge, in random pairs: each is counted, then looked up, in a flat table by
// pair number when the materials are few enough for one (the pair numbers
// already run in the tags' order), else in a flat hash table.
void MeshBoundaries::CountLeaf(const quadmesh::Leaf& leaf) {
  if (flat_ && of_pair_.empty()) of_pair_.assign(static_cast<std::size_t>(segments_.Pairs()), 0);
  segments_.PairsOf(leaf, leaf_pairs_, flat_ ? of_pair_.data() : nullptr);
  if (flat_) {
    for (const std::int64_t pair : leaf_pairs_) ++of_pair_[static_cast<std::size_t>(pair)];
    return;
  }
  for (const std::int64_t pair : leaf_pairs_) {
    const auto [place, fresh] = place_of_.FindOrInsert(static_cast<std::uint64_t>(pair),
                                                       static_cast<std::int64_t>(counts_.size()));
    if (fresh) counts_.emplace_back(pair, 0);
    ++counts_[static_cast<std::size_t>(place)].second;
  }
}

void MeshBoundaries::EndCount() {
  if (flat_) {
    for (std::size_t pair = 0; pair < of_pair_.size(); ++pair)
      if (of_pair_[pair] > 0) counts_.emplace_back(static_cast<std::int64_t>(pair), of_pair_[pair]);
    of_pair_ = {};
  } else {
    std::sort(counts_.begin(), counts_.end());
    place_of_ = CornerTable();
  }
  Name(counts_);
  counts_ = {};
}

// The tags in the order of their pairs, and each pair's tag.
void MeshBoundaries::Name(const std::vector<std::pair<std::int64_t, std::int64_t>>& counts) {
  tags_ = BoundaryTags();
  tags_.SetNamedSides(naming_ == BorderNaming::kSides);
  tag_of_pair_.clear();
  tag_of_ = CornerTable();
  if (flat_) tag_of_pair_.assign(static_cast<std::size_t>(segments_.Pairs()), -1);
  for (const auto& [pair, segments] : counts) {
    const auto [inner_group, slot] = segments_.SidesOf(pair);
    const int inner = materials_.IdAt(inner_group);
    const int outer = slot < BoundarySegments::kCodeSlots
                          ? slot + BoundaryTags::kLeft
                          : materials_.IdAt(slot - BoundarySegments::kCodeSlots);
    if (flat_)
      tag_of_pair_[static_cast<std::size_t>(pair)] = tags_.Count();
    else
      tag_of_.FindOrInsert(static_cast<std::uint64_t>(pair), tags_.Count());
    tags_.Add(
        {inner, outer, std::to_string(inner) + "/" + BoundaryTags::OuterName(outer), segments});
  }
}

// The leaf's tags start loading as the walk finds its segments, and are all
// looked up before the first segment goes to the file, so that their cache
// misses overlap the walk and each other.
void MeshBoundaries::Write(const quadmesh::Leaf& leaf, MeshFileSink& file) {
  segments_.Of(leaf, leaf_segments_, flat_ ? tag_of_pair_.data() : nullptr);
  leaf_tags_.clear();
  for (const BoundarySegment& s : leaf_segments_)
    leaf_tags_.push_back(flat_ ? tag_of_pair_[static_cast<std::size_t>(s.pair)]
                               : tag_of_.Find(static_cast<std::uint64_t>(s.pair)));
  const int writer_id =
      leaf_segments_.empty() || !owners_ ? 0 : materials_.IdAt(materials_.GroupOf(leaf.colour));
  for (std::size_t i = 0; i < leaf_segments_.size(); ++i) {
    const BoundarySegment& s = leaf_segments_[i];
    if (leaf_tags_[i] < 0)
      throw std::logic_error("a boundary segment of a pair the census did not count");
    file.AddBoundary(s.x0, s.y0, s.x1, s.y1, static_cast<int>(leaf_tags_[i]),
                     owners_ ? OwnerOf(leaf, writer_id == s.inner, s) : SegmentOwner{});
  }
}

// The writing leaf owns a segment beside the void or the border, and one
// between two materials when it has the lower number; else the owner is the
// (larger) leaf across, which writes no segment on that side.
SegmentOwner MeshBoundaries::OwnerOf(const quadmesh::Leaf& writer, bool writes_own,
                                     const BoundarySegment& s) {
  const quadmesh::Leaf owner = writes_own ? writer : LeafAcross(writer, s);
  if (owner.left != cut_leaf_.left || owner.top != cut_leaf_.top || owner.side != cut_leaf_.side ||
      cut_count_ == 0) {
    cut_leaf_ = owner;
    cut_count_ = refined_.PiecesOf(owner, cut_pieces_);
  }
  const bool halves = refined_.Conforming() != ConformingKind::kNone;
  const std::int64_t unit = halves ? 2 : 1;
  for (int p = 0; p < cut_count_; ++p) {
    const Piece& piece = cut_pieces_[static_cast<std::size_t>(p)];
    for (int e = 0; e < piece.count; ++e) {
      const Corner& a = piece.corners[static_cast<std::size_t>(e)];
      const Corner& b = piece.corners[static_cast<std::size_t>((e + 1) % piece.count)];
      if (!OnEdge(s, a, b)) continue;
      return {unit * owner.left,
              unit * owner.top,
              unit * (std::int64_t{owner.left} + owner.side),
              unit * (std::int64_t{owner.top} + owner.side),
              p,
              piece.count,
              e};
    }
  }
  throw std::logic_error("a boundary segment on no edge of its owner's cells");
}

quadmesh::Leaf MeshBoundaries::LeafAcross(const quadmesh::Leaf& writer,
                                          const BoundarySegment& s) const {
  // The pixel across the segment's start (its ends in half pixels).
  std::int64_t x = std::min(s.x0, s.x1) / 2, y = std::min(s.y0, s.y1) / 2;
  if (s.y0 == s.y1)
    y = s.y0 == 2 * std::int64_t{writer.top} ? y - 1 : y;
  else
    x = s.x0 == 2 * std::int64_t{writer.left} ? x - 1 : x;
  const std::optional<int> level = refined_.Leaves().LevelAt(x, y);
  if (!level) throw std::logic_error("a boundary segment between materials beside no leaf");
  const std::int64_t side = std::int64_t{1} << *level;
  return {static_cast<std::int32_t>(x & -side), static_cast<std::int32_t>(y & -side),
          static_cast<std::int32_t>(side),
          square_.Pixel(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y))};
}

}  // namespace quadmesh
