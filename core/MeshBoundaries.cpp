#include "core/MeshBoundaries.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quadmesh {

namespace {

// A pair as one number that sorts as the pair does (inner first, then outer).
std::uint64_t PairKey(int inner, int outer) {
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(inner)) << 32 |
         (static_cast<std::uint32_t>(outer) ^ 0x80000000u);
}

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
      segments_(square, refined.Leaves(), materials, conforming, naming, width, height) {}

// A picture where every pixel is a cell has a segment for almost every pixel
// edge: the counts and the tags are found in flat hash tables (a pair's place
// in a list of counts), not in a tree or in chained buckets.
void MeshBoundaries::Count(const std::function<void(std::int64_t)>& progress) {
  CornerTable place_of;
  std::vector<std::pair<std::uint64_t, std::int64_t>> counts;
  const auto on_leaf = [&](const quadmesh::Leaf& leaf) {
    segments_.Of(leaf, leaf_segments_);
    for (const BoundarySegment& s : leaf_segments_) {
      const std::uint64_t key = PairKey(s.inner, s.outer);
      const auto [place, fresh] =
          place_of.FindOrInsert(key, static_cast<std::int64_t>(counts.size()));
      if (fresh) counts.emplace_back(key, 0);
      ++counts[static_cast<std::size_t>(place)].second;
    }
  };
  quadmesh::Scan(square_, on_leaf, progress, refined_.WriteScan());
  // The tags sorted by pair.
  std::sort(counts.begin(), counts.end());
  tags_ = BoundaryTags();
  tags_.SetNamedSides(naming_ == BorderNaming::kSides);
  tag_of_ = CornerTable();
  for (const auto& [key, segments] : counts) {
    const int inner = static_cast<int>(key >> 32);
    const int outer = static_cast<int>(static_cast<std::uint32_t>(key) ^ 0x80000000u);
    tag_of_.FindOrInsert(key, tags_.Count());
    tags_.Add(
        {inner, outer, std::to_string(inner) + "/" + BoundaryTags::OuterName(outer), segments});
  }
}

void MeshBoundaries::Write(const quadmesh::Leaf& leaf, MeshFileSink& file) {
  segments_.Of(leaf, leaf_segments_);
  for (const BoundarySegment& s : leaf_segments_) {
    const std::int64_t tag = tag_of_.Find(PairKey(s.inner, s.outer));
    if (tag < 0) throw std::logic_error("a boundary segment of a pair the census did not count");
    file.AddBoundary(s.x0, s.y0, s.x1, s.y1, static_cast<int>(tag), OwnerOf(leaf, s));
  }
}

// The writing leaf owns a segment beside the void or the border, and one
// between two materials when it has the lower number; else the owner is the
// (larger) leaf across, which writes no segment on that side.
SegmentOwner MeshBoundaries::OwnerOf(const quadmesh::Leaf& writer, const BoundarySegment& s) {
  const bool writes_own = materials_.IdAt(materials_.GroupOf(writer.colour)) == s.inner;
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
