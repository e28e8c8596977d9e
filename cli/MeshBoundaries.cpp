#include "cli/MeshBoundaries.h"

#include <map>
#include <string>
#include <utility>

namespace quadmesh {

MeshBoundaries::MeshBoundaries(const quadtree::SquareView& square, const RefinedCells& refined,
                               const Materials& materials, quadtree::ConformingKind conforming,
                               BorderNaming naming, std::int64_t width, std::int64_t height)
    : square_(square),
      refined_(refined),
      segments_(square, refined.Leaves(), materials, conforming, naming, width, height) {}

void MeshBoundaries::Count(const std::function<void(std::int64_t)>& progress) {
  std::map<std::pair<int, int>, std::int64_t> counts;
  const auto on_leaf = [&](const quadtree::Leaf& leaf) {
    segments_.Of(leaf, leaf_segments_);
    for (const BoundarySegment& s : leaf_segments_) ++counts[{s.inner, s.outer}];
  };
  quadtree::Scan(square_, on_leaf, progress, refined_.WriteScan());
  // The map keeps the pairs sorted, as the tags must be.
  tags_ = BoundaryTags();
  for (const auto& [pair, segments] : counts) {
    const auto [inner, outer] = pair;
    tags_.Add(
        {inner, outer, std::to_string(inner) + "/" + BoundaryTags::OuterName(outer), segments});
  }
}

void MeshBoundaries::Write(const quadtree::Leaf& leaf, MeshFileSink& file) {
  segments_.Of(leaf, leaf_segments_);
  for (const BoundarySegment& s : leaf_segments_)
    file.AddBoundary(s.x0, s.y0, s.x1, s.y1, tags_.Find(s.inner, s.outer));
}

}  // namespace quadmesh
