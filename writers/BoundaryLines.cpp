#include "writers/BoundaryLines.h"

#include <algorithm>
#include <bit>
#include <numeric>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/CellCorners.h"

namespace quadmesh::writers {

namespace {

// Segments a batch. Each batch costs a pass over all nodes, so a picture of
// random colours (a segment or two a node) wants large ones; the ends' lookup
// table (twice as many slots as ends) then takes up to 64 MiB, the batch's
// records 36 MiB more.
constexpr std::size_t kBatch = std::size_t{1} << 20;

// The ends of a batch, looked up by their coordinates: open addressing,
// linear probing, no removal.
class EndTable {
 public:
  explicit EndTable(std::size_t ends)
      : bits_(std::bit_width(std::max<std::size_t>(2 * ends, 16) - 1)),
        slots_(std::size_t{1} << bits_, Slot{kEmpty, -1}) {}

  static std::uint64_t Key(std::int64_t x, std::int64_t y) {
    return std::uint64_t{static_cast<std::uint32_t>(x)} << 32 | static_cast<std::uint32_t>(y);
  }
  void Insert(std::uint64_t key) {
    std::size_t s = Home(key);
    while (slots_[s].key != kEmpty && slots_[s].key != key) s = (s + 1) & Mask();
    slots_[s].key = key;
  }
  // Gives the key its node, when it is one of the batch's.
  void Found(std::uint64_t key, std::int64_t node) {
    for (std::size_t s = Home(key); slots_[s].key != kEmpty; s = (s + 1) & Mask())
      if (slots_[s].key == key) {
        slots_[s].node = node;
        return;
      }
  }
  std::int64_t NodeOf(std::uint64_t key) const {
    for (std::size_t s = Home(key); slots_[s].key != kEmpty; s = (s + 1) & Mask())
      if (slots_[s].key == key) return slots_[s].node;
    return -1;
  }

 private:
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};
  struct Slot {
    std::uint64_t key;
    std::int64_t node;
  };
  std::size_t Mask() const { return slots_.size() - 1; }
  std::size_t Home(std::uint64_t key) const {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - bits_));
  }

  int bits_;
  std::vector<Slot> slots_;
};

}  // namespace

BoundaryLines::BoundaryLines(const SpoolPlace& spools, const BoundaryTags& tags, bool half_pixels,
                             bool y_up, std::int64_t flip_height)
    : tags_(tags),
      half_pixels_(half_pixels),
      y_up_(y_up),
      flip_height_(flip_height),
      arrived_(spools),
      sorted_(spools),
      per_tag_(static_cast<std::size_t>(tags.Count())) {}

void BoundaryLines::Add(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                        int tag) {
  if (tag < 0 || tag >= tags_.Count())
    throw std::logic_error("a boundary segment of tag " + std::to_string(tag) + " of " +
                           std::to_string(tags_.Count()));
  PerTag& per_tag = per_tag_[Index(tag)];
  Segment segment{};
  segment.tag = tag;
  const std::int64_t ends[2][2] = {{x0, y0}, {x1, y1}};
  for (int e = 0; e < 2; ++e) {
    std::int64_t x = ends[e][0], y = ends[e][1];
    if (!half_pixels_) {
      // A mesh of whole cells has its corners on whole pixels only.
      if (x % 2 != 0 || y % 2 != 0)
        throw std::logic_error("a boundary end (" + std::to_string(x) + ", " + std::to_string(y) +
                               ") half pixels off the cells' corners");
      x /= 2;
      y /= 2;
    }
    y = FileY(y, flip_height_, y_up_);
    segment.ends[e][0] = static_cast<std::int32_t>(x);
    segment.ends[e][1] = static_cast<std::int32_t>(y);
    GroupedMesh::Bounds& b = per_tag.bounds;
    b = {std::min(b.x0, x), std::min(b.y0, y), std::max(b.x1, x), std::max(b.y1, y)};
  }
  ++per_tag.lines;
  ++added_;
  arrived_.Write(std::string_view(reinterpret_cast<const char*>(&segment), sizeof segment));
}

void BoundaryLines::Resolve(GroupedMesh& mesh) {
  std::int64_t first = 0;
  for (int t = 0; t < tags_.Count(); ++t) {
    PerTag& per_tag = per_tag_[Index(t)];
    if (per_tag.lines != tags_.SegmentsAt(t))
      throw std::logic_error("boundary tag " + tags_.NameAt(t) + " got " +
                             std::to_string(per_tag.lines) + " segments, not " +
                             std::to_string(tags_.SegmentsAt(t)));
    per_tag.first = first;
    first += per_tag.lines;
  }
  ForEachSpooledPiece<Segment>(
      arrived_, 0, added_, kBatch,
      [&](const Segment* segments, std::size_t n) { ResolveBatch(segments, n, mesh); });
}

// One pass over the nodes finds the batch's ends.
void BoundaryLines::ResolveBatch(const Segment* segments, std::size_t n, GroupedMesh& mesh) {
  EndTable table(2 * n);
  for (std::size_t i = 0; i < n; ++i)
    for (const auto& end : segments[i].ends) table.Insert(EndTable::Key(end[0], end[1]));
  std::int64_t node = 0;
  mesh.ForEachNode(
      [&](const GroupedMesh::Node& at) { table.Found(EndTable::Key(at.x, at.y), node++); });
  std::vector<Line> lines(n);
  for (std::size_t i = 0; i < n; ++i)
    for (int e = 0; e < 2; ++e) {
      const auto& end = segments[i].ends[e];
      lines[i].nodes[e] = table.NodeOf(EndTable::Key(end[0], end[1]));
      if (lines[i].nodes[e] < 0)
        throw std::logic_error("a boundary end (" + std::to_string(end[0]) + ", " +
                               std::to_string(end[1]) + ") is no corner of the mesh");
    }
  FileByTag(segments, lines);
}

// The batch's lines sorted by tag (stably: each tag's in the order they
// came), each tag's run written at its place.
void BoundaryLines::FileByTag(const Segment* segments, const std::vector<Line>& lines) {
  std::vector<std::uint32_t> order(lines.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return segments[a].tag < segments[b].tag;
  });
  std::vector<Line> run;
  for (std::size_t i = 0; i < order.size();) {
    const int tag = segments[order[i]].tag;
    run.clear();
    for (; i < order.size() && segments[order[i]].tag == tag; ++i) run.push_back(lines[order[i]]);
    PerTag& per_tag = per_tag_[Index(tag)];
    sorted_.WriteAt(
        static_cast<std::uint64_t>(per_tag.first + per_tag.filed) * sizeof(Line),
        std::string_view(reinterpret_cast<const char*>(run.data()), run.size() * sizeof(Line)));
    per_tag.filed += static_cast<std::int64_t>(run.size());
  }
}

}  // namespace quadmesh::writers
