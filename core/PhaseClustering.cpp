#include "core/PhaseClustering.h"

#include <cstddef>
#include <limits>

namespace quadmesh {
namespace {

// Lloyd's iterations stop when no point changes cluster; this many at most.
constexpr int kMostIterations = 100;

double SquaredDistance(const std::array<double, 3>& p, const std::array<double, 3>& q) {
  const double d0 = p[0] - q[0], d1 = p[1] - q[1], d2 = p[2] - q[2];
  return d0 * d0 + d1 * d1 + d2 * d2;
}

// The seeds after the fixed centre, if any (which counts as a seed already).
std::vector<std::array<double, 3>> Seeds(const std::vector<WeightedPoint>& points, int count,
                                         const std::array<double, 3>* fixed) {
  std::vector<std::array<double, 3>> seeds;
  std::vector<double> nearest(points.size(), std::numeric_limits<double>::infinity());
  const auto seeded = [&](const std::array<double, 3>& seed) {
    for (std::size_t i = 0; i < points.size(); ++i) {
      const double d = SquaredDistance(points[i].at, seed);
      if (d < nearest[i]) nearest[i] = d;
    }
  };
  if (fixed != nullptr) seeded(*fixed);
  while (static_cast<int>(seeds.size()) < count) {
    double best = 0;
    std::size_t chosen = points.size();
    const bool first = seeds.empty() && fixed == nullptr;
    for (std::size_t i = 0; i < points.size(); ++i) {
      const double score = first ? points[i].weight : points[i].weight * nearest[i];
      if (score > best) best = score, chosen = i;
    }
    if (chosen == points.size()) break;  // every point is a seed already
    seeds.push_back(points[chosen].at);
    seeded(seeds.back());
  }
  return seeds;
}

// One iteration: the points assigned, the centres moved to their clusters'
// weighted means (an emptied cluster is dropped). Whether any point moved.
// A point nearer to the fixed centre belongs to no cluster (-2).
bool Iterate(const std::vector<WeightedPoint>& points, std::vector<std::array<double, 3>>& centres,
             std::vector<int>& cluster, const std::array<double, 3>* fixed) {
  bool moved = false;
  std::vector<std::array<double, 4>> sums(centres.size(), {0, 0, 0, 0});
  for (std::size_t i = 0; i < points.size(); ++i) {
    int c = NearestCentre(centres, points[i].at);
    if (fixed != nullptr &&
        SquaredDistance(*fixed, points[i].at) < SquaredDistance(centres[c], points[i].at))
      c = -2;
    moved = moved || c != cluster[i];
    cluster[i] = c;
    if (c < 0) continue;
    const double w = points[i].weight;
    for (int axis = 0; axis < 3; ++axis) sums[c][axis] += w * points[i].at[axis];
    sums[c][3] += w;
  }
  std::vector<std::array<double, 3>> moved_centres;
  for (const auto& sum : sums)
    if (sum[3] > 0) moved_centres.push_back({sum[0] / sum[3], sum[1] / sum[3], sum[2] / sum[3]});
  if (moved_centres.size() != centres.size()) moved = true;  // the numbering changed
  centres = std::move(moved_centres);
  return moved;
}

}  // namespace

int NearestCentre(const std::vector<std::array<double, 3>>& centres,
                  const std::array<double, 3>& at) {
  int nearest = 0;
  double best = std::numeric_limits<double>::infinity();
  for (std::size_t c = 0; c < centres.size(); ++c) {
    const double d = SquaredDistance(centres[c], at);
    if (d < best) best = d, nearest = static_cast<int>(c);
  }
  return nearest;
}

std::vector<std::array<double, 3>> ClusterCentres(const std::vector<WeightedPoint>& points,
                                                  int count, const std::array<double, 3>* fixed) {
  std::vector<std::array<double, 3>> centres = Seeds(points, count, fixed);
  std::vector<int> cluster(points.size(), -1);
  for (int i = 0; i < kMostIterations && !centres.empty(); ++i)
    if (!Iterate(points, centres, cluster, fixed)) break;
  return centres;
}

}  // namespace quadmesh
