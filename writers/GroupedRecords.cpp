/*
 * Files fixed-size records by group in one spool and hands them back group by group, each group in
 * the order it came. The constructor cuts the groups into buckets, each owning a stretch of the
 * spool. Add tags each record with its group and buffers it in its bucket, writing the buffer to
 * the bucket's stretch when it fills. Finish checks the counts and writes what is left. ReadGroup,
 * called after Finish, counting-sorts a bucket of several groups in memory and keeps the last one
 * sorted, or streams a bucket of one group straight from the spool.
 */
#include "writers/GroupedRecords.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace quadmesh::writers {

namespace {

// A bucket holds at most this much (or one group alone), so that it sorts in
// memory; the buckets' buffers share the second figure, and each writes at
// least the third at a time.
constexpr std::size_t kBucketBytes = std::size_t{2} << 20;
constexpr std::size_t kBufferedBytes = std::size_t{8} << 20;
constexpr std::size_t kLeastWrite = std::size_t{64} << 10;
// Records read back at a time from a bucket of one group.
constexpr std::int64_t kPieceBytes = std::int64_t{1} << 20;

}  // namespace

GroupedRecords::GroupedRecords(const SpoolPlace& spools, std::size_t record_size,
                               std::vector<std::int64_t> group_sizes)
    : record_size_(record_size),
      stored_size_(record_size + sizeof(std::int32_t)),
      sizes_(std::move(group_sizes)),
      added_(sizes_.size(), 0),
      spool_(spools) {
  // Add relies on bucket_of_group_, which is only filled here.
  CutBuckets();
}

void GroupedRecords::CutBuckets() {
  // The most records a bucket takes: with 28-byte records (32 stored), 2 MiB / 32 = 65536.
  const auto most = static_cast<std::int64_t>(kBucketBytes / stored_size_);
  std::int64_t first = 0;
  bucket_of_group_.resize(sizes_.size());
  for (std::size_t g = 0; g < sizes_.size(); ++g) {
    // A new bucket starts when this group would overflow the current one. A group over the limit
    // therefore starts its own bucket, and the next group starts another, so it stays alone. An
    // empty group joins the current bucket.
    if (buckets_.empty() || buckets_.back().records + sizes_[g] > most) {
      Bucket& bucket = buckets_.emplace_back();
      bucket.first_group = static_cast<int>(g);
      bucket.first = first;
    }
    Bucket& bucket = buckets_.back();
    bucket.end_group = static_cast<int>(g) + 1;
    bucket.records += sizes_[g];
    first += sizes_[g];
    bucket_of_group_[g] = static_cast<std::int32_t>(buckets_.size() - 1);
  }
  // The buckets split 8 MiB of buffers, each getting at least 64 KiB, rounded down to whole stored
  // records: 200 buckets share 41943 bytes each, so each gets 65536.
  const std::size_t share = kBufferedBytes / std::max<std::size_t>(buckets_.size(), 1);
  buffer_bytes_ = std::max(share, kLeastWrite) / stored_size_ * stored_size_;
}

void GroupedRecords::Add(int group, const void* record) {
  if (group < 0 || group >= Groups()) throw std::logic_error("no group " + std::to_string(group));
  const auto g = static_cast<std::size_t>(group);
  if (added_[g] == sizes_[g])
    throw std::logic_error("more records of group " + std::to_string(group) + " than its " +
                           std::to_string(sizes_[g]));
  ++added_[g];
  Bucket& bucket = buckets_[static_cast<std::size_t>(bucket_of_group_[g])];
  // Each stored record is the 4-byte group followed by the record; SortBucket reads the group back
  // from the front.
  const std::int32_t tag = group;
  bucket.pending.append(reinterpret_cast<const char*>(&tag), sizeof tag);
  bucket.pending.append(static_cast<const char*>(record), record_size_);
  ++bucket.added;
  if (bucket.pending.size() >= buffer_bytes_) Flush(bucket);
}

void GroupedRecords::Flush(Bucket& bucket) {
  if (bucket.pending.empty()) return;
  // The buffer holds the bucket's last `count` records added, so they belong just before `added`:
  // first 100, added 50, count 10 writes at record 140. Writes therefore lie in arrival order.
  const auto count = static_cast<std::int64_t>(bucket.pending.size() / stored_size_);
  const std::int64_t at = bucket.first + bucket.added - count;
  spool_.WriteAt(static_cast<std::uint64_t>(at) * stored_size_, bucket.pending);
  bucket.pending.clear();
}

