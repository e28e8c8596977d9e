#include "core/MeshBoundaries.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quadmesh {

MeshBoundaries::MeshBoundaries(const quadmesh::SquareView& square, const RefinedCells& refined,
                               const Materials& materials, quadmesh::ConformingKind conforming,
                               BorderNaming naming, std::int64_t width, std::int64_t height)
    : square_(square),
      refined_(refined),
      materials_(materials),
      segments_(square, refined.Leaves(), materials, conforming, naming, width, height),
      flat_(segments_.Pairs() <= kMostFlatPairs) {}

// A picture where every pixel is a cell has a segment for almost every pixel
// edge, in random pairs: each is counted, then looked up, in a flat table by
// pair number when the materials are few enough for one (the pair numbers
// already run in the tags' order), else in a flat hash table.
void MeshBoundaries::Count(const std::function<void(std::int64_t)>& progress) {
  std::vector<std::pair<std::int64_t, std::int64_t>> counts;  // pair, segments
  if (flat_) {
    std::vector<std::int64_t> of_pair(static_cast<std::size_t>(segments_.Pairs()), 0);
    CountLeaves(progress, [&](std::int64_t pair) { ++of_pair[static_cast<std::size_t>(pair)]; });
    for (std::size_t pair = 0; pair < of_pair.size(); ++pair)
      if (of_pair[pair] > 0) counts.emplace_back(static_cast<std::int64_t>(pair), of_pair[pair]);
  } else {
    CornerTable place_of;
    CountLeaves(progress, [&](std::int64_t pair) {
      const auto [place, fresh] = place_of.FindOrInsert(static_cast<std::uint64_t>(pair),
                                                        static_cast<std::int64_t>(counts.size()));
      if (fresh) counts.emplace_back(pair, 0);
      ++counts[static_cast<std::size_t>(place)].second;
    });
    std::sort(counts.begin(), counts.end());
  }
  Name(counts);
}

template <class OnPair>
void MeshBoundaries::CountLeaves(const std::function<void(std::int64_t)>& progress,
                                 OnPair&& on_pair) {
  const auto on_leaf = [&](const quadmesh::Leaf& leaf) {
    segments_.Of(leaf, leaf_segments_);
    for (const BoundarySegment& s : leaf_segments_) on_pair(s.pair);
  };
  quadmesh::Scan(square_, on_leaf, progress, refined_.WriteScan());
}

// The tags in the order of their pairs, and each pair's tag.
void MeshBoundaries::Name(const std::vector<std::pair<std::int64_t, std::int64_t>>& counts) {
  tags_ = BoundaryTags();
  tag_of_pair_.clear();
  tag_of_ = CornerTable();
  if (flat_) tag_of_pair_.assign(static_cast<std::size_t>(segments_.Pairs()), -1);
  const std::int64_t outer_slots = segments_.Pairs() / std::max(materials_.Count(), 1);
  for (const auto& [pair, segments] : counts) {
    const int inner = materials_.IdAt(static_cast<int>(pair / outer_slots));
    const auto slot = static_cast<int>(pair % outer_slots);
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

// The leaf's tags are all looked up before the first segment goes to the
// file, so that their cache misses overlap.
void MeshBoundaries::Write(const quadmesh::Leaf& leaf, MeshFileSink& file) {
  segments_.Of(leaf, leaf_segments_);
  leaf_tags_.clear();
  for (const BoundarySegment& s : leaf_segments_)
    leaf_tags_.push_back(flat_ ? tag_of_pair_[static_cast<std::size_t>(s.pair)]
                               : tag_of_.Find(static_cast<std::uint64_t>(s.pair)));
  for (std::size_t i = 0; i < leaf_segments_.size(); ++i) {
    const BoundarySegment& s = leaf_segments_[i];
    if (leaf_tags_[i] < 0)
      throw std::logic_error("a boundary segment of a pair the census did not count");
    file.AddBoundary(s.x0, s.y0, s.x1, s.y1, static_cast<int>(leaf_tags_[i]));
  }
}

}  // namespace quadmesh
