/*
 * Spools a mesh's element records to a file, sorted by group, while cells arrive in scan order.
 * The constructor gives each group a consecutive range of records, in group order, and cuts the
 * groups into buckets. Place numbers each corner, writes a node on its corner's first use, and
 * buffers the record in its bucket; a full buffer goes to the bucket's next unwritten records.
 * Finish must follow the last cell, and only then can SortedBucket read a bucket back in group
 * order.
 */
#include "meshfiles/GroupedMesh.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "meshfiles/CellCorners.h"

namespace quadmesh {

namespace {

// A bucket holds at most this much (or one group alone), so that it sorts in
// memory; the buckets' buffers share the second figure, and each writes at
// least the third at a time.
constexpr std::size_t kBucketBytes = std::size_t{8} << 20;
constexpr std::size_t kBufferedBytes = std::size_t{16} << 20;
constexpr std::size_t kLeastWrite = std::size_t{64} << 10;

}  // namespace

GroupedMesh::GroupedMesh(const OutputFile& output, int side_exponent, bool y_up,
                         std::int64_t flip_height, std::vector<std::int64_t> cells_per_group)
    : y_up_(y_up),
      flip_height_(flip_height),
      numbering_(side_exponent),
      nodes_(output),
      elements_(output) {
  // These are prefix sums: cells {3, 5, 2} give first records 0, 3 and 8.
  std::int64_t first = 0;
  for (const std::int64_t cells : cells_per_group) {
    Group& group = groups_.emplace_back();
    group.cells = cells;
    group.first = first;
    first += cells;
  }
  CutBuckets();
}

// Consecutive groups fill a bucket up to kBucketBytes; a group larger than
// that has a bucket of its own, which needs no sorting.
void GroupedMesh::CutBuckets() {
  const auto most = static_cast<std::int64_t>(kBucketBytes / sizeof(Placed));
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    Group& group = groups_[g];
    // The first group always opens a bucket, and so does a group that would push the current
    // bucket past `most` records. An oversized group therefore sits alone, and the group after it
    // opens another bucket.
    if (buckets_.empty() || buckets_.back().cells + group.cells > most) {
      Bucket& bucket = buckets_.emplace_back();
      bucket.first_group = static_cast<int>(g);
      bucket.first = group.first;
    }
    Bucket& bucket = buckets_.back();
    bucket.end_group = static_cast<int>(g) + 1;
    bucket.cells += group.cells;
    group.bucket = static_cast<int>(buckets_.size()) - 1;
  }
  // The buffers share kBufferedBytes, but each gets at least kLeastWrite. Four buckets get 4 MiB
  // each, while 1000 buckets would get 16 KiB each and are raised to 64 KiB.
  const std::size_t share = kBufferedBytes / std::max<std::size_t>(buckets_.size(), 1);
  bucket_room_ = std::max(share, kLeastWrite) / sizeof(Placed);
}

void GroupedMesh::AddCell(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                          int group) {
  numbering_.StartCell(x0, y0, x1, y1);
  Place(CornersInFileOrder(x0, y0, x1, y1, y_up_).data(), 4, group);
}

void GroupedMesh::AddPiece(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                           const Corner* corners, int count, int group) {
  if (count != 3 && count != 4)
    throw std::logic_error("a piece of " + std::to_string(count) + " corners");
  numbering_.StartCell(x0, y0, x1, y1);
  Place(PieceInFileOrder(corners, count, y_up_).data(), count, group);
}

