#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/CellCorners.h"
#include "core/CornerNumbering.h"
#include "core/GroupSizes.h"
#include "writers/SpoolFile.h"

namespace quadmesh::writers {

// The mesh as the solvers' formats (Gmsh, Abaqus) want it: every distinct
// corner once, numbered in the order the cells first use it, and the cells
// grouped by material, each group's elements in the scan's order. Both files
// list all nodes before any element, and the elements group by group, so the
// nodes and the elements wait on the disk as fixed-size records. The elements
// are sorted in two steps: the groups are cut into runs of consecutive groups
// (buckets) small enough to sort in memory, each bucket's records go to its
// place in the spool as they come (in large writes), and each bucket is sorted
// by group when it is read back. Memory stays bounded and small per group,
// for millions of groups: the live corners, a buffer a bucket, one bucket at a
// time, and the group sizes (a byte a group); nothing else is kept a group.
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

  // `sizes`: how many cells each group will receive; it must outlive the mesh.
  GroupedMesh(const SpoolPlace& spools, int side_exponent, bool y_up, std::int64_t flip_height,
              const GroupSizes& sizes);

  void AddCell(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, int group);
  // A triangle or quadrilateral cut from the block [x0, x1] x [y0, y1], as
  // MeshFileSink::AddPiece gives it; the mesh counts in half pixels then (its
  // side_exponent and flip_height given in them).
  void AddPiece(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                const Corner* corners, int count, int group);
  // Writes out the buckets' last records; throws if a group did not get the
  // cells announced for it.
  void Finish();

  // From now on each cell's element number (0-based, in the file's order:
  // group by group, each group's in the order they came) is kept for the
  // cells of the last block added: a count a group.
  void NumberElements();
  bool NumbersElements() const { return !next_number_.empty(); }
  // The element number of the `piece`-th cell or piece of the block [x0, x1]
  // x [y0, y1] (as AddCell or AddPiece gave it), when that block is the last
  // one added; else -1.
  std::int64_t NumberInLastBlock(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                                 int piece) const;
  // The key of a block by its upper left corner in the file's coordinates,
  // as ForEachElementWithKey gives it.
  std::uint64_t BlockKey(std::int64_t x0, std::int64_t y0, std::int64_t y1) const {
    const std::int64_t top =
        std::min(FileY(y0, flip_height_, y_up_), FileY(y1, flip_height_, y_up_));
    return std::uint64_t{static_cast<std::uint32_t>(x0)} << 32 | static_cast<std::uint32_t>(top);
  }

  std::int64_t Nodes() const { return numbering_.Count(); }
  // The node at a corner (in the numbering's units, the scan's y) that a cell
  // has used and a later cell may still share; -1 for any other. Most asks
  // are for a corner of the last cell (a boundary line along its side), which
  // is looked up among its corners before the numbering's table.
  std::int64_t FindNode(std::int64_t x, std::int64_t y) const {
    for (int i = 0; i < last_cell_count_; ++i)
      if (last_cell_[i].x == x && last_cell_[i].y == y) return last_cell_[i].index;
    return numbering_.Find(x, y);
  }
  // A node of a cell, in the numbering's units.
  struct NewNode {
    std::int64_t x, y, index;
  };
  // The nodes the last cell added used first.
  const NewNode* NewNodes() const { return new_nodes_; }
  int NewNodeCount() const { return new_node_count_; }
  std::int64_t Elements() const { return added_; }
  int Groups() const { return sizes_.Count(); }
  std::int64_t CellsOf(int group) const { return sizes_.At(group); }

  // Calls on_group(int group, const Bounds&) for every group with cells, in
  // group order, with the box of its elements' corners: a pass over the
  // element records, for the formats that list the groups' boxes first.
  template <class OnGroup>
  void ForEachGroupBounds(OnGroup&& on_group) {
    for (const Bucket& bucket : buckets_) {
      const std::vector<Bounds>& bounds = BucketBounds(bucket);
      for (int g = bucket.first_group; g < bucket.end_group; ++g)
        if (CellsOf(g) > 0) on_group(g, bounds[static_cast<std::size_t>(g - bucket.first_group)]);
    }
  }
  // Calls on_node(const Node&) for every node, in index order.
  template <class OnNode>
  void ForEachNode(OnNode&& on_node) {
    ForEachRecord<Node>(nodes_, on_node, 0, Nodes());
  }
  // Calls on_element(const Element&) for every element, group by group.
  template <class OnElement>
  void ForEachElement(OnElement&& on_element) {
    ForEachPlaced([&](const Placed& p) { on_element(p.element); });
  }
  // Calls on_element(std::uint64_t key, int piece) for every element in the
  // same order, with the key (BlockKey) of the block it was cut from and its
  // place among that block's cells as they came.
  template <class OnElement>
  void ForEachElementKey(OnElement&& on_element) {
    ForEachPlaced([&](const Placed& p) {
      on_element(
          std::uint64_t{static_cast<std::uint32_t>(p.x0)} << 32 | static_cast<std::uint32_t>(p.y0),
          static_cast<int>(p.piece));
    });
  }

