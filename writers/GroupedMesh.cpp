#include "writers/GroupedMesh.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "core/CellCorners.h"

namespace quadmesh::writers {

namespace {

// A bucket holds at most this much (or one group alone), so that it sorts in
// memory; the buckets' buffers share the second figure, and each writes at
// least the third at a time.
constexpr std::size_t kBucketBytes = std::size_t{2} << 20;
constexpr std::size_t kBufferedBytes = std::size_t{8} << 20;
constexpr std::size_t kLeastWrite = std::size_t{64} << 10;

}  // namespace

GroupedMesh::GroupedMesh(const SpoolPlace& spools, int side_exponent, bool y_up,
                         std::int64_t flip_height, const GroupSizes& sizes)
    : y_up_(y_up),
      flip_height_(flip_height),
      numbering_(side_exponent),
      nodes_(spools),
      elements_(spools),
      sizes_(sizes) {
  // The records keep coordinates in 32 bits.
  if (side_exponent > 30) throw std::invalid_argument("too large a picture for a grouped mesh");
  CutBuckets();
}

// Consecutive groups fill a bucket up to kBucketBytes; a group larger than
// that has a bucket of its own, which needs no sorting.
void GroupedMesh::CutBuckets() {
  const auto most = static_cast<std::int64_t>(kBucketBytes / sizeof(Placed));
  std::int64_t first = 0;
  for (int g = 0; g < sizes_.Count(); ++g) {
    const std::int64_t cells = sizes_.At(g);
    if (buckets_.empty() || buckets_.back().cells + cells > most) {
      Bucket& bucket = buckets_.emplace_back();
      bucket.first_group = g;
      bucket.first = first;
    }
    Bucket& bucket = buckets_.back();
    bucket.end_group = g + 1;
    bucket.cells += cells;
    first += cells;
  }
  IndexBuckets();
  const std::size_t share = kBufferedBytes / std::max<std::size_t>(buckets_.size(), 1);
  bucket_room_ = std::max(share, kLeastWrite) / sizeof(Placed);
}

// Cells come in random group order with millions of materials: a search of
// the buckets a cell cost as much as the rest of its filing. The groups are
// cut into spans of 2^span_shift_, at most a few a bucket, each with the
// bucket of its first group; a cell's bucket is then that one or one of the
// next few.
void GroupedMesh::IndexBuckets() {
  const auto groups = static_cast<std::size_t>(sizes_.Count());
  const std::size_t most_spans = 4 * std::max<std::size_t>(buckets_.size(), 1);
  span_shift_ = 0;
  while ((groups >> span_shift_) > most_spans) ++span_shift_;
  bucket_of_span_.assign((groups >> span_shift_) + 1, 0);
  std::size_t bucket = 0;
  for (std::size_t span = 0; span < bucket_of_span_.size(); ++span) {
    const auto first = static_cast<int>(std::min(span << span_shift_, groups));
    while (bucket + 1 < buckets_.size() && buckets_[bucket + 1].first_group <= first) ++bucket;
    bucket_of_span_[span] = static_cast<std::int32_t>(bucket);
  }
}

GroupedMesh::Bucket& GroupedMesh::BucketOf(int group) {
  if (group < 0 || group >= sizes_.Count())
    throw std::logic_error("no group " + std::to_string(group));
  // The last bucket that starts at or before the group.
  auto bucket =
      static_cast<std::size_t>(bucket_of_span_[static_cast<std::size_t>(group) >> span_shift_]);
  while (bucket + 1 < buckets_.size() && buckets_[bucket + 1].first_group <= group) ++bucket;
  return buckets_[bucket];
}

void GroupedMesh::AddCell(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                          int group) {
  numbering_.StartCell(x0, y0, x1, y1);
  Place(CornersInFileOrder(x0, y0, x1, y1, y_up_).data(), 4, group, x0, y0, x1, y1);
}

void GroupedMesh::AddPiece(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                           const Corner* corners, int count, int group) {
  if (count != 3 && count != 4)
    throw std::logic_error("a piece of " + std::to_string(count) + " corners");
  numbering_.StartCell(x0, y0, x1, y1);
  Place(PieceInFileOrder(corners, count, y_up_).data(), count, group, x0, y0, x1, y1);
}

void GroupedMesh::NumberElements() {
  next_number_.resize(static_cast<std::size_t>(sizes_.Count()));
  std::int64_t first = 0;
  for (int g = 0; g < sizes_.Count(); ++g) {
    next_number_[static_cast<std::size_t>(g)] = first;
    first += sizes_.At(g);
  }
}

std::int64_t GroupedMesh::NumberInLastBlock(std::int64_t x0, std::int64_t y0, std::int64_t x1,
                                            std::int64_t y1, int piece) const {
  if (piece < 0 || piece >= last_block_cells_ || x0 != last_block_[0] || y0 != last_block_[1] ||
      x1 != last_block_[2] || y1 != last_block_[3])
    return -1;
  return last_block_numbers_[piece];
}

void GroupedMesh::Place(const Corner* corners, int count, int group, std::int64_t bx0,
                        std::int64_t by0, std::int64_t bx1, std::int64_t by1) {
  Bucket& bucket = BucketOf(group);
  if (bucket.added == bucket.cells)
    throw std::logic_error("more cells of groups " + std::to_string(bucket.first_group) + " to " +
                           std::to_string(bucket.end_group - 1) + " than counted");
  if (bx0 != last_block_[0] || by0 != last_block_[1] || bx1 != last_block_[2] ||
      by1 != last_block_[3]) {
    last_block_[0] = bx0, last_block_[1] = by0, last_block_[2] = bx1, last_block_[3] = by1;
    last_block_cells_ = 0;
  }
  if (last_block_cells_ == static_cast<int>(std::size(last_block_numbers_)))
    throw std::logic_error("more pieces of one block than a cut makes");
  if (!next_number_.empty())
    last_block_numbers_[last_block_cells_] = next_number_[static_cast<std::size_t>(group)]++;
  Placed placed;
  placed.piece = last_block_cells_++;
  placed.group = group;
  placed.element.nodes[3] = -1;
  new_node_count_ = 0;
  last_cell_count_ = count;
  for (int i = 0; i < count; ++i) {
    const Corner& corner = corners[i];
    const std::int64_t y = FileY(corner.y, flip_height_, y_up_);
    const auto [index, first_use] = numbering_.Number(corner.x, corner.y);
    if (first_use) {
      const Node node{static_cast<std::int32_t>(corner.x), static_cast<std::int32_t>(y)};
      nodes_.Write(std::string_view(reinterpret_cast<const char*>(&node), sizeof node));
      new_nodes_[new_node_count_++] = {corner.x, corner.y, index};
    }
    placed.element.nodes[i] = index;
    last_cell_[i] = {corner.x, corner.y, index};
  }
  const std::int64_t fy0 = FileY(by0, flip_height_, y_up_), fy1 = FileY(by1, flip_height_, y_up_);
  placed.x0 = static_cast<std::int32_t>(bx0);
  placed.y0 = static_cast<std::int32_t>(std::min(fy0, fy1));
  placed.x1 = static_cast<std::int32_t>(bx1);
  placed.y1 = static_cast<std::int32_t>(std::max(fy0, fy1));
  ++added_;
  if (bucket.pending.empty())
    bucket.pending.reserve(std::min(bucket_room_, static_cast<std::size_t>(bucket.cells)));
  bucket.pending.push_back(placed);
  ++bucket.added;
  if (bucket.pending.size() == bucket_room_) Flush(bucket);
}

void GroupedMesh::Flush(Bucket& bucket) {
  if (bucket.pending.empty()) return;
  const auto count = static_cast<std::int64_t>(bucket.pending.size());
  const std::int64_t at = bucket.first + bucket.added - count;
  elements_.WriteAt(static_cast<std::uint64_t>(at) * sizeof(Placed),
                    std::string_view(reinterpret_cast<const char*>(bucket.pending.data()),
                                     bucket.pending.size() * sizeof(Placed)));
  bucket.pending.clear();  // its room stays for the bucket's next records
}

void GroupedMesh::Finish() {
  for (const Bucket& bucket : buckets_) {
    if (bucket.added != bucket.cells)
      throw std::logic_error("the scan wrote " + std::to_string(bucket.added) +
                             " cells of groups " + std::to_string(bucket.first_group) + " to " +
                             std::to_string(bucket.end_group - 1) + ", not " +
                             std::to_string(bucket.cells));
  }
  for (Bucket& bucket : buckets_) {
    Flush(bucket);
    bucket.pending = {};
  }
}

void GroupedMesh::ReadBucket(const Bucket& bucket) {
  arrived_.resize(static_cast<std::size_t>(bucket.cells));
  const std::size_t bytes = arrived_.size() * sizeof(Placed);
  std::size_t got = 0;
  while (got < bytes) {
    const std::size_t read =
        elements_.ReadAt(static_cast<std::uint64_t>(bucket.first) * sizeof(Placed) + got,
                         reinterpret_cast<char*>(arrived_.data()) + got, bytes - got);
    if (read == 0) throw std::logic_error("the element spool ended early");
    got += read;
  }
}

// The bucket's records as they arrived (each group's in the scan's order),
// sorted by group with a stable counting sort; a group's place follows from
// the sizes of the groups before it in the bucket.
const std::vector<GroupedMesh::Placed>& GroupedMesh::SortedBucket(const Bucket& bucket) {
  ReadBucket(bucket);
  next_.resize(static_cast<std::size_t>(bucket.end_group - bucket.first_group));
  std::int64_t place = 0;
  for (int g = bucket.first_group; g < bucket.end_group; ++g) {
    next_[static_cast<std::size_t>(g - bucket.first_group)] = place;
    place += CellsOf(g);
  }
  sorted_.resize(arrived_.size());
  for (const Placed& placed : arrived_) {
    std::int64_t& place_of_next =
        next_[static_cast<std::size_t>(placed.group - bucket.first_group)];
    if (place_of_next >= bucket.cells)
      throw std::logic_error("a group got more cells than counted");
    sorted_[static_cast<std::size_t>(place_of_next++)] = placed;
  }
  // Each group filled exactly its run: a group short of cells leaves the next one's start.
  std::int64_t end = 0;
  for (int g = bucket.first_group; g < bucket.end_group; ++g) {
    end += CellsOf(g);
    if (next_[static_cast<std::size_t>(g - bucket.first_group)] != end)
      throw std::logic_error("group " + std::to_string(g) + " did not get the cells counted");
  }
  return sorted_;
}

// The box of each of the bucket's groups, read a piece at a time.
const std::vector<GroupedMesh::Bounds>& GroupedMesh::BucketBounds(const Bucket& bucket) {
  bounds_.assign(static_cast<std::size_t>(bucket.end_group - bucket.first_group),
                 Bounds{INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN});
  ForEachRecord<Placed>(
      elements_,
      [&](const Placed& p) {
        Bounds& b = bounds_[static_cast<std::size_t>(p.group - bucket.first_group)];
        b = {std::min<std::int64_t>(b.x0, p.x0), std::min<std::int64_t>(b.y0, p.y0),
             std::max<std::int64_t>(b.x1, p.x1), std::max<std::int64_t>(b.y1, p.y1)};
      },
      bucket.first, bucket.cells);
  return bounds_;
}

}  // namespace quadmesh::writers
