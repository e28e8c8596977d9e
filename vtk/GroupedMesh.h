#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/OutputFile.h"
#include "vtk/CornerNumbering.h"
#include "vtk/SpoolFile.h"

namespace quadmesh {

// The mesh as the solvers' formats (Gmsh, Abaqus) want it: every distinct
// corner once, numbered in the order the cells first use it, and the cells
// grouped by material, each group's elements in the scan's order. Both files
// list all nodes before any element, and the elements group by group, so the
// nodes and the elements wait on the disk as fixed-size records: the nodes in
// the order they come, the elements each at its place in its group, since each
// group's size is known from the counting walk. Memory stays bounded: the live
// corners, a buffer a group, and a bounding box a group.
class GroupedMesh {
 public:
  // A node in the file's pixel coordinates (y already flipped for y_up).
  struct Node {
    std::int32_t x;
    std::int32_t y;
  };
  // An element's nodes, 0-based, in the file's corner order. A quad uses all
  // four; a cell of three corners would leave the last -1.
  struct Element {
    std::int64_t nodes[4];
  };
  struct Bounds {
    std::int64_t x0, y0, x1, y1;  // in the file's pixel coordinates
  };

  // `cells_per_group`: how many cells each group will receive.
  GroupedMesh(const OutputFile& output, int side_exponent, bool y_up, std::int64_t flip_height,
              std::vector<std::int64_t> cells_per_group);

  void AddCell(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, int group);
  // Writes out the groups' last records; throws if a group did not get the
  // cells announced for it.
  void Finish();

  std::int64_t Nodes() const { return numbering_.Count(); }
  std::int64_t Elements() const { return added_; }
  int Groups() const { return static_cast<int>(groups_.size()); }
  std::int64_t CellsOf(int group) const { return groups_[Index(group)].cells; }
  // The first element of the group in the written order (0-based).
  std::int64_t FirstOf(int group) const { return groups_[Index(group)].first; }
  Bounds BoundsOf(int group) const { return groups_[Index(group)].bounds; }

  // Calls on_node(const Node&) for every node, in index order.
  template <class OnNode>
  void ForEachNode(OnNode&& on_node) {
    ForEachRecord<Node>(nodes_, on_node);
  }
  // Calls on_element(const Element&) for every element, group by group.
  template <class OnElement>
  void ForEachElement(OnElement&& on_element) {
    ForEachRecord<Element>(elements_, on_element);
  }

 private:
  struct Group {
    std::int64_t cells = 0;
    std::int64_t first = 0;  // its first element's place in the written order
    std::int64_t added = 0;
    std::vector<Element> pending;  // not yet on the disk
    std::size_t room = 0;          // records a flush takes
    Bounds bounds{INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN};
  };
  static std::size_t Index(int group) { return static_cast<std::size_t>(group); }
  void Flush(Group& group);

  template <class Record, class OnRecord>
  void ForEachRecord(SpoolFile& spool, OnRecord& on_record) {
    constexpr std::size_t kRecordsAPiece = 32768;
    std::vector<Record> piece(kRecordsAPiece);
    for (std::uint64_t at = 0;;) {
      const std::size_t got =
          spool.ReadAt(at, reinterpret_cast<char*>(piece.data()), kRecordsAPiece * sizeof(Record));
      for (std::size_t i = 0; i < got / sizeof(Record); ++i) on_record(piece[i]);
      if (got < kRecordsAPiece * sizeof(Record)) return;
      at += got;
    }
  }

  bool y_up_;
  std::int64_t flip_height_;
  CornerNumbering numbering_;
  SpoolFile nodes_;
  SpoolFile elements_;
  std::vector<Group> groups_;
  std::int64_t added_ = 0;
};

}  // namespace quadmesh
