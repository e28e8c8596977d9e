/*
 * Writes a mesh's nodes and material-grouped elements as fixed-size records into two spool files,
 * so they can be read back nodes first and then elements group by group. The constructor takes
 * every group's cell count in advance and turns it into each group's starting record, which lets
 * AddCell buffer a group's elements and Flush write them straight to their final place. AddCell
 * must be called exactly as many times per group as announced, and Finish must come after the last
 * AddCell and before the records are read back.
 */
#include "vtk/GroupedMesh.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "vtk/CellCorners.h"

namespace quadmesh {

namespace {

// What the groups' buffers may hold together; each holds at least a few
// records, so that a picture of many materials still writes in runs.
constexpr std::size_t kBufferedBytes = std::size_t{16} << 20;
constexpr std::size_t kLeastRoom = 8;

}  // namespace

GroupedMesh::GroupedMesh(const OutputFile& output, int side_exponent, bool y_up,
                         std::int64_t flip_height, std::vector<std::int64_t> cells_per_group)
    : y_up_(y_up),
      flip_height_(flip_height),
      numbering_(side_exponent),
      nodes_(output),
      elements_(output) {
  // An empty group list counts as one group here only to avoid dividing by zero.
  const std::size_t groups = std::max<std::size_t>(cells_per_group.size(), 1);
  // With 32-byte elements the 16 MiB budget is 524288 records: three groups get 174762 each, while
  // 100000 groups would get 5 and are raised to 8.
  const std::size_t share = std::max(kLeastRoom, kBufferedBytes / sizeof(Element) / groups);
  std::int64_t first = 0;
  for (const std::int64_t cells : cells_per_group) {
    Group& group = groups_.emplace_back();
    group.cells = cells;
    group.first = first;
    // A group never buffers more than its own cells; a group of 5 cells with a share of 174762
    // flushes once, at 5.
    group.room = static_cast<std::size_t>(std::min<std::int64_t>(cells, std::int64_t(share)));
    // Starts are running sums: groups of 5, 3 and 7 cells begin at records 0, 5 and 8.
    first += cells;
  }
}

void GroupedMesh::AddCell(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                          int group_index) {
  // at() throws std::out_of_range for a group index with no group.
  Group& group = groups_.at(Index(group_index));
  // The check comes before numbering, so an excess cell leaves the corner numbering and node spool
  // untouched.
  if (group.added == group.cells)
    throw std::logic_error("more cells of group " + std::to_string(group_index) + " than counted");
  numbering_.StartCell(x0, y0, x1, y1);
  Element element;
  int i = 0;
  for (const Corner& corner : CornersInFileOrder(x0, y0, x1, y1, y_up_)) {
    const std::int64_t y = FileY(corner.y, flip_height_, y_up_);
    const auto [index, first_use] = numbering_.Number(corner.x, corner.y);
    // A node record is appended only on a corner's first use, so each corner is on the disk once.
    if (first_use) {
      const Node node{static_cast<std::int32_t>(corner.x), static_cast<std::int32_t>(y)};
      nodes_.Write(std::string_view(reinterpret_cast<const char*>(&node), sizeof node));
    }
    element.nodes[i++] = index;
    Bounds& b = group.bounds;
    // Bounds use the flipped y, matching the coordinates written to the file.
    b = {std::min(b.x0, corner.x), std::min(b.y0, y), std::max(b.x1, corner.x), std::max(b.y1, y)};
  }
  // Capacity is taken again after each flush clears the buffer, and not at all for a group that
  // gets no cells.
  if (group.pending.empty()) group.pending.reserve(group.room);
  group.pending.push_back(element);
  ++group.added;
  ++added_;
  if (group.pending.size() == group.room) Flush(group);
}

void GroupedMesh::Flush(Group& group) {
  if (group.pending.empty()) return;
  const auto count = static_cast<std::int64_t>(group.pending.size());
  // The buffer holds the group's last `count` cells: first 5, added 3 and count 3 give record 5,
  // byte offset 160.
  const std::int64_t at = group.first + group.added - count;
  elements_.WriteAt(static_cast<std::uint64_t>(at) * sizeof(Element),
                    std::string_view(reinterpret_cast<const char*>(group.pending.data()),
                                     group.pending.size() * sizeof(Element)));
  group.pending.clear();
}

void GroupedMesh::Finish() {
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    Group& group = groups_[g];
    if (group.added != group.cells)
      throw std::logic_error("the scan wrote " + std::to_string(group.added) + " cells of group " +
                             std::to_string(g) + ", not " + std::to_string(group.cells));
    Flush(group);
    // Frees each group's buffer once its records are on the disk.
    group.pending.shrink_to_fit();
  }
}

}  // namespace quadmesh