void GroupedRecords::Finish() {
  for (std::size_t g = 0; g < sizes_.size(); ++g)
    if (added_[g] != sizes_[g])
      throw std::logic_error("group " + std::to_string(g) + " got " + std::to_string(added_[g]) +
                             " records, not " + std::to_string(sizes_[g]));
  for (Bucket& bucket : buckets_) {
    Flush(bucket);
    // Move-assigning an empty string lets go of the buffer's memory, which clear() would keep.
    bucket.pending = std::string();
  }
}

void GroupedRecords::ReadRange(std::int64_t first, std::int64_t count, char* into) {
  const auto bytes = static_cast<std::size_t>(count) * stored_size_;
  // ReadAt may return fewer bytes than asked, so this loops; a read of zero means the spool is
  // shorter than the records filed.
  for (std::size_t got = 0; got < bytes;) {
    const std::size_t read = spool_.ReadAt(static_cast<std::uint64_t>(first) * stored_size_ + got,
                                           into + got, bytes - got);
    if (read == 0) throw std::logic_error("the grouped records' spool ended early");
    got += read;
  }
}

// A stable counting sort of the bucket's records by group: each group's
// place follows from the sizes of the groups before it.
void GroupedRecords::SortBucket(std::size_t b) {
  // Groups of one bucket are usually read one after another, so the last bucket's sort is reused.
  if (sorted_bucket_ == static_cast<std::int64_t>(b)) return;
  const Bucket& bucket = buckets_[b];
  read_.resize(static_cast<std::size_t>(bucket.records) * stored_size_);
  ReadRange(bucket.first, bucket.records, read_.data());
  // Prefix sums of the group sizes: sizes 3, 0, 2 give starts 0, 3, 3, 5.
  group_starts_.assign(static_cast<std::size_t>(bucket.end_group - bucket.first_group) + 1, 0);
  for (int g = bucket.first_group; g < bucket.end_group; ++g)
    group_starts_[static_cast<std::size_t>(g - bucket.first_group) + 1] =
        group_starts_[static_cast<std::size_t>(g - bucket.first_group)] + SizeOf(g);
  std::vector<std::int64_t> next(group_starts_.begin(), group_starts_.end() - 1);
  sorted_.resize(static_cast<std::size_t>(bucket.records) * record_size_);
  // Records are scanned in spool order, which is arrival order, so each group keeps its order (the
  // sort is stable). The group tag is dropped in the copy.
  for (std::size_t at = 0; at < read_.size(); at += stored_size_) {
    std::int32_t group = 0;
    std::memcpy(&group, read_.data() + at, sizeof group);
    const std::int64_t place = next[static_cast<std::size_t>(group - bucket.first_group)]++;
    std::memcpy(sorted_.data() + static_cast<std::size_t>(place) * record_size_,
                read_.data() + at + sizeof group, record_size_);
  }
  sorted_bucket_ = static_cast<std::int64_t>(b);
}

void GroupedRecords::ReadGroup(int group, const OnPiece& on_piece) {
  const auto b = static_cast<std::size_t>(bucket_of_group_[static_cast<std::size_t>(group)]);
  const Bucket& bucket = buckets_[b];
  if (bucket.end_group - bucket.first_group > 1) {
    SortBucket(b);
    const std::int64_t start = group_starts_[static_cast<std::size_t>(group - bucket.first_group)];
    // An empty group gets no call.
    if (SizeOf(group) > 0)
      on_piece(sorted_.data() + static_cast<std::size_t>(start) * record_size_,
               static_cast<std::size_t>(SizeOf(group)));
    return;
  }
  // A bucket of its own: its records lie in order, each after its group.
  const std::int64_t per_piece =
      std::max<std::int64_t>(1, kPieceBytes / static_cast<std::int64_t>(stored_size_));
  std::string piece;
  std::string records;
  for (std::int64_t done = 0; done < bucket.records; done += per_piece) {
    const std::int64_t count = std::min(per_piece, bucket.records - done);
    piece.resize(static_cast<std::size_t>(count) * stored_size_);
    ReadRange(bucket.first + done, count, piece.data());
    records.resize(static_cast<std::size_t>(count) * record_size_);
    // Strips each record's group tag so that on_piece sees bare records.
    for (std::int64_t i = 0; i < count; ++i)
      std::memcpy(records.data() + static_cast<std::size_t>(i) * record_size_,
                  piece.data() + static_cast<std::size_t>(i) * stored_size_ + sizeof(std::int32_t),
                  record_size_);
    on_piece(records.data(), static_cast<std::size_t>(count));
  }
}

}  // namespace quadmesh::writers
