/*
 * Turns a histogram into phases: each non-empty bin becomes one point at the mean of its values,
 * weighted by its count, and the cluster centres become ascending means, with splits and the void
 * bound halfway between them.
 */
#include "core/ValuePhases.h"

#include "core/PhaseClustering.h"

namespace quadmesh {

// Width rounds up so there are at most kBins bins: values 1 to 200000 give width 199999 / 65536 +
// 1 = 4 and 199999 / 4 + 1 = 50000 bins.
ValuePhases::Histogram::Histogram(std::int64_t lowest_value, std::int64_t highest)
    : lowest(lowest_value), width((highest - lowest_value) / kBins + 1) {
  bins.resize(static_cast<std::size_t>((highest - lowest) / width + 1));
}

ValuePhases ValuePhases::Clustered(const Histogram& histogram, int count, bool zeros) {
  std::vector<WeightedPoint> points;
  for (const Histogram::Bin& bin : histogram.bins)
    if (bin.count > 0)
      points.push_back(
          {{bin.sum / static_cast<double>(bin.count), 0, 0}, static_cast<double>(bin.count)});
  const std::array<double, 3> zero{0, 0, 0};
  std::vector<std::array<double, 3>> centres =
      ClusterCentres(points, count, zeros ? &zero : nullptr);
  ValuePhases phases;
  for (const auto& centre : centres) phases.means_.push_back(centre[0]);
  std::sort(phases.means_.begin(), phases.means_.end());
  if (zeros && !phases.means_.empty()) phases.void_below_ = phases.means_[0] / 2;
  for (std::size_t i = 1; i < phases.means_.size(); ++i)
    phases.splits_.push_back((phases.means_[i - 1] + phases.means_[i]) / 2);
  return phases;
}

}  // namespace quadmesh
