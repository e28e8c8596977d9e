#pragma once

#include <cstdint>
#include <vector>

#include "core/BoundaryTags.h"
#include "writers/GroupedMesh.h"
#include "writers/SpoolFile.h"
#include "writers/SpoolRecords.h"

namespace quadmesh::writers {

// The boundary segments of a mesh in the solvers' formats, as line elements
// between its nodes, tag by tag. The segments come after the cells, by their
// ends' coordinates, when the corner numbering has long forgotten most
// corners: they wait on the disk, and at the end each end is looked up among
// the mesh's nodes, a large batch of segments at a time (one pass over the
// node spool a batch), then filed at its tag's place in a second spool.
// Memory: a batch and its lookup table, and a bounding box a tag.
class BoundaryLines {
 public:
  // A segment's two nodes, 0-based, in the order its ends were given.
  struct Line {
    std::int64_t nodes[2];
  };

  // `half_pixels`: the mesh's nodes count in half pixels (cut pieces); else
  // in whole pixels. `flip_height` in the nodes' units.
  BoundaryLines(const SpoolPlace& spools, const BoundaryTags& tags, bool half_pixels, bool y_up,
                std::int64_t flip_height);

  // As MeshFileSink::AddBoundary gives it: the ends in the scan's half pixels.
  void Add(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, int tag);
  // Once the mesh is finished: finds every end's node and sorts the lines by
  // tag. Throws std::logic_error for an end that is no node of the mesh, or a
  // tag that did not get the segments it announced.
  void Resolve(GroupedMesh& mesh);

  const BoundaryTags& Tags() const { return tags_; }
  std::int64_t Lines() const { return added_; }
  std::int64_t LinesOf(int tag) const { return per_tag_[Index(tag)].lines; }
  // The tag's box in the nodes' units (the file's y).
  GroupedMesh::Bounds BoundsOf(int tag) const { return per_tag_[Index(tag)].bounds; }

  // Calls on_line(const Line&) for every line, tag by tag (after Resolve).
  template <class OnLine>
  void ForEachLine(OnLine&& on_line) {
    ForEachLineFrom(0, added_, on_line);
  }
  // The same for the lines of one tag.
  template <class OnLine>
  void ForEachLineOf(int tag, OnLine&& on_line) {
    ForEachLineFrom(per_tag_[Index(tag)].first, per_tag_[Index(tag)].lines, on_line);
  }

 private:
  // A segment as it came, its ends in the nodes' units.
  struct Segment {
    std::int32_t ends[2][2];
    std::int32_t tag;
  };
  struct PerTag {
    std::int64_t lines = 0;
    std::int64_t first = 0;  // its first line's place in the sorted spool
    std::int64_t filed = 0;
    GroupedMesh::Bounds bounds{INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN};
  };
  static std::size_t Index(int tag) { return static_cast<std::size_t>(tag); }
  template <class OnLine>
  void ForEachLineFrom(std::int64_t first, std::int64_t count, OnLine&& on_line);
  void ResolveBatch(const Segment* segments, std::size_t n, GroupedMesh& mesh);
  void FileByTag(const Segment* segments, const std::vector<Line>& lines);

  const BoundaryTags& tags_;
  bool half_pixels_;
  bool y_up_;
  std::int64_t flip_height_;
  SpoolFile arrived_;
  SpoolFile sorted_;
  std::vector<PerTag> per_tag_;
  std::int64_t added_ = 0;
};

template <class OnLine>
void BoundaryLines::ForEachLineFrom(std::int64_t first, std::int64_t count, OnLine&& on_line) {
  ForEachSpooledPiece<Line>(sorted_, first, count, 32768, [&](const Line* lines, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) on_line(lines[i]);
  });
}

}  // namespace quadmesh::writers
