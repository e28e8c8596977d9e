#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/BoundaryTags.h"
#include "core/CornerTable.h"
#include "core/MeshFileOptions.h"
#include "writers/GroupedMesh.h"
#include "writers/SpoolFile.h"
#include "writers/SpoolRecords.h"

namespace quadmesh::writers {

// The boundary segments of a mesh in the solvers' formats, as line elements
// between its nodes, tag by tag. A segment comes right after the cells of the
// leaf that writes it, while the mesh's corner numbering still holds the
// corners those cells share with later ones: each end is looked up there as
// the segment comes. An end no cell has used yet (a black run that stops at a
// smaller leaf written later) waits, with its line, for the first cell that
// uses that corner. The census counted each tag's lines, so every line's place
// among the lines sorted by tag is known as it comes: the places are cut into
// buckets of a fixed number of lines, and a line whose ends are known goes to
// its bucket's stretch of a spool (through a buffer a bucket, in large
// writes). A bucket is read back whole and its lines put at their places in
// memory. The work grows with the lines, not with the nodes. Memory: the
// waiting lines, the buckets' buffers, one bucket read back and a counter and
// a box a tag. A line carries the element face it lies on (its owner's,
// found as it comes when that is the cell just before it), for the INP
// file's element surfaces; the other owners are looked for at the end.
class BoundaryLines {
 public:
  // A segment's two nodes, 0-based, in the order its ends were given, and
  // the element face it lies on (Face()), or -1 until its owner is found.
  struct Line {
    std::int64_t nodes[2];
    std::int64_t face;
  };
  // An element's face as one number: its element number (0-based) and its
  // edge in the file's corner order (0: the first corner to the second).
  static std::int64_t Face(std::int64_t element, int edge) { return 4 * element + edge; }

  // `half_pixels`: the mesh's nodes count in half pixels (cut pieces); else
  // in whole pixels. `flip_height` in the nodes' units.
  BoundaryLines(const SpoolPlace& spools, const BoundaryTags& tags, bool half_pixels, bool y_up,
                std::int64_t flip_height);

  // As MeshFileSink::AddBoundary gives it (the ends in the scan's half
  // pixels), once `mesh` has taken every cell before it in the scan. With
  // `mesh` numbering its elements, an owner among the cells just added gives
  // the line its face at once; any other is looked for by ResolveFaces().
  void Add(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, int tag,
           const SegmentOwner& owner, const GroupedMesh& mesh);
  // Whether some line waits for a corner no cell has used yet.
  bool Waiting() const { return waiting_ends_.Size() > 0; }
  // After each cell `mesh` takes while lines wait: the cell's new nodes
  // complete the lines that waited for them.
  void Settle(const GroupedMesh& mesh);
  // Once the mesh is finished: files the lines by tag. Throws
  // std::logic_error for an end that is no corner of the mesh, or a tag that
  // did not get the segments it announced.
  void Resolve();

  // After Resolve(), with `mesh` finished: finds the faces of the lines whose
  // owners were not the cells just before them, in one pass over the
  // elements. Throws std::logic_error for an owner that is no block of the mesh.
  void ResolveFaces(GroupedMesh& mesh);
  // Calls on_face(std::int64_t face) for the faces of a tag's lines in the
  // lines' order, a face once where lines of it follow one another (a larger
  // cell's side beside several runs of the void or smaller cells), and a face
  // found by ResolveFaces once a tag.
  template <class OnFace>
  void ForEachFaceOf(int tag, OnFace&& on_face);

  const BoundaryTags& Tags() const { return tags_; }
  std::int64_t Lines() const { return added_; }
  std::int64_t LinesOf(int tag) const { return per_tag_[Index(tag)].next - first_[Index(tag)]; }
  // The tag's box in the nodes' units (the file's y).
  GroupedMesh::Bounds BoundsOf(int tag) const {
    const PerTag& t = per_tag_[Index(tag)];
    return {t.x0, t.y0, t.x1, t.y1};
  }

  // Calls on_line(const Line&) for every line, tag by tag (after Resolve).
  template <class OnLine>
  void ForEachLine(OnLine&& on_line) {
    ForEachLineFrom(0, added_, on_line);
  }
  // The same for the lines of one tag.
  template <class OnLine>
  void ForEachLineOf(int tag, OnLine&& on_line) {
    ForEachLineFrom(first_[Index(tag)], LinesOf(tag), on_line);
  }