void GroupedMesh::Place(const Corner* corners, int count, int group_index) {
  Group& group = groups_.at(Index(group_index));
  // Counts are fixed up front, so a surplus cell would spill into the next group's records.
  if (group.added == group.cells)
    throw std::logic_error("more cells of group " + std::to_string(group_index) + " than counted");
  Placed placed;
  placed.group = group_index;
  // A three-corner piece leaves the fourth node at -1.
  placed.element.nodes[3] = -1;
  for (int i = 0; i < count; ++i) {
    const Corner& corner = corners[i];
    const std::int64_t y = FileY(corner.y, flip_height_, y_up_);
    // A node is written only on its corner's first use, with its y already in file orientation.
    const auto [index, first_use] = numbering_.Number(corner.x, corner.y);
    if (first_use) {
      const Node node{static_cast<std::int32_t>(corner.x), static_cast<std::int32_t>(y)};
      nodes_.Write(std::string_view(reinterpret_cast<const char*>(&node), sizeof node));
    }
    placed.element.nodes[i] = index;
    Bounds& b = group.bounds;
    b = {std::min(b.x0, corner.x), std::min(b.y0, y), std::max(b.x1, corner.x), std::max(b.y1, y)};
  }
  ++group.added;
  ++added_;
  Bucket& bucket = buckets_[static_cast<std::size_t>(group.bucket)];
  if (bucket.pending.empty())
    bucket.pending.reserve(std::min(bucket_room_, static_cast<std::size_t>(bucket.cells)));
  bucket.pending.push_back(placed);
  ++bucket.added;
  if (bucket.pending.size() == bucket_room_) Flush(bucket);
}

void GroupedMesh::Flush(Bucket& bucket) {
  if (bucket.pending.empty()) return;
  const auto count = static_cast<std::int64_t>(bucket.pending.size());
  // The pending records are the bucket's last arrivals. With first 100, added 250 and 50 pending,
  // they go to record 300, right after the 200 already flushed.
  const std::int64_t at = bucket.first + bucket.added - count;
  elements_.WriteAt(static_cast<std::uint64_t>(at) * sizeof(Placed),
                    std::string_view(reinterpret_cast<const char*>(bucket.pending.data()),
                                     bucket.pending.size() * sizeof(Placed)));
  bucket.pending.clear();
  // Freeing the buffer leaves memory only to buckets still filling; Place reserves again on the
  // bucket's next record.
  bucket.pending.shrink_to_fit();
}

void GroupedMesh::Finish() {
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    const Group& group = groups_[g];
    if (group.added != group.cells)
      throw std::logic_error("the scan wrote " + std::to_string(group.added) + " cells of group " +
                             std::to_string(g) + ", not " + std::to_string(group.cells));
  }
  for (Bucket& bucket : buckets_) Flush(bucket);
}

// The bucket's records as they arrived (each group's in the scan's order),
// sorted by group with a stable counting sort.
std::vector<GroupedMesh::Element> GroupedMesh::SortedBucket(const Bucket& bucket) {
  std::vector<Placed> arrived(static_cast<std::size_t>(bucket.cells));
  const std::size_t bytes = arrived.size() * sizeof(Placed);
  std::size_t got = 0;
  // ReadAt may return less than asked, and a zero return means the spool is shorter than the
  // bucket.
  while (got < bytes) {
    const std::size_t read =
        elements_.ReadAt(static_cast<std::uint64_t>(bucket.first) * sizeof(Placed) + got,
                         reinterpret_cast<char*>(arrived.data()) + got, bytes - got);
    if (read == 0) throw std::logic_error("the element spool ended early");
    got += read;
  }
  std::vector<std::int64_t> next(static_cast<std::size_t>(bucket.end_group - bucket.first_group));
  // next holds each group's write position within the bucket: a bucket first at 100 with groups
  // first at 100 and 103 gives 0 and 3. Records keep their arrival order within a group.
  for (int g = bucket.first_group; g < bucket.end_group; ++g)
    next[static_cast<std::size_t>(g - bucket.first_group)] = groups_[Index(g)].first - bucket.first;
  std::vector<Element> sorted(arrived.size());
  for (const Placed& placed : arrived)
    sorted[static_cast<std::size_t>(
        next[static_cast<std::size_t>(placed.group - bucket.first_group)]++)] = placed.element;
  return sorted;
}

}  // namespace quadmesh
