#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/Orthant.h"

// The region tree of a D-dimensional source: blocks split into their 2^D
// children down to single points; 2^D children of one and the same non-void
// value merge. The picture's quadtree is its 2-D case.
namespace quadmesh {

struct OrthantScanTotals {
  std::int64_t points_visited = 0;  // single points read: the domain's volume
  std::int64_t cells = 0;
};

// What may stop children from merging besides their values: a largest block
// level, and blocks a refinement splits (FinishKey of each, sorted, so the
// scan meets them in order and checks each merge with a comparison or two).
// The defaults are the plain tree.
struct OrthantScanOptions {
  int largest_level = kMaxLevel;
  const std::vector<std::uint64_t>* split_blocks = nullptr;
  int progress_level = 6;  // on_progress after every block of this level
};

// The tree's one rule, for every dimension and for the window's scan too
// (core/QuadtreeRule.h): a value above 0 is a region, 0 is void and -1 a mixed
// block or a failed read; 2^D children of one and the same region merge.
template <class Value>
bool IsRegion(Value value) {
  return value > 0;
}

template <class Value, std::size_t N>
bool ChildrenMerge(const std::array<Value, N>& values) {
  if (!IsRegion(values[0])) return false;
  for (std::size_t i = 1; i < N; ++i)
    if (values[i] != values[0]) return false;
  return true;
}

namespace detail {

// A Source has `int DomainLevel() const` (the domain is the block of side
// 2^DomainLevel() at the origin) and `Value ValueAt(const Point<D>&) const`,
// a signed integer: positive is a region's value, 0 void, -1 unreadable. It
// may have `bool Outside(const Point<D>& first, int level) const`: true for a
// block all void that the scan need not read (the padding around a volume
// that does not fill its cube); and `void ReadPoints(const Point<D>& first,
// std::array<Value, 2^D>&) const`, the values of the 2^D points of the block
// of side 2 at `first` in the order of Child, read faster than one by one.
template <int D, class Source, class OnCell, class OnProgress>
class OrthantScanner {
 public:
  using Value = std::remove_cvref_t<decltype(std::declval<const Source&>().ValueAt(Point<D>{}))>;
  static constexpr int kChildren = Orthant<D>::kChildren;
  static constexpr bool kReadsPoints =
      requires(const Source& source, Point<D> p, std::array<Value, kChildren>& values) {
    source.ReadPoints(p, values);
  };
  static constexpr bool kSkipsOutside = requires(const Source& source, Point<D> p, int level) {
    { source.Outside(p, level) } -> std::same_as<bool>;
  };

  OrthantScanner(const Source& source, OnCell& on_cell, OnProgress& on_progress,
                 const OrthantScanOptions& options)
      : source_(source),
        options_(options),
        on_cell_(on_cell),
        on_progress_(on_progress),
        progress_level_(std::min(options.progress_level, source.DomainLevel())) {}

  OrthantScanTotals Run() {
    // A domain all of one value merges into the top block, which has no
    // parent to write it: it is one cell, not an empty tree.
    const Orthant<D> whole{Point<D>{}, source_.DomainLevel()};
    const Value value = Block(whole.first, whole.level);
    if (IsRegion(value)) Emit(whole, value);
    return totals_;
  }

 private:
  // The block's value when all its points share one non-void value, else -1
  // (a single point: its value). Children that cannot merge are written as
  // cells, after everything inside them, in the order of Child. Blocks of
  // level 1, the most, read their points without a call each.
  Value Block(Point<D> first, int level) {
    if (level == 0) return Read(first);
    if constexpr (kSkipsOutside) {
      if (source_.Outside(first, level)) return SkipVoid(level);
    }
    const std::int32_t half = std::int32_t{1} << (level - 1);
    std::array<Value, kChildren> values;
    // Unrolled at compile time, so that each child's offset is a constant.
    [&]<int... I>(std::integer_sequence<int, I...>) {
      if (level == 1)
        ReadPoints(first, values);
      else
        ((values[I] = Block(ChildFirst<I>(first, half), level - 1)), ...);
    }
    (std::make_integer_sequence<int, kChildren>{});
    if (level == progress_level_) on_progress_(totals_.points_visited);
    if (ChildrenMerge(values) && MayMerge(first, level)) return values[0];
    for (int i = 0; i < kChildren; ++i)
      if (IsRegion(values[i])) Emit(Child(Orthant<D>{first, level}, i), values[i]);
    return -1;
  }

  // A block the source knows to be void without reading it: its points count
  // as visited, so that progress and totals are those of a full walk.
  Value SkipVoid(int level) {
    totals_.points_visited += static_cast<std::int64_t>(BlockVolume<D>(level));
    if (level >= progress_level_) on_progress_(totals_.points_visited);
    return 0;
  }

  // The points of a block of side 2, through the source's own reader when
  // it has one.
  void ReadPoints(const Point<D>& first, std::array<Value, kChildren>& values) {
    if constexpr (kReadsPoints) {
      totals_.points_visited += kChildren;
      source_.ReadPoints(first, values);
    } else {
      [&]<int... I>(std::integer_sequence<int, I...>) {
        ((values[I] = Read(ChildFirst<I>(first, 1))), ...);
      }
      (std::make_integer_sequence<int, kChildren>{});
    }
  }

  Value Read(const Point<D>& p) {
    ++totals_.points_visited;
    return source_.ValueAt(p);
  }

  template <int I>
  static Point<D> ChildFirst(Point<D> first, std::int32_t half) {
    for (int axis = 0; axis < D; ++axis)
      if ((I >> axis) & 1) first[axis] += half;
    return first;
  }

  // Merges are refused above the largest level and for the blocks a
  // refinement splits; the scan meets those in their post-order.
  bool MayMerge(const Point<D>& first, int level) {
    if (level > options_.largest_level) return false;
    if (options_.split_blocks == nullptr) return true;
    const std::vector<std::uint64_t>& splits = *options_.split_blocks;
    const std::uint64_t key = FinishKeyOf(Orthant<D>{first, level});
    while (next_split_ < splits.size() && splits[next_split_] < key) ++next_split_;
    return next_split_ == splits.size() || splits[next_split_] != key;
  }

  void Emit(const Orthant<D>& cell, Value value) {
    ++totals_.cells;
    on_cell_(cell, value);
  }

  const Source& source_;
  OrthantScanOptions options_;
  std::size_t next_split_ = 0;
  OnCell& on_cell_;
  OnProgress& on_progress_;
  int progress_level_;
  OrthantScanTotals totals_;
};

}  // namespace detail

// Decomposes the source into its region tree. Each cell goes to
// on_cell(const Orthant<D>&, value) in post-order (a cell is written when its
// parent has been scanned, children in the order of Child);
// on_progress(points_visited) is called after every block of the progress
// level.
template <int D, class Source, class OnCell, class OnProgress>
OrthantScanTotals ScanOrthants(const Source& source, OnCell&& on_cell, OnProgress&& on_progress,
                               const OrthantScanOptions& options = {}) {
  return detail::OrthantScanner<D, Source, std::remove_reference_t<OnCell>,
                                std::remove_reference_t<OnProgress>>(source, on_cell, on_progress,
                                                                     options)
      .Run();
}

}  // namespace quadmesh
