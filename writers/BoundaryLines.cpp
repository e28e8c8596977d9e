#include "writers/BoundaryLines.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/CellCorners.h"

namespace quadmesh::writers {

namespace {

// The buckets' buffers share this much, each taking at least the second figure
// (so that a write is never small).
constexpr std::size_t kBufferedBytes = std::size_t{8} << 20;
constexpr std::size_t kLeastWrite = std::size_t{64} << 10;
// Lines whose places are taken together.
constexpr std::size_t kStaged = 256;

// A slot of `items`: one freed earlier if there is one, else a new one.
template <typename Index, typename Item>
Index TakeSlot(std::vector<Item>& items, std::vector<Index>& freed) {
  if (freed.empty()) {
    items.emplace_back();
    return static_cast<Index>(items.size() - 1);
  }
  const Index at = freed.back();
  freed.pop_back();
  return at;
}

}  // namespace

BoundaryLines::BoundaryLines(const SpoolPlace& spools, const BoundaryTags& tags, bool half_pixels,
                             bool y_up, std::int64_t flip_height)
    : tags_(tags),
      half_pixels_(half_pixels),
      y_up_(y_up),
      flip_height_(flip_height),
      spool_(spools),
      per_tag_(static_cast<std::size_t>(tags.Count())),
      first_(static_cast<std::size_t>(tags.Count())) {
  // The census counted each tag's segments: their places are known before the first comes.
  std::int64_t first = 0;
  for (int t = 0; t < tags_.Count(); ++t) {
    first_[Index(t)] = first;
    per_tag_[Index(t)].next = first;
    first += tags_.SegmentsAt(t);
    per_tag_[Index(t)].end = first;
  }
  buckets_.resize(static_cast<std::size_t>((first >> kBucketShift) + 1));
  bucket_room_ = std::max(kBufferedBytes / buckets_.size(), kLeastWrite) / sizeof(Placed);
}

void BoundaryLines::Add(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, int tag,
                        const SegmentOwner& owner, const GroupedMesh& mesh) {
  if (tag < 0 || tag >= static_cast<int>(per_tag_.size()))
    throw std::logic_error("a boundary segment of tag " + std::to_string(tag) + " of " +
                           std::to_string(tags_.Count()));
  Staged staged{};
  staged.tag = tag;
  staged.line.face = -1;
  if (mesh.NumbersElements()) PlaceFace(owner, staged.line, mesh);
  std::int64_t ends[2][2] = {{x0, y0}, {x1, y1}};
  bool known[2];
  for (int e = 0; e < 2; ++e) {
    std::int64_t& x = ends[e][0];
    std::int64_t& y = ends[e][1];
    if (!half_pixels_) {
      // A mesh of whole cells has its corners on whole pixels only.
      if (x % 2 != 0 || y % 2 != 0)
        throw std::logic_error("a boundary end (" + std::to_string(x) + ", " + std::to_string(y) +
                               ") half pixels off the cells' corners");
      x /= 2;
      y /= 2;
    }
    staged.line.nodes[e] = mesh.FindNode(x, y);
    known[e] = staged.line.nodes[e] >= 0;
    staged.x[e] = static_cast<std::int32_t>(x);
    staged.y[e] = static_cast<std::int32_t>(FileY(y, flip_height_, y_up_));
  }
  ++added_;
  if (known[0] && known[1]) {
    staged_.push_back(staged);
    if (staged_.size() == kStaged) PlaceStaged();
    return;
  }
  // The lines before it take their places first: a tag's lines keep the order they came in.
  PlaceStaged();
  Wait(PlaceOf(staged), ends, known);
}

// The owner's edge in the file's corner order: mirrored (y_up), a cell's
// corners run the other way round. An owner that is not among the cells just
// added is wanted at the end: the line's face holds -2 - its place in
// wanted_ until the line takes its place.
void BoundaryLines::PlaceFace(const SegmentOwner& owner, Line& line, const GroupedMesh& mesh) {
  const int n = owner.corners;
  const int edge = y_up_ ? ((n - 2 - owner.edge) % n + n) % n : owner.edge;
  const std::int64_t element =
      mesh.NumberInLastBlock(owner.x0, owner.y0, owner.x1, owner.y1, owner.piece);
  if (element >= 0) {
    line.face = Face(element, edge);
    return;
  }
  line.face = -2 - static_cast<std::int64_t>(wanted_.size());
  wanted_.push_back({mesh.BlockKey(owner.x0, owner.y0, owner.y1), -1, 0,
                     static_cast<std::int16_t>(owner.piece), static_cast<std::int16_t>(edge)});
}

// One pass over the elements in the file's order, each looked up by its
// block and its place among the block's cells. A face wanted twice for one
// tag (the smaller cells along one larger cell's side) is listed once.
void BoundaryLines::ResolveFaces(GroupedMesh& mesh) {
  if (wanted_.empty()) return;
  CornerTable first_of;  // a block's key -> its first wanted face, the others chained by `next`
  std::vector<std::int64_t> next(wanted_.size(), -1);
  for (std::size_t i = 0; i < wanted_.size(); ++i) {
    const auto [head, fresh] =
        first_of.FindOrInsert(wanted_[i].block, static_cast<std::int64_t>(i));
    if (!fresh) {
      next[i] = next[static_cast<std::size_t>(head)];
      next[static_cast<std::size_t>(head)] = static_cast<std::int64_t>(i);
    }
  }
  struct TaggedFace {
    std::int32_t tag;
    std::int64_t face;
    std::int64_t place;
    auto operator<=>(const TaggedFace&) const = default;
  };
  std::vector<TaggedFace> found;
  found.reserve(wanted_.size());
  std::int64_t number = 0;
  mesh.ForEachElementKey([&](std::uint64_t key, int piece) {
    for (std::int64_t at = first_of.Find(key); at >= 0; at = next[static_cast<std::size_t>(at)]) {
      const FaceWanted& w = wanted_[static_cast<std::size_t>(at)];
      if (w.piece == piece) found.push_back({w.tag, Face(number, w.edge), w.place});
    }
    ++number;
  });
  if (found.size() != wanted_.size())
    throw std::logic_error("a boundary segment's owner is no block of the mesh");
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end(),
                          [](const TaggedFace& a, const TaggedFace& b) {
                            return a.tag == b.tag && a.face == b.face;
                          }),
              found.end());
  found_.clear();
  for (const TaggedFace& f : found) found_.push_back({f.place, f.face});
  std::sort(found_.begin(), found_.end(),
            [](const PlacedFace& a, const PlacedFace& b) { return a.place < b.place; });
  wanted_ = {};
}

