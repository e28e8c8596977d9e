#include "core/ColourPhases.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <set>

#include "core/ColourName.h"

namespace quadmesh {
namespace {

Colour RoundedMean(std::int64_t red, std::int64_t green, std::int64_t blue, std::int64_t pixels) {
  const auto mean = [pixels](std::int64_t sum) {
    return static_cast<Colour>((2 * sum + pixels) / (2 * pixels));
  };
  return mean(red) | mean(green) << 8 | mean(blue) << 16;
}

// Each phase's colour must name it alone and must not be black (void): a
// mean that rounds onto another phase's colour, or onto black, is moved to
// the nearest free colour up the blue channel's values (or down them).
Colour Distinct(Colour colour, std::set<Colour>& taken) {
  for (int step = 0; step < 512; ++step) {
    const int offset = step % 2 == 0 ? step / 2 : -(step / 2 + 1);
    const int blue = ((colour >> 16) & 0xFF) + offset;
    if (blue < 0 || blue > 255) continue;
    const Colour moved = (colour & 0xFFFF) | blue << 16;
    if (moved != kVoid && taken.insert(moved).second) return moved;
  }
  return colour;  // unreachable: at most kMostPhases colours are taken
}

bool LighterFirst(const std::array<double, 3>& p, const std::array<double, 3>& q) {
  return p < q;  // L* first, then a* and b*: one order whatever the picture's layout
}

}  // namespace

ColourPhases::ColourPhases()
    : phase_of_(static_cast<std::uint8_t*>(std::calloc(std::size_t{1} << 24, 1))) {
  if (!phase_of_) throw std::bad_alloc();
}

ColourPhases ColourPhases::Of(const ColourHistogram& histogram, int count) {
  ColourPhases phases;
  std::vector<WeightedPoint> points;
  std::vector<Colour> means;
  for (const ColourHistogram::Bin& bin : histogram.Bins()) {
    if (bin.pixels == 0) continue;
    means.push_back(RoundedMean(bin.red, bin.green, bin.blue, bin.pixels));
    points.push_back({phases.lab_(means.back()), static_cast<double>(bin.pixels)});
  }
  phases.black_centre_ = histogram.BlackPixels() > 0;
  const Lab black{0, 0, 0};
  std::vector<std::array<double, 3>> centres =
      ClusterCentres(points, count, phases.black_centre_ ? &black : nullptr);
  std::sort(centres.begin(), centres.end(), LighterFirst);
  // Each phase's pixels and mean colour, from the bins it takes.
  std::vector<ColourHistogram::Bin> sums(centres.size());
  std::size_t point = 0;
  for (const ColourHistogram::Bin& bin : histogram.Bins()) {
    if (bin.pixels == 0) continue;
    const int phase = phases.Nearest(centres, points[point++].at);
    if (phase == kVoidPhase) continue;
    ColourHistogram::Bin& sum = sums[phase - 1];
    sum.pixels += bin.pixels;
    sum.red += bin.red;
    sum.green += bin.green;
    sum.blue += bin.blue;
  }
  std::set<Colour> taken;
  for (std::size_t c = 0; c < centres.size(); ++c) {
    if (sums[c].pixels == 0) continue;  // a centre no bin is nearest to: no phase
    const auto mean = [&](std::int64_t sum) {
      return static_cast<double>(sum) / static_cast<double>(sums[c].pixels);
    };
    phases.means_.push_back({mean(sums[c].red), mean(sums[c].green), mean(sums[c].blue)});
    phases.pixels_.push_back(sums[c].pixels);
    phases.written_.push_back(
        Distinct(RoundedMean(sums[c].red, sums[c].green, sums[c].blue, sums[c].pixels), taken));
  }
  return phases;
}

int ColourPhases::Nearest(const std::vector<std::array<double, 3>>& centres,
                          const std::array<double, 3>& at) const {
  if (centres.empty()) return kVoidPhase;
  const int nearest = NearestCentre(centres, at);
  if (black_centre_) {
    const auto squared = [&](const Lab& p) {
      return (p[0] - at[0]) * (p[0] - at[0]) + (p[1] - at[1]) * (p[1] - at[1]) +
             (p[2] - at[2]) * (p[2] - at[2]);
    };
    if (squared({0, 0, 0}) < squared(centres[nearest])) return kVoidPhase;
  }
  return nearest + 1;
}

std::vector<MaterialEntry> ColourPhases::Listing() const {
  std::vector<MaterialEntry> listing;
  for (int phase = 1; phase <= Count(); ++phase)
    listing.push_back(
        {ColourOf(phase), phase, WebColourName(static_cast<std::uint32_t>(ColourOf(phase)))});
  return listing;
}

}  // namespace quadmesh
