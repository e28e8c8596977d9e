#include "core/Defeature.h"

#include <stdexcept>
#include <string>

namespace quadmesh {
namespace {

// A region's size that marks it never to be filled: a void region on the border.
constexpr std::uint32_t kKept = ~std::uint32_t{0};

// The element indices are 32-bit: a source of more elements is refused.
constexpr std::int64_t kMostElements = std::int64_t{1} << 32;

std::int64_t Elements(const GridSize& size) {
  if (size[0] <= 0 || size[1] <= 0 || size[2] <= 0) return 0;
  if (size[0] * size[1] > kMostElements / size[2])
    throw std::runtime_error("too large to remove small regions from: at most " +
                             std::to_string(kMostElements) + " pixels or voxels");
  return size[0] * size[1] * size[2];
}

// The tally's winner: most faces, then not void, then the smaller value.
bool Beats(const std::pair<std::uint32_t, std::int64_t>& p,
           const std::pair<std::uint32_t, std::int64_t>& q) {
  if (p.second != q.second) return p.second > q.second;
  if ((p.first == 0) != (q.first == 0)) return q.first == 0;
  return p.first < q.first;
}

}  // namespace

RegionFill::RegionFill(GridSize size)
    : size_(size), row_(size[0]), slice_(size[0] * size[1]), labels_(Elements(size)) {
  // Room for a label an element, reserved but untouched until used, so that a
  // picture of tiny regions never holds the old and the grown arrays at once.
  parent_.reserve(labels_.size());
  value_.reserve(labels_.size());
}

std::uint32_t RegionFill::NewLabel(std::uint32_t value) {
  if (parent_.size() >= kNone) throw std::runtime_error("too many regions to remove small ones");
  const auto label = static_cast<std::uint32_t>(parent_.size());
  parent_.push_back(label);
  value_.push_back(value);
  return label;
}

std::int64_t RegionFill::Count() const { return static_cast<std::int64_t>(labels_.size()); }

// Each root numbered in order of first appearance, its value moved to its
// number; then every label becomes its region's number. A label's parent is
// always a smaller label, so it is numbered before it.
std::uint32_t RegionFill::Number() {
  std::uint32_t regions = 0;
  for (std::size_t label = 0; label < parent_.size(); ++label) {
    if (parent_[label] == label) {
      value_[regions] = value_[label];
      parent_[label] = regions++;
    } else {
      parent_[label] = parent_[parent_[label]];
    }
  }
  value_.resize(regions);
  for (std::uint32_t& label : labels_) label = parent_[label];
  return regions;
}

bool RegionFill::OnBorder(std::int64_t i) const {
  const std::int64_t x = i % row_, y = i / row_ % size_[1], z = i / slice_;
  if (x == 0 || x == size_[0] - 1 || y == 0 || y == size_[1] - 1) return true;
  return size_[2] > 1 && (z == 0 || z == size_[2] - 1);
}

void RegionFill::CountSizes(std::uint32_t regions) {
  sizes_.assign(regions, 0);
  for (std::int64_t i = 0; i < Count(); ++i) {
    std::uint32_t& size = sizes_[labels_[i]];
    if (size != kKept) ++size;
  }
  // The void regions on the border: only the border's elements are looked at.
  for (std::int64_t i = 0; i < Count(); ++i) {
    if (!OnBorder(i)) {
      i += size_[0] - 3;  // on to the row's last element, after the loop's step
      continue;
    }
    if (value_[labels_[i]] == 0) sizes_[labels_[i]] = kKept;
  }
}

// The small regions, and each region's place among them (kNone: not small)
// in parent_, which the numbering no longer needs.
std::vector<std::uint32_t> RegionFill::SmallRegions(const DefeatureRequest& request,
                                                    std::uint32_t regions) {
  std::vector<std::uint32_t> small;
  parent_.assign(regions, kNone);
  for (std::uint32_t r = 0; r < regions; ++r) {
    if (sizes_[r] == kKept || sizes_[r] >= request.smallest) continue;
    if (value_[r] == 0 && !request.fill_void) continue;
    parent_[r] = static_cast<std::uint32_t>(small.size());
    small.push_back(r);
  }
  return small;
}

std::uint32_t RegionFill::Surrounding(const std::uint32_t* first, const std::uint32_t* last,
                                      std::uint32_t region) {
  tally_.clear();
  const auto add = [&](std::int64_t j) {
    const std::uint32_t neighbour = labels_[j];
    if (neighbour == region) return;
    const std::uint32_t value = value_[neighbour];
    for (auto& counted : tally_)
      if (counted.first == value) return void(++counted.second);
    tally_.push_back({value, 1});
  };
  for (; first != last; ++first) {
    const std::int64_t i = *first;
    const std::int64_t x = i % row_, y = i / row_ % size_[1], z = i / slice_;
    if (x > 0) add(i - 1);
    if (x + 1 < size_[0]) add(i + 1);
    if (y > 0) add(i - row_);
    if (y + 1 < size_[1]) add(i + row_);
    if (z > 0) add(i - slice_);
    if (z + 1 < size_[2]) add(i + slice_);
  }
  if (tally_.empty()) return value_[region];
  auto best = tally_.begin();
  for (auto it = tally_.begin(); it != tally_.end(); ++it)
    if (Beats(*it, *best)) best = it;
  return best->first;
}

std::vector<std::uint32_t> RegionFill::Fill(const DefeatureRequest& request,
                                            DefeatureSummary& summary) {
  const std::uint32_t regions = Number();
  CountSizes(regions);
  const std::vector<std::uint32_t> small = SmallRegions(request, regions);
  // The small regions' elements, region by region.
  // first[s] is region s's end at first, and is counted down to its start
  // as its elements are placed (backwards, so each region's stay in order).
  std::vector<std::uint64_t> first(small.size() + 1, 0);
  for (std::size_t s = 0; s < small.size(); ++s) first[s + 1] = first[s] + sizes_[small[s]];
  std::vector<std::uint32_t> members(first.back());
  for (std::size_t s = 0; s < small.size(); ++s) first[s] = first[s + 1];
  for (std::int64_t i = Count() - 1; i >= 0; --i)
    if (const std::uint32_t s = parent_[labels_[i]]; s != kNone)
      members[--first[s]] = static_cast<std::uint32_t>(i);
  std::vector<std::uint32_t> filled(small.size());
  for (std::size_t s = 0; s < small.size(); ++s) {
    filled[s] = Surrounding(members.data() + first[s], members.data() + first[s + 1], small[s]);
    if (filled[s] != value_[small[s]]) {
      ++summary.regions;
      summary.changed += sizes_[small[s]];
    }
  }
  members = {};
  for (std::uint32_t& element : labels_) {
    const std::uint32_t s = parent_[element];
    element = s == kNone ? value_[element] : filled[s];
  }
  return std::move(labels_);
}

}  // namespace quadmesh