// Each staged line's counter fetched ahead of its use, so that the misses overlap.
void BoundaryLines::PlaceStaged() {
  for (const Staged& staged : staged_) __builtin_prefetch(&per_tag_[Index(staged.tag)], 1);
  for (const Staged& staged : staged_) Spool(PlaceOf(staged));
  staged_.clear();
}

// The line's place: its tag's next; its ends widen the tag's box.
std::int64_t BoundaryLines::TakePlace(const Staged& staged) {
  PerTag& per_tag = per_tag_[Index(staged.tag)];
  if (per_tag.next == per_tag.end)
    throw std::logic_error("boundary tag " + tags_.NameAt(staged.tag) + " got " +
                           std::to_string(LinesOf(staged.tag) + 1) + " segments, not " +
                           std::to_string(tags_.SegmentsAt(staged.tag)));
  for (int e = 0; e < 2; ++e) {
    per_tag.x0 = std::min(per_tag.x0, staged.x[e]);
    per_tag.y0 = std::min(per_tag.y0, staged.y[e]);
    per_tag.x1 = std::max(per_tag.x1, staged.x[e]);
    per_tag.y1 = std::max(per_tag.y1, staged.y[e]);
  }
  return per_tag.next++;
}

// The line at its tag's next place; a face wanted at the end learns the place.
BoundaryLines::Placed BoundaryLines::PlaceOf(const Staged& staged) {
  Placed placed{staged.line, TakePlace(staged)};
  if (placed.line.face < -1) {
    FaceWanted& wanted = wanted_[static_cast<std::size_t>(-2 - placed.line.face)];
    wanted.place = placed.place;
    wanted.tag = staged.tag;
    placed.line.face = -1;
  }
  return placed;
}

// To the line's bucket; its buffer goes to the bucket's stretch of the spool
// when full.
void BoundaryLines::Spool(const Placed& placed) {
  const auto at = static_cast<std::size_t>(placed.place >> kBucketShift);
  Bucket& bucket = buckets_[at];
  if (bucket.pending.empty()) bucket.pending.reserve(bucket_room_);
  bucket.pending.push_back(placed);
  if (bucket.pending.size() == bucket_room_) Flush(at);
}