 private:
  // An element on its way through a bucket, with its group and the box of
  // the block it was cut from (the same as its own for a whole cell; its
  // material's pieces tile the block, so a group's box is the same either
  // way), in the file's pixel coordinates, which 32 bits hold.
  struct Placed {
    Element element;
    std::int32_t group;
    std::int32_t x0, y0, x1, y1;
    std::int32_t piece;  // its place among its block's cells, in the order they came
  };
  struct Bucket {
    int first_group = 0;
    int end_group = 0;
    std::int64_t first = 0;  // its first record's place in the spool
    std::int64_t cells = 0;
    std::int64_t added = 0;
    std::vector<Placed> pending;  // not yet on the disk
  };
  template <class OnPlaced>
  void ForEachPlaced(OnPlaced&& on_placed) {
    for (const Bucket& bucket : buckets_) {
      if (bucket.end_group - bucket.first_group == 1) {  // one group: already in order
        ForEachRecord<Placed>(elements_, on_placed, bucket.first, bucket.cells);
        continue;
      }
      for (const Placed& placed : SortedBucket(bucket)) on_placed(placed);
    }
  }
  void CutBuckets();
  void IndexBuckets();
  Bucket& BucketOf(int group);
  // Numbers the corners (the cell's StartCell done) and files the element.
  void Place(const Corner* corners, int count, int group, std::int64_t x0, std::int64_t y0,
             std::int64_t x1, std::int64_t y1);
  void Flush(Bucket& bucket);
  void ReadBucket(const Bucket& bucket);
  const std::vector<Placed>& SortedBucket(const Bucket& bucket);
  const std::vector<Bounds>& BucketBounds(const Bucket& bucket);

  // Calls on_record for `count` records of the spool from record `first` on,
  // read a piece at a time.
  template <class Record, class OnRecord>
  void ForEachRecord(SpoolFile& spool, OnRecord&& on_record, std::int64_t first,
                     std::int64_t count) {
    constexpr std::size_t kRecordsAPiece = 8192;
    piece_.resize(kRecordsAPiece * sizeof(Record));
    const auto* piece = reinterpret_cast<const Record*>(piece_.data());
    while (count > 0) {
      const std::size_t want = std::min(kRecordsAPiece, static_cast<std::size_t>(count));
      const std::size_t got = spool.ReadAt(static_cast<std::uint64_t>(first) * sizeof(Record),
                                           piece_.data(), want * sizeof(Record));
      if (got < want * sizeof(Record)) throw std::logic_error("a spool ended early");
      for (std::size_t i = 0; i < want; ++i) on_record(piece[i]);
      first += static_cast<std::int64_t>(want);
      count -= static_cast<std::int64_t>(want);
    }
  }

  bool y_up_;
  std::int64_t flip_height_;
  CornerNumbering numbering_;
  SpoolFile nodes_;
  SpoolFile elements_;
  const GroupSizes& sizes_;
  std::vector<Bucket> buckets_;
  // The bucket of the first group of each span of 2^span_shift_ groups.
  std::vector<std::int32_t> bucket_of_span_;
  int span_shift_ = 0;
  std::size_t bucket_room_ = 0;  // records a bucket's buffer takes before it is written
  // Read-back buffers, kept from bucket to bucket: freed and taken again, the
  // allocator would keep the freed ones resident beside the new.
  std::vector<char> piece_;
  std::vector<Placed> arrived_;
  std::vector<Placed> sorted_;
  std::vector<std::int64_t> next_;
  std::vector<Bounds> bounds_;
  std::int64_t added_ = 0;
  NewNode new_nodes_[4] = {};  // the nodes the last cell used first
  int new_node_count_ = 0;
  NewNode last_cell_[4] = {};  // all of the last cell's nodes
  int last_cell_count_ = 0;
  // The last block and how many cells of it came; with NumberElements(),
  // each group's next element number and the numbers of the last block's cells.
  std::int64_t last_block_[4] = {-1, -1, -1, -1};
  int last_block_cells_ = 0;
  std::vector<std::int64_t> next_number_;
  std::int64_t last_block_numbers_[16] = {};
};

}  // namespace quadmesh::writers
