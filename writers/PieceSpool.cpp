/*
 * Spools pieces (three or four corners each, with their block and group) and boundary segments to
 * two separate spools as fixed-size records, and counts the pieces of each group. ReplayInto then
 * feeds them back, in the order they were added, into a GroupedMesh and optionally into
 * BoundaryLines. Each segment stores how many pieces came before it, so segments interleave with
 * pieces as they arrived: a segment added after the fifth piece reaches the lines before the sixth
 * piece is replayed. Segments are read in chunks, and segment_piece_ and segment_at_ hold the
 * current chunk and position across calls.
 */
#include "writers/PieceSpool.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>

#include "writers/SpoolRecords.h"

namespace quadmesh::writers {

PieceSpool::PieceSpool(const SpoolPlace& spools, int groups)
    : spool_(spools), segments_(spools), per_group_(groups) {}

void PieceSpool::Add(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                     const Corner* corners, int count, int group) {
  // Only triangles and quads are spooled.
  if (count != 3 && count != 4)
    throw std::logic_error("a piece of " + std::to_string(count) + " corners");
  Record record{};
  // Block and corner coordinates are stored as 32-bit values, so every record has the same fixed
  // size.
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
  // A bad group throws before any counter changes or the spool is written, so the spool and counts
  // stay as they were.
  if (group < 0 || group >= per_group_.Count())
    throw std::logic_error("no group " + std::to_string(group));
  per_group_.Add(group);
  ++pieces_;
  // The record's raw bytes are written, and replay reads them back as Record.
  spool_.Write(std::string_view(reinterpret_cast<const char*>(&record), sizeof record));
}

void PieceSpool::AddBoundary(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                             int tag, const SegmentOwner& owner) {
  Segment segment{};
  // The number of pieces added so far: replay hands this segment to the lines once that many
  // pieces are in the mesh.
  segment.after = pieces_;
  const std::int64_t ends[4] = {x0, y0, x1, y1};
  const std::int64_t block[4] = {owner.x0, owner.y0, owner.x1, owner.y1};
  for (int i = 0; i < 4; ++i) {
    segment.ends[i] = static_cast<std::int32_t>(ends[i]);
    segment.owner_block[i] = static_cast<std::int32_t>(block[i]);
  }
  segment.tag = tag;
  segment.owner_piece = static_cast<std::int8_t>(owner.piece);
  segment.owner_corners = static_cast<std::int8_t>(owner.corners);
  segment.owner_edge = static_cast<std::int8_t>(owner.edge);
  ++segment_count_;
  segments_.Write(std::string_view(reinterpret_cast<const char*>(&segment), sizeof segment));
}

void PieceSpool::ReplayInto(GroupedMesh& mesh, BoundaryLines* lines) {
  constexpr std::size_t kRecordsAPiece = 16384;
  std::int64_t replayed = 0;
  ForEachSpooledPiece<Record>(
      spool_, 0, pieces_, kRecordsAPiece, [&](const Record* records, std::size_t n) {
        for (std::size_t r = 0; r < n; ++r) {
          // Segments that arrived before this piece go in first, keeping the order in which pieces
          // and segments were added.
          if (lines) ReplaySegments(replayed, mesh, *lines);
          const Record& p = records[r];
          Corner corners[4];
          for (int i = 0; i < p.count; ++i) corners[i] = {p.corners[i][0], p.corners[i][1]};
          mesh.AddPiece(p.block[0], p.block[1], p.block[2], p.block[3], corners, p.count, p.group);
          ++replayed;
          // If the lines report they are waiting, they are settled against the mesh as it stands
          // after this piece.
          if (lines && lines->Waiting()) lines->Settle(mesh);
        }
      });
  // Segments added after the last piece go in once every piece is replayed.
  if (lines) ReplaySegments(replayed, mesh, *lines);
}

// The segments that came after `pieces` pieces and before the next one.
void PieceSpool::ReplaySegments(std::int64_t pieces, GroupedMesh& mesh, BoundaryLines& lines) {
  constexpr std::size_t kSegmentsAPiece = 16384;
  while (replayed_segments_ < segment_count_) {
    // Once the buffered chunk is used up, loads up to 16384 unread segments, starting at the first
    // one not yet replayed. ReadAt may return fewer bytes than asked for, so it loops, and a zero
    // read means the spool holds fewer segments than were counted.
    if (segment_at_ == segment_piece_.size()) {
      const auto want = static_cast<std::size_t>(
          std::min<std::int64_t>(kSegmentsAPiece, segment_count_ - replayed_segments_));
      segment_piece_.resize(want);
      const std::size_t bytes = want * sizeof(Segment);
      std::size_t got = 0;
      while (got < bytes) {
        const std::size_t read =
            segments_.ReadAt(static_cast<std::uint64_t>(replayed_segments_) * sizeof(Segment) + got,
                             reinterpret_cast<char*>(segment_piece_.data()) + got, bytes - got);
        if (read == 0) throw std::logic_error("the segment spool ended early");
        got += read;
      }
      segment_at_ = 0;
    }
    const Segment& s = segment_piece_[segment_at_];
    // A segment with after = 3 stays buffered, with segment_at_ unchanged, through the calls made
    // before pieces 1 to 3. It is added on the call with pieces = 3, before the fourth piece is
    // replayed.
    if (s.after > pieces) return;
    const SegmentOwner owner{s.owner_block[0], s.owner_block[1], s.owner_block[2], s.owner_block[3],
                             s.owner_piece,    s.owner_corners,  s.owner_edge};
    lines.Add(s.ends[0], s.ends[1], s.ends[2], s.ends[3], s.tag, owner, mesh);
    ++segment_at_;
    ++replayed_segments_;
  }
}

}  // namespace quadmesh::writers
