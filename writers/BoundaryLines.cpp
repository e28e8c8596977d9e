#include "writers/BoundaryLines.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/CellCorners.h"

namespace quadmesh::writers {

namespace {

// Lines a batch. Each batch's lines are written at their places one run a
// tag, so larger batches make fewer and longer writes; a batch and its sorted
// copy take 80 MiB.
constexpr std::size_t kBatch = std::size_t{1} << 20;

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
      arrived_(spools),
      sorted_(spools),
      per_tag_(static_cast<std::size_t>(tags.Count())) {
  // The census counted each tag's segments: their places are known before the first comes.
  std::int64_t first = 0;
  for (int t = 0; t < tags_.Count(); ++t) {
    per_tag_[Index(t)].first = first;
    per_tag_[Index(t)].announced = tags_.SegmentsAt(t);
    first += tags_.SegmentsAt(t);
  }
}

void BoundaryLines::Add(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, int tag,
                        const SegmentOwner& owner, const GroupedMesh& mesh) {
  if (tag < 0 || tag >= tags_.Count())
    throw std::logic_error("a boundary segment of tag " + std::to_string(tag) + " of " +
                           std::to_string(tags_.Count()));
  PerTag& per_tag = per_tag_[Index(tag)];
  if (per_tag.lines == per_tag.announced)
    throw std::logic_error("boundary tag " + tags_.NameAt(tag) + " got " +
                           std::to_string(per_tag.lines + 1) + " segments, not " +
                           std::to_string(per_tag.announced));
  Placed placed{};
  placed.tag = tag;
  placed.place = per_tag.first + per_tag.lines;
  placed.line.face = -1;
  if (mesh.NumbersElements()) PlaceFace(owner, placed, mesh);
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
    placed.line.nodes[e] = mesh.FindNode(x, y);
    known[e] = placed.line.nodes[e] >= 0;
    const std::int64_t file_y = FileY(y, flip_height_, y_up_);
    GroupedMesh::Bounds& b = per_tag.bounds;
    b = {std::min(b.x0, x), std::min(b.y0, file_y), std::max(b.x1, x), std::max(b.y1, file_y)};
  }
  ++per_tag.lines;
  ++added_;
  if (known[0] && known[1])
    Spool(placed);
  else
    Wait(placed, ends, known);
}

// The owner's edge in the file's corner order: mirrored (y_up), a cell's
// corners run the other way round.
void BoundaryLines::PlaceFace(const SegmentOwner& owner, Placed& placed, const GroupedMesh& mesh) {
  const int n = owner.corners;
  const int edge = y_up_ ? ((n - 2 - owner.edge) % n + n) % n : owner.edge;
  const std::int64_t element =
      mesh.NumberInLastBlock(owner.x0, owner.y0, owner.x1, owner.y1, owner.piece);
  if (element >= 0) {
    placed.line.face = Face(element, edge);
    return;
  }
  wanted_.push_back({mesh.BlockKey(owner.x0, owner.y0, owner.y1), placed.place,
                     static_cast<std::int32_t>(placed.tag), static_cast<std::int16_t>(owner.piece),
                     static_cast<std::int16_t>(edge)});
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

void BoundaryLines::Spool(const Placed& placed) {
  arrived_.Write(std::string_view(reinterpret_cast<const char*>(&placed), sizeof placed));
  ++spooled_;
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
  if (Waiting()) FailWaiting();
  for (int t = 0; t < tags_.Count(); ++t) {
    const PerTag& per_tag = per_tag_[Index(t)];
    if (per_tag.lines != tags_.SegmentsAt(t))
      throw std::logic_error("boundary tag " + tags_.NameAt(t) + " got " +
                             std::to_string(per_tag.lines) + " segments, not " +
                             std::to_string(tags_.SegmentsAt(t)));
  }
  ForEachSpooledPiece<Placed>(arrived_, 0, spooled_, kBatch,
                              [&](const Placed* placed, std::size_t n) { FileBatch(placed, n); });
}

// Some end still waits: no cell of the mesh has that corner.
void BoundaryLines::FailWaiting() const {
  for (const WaitingEnd& end : ends_)
    if (end.line >= 0)
      throw std::logic_error("a boundary end (" + std::to_string(end.x) + ", " +
                             std::to_string(end.y) + ") is no corner of the mesh");
  throw std::logic_error("a boundary end is no corner of the mesh");
}

// The batch's lines in tag order (each tag's in the order they came), by a
// counting sort when the tags are fewer than the lines, else by their places.
void BoundaryLines::FileBatch(const Placed* placed, std::size_t n) {
  batch_sorted_.resize(n);
  if (per_tag_.size() <= n) {
    batch_next_.assign(per_tag_.size() + 1, 0);
    for (std::size_t i = 0; i < n; ++i) ++batch_next_[Index(placed[i].tag) + 1];
    for (std::size_t t = 1; t < batch_next_.size(); ++t) batch_next_[t] += batch_next_[t - 1];
    for (std::size_t i = 0; i < n; ++i)
      batch_sorted_[batch_next_[Index(placed[i].tag)]++] = placed[i];
  } else {
    std::copy(placed, placed + n, batch_sorted_.begin());
    std::sort(batch_sorted_.begin(), batch_sorted_.end(),
              [](const Placed& a, const Placed& b) { return a.place < b.place; });
  }
  WriteRuns();
}

// Each run of consecutive places in one write.
void BoundaryLines::WriteRuns() {
  const std::vector<Placed>& sorted = batch_sorted_;
  run_.reserve(sorted.size());
  for (std::size_t i = 0; i < sorted.size();) {
    const std::int64_t first = sorted[i].place;
    run_.clear();
    for (; i < sorted.size() && sorted[i].place == first + std::int64_t(run_.size()); ++i)
      run_.push_back(sorted[i].line);
    sorted_.WriteAt(
        static_cast<std::uint64_t>(first) * sizeof(Line),
        std::string_view(reinterpret_cast<const char*>(run_.data()), run_.size() * sizeof(Line)));
  }
}

}  // namespace quadmesh::writers
