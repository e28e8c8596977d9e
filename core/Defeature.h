#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace quadmesh {

// Which regions are filled: a region is the pixels (or voxels) of one value
// joined across faces; one of fewer than `smallest` takes the value that
// surrounds it most.
struct DefeatureRequest {
  std::int64_t smallest = 0;  // 0 or 1: none is filled
  // Void (0) regions are filled too, but never one that touches the
  // picture's border: that is the outside reaching in, not a pore.
  bool fill_void = false;
};

struct DefeatureSummary {
  std::int64_t regions = 0;  // regions given another value
  std::int64_t changed = 0;  // their pixels or voxels
};

// Width, height and depth (1 for a picture).
using GridSize = std::array<std::int64_t, 3>;

// Small regions filled, in two sweeps and a look at the small ones alone:
//  1. each element gets a provisional label, joined with its left, upper and
//     front neighbours of the same value (union-find over the labels, each
//     label's value kept), one read of the source an element;
//  2. the labels are made the regions' numbers and each region's size
//     counted; a void region on the border is marked never to be filled;
//  3. the small regions' elements are listed region by region (a counting
//     sort), and each takes the value found most often across its outer
//     faces (a tie: the non-void one, then the smaller value), read from the
//     neighbours' regions as they were, so the order of filling is no matter;
//     a region with no neighbour at all stays.
// The label array (4 bytes an element) finally holds the values, so the
// result is an array of the source's size and nothing more. Beyond it:
// 8 bytes a provisional label, 4 a region, 12 a small region and 4 an element
// of one; a picture of nothing but tiny regions costs the most (32 bytes a
// pixel), a photograph's few large ones little. Linear time.
class RegionFill {
 public:
  explicit RegionFill(GridSize size);

  // The first sweep: every element's value once, x fastest, then y, then z.
  void Visit(std::uint32_t value) {
    std::uint32_t label = kNone;
    if (x_ > 0) label = Join(label, labels_[i_ - 1], value);
    if (y_ > 0) label = Join(label, labels_[i_ - row_], value);
    if (z_ > 0) label = Join(label, labels_[i_ - slice_], value);
    if (label == kNone) label = NewLabel(value);
    labels_[i_] = label;
    Advance();
  }

  // The rest: returns the values as filled, x fastest, then y, then z.
  std::vector<std::uint32_t> Fill(const DefeatureRequest& request, DefeatureSummary& summary);

 private:
  static constexpr std::uint32_t kNone = ~std::uint32_t{0};

  std::uint32_t Root(std::uint32_t label) {
    while (parent_[label] != label) label = parent_[label] = parent_[parent_[label]];
    return label;
  }
  // Joins the neighbour's region when it has the same value; the smaller
  // root becomes the root, so a region's root is its first label.
  std::uint32_t Join(std::uint32_t label, std::uint32_t neighbour, std::uint32_t value) {
    if (value_[neighbour] != value) return label;
    const std::uint32_t root = Root(neighbour);
    if (label == kNone) return root;
    const std::uint32_t mine = Root(label);
    if (mine == root) return mine;
    if (mine < root) return parent_[root] = mine;
    return parent_[mine] = root;
  }
  std::uint32_t NewLabel(std::uint32_t value);
  void Advance() {
    ++i_;
    if (++x_ < size_[0]) return;
    x_ = 0;
    if (++y_ < size_[1]) return;
    y_ = 0;
    ++z_;
  }

  std::int64_t Count() const;
  std::uint32_t Number();
  void CountSizes(std::uint32_t regions);
  std::vector<std::uint32_t> SmallRegions(const DefeatureRequest& request, std::uint32_t regions);
  std::uint32_t Surrounding(const std::uint32_t* first, const std::uint32_t* last,
                            std::uint32_t region);
  bool OnBorder(std::int64_t i) const;

  GridSize size_;
  std::int64_t row_, slice_;
  std::int64_t i_ = 0, x_ = 0, y_ = 0, z_ = 0;
  std::vector<std::uint32_t> labels_;  // an element's label, then region, then value
  std::vector<std::uint32_t> parent_;  // the union-find, then each region's small place
  std::vector<std::uint32_t> value_;   // a label's value, then a region's
  std::vector<std::uint32_t> sizes_;   // a region's elements (saturating), kKept: never filled
  std::vector<std::pair<std::uint32_t, std::int64_t>> tally_;  // value, faces: one region's
};

// The source's values as filled: `value(x, y, z)` gives each element's value
// (0 void) as the mesh would read it.
template <class Value>
std::vector<std::uint32_t> Defeatured(const Value& value, GridSize size,
                                      const DefeatureRequest& request, DefeatureSummary& summary) {
  RegionFill fill(size);
  for (std::int64_t z = 0; z < size[2]; ++z)
    for (std::int64_t y = 0; y < size[1]; ++y)
      for (std::int64_t x = 0; x < size[0]; ++x) fill.Visit(value(x, y, z));
  return fill.Fill(request, summary);
}

}  // namespace quadmesh
