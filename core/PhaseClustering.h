#pragma once

#include <array>
#include <vector>

namespace quadmesh {

// A point of a histogram: where it lies (a colour in CIELAB, or a value in its
// first coordinate) and how many pixels it stands for.
struct WeightedPoint {
  std::array<double, 3> at{};
  double weight = 0;
};

// The centres of at most `count` clusters of the points (k-means, Lloyd's
// iterations on the weighted points). Seeded without chance, so that a
// picture always gives the same phases: first the heaviest point, then each
// time the point of largest weight x squared distance to its nearest seed.
// The heavy flat colours of a drawing are picked before the light mixes
// along its edges. Fewer centres come back when the points are fewer.
//
// `fixed`, when given, is a centre that takes part but never moves and is
// not returned: the void (black) of a picture drawn on black, which takes
// the points nearer to it than to any phase.
std::vector<std::array<double, 3>> ClusterCentres(const std::vector<WeightedPoint>& points,
                                                  int count,
                                                  const std::array<double, 3>* fixed = nullptr);

// The place of the centre nearest to `at` (the first of equally near ones).
int NearestCentre(const std::vector<std::array<double, 3>>& centres,
                  const std::array<double, 3>& at);

}  // namespace quadmesh