void BoundaryLines::Flush(std::size_t at) {
  Bucket& bucket = buckets_[at];
  if (bucket.pending.empty()) return;
  const std::uint64_t first = (std::uint64_t{at} << kBucketShift) + std::uint64_t(bucket.spooled);
  spool_.WriteAt(first * sizeof(Placed),
                 std::string_view(reinterpret_cast<const char*>(bucket.pending.data()),
                                  bucket.pending.size() * sizeof(Placed)));
  bucket.spooled += static_cast<std::int64_t>(bucket.pending.size());
  bucket.pending.clear();  // its room stays for the bucket's next lines
}

// The line keeps a slot until its last unknown end is settled; each unknown
// end joins the chain of ends waiting for its corner.
void BoundaryLines::Wait(Placed placed, const std::int64_t ends[2][2], const bool known[2]) {
  const std::int32_t line = TakeSlot(waiting_lines_, free_lines_);
  waiting_lines_[static_cast<std::size_t>(line)] = {placed, int{!known[0]} + int{!known[1]}};
  for (int e = 0; e < 2; ++e) {
    if (known[e]) continue;
    const std::int64_t at = TakeSlot(ends_, free_ends_);
    // The first end waiting for a corner heads its chain; later ones follow it.
    const auto [head, fresh] = waiting_ends_.FindOrInsert(Key(ends[e][0], ends[e][1]), at);
    ends_[static_cast<std::size_t>(at)] = {ends[e][0], ends[e][1], line, e, -1};
    if (!fresh) {
      ends_[static_cast<std::size_t>(at)].next = ends_[static_cast<std::size_t>(head)].next;
      ends_[static_cast<std::size_t>(head)].next = at;
    }
  }
}

void BoundaryLines::Settle(const GroupedMesh& mesh) {
  for (int i = 0; i < mesh.NewNodeCount(); ++i) {
    const GroupedMesh::NewNode& node = mesh.NewNodes()[i];
    const std::uint64_t key = Key(node.x, node.y);
    std::int64_t at = waiting_ends_.Find(key);
    if (at < 0) continue;
    waiting_ends_.Erase(key);
    while (at >= 0) {
      const WaitingEnd end = ends_[static_cast<std::size_t>(at)];
      WaitingLine& line = waiting_lines_[static_cast<std::size_t>(end.line)];
      line.placed.line.nodes[end.end] = node.index;
      if (--line.ends_left == 0) {
        Spool(line.placed);
        free_lines_.push_back(end.line);
      }
      free_ends_.push_back(at);
      ends_[static_cast<std::size_t>(at)].line = -1;
      at = end.next;
    }
  }
}

void BoundaryLines::Resolve() {
  PlaceStaged();
  if (Waiting()) FailWaiting();
  for (int t = 0; t < tags_.Count(); ++t) {
    if (LinesOf(t) != tags_.SegmentsAt(t))
      throw std::logic_error("boundary tag " + tags_.NameAt(t) + " got " +
                             std::to_string(LinesOf(t)) + " segments, not " +
                             std::to_string(tags_.SegmentsAt(t)));
  }
  for (std::size_t b = 0; b < buckets_.size(); ++b) {
    Flush(b);
    buckets_[b].pending = {};
  }
}

// Some end still waits: no cell of the mesh has that corner.
void BoundaryLines::FailWaiting() const {
  for (const WaitingEnd& end : ends_)
    if (end.line >= 0)
      throw std::logic_error("a boundary end (" + std::to_string(end.x) + ", " +
                             std::to_string(end.y) + ") is no corner of the mesh");
  throw std::logic_error("a boundary end is no corner of the mesh");
}

// The bucket's lines came in any order; each goes to its place.
const BoundaryLines::Line* BoundaryLines::SortedBucket(std::size_t at) {
  if (at == sorted_bucket_) return sorted_.get();
  const std::int64_t first = std::int64_t(at) << kBucketShift;
  const std::int64_t count = buckets_[at].spooled;
  const std::int64_t room = std::min(std::int64_t{1} << kBucketShift, added_ - first);
  if (count != room) throw std::logic_error("a bucket of boundary lines is not full");
  if (!sorted_) sorted_ = std::make_unique_for_overwrite<Line[]>(std::size_t{1} << kBucketShift);
  ForEachSpooledPiece<Placed>(spool_, first, count, 16384, [&](const Placed* lines, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      const std::int64_t place = lines[i].place - first;
      if (place < 0 || place >= count) throw std::logic_error("a boundary line out of its bucket");
      sorted_[static_cast<std::size_t>(place)] = lines[i].line;
    }
  });
  sorted_bucket_ = at;
  return sorted_.get();
}

}  // namespace quadmesh::writers
