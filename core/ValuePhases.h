#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace quadmesh {

// A label or grey volume's phases: its non-zero values clustered into a few
// ranges (k-means in one dimension, core/PhaseClustering.h, on a histogram of
// at most kBins bins between the smallest and largest value), numbered 1..n
// by ascending mean value. A value takes the phase whose mean is nearest, so
// the phases are ranges split halfway between neighbouring means. 0 stays 0
// (void); in a volume that has zeros, 0 is one more centre that never moves,
// so values nearer to 0 than to the lowest phase's mean are void too.
class ValuePhases {
 public:
  static constexpr int kBins = 65536;

  // The values given twice by `visit(add)`, which calls add(value) for each
  // voxel: once for their range, once for the histogram.
  template <class Visit>
  static ValuePhases Of(const Visit& visit, int count) {
    std::int64_t lowest = INT64_MAX, highest = 0;
    bool zeros = false;
    visit([&](std::int64_t value) {
      zeros = zeros || value == 0;
      if (value <= 0) return;
      lowest = std::min(lowest, value);
      highest = std::max(highest, value);
    });
    if (highest == 0) return ValuePhases();
    Histogram histogram(lowest, highest);
    visit([&](std::int64_t value) {
      if (value > 0) histogram.Add(value);
    });
    return Clustered(histogram, count, zeros);
  }

  int Count() const { return static_cast<int>(means_.size()); }
  // Phase 1..Count(): its values' mean.
  double MeanOf(int phase) const { return means_[phase - 1]; }
  // The phase 1..Count() of a value, 0 for 0.
  int PhaseOf(std::int64_t value) const {
    if (value <= 0 || static_cast<double>(value) < void_below_) return 0;
    const auto above = std::upper_bound(splits_.begin(), splits_.end(), static_cast<double>(value));
    return static_cast<int>(above - splits_.begin()) + 1;
  }

 private:
  struct Histogram {
    Histogram(std::int64_t lowest, std::int64_t highest);
    void Add(std::int64_t value) {
      Bin& bin = bins[static_cast<std::size_t>((value - lowest) / width)];
      ++bin.count;
      bin.sum += static_cast<double>(value);
    }
    struct Bin {
      std::int64_t count = 0;
      double sum = 0;
    };
    std::int64_t lowest;
    std::int64_t width;  // values a bin
    std::vector<Bin> bins;
  };

  static ValuePhases Clustered(const Histogram& histogram, int count, bool zeros);

  std::vector<double> means_;   // ascending
  std::vector<double> splits_;  // halfway between neighbouring means
  double void_below_ = 0;       // halfway from 0 to the lowest mean, with zeros
};

}  // namespace quadmesh
