#pragma once

#include <algorithm>
#include <cstdint>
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
// uses that corner. A line whose ends are known goes to a spool with its
// place among its tag's lines; at the end the spool is read a large batch at
// a time and each batch's lines are written at their places in a second
// spool, so that the lines come out tag by tag. The work grows with the lines,
// not with the nodes. Memory: the waiting lines, a batch, and a bounding box a
// tag.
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
  // A line whose nodes are known, on its way to its place among the sorted
  // lines (its tag's first place plus its rank in the tag).
  struct Placed {
    Line line;
    std::int64_t place;
    std::int32_t tag;
    std::int32_t unused;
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
  // A line whose owner came before or after the cells just before it: found
  // by its block's key (GroupedMesh::BlockKey) among the elements at the end.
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
  struct PerTag {
    std::int64_t lines = 0;
    std::int64_t announced = 0;  // as the census counted them
    std::int64_t first = 0;      // its first line's place in the sorted spool
    GroupedMesh::Bounds bounds{INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN};
  };
  static std::size_t Index(int tag) { return static_cast<std::size_t>(tag); }
  static std::uint64_t Key(std::int64_t x, std::int64_t y) {
    return std::uint64_t{static_cast<std::uint32_t>(x)} << 32 | static_cast<std::uint32_t>(y);
  }
  template <class OnLine>
  void ForEachLineFrom(std::int64_t first, std::int64_t count, OnLine&& on_line);
  void Wait(Placed placed, const std::int64_t ends[2][2], const bool known[2]);
  void Spool(const Placed& placed);
  void PlaceFace(const SegmentOwner& owner, Placed& placed, const GroupedMesh& mesh);
  void FileBatch(const Placed* placed, std::size_t n);
  void WriteRuns();
  [[noreturn]] void FailWaiting() const;

  const BoundaryTags& tags_;
  bool half_pixels_;
  bool y_up_;
  std::int64_t flip_height_;
  SpoolFile arrived_;
  SpoolFile sorted_;
  std::vector<PerTag> per_tag_;
  std::int64_t added_ = 0;
  std::int64_t spooled_ = 0;
  // The waiting lines and their ends (each a free list for reuse), and the
  // first end waiting for each corner, by the corner's key.
  std::vector<WaitingLine> waiting_lines_;
  std::vector<std::int32_t> free_lines_;
  std::vector<WaitingEnd> ends_;
  std::vector<std::int64_t> free_ends_;
  CornerTable waiting_ends_;
  // A batch's lines sorted, and a run of them; kept from batch to batch.
  std::vector<Placed> batch_sorted_;
  std::vector<std::size_t> batch_next_;
  std::vector<Line> run_;
  // The faces looked for at the end, and those found, by place.
  std::vector<FaceWanted> wanted_;
  std::vector<PlacedFace> found_;
};

template <class OnFace>
void BoundaryLines::ForEachFaceOf(int tag, OnFace&& on_face) {
  std::int64_t place = per_tag_[Index(tag)].first;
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
  ForEachSpooledPiece<Line>(sorted_, first, count, 32768, [&](const Line* lines, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) on_line(lines[i]);
  });
}

}  // namespace quadmesh::writers
