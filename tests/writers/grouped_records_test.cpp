// Records filed by group come back group by group, each group's in the order
// they came, whatever the groups' sizes: buckets of many small groups sorted
// in memory, groups larger than a bucket on their own, empty groups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <vector>

#include "writers/GroupedRecords.h"

namespace {

using quadmesh::writers::GroupedRecords;

// A record: its group and its place among that group's records.
struct Record {
  std::int32_t group;
  std::int32_t sequence;
};

quadmesh::writers::SpoolPlace Spools() {
  return {"records", std::filesystem::temp_directory_path().string()};
}

// Files every record in a shuffled order of groups (each group's records in
// their own order) and reads each group back.
void FileAndReadBack(const std::vector<std::int64_t>& sizes) {
  std::vector<std::int32_t> arrivals;
  for (std::size_t g = 0; g < sizes.size(); ++g)
    arrivals.insert(arrivals.end(), static_cast<std::size_t>(sizes[g]),
                    static_cast<std::int32_t>(g));
  std::shuffle(arrivals.begin(), arrivals.end(), std::mt19937(7));
  GroupedRecords records(Spools(), sizeof(Record), sizes);
  std::vector<std::int32_t> next(sizes.size(), 0);
  for (const std::int32_t g : arrivals) {
    const Record record{g, next[static_cast<std::size_t>(g)]++};
    records.Add(g, &record);
  }
  records.Finish();
  // Backwards, so that a bucket read earlier is no help.
  for (int g = records.Groups() - 1; g >= 0; --g) {
    std::int32_t expected = 0;
    records.ReadGroup(g, [&](const char* bytes, std::size_t count) {
      for (std::size_t i = 0; i < count; ++i) {
        Record record;
        std::memcpy(&record, bytes + i * sizeof record, sizeof record);
        ASSERT_EQ(record.group, g);
        ASSERT_EQ(record.sequence, expected++) << "group " << g;
      }
    });
    EXPECT_EQ(expected, sizes[static_cast<std::size_t>(g)]) << "group " << g;
  }
}

TEST(GroupedRecords, GiveEachGroupInTheOrderItCame) {
  // A bucket holds about 2 MiB: 12-byte stored records, some 175000 a bucket.
  const std::vector<std::vector<std::int64_t>> layouts = {
      {5},                                   // one group
      {0, 3, 0, 1, 7, 0},                    // small and empty groups in one bucket
      {300000, 2, 400000},                   // groups larger than a bucket beside a small one
      std::vector<std::int64_t>(100000, 3),  // many buckets of many groups
  };
  for (const auto& sizes : layouts) FileAndReadBack(sizes);
}

TEST(GroupedRecords, RefuseRecordsNotAsCounted) {
  const Record record{0, 0};
  GroupedRecords over(Spools(), sizeof(Record), {1, 1});
  over.Add(0, &record);
  EXPECT_THROW(over.Add(0, &record), std::logic_error);
  EXPECT_THROW(over.Add(2, &record), std::logic_error);
  GroupedRecords short_of(Spools(), sizeof(Record), {1, 1});
  short_of.Add(1, &record);
  EXPECT_THROW(short_of.Finish(), std::logic_error);
}

}  // namespace
