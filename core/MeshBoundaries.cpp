#include "core/MeshBoundaries.h"

#include <algorithm>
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

}  // namespace

MeshBoundaries::MeshBoundaries(const quadmesh::SquareView& square, const RefinedCells& refined,
                               const Materials& materials, quadmesh::ConformingKind conforming,
                               BorderNaming naming, std::int64_t width, std::int64_t height)
    : square_(square),
      refined_(refined),
      segments_(square, refined.Leaves(), materials, conforming, naming, width, height) {}

// A picture where every pixel is a cell has a segment for almost every pixel
// edge: the counts and the tags are found by hashing, not in a tree.
void MeshBoundaries::Count(const std::function<void(std::int64_t)>& progress) {
  std::unordered_map<std::uint64_t, std::int64_t> counts;
  const auto on_leaf = [&](const quadmesh::Leaf& leaf) {
    segments_.Of(leaf, leaf_segments_);
    for (const BoundarySegment& s : leaf_segments_) ++counts[PairKey(s.inner, s.outer)];
  };
  quadmesh::Scan(square_, on_leaf, progress, refined_.WriteScan());
  // The tags sorted by pair.
  std::vector<std::pair<std::uint64_t, std::int64_t>> sorted(counts.begin(), counts.end());
  std::sort(sorted.begin(), sorted.end());
  tags_ = BoundaryTags();
  tag_of_.clear();
  for (const auto& [key, segments] : sorted) {
    const int inner = static_cast<int>(key >> 32);
    const int outer = static_cast<int>(static_cast<std::uint32_t>(key) ^ 0x80000000u);
    tag_of_.emplace(key, tags_.Count());
    tags_.Add(
        {inner, outer, std::to_string(inner) + "/" + BoundaryTags::OuterName(outer), segments});
  }
}

void MeshBoundaries::Write(const quadmesh::Leaf& leaf, MeshFileSink& file) {
  segments_.Of(leaf, leaf_segments_);
  for (const BoundarySegment& s : leaf_segments_)
    file.AddBoundary(s.x0, s.y0, s.x1, s.y1, tag_of_.at(PairKey(s.inner, s.outer)));
}

}  // namespace quadmesh