 private:
  // A bucket holds the lines of 2^kBucketShift consecutive places: 12 MiB
  // once read back.
  static constexpr int kBucketShift = 19;
  // A line whose nodes are known, on its way to its place among the sorted
  // lines (its tag's first place plus its rank in the tag).
  struct Placed {
    Line line;
    std::int64_t place;
  };
  // A line with an end that no cell has used yet, and how many such ends.
  struct WaitingLine {
    Placed placed;
    int ends_left;
  };
  // One end of a waiting line, chained with the other ends that wait for the
  // same corner.
  struct WaitingEnd {
    std::int64_t x, y;  // the corner, in the nodes' units (the scan's y)
    std::int32_t line;  // its place in waiting_lines_
    std::int32_t end;
    std::int64_t next;  // the next end waiting for the corner, or -1
  };
  // What a line of a tag touches as it comes, in one small record: with
  // thousands of tags in random order, each line's lookup is a cache miss.
  struct PerTag {
    std::int64_t next;  // the place of the tag's next line
    std::int64_t end;   // the place after its last, as the census counted them
    std::int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;  // its box
  };
  // A line whose nodes are known, before its tag gives it a place: with
  // thousands of tags in random order, a tag's counter is a cache miss a
  // line, so a few hundred lines take their places together.
  struct Staged {
    Line line;
    std::int32_t tag;
    std::int32_t x[2], y[2];  // its ends in the nodes' units (the file's y)
  };
  // A line whose owner came before or after the cells just before it: found
  // by its block's key (GroupedMesh::BlockKey) among the elements at the end.
  // Its place is set when its line takes one.
  struct FaceWanted {
    std::uint64_t block;
    std::int64_t place;
    std::int32_t tag;
    std::int16_t piece;
    std::int16_t edge;
  };
  struct PlacedFace {
    std::int64_t place;
    std::int64_t face;
  };
  // A bucket's lines not yet on the disk, and how many it has had.
  struct Bucket {
    std::vector<Placed> pending;
    std::int64_t spooled = 0;
  };
  static std::size_t Index(int tag) { return static_cast<std::size_t>(tag); }
  static std::uint64_t Key(std::int64_t x, std::int64_t y) {
    return std::uint64_t{static_cast<std::uint32_t>(x)} << 32 | static_cast<std::uint32_t>(y);
  }
  template <class OnLine>
  void ForEachLineFrom(std::int64_t first, std::int64_t count, OnLine&& on_line);
  void PlaceStaged();
  std::int64_t TakePlace(const Staged& staged);
  Placed PlaceOf(const Staged& staged);
  void PlaceFace(const SegmentOwner& owner, Line& line, const GroupedMesh& mesh);
  void Wait(Placed placed, const std::int64_t ends[2][2], const bool known[2]);
  void Spool(const Placed& placed);
  void Flush(std::size_t bucket);
  // The lines of bucket `bucket` at their places, read back (kept for the next call).
  const Line* SortedBucket(std::size_t bucket);
  [[noreturn]] void FailWaiting() const;

  const BoundaryTags& tags_;
  bool half_pixels_;
  bool y_up_;
  std::int64_t flip_height_;
  SpoolFile spool_;
  std::vector<PerTag> per_tag_;
  std::vector<std::int64_t> first_;  // each tag's first place
  std::int64_t added_ = 0;
  std::vector<Staged> staged_;
  std::vector<Bucket> buckets_;
  std::size_t bucket_room_ = 0;  // lines a bucket's buffer takes before it is written
  // The waiting lines and their ends (each a free list for reuse), and the
  // first end waiting for each corner, by the corner's key.
  std::vector<WaitingLine> waiting_lines_;
  std::vector<std::int32_t> free_lines_;
  std::vector<WaitingEnd> ends_;
  std::vector<std::int64_t> free_ends_;
  CornerTable waiting_ends_;
  // The bucket last read back, at its places.
  std::unique_ptr<Line[]> sorted_;  // left unset until read: every place gets its line
  std::size_t sorted_bucket_ = SIZE_MAX;
  // The faces looked for at the end, and those found, by place.
  std::vector<FaceWanted> wanted_;
  std::vector<PlacedFace> found_;
};

template <class OnFace>
void BoundaryLines::ForEachFaceOf(int tag, OnFace&& on_face) {
  std::int64_t place = first_[Index(tag)];
  std::int64_t last = -1;
  ForEachLineOf(tag, [&](const Line& line) {
    std::int64_t face = line.face;
    if (face < 0) {
      const auto at =
          std::lower_bound(found_.begin(), found_.end(), place,
                           [](const PlacedFace& f, std::int64_t p) { return f.place < p; });
      if (at != found_.end() && at->place == place) face = at->face;
    }
    ++place;
    if (face < 0 || face == last) return;
    last = face;
    on_face(face);
  });
}

template <class OnLine>
void BoundaryLines::ForEachLineFrom(std::int64_t first, std::int64_t count, OnLine&& on_line) {
  while (count > 0) {
    const auto bucket = static_cast<std::size_t>(first >> kBucketShift);
    const Line* lines = SortedBucket(bucket);
    const auto from = static_cast<std::size_t>(first - (std::int64_t(bucket) << kBucketShift));
    const std::size_t n =
        std::min((std::size_t{1} << kBucketShift) - from, static_cast<std::size_t>(count));
    for (std::size_t i = from; i < from + n; ++i) on_line(lines[i]);
    first += static_cast<std::int64_t>(n);
    count -= static_cast<std::int64_t>(n);
  }
}

}  // namespace quadmesh::writers
