#include "writers/PieceSpool.h"

#include <stdexcept>
#include <string>
#include <string_view>

#include "writers/SpoolRecords.h"

namespace quadmesh::writers {

PieceSpool::PieceSpool(const SpoolPlace& spools, int groups) : spool_(spools), per_group_(groups) {}

void PieceSpool::Add(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                     const Corner* corners, int count, int group) {
  if (count != 3 && count != 4)
    throw std::logic_error("a piece of " + std::to_string(count) + " corners");
  Record record{};
  record.block[0] = static_cast<std::int32_t>(x0);
  record.block[1] = static_cast<std::int32_t>(y0);
  record.block[2] = static_cast<std::int32_t>(x1);
  record.block[3] = static_cast<std::int32_t>(y1);
  for (int i = 0; i < count; ++i) {
    record.corners[i][0] = static_cast<std::int32_t>(corners[i].x);
    record.corners[i][1] = static_cast<std::int32_t>(corners[i].y);
  }
  record.count = count;
  record.group = group;
  if (group < 0 || group >= per_group_.Count())
    throw std::logic_error("no group " + std::to_string(group));
  per_group_.Add(group);
  ++pieces_;
  spool_.Write(std::string_view(reinterpret_cast<const char*>(&record), sizeof record));
}

void PieceSpool::ReplayInto(GroupedMesh& mesh) {
  constexpr std::size_t kRecordsAPiece = 16384;
  ForEachSpooledPiece<Record>(
      spool_, 0, pieces_, kRecordsAPiece, [&](const Record* records, std::size_t n) {
        for (std::size_t r = 0; r < n; ++r) {
          const Record& p = records[r];
          Corner corners[4];
          for (int i = 0; i < p.count; ++i) corners[i] = {p.corners[i][0], p.corners[i][1]};
          mesh.AddPiece(p.block[0], p.block[1], p.block[2], p.block[3], corners, p.count, p.group);
        }
      });
}

}  // namespace quadmesh::writers
