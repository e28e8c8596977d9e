#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "writers/SpoolFile.h"

namespace quadmesh::writers {

// Fixed-size records filed by group on the disk, read back group by group,
// each group's records in the order they came: the elements of a solver's
// file, which lists them material by material while the mesher gives them in
// any order. The groups' sizes are known before the first record. Runs of
// consecutive groups (buckets) small enough to sort in memory each own a
// stretch of the spool; a record goes to its bucket's buffer and from there to
// the bucket's place in large writes, and a bucket of several groups is
// sorted by group when it is read back. A group larger than a bucket is a
// bucket of its own, already in order. Memory: the sizes, a buffer a bucket
// (together a few megabytes) and one bucket when read back.
class GroupedRecords {
 public:
  GroupedRecords(const SpoolPlace& spools, std::size_t record_size,
                 std::vector<std::int64_t> group_sizes);

  int Groups() const { return static_cast<int>(sizes_.size()); }
  std::int64_t SizeOf(int group) const { return sizes_[static_cast<std::size_t>(group)]; }
  // Files `record` (record_size bytes) in `group`; throws std::logic_error
  // when the group already has its size.
  void Add(int group, const void* record);
  // Writes out the buffers; throws std::logic_error when a group is short.
  void Finish();
  // After Finish: hands the group's records to on_piece(records, count), in
  // the order they came, a piece at a time.
  using OnPiece = std::function<void(const char* records, std::size_t count)>;
  void ReadGroup(int group, const OnPiece& on_piece);

 private:
  struct Bucket {
    int first_group = 0;
    int end_group = 0;
    std::int64_t first = 0;  // its first record's place in the spool
    std::int64_t records = 0;
    std::int64_t added = 0;
    std::string pending;  // stored records not yet on the disk
  };
  void CutBuckets();
  void Flush(Bucket& bucket);
  void ReadRange(std::int64_t first, std::int64_t count, char* into);
  void SortBucket(std::size_t bucket);

  std::size_t record_size_;
  std::size_t stored_size_;  // a record and its group
  std::vector<std::int64_t> sizes_;
  std::vector<std::int64_t> added_;
  std::vector<Bucket> buckets_;
  std::vector<std::int32_t> bucket_of_group_;
  std::size_t buffer_bytes_ = 0;  // a bucket's buffer before it is written
  SpoolFile spool_;
  // The last bucket of several groups read back, sorted, and where each of
  // its groups starts in it.
  std::int64_t sorted_bucket_ = -1;
  std::string sorted_;
  std::vector<std::int64_t> group_starts_;
  std::string read_;
};

}  // namespace quadmesh::writers
