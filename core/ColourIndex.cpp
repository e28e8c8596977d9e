#include "core/ColourIndex.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quadmesh {

namespace {

// A leaf holds this many points at most: few enough that a query reads one or
// two leaves, enough that the tree stays shallow.
constexpr std::uint32_t kLeafSize = 8;

// Deep enough for any tree of 2^32 points split at the median.
constexpr int kMaxDepth = 64;

// The farthest two colours are: 3 x 255².
constexpr std::int32_t kFarthest = 3 * 255 * 255;

// Cubes of 4 x 4 x 4 colours: 64 a channel.
constexpr int kCubeShift = 2;
constexpr int kCubeSide = 1 << kCubeShift;
constexpr std::uint32_t kCubesAChannel = 256 >> kCubeShift;

// A cube that more listed colours could answer asks the tree instead: its
// list would cost more than the search. Before the list is narrowed, it may
// hold more.
constexpr std::uint32_t kMostCandidates = 48;
constexpr std::uint32_t kMostGathered = 4 * kMostCandidates;

// All cubes' lists together stay under this many points (16 MiB); cubes seen
// later ask the tree.
constexpr std::size_t kMostCandidatesInAll = std::size_t{1} << 20;

constexpr std::uint32_t kUnseen = ~std::uint32_t{0};
constexpr std::uint32_t kCrowded = kUnseen - 1;
constexpr std::uint32_t kOneLabel = kUnseen - 2;

void ChannelsOf(Colour colour, std::uint8_t channel[3]) {
  for (int i = 0; i < 3; ++i) channel[i] = static_cast<std::uint8_t>((colour >> (8 * i)) & 0xFF);
}

// The whole squared distances within a tolerance, as the plain rule
// (distance² <= tolerance², in doubles) takes them; -1 for none (a tolerance
// that is not a number).
std::int32_t ReachOf(double tolerance) {
  const double squared = tolerance * tolerance;
  if (!(squared >= 0)) return -1;
  if (squared >= kFarthest) return kFarthest;
  return static_cast<std::int32_t>(std::floor(squared));
}

std::int32_t SquaredDistance(const std::uint8_t a[3], const std::uint8_t b[3]) {
  std::int32_t sum = 0;
  for (int i = 0; i < 3; ++i) {
    const std::int32_t d = a[i] - b[i];
    sum += d * d;
  }
  return sum;
}

// The squared distance between the nearest colours of two boxes.
std::int32_t SquaredDistanceBetweenBoxes(const std::uint8_t low_a[3], const std::uint8_t high_a[3],
                                         const std::uint8_t low_b[3],
                                         const std::uint8_t high_b[3]) {
  std::int32_t sum = 0;
  for (int i = 0; i < 3; ++i) {
    std::int32_t d = 0;
    if (high_a[i] < low_b[i]) d = low_b[i] - high_a[i];
    if (high_b[i] < low_a[i]) d = low_a[i] - high_b[i];
    sum += d * d;
  }
  return sum;
}

// The squared distance from a colour to the nearest colour of a box: no point
// inside is nearer. A colour is a box of one colour.
std::int32_t SquaredDistanceToBox(const std::uint8_t query[3], const std::uint8_t low[3],
                                  const std::uint8_t high[3]) {
  return SquaredDistanceBetweenBoxes(query, query, low, high);
}

// The squared distance from a colour to the farthest colour of a box.
std::int32_t SquaredDistanceToFarthest(const std::uint8_t colour[3], const std::uint8_t low[3],
                                       const std::uint8_t high[3]) {
  std::int32_t sum = 0;
  for (int i = 0; i < 3; ++i) {
    const std::int32_t d = std::max(colour[i] - low[i], high[i] - colour[i]);
    sum += d * d;
  }
  return sum;
}

std::uint32_t CubeOf(const std::uint8_t channel[3]) {
  return (channel[0] >> kCubeShift) | (channel[1] >> kCubeShift) * kCubesAChannel |
         (channel[2] >> kCubeShift) * kCubesAChannel * kCubesAChannel;
}

void CubeBox(std::uint32_t cube, std::uint8_t low[3], std::uint8_t high[3]) {
  for (int i = 0; i < 3; ++i, cube /= kCubesAChannel) {
    low[i] = static_cast<std::uint8_t>((cube % kCubesAChannel) << kCubeShift);
    high[i] = static_cast<std::uint8_t>(low[i] + kCubeSide - 1);
  }
}

}  // namespace

ColourIndex::ColourIndex(const std::vector<ReachingColour>& listed) {
  listed_.reserve(listed.size());
  for (std::size_t place = 0; place < listed.size(); ++place) {
    Point point{};
    ChannelsOf(listed[place].colour, point.channel);
    point.place = static_cast<std::int32_t>(place);
    point.label = listed[place].label;
    point.reach = ReachOf(listed[place].tolerance);
    listed_.push_back(point);
  }
  points_ = listed_;
  if (points_.empty()) return;
  cubes_.assign(std::size_t{kCubesAChannel} * kCubesAChannel * kCubesAChannel, {0, kUnseen});
  nodes_.reserve(4 * (points_.size() / kLeafSize) + 1);
  nodes_.resize(1);
  Build(0, 0, static_cast<std::uint32_t>(points_.size()));
}

// Makes nodes_[at] the node of points_[begin, end): its box and largest
// reach, then, for more than a leaf's points, two children split at the
// median of its widest channel, side by side at the end of nodes_.
void ColourIndex::Build(std::uint32_t at, std::uint32_t begin, std::uint32_t end) {
  Node node{{255, 255, 255}, {0, 0, 0}, -1, begin, end, 0};
  for (std::uint32_t i = begin; i < end; ++i) {
    for (int c = 0; c < 3; ++c) {
      node.low[c] = std::min(node.low[c], points_[i].channel[c]);
      node.high[c] = std::max(node.high[c], points_[i].channel[c]);
    }
    node.reach = std::max(node.reach, points_[i].reach);
  }
  if (end - begin > kLeafSize) {
    node.first_child = static_cast<std::uint32_t>(nodes_.size());
    nodes_.resize(nodes_.size() + 2);
  }
  nodes_[at] = node;
  if (node.first_child == 0) return;

  int widest = 0;
  for (int c = 1; c < 3; ++c)
    if (node.high[c] - node.low[c] > node.high[widest] - node.low[widest]) widest = c;
  const std::uint32_t middle = begin + (end - begin) / 2;
  std::nth_element(
      points_.begin() + begin, points_.begin() + middle, points_.begin() + end,
      [widest](const Point& a, const Point& b) { return a.channel[widest] < b.channel[widest]; });
  Build(node.first_child, begin, middle);
  Build(node.first_child + 1, middle, end);
}

// Without kWithinReach, every listed colour is considered whatever its
// tolerance: the search for the closest one, for messages.
template <bool kWithinReach>
void ColourIndex::Consider(const Point& point, const std::uint8_t query[3], std::int32_t& best,
                           std::int32_t& best_distance) const {
  const std::int32_t d = SquaredDistance(query, point.channel);
  if (kWithinReach && d > point.reach) return;
  if (best < 0 || d < best_distance || (d == best_distance && point.place < best)) {
    best = point.place;
    best_distance = d;
  }
}

// The place of the answer, searched in the whole tree; `hint` is a place to
// try first, or -1.
template <bool kWithinReach>
std::int32_t ColourIndex::TreeNearest(const std::uint8_t query[3], std::int32_t hint) const {
  std::int32_t best = -1;
  std::int32_t best_distance = std::numeric_limits<std::int32_t>::max();
  if (hint >= 0)
    Consider<kWithinReach>(listed_[static_cast<std::size_t>(hint)], query, best, best_distance);

  std::uint32_t stack[kMaxDepth + 1];
  int depth = 0;
  stack[depth++] = 0;
  while (depth > 0) {
    const Node& node = nodes_[stack[--depth]];
    const std::int32_t bound = SquaredDistanceToBox(query, node.low, node.high);
    // Equally near boxes are still read: a point there may be listed earlier.
    if (bound > best_distance || (kWithinReach && bound > node.reach)) continue;
    if (node.first_child == 0) {
      for (std::uint32_t i = node.begin; i < node.end; ++i)
        Consider<kWithinReach>(points_[i], query, best, best_distance);
      continue;
    }
    // The nearer child is read first (pushed last), so that its answer
    // narrows the search of the other.
    const Node& first = nodes_[node.first_child];
    const Node& second = nodes_[node.first_child + 1];
    const bool first_nearer = SquaredDistanceToBox(query, first.low, first.high) <=
                              SquaredDistanceToBox(query, second.low, second.high);
    stack[depth++] = first_nearer ? node.first_child + 1 : node.first_child;
    stack[depth++] = first_nearer ? node.first_child : node.first_child + 1;
  }
  return best;
}

// Finds the cube's candidates: a colour of the cube's middle takes its answer,
// and if that reaches the whole cube, no colour of the cube has an answer
// farther than that answer's farthest corner, so a listed colour nearer to
// the cube than that, and reaching it, is a candidate; else every listed
// colour reaching the cube is.
void ColourIndex::Gather(std::uint32_t cube) const {
  std::uint8_t low[3], high[3], middle[3];
  CubeBox(cube, low, high);
  for (int i = 0; i < 3; ++i) middle[i] = static_cast<std::uint8_t>(low[i] + kCubeSide / 2);
  std::int32_t limit = std::numeric_limits<std::int32_t>::max();
  if (const std::int32_t answer = TreeNearest<true>(middle, -1); answer >= 0) {
    const Point& reaching = listed_[static_cast<std::size_t>(answer)];
    const std::int32_t farthest = SquaredDistanceToFarthest(reaching.channel, low, high);
    if (farthest <= reaching.reach) limit = farthest;
  }
  const auto begin = static_cast<std::uint32_t>(candidates_.size());
  std::uint32_t stack[kMaxDepth + 1];
  int depth = 0;
  stack[depth++] = 0;
  while (depth > 0 && candidates_.size() - begin <= kMostGathered) {
    const Node& node = nodes_[stack[--depth]];
    const std::int32_t bound = SquaredDistanceBetweenBoxes(low, high, node.low, node.high);
    if (bound > limit || bound > node.reach) continue;
    if (node.first_child != 0) {
      stack[depth++] = node.first_child;
      stack[depth++] = node.first_child + 1;
      continue;
    }
    for (std::uint32_t i = node.begin; i < node.end; ++i) {
      const std::int32_t d = SquaredDistanceToBox(points_[i].channel, low, high);
      if (d <= limit && d <= points_[i].reach) candidates_.push_back(points_[i]);
    }
  }
  const std::int32_t one_label =
      candidates_.size() - begin <= kMostGathered ? Narrow(begin, low, high, limit) : -1;
  const auto count = static_cast<std::uint32_t>(candidates_.size() - begin);
  if (one_label >= 0 || count > kMostCandidates || candidates_.size() > kMostCandidatesInAll)
    candidates_.resize(begin);
  if (one_label >= 0)
    cubes_[cube] = {static_cast<std::uint32_t>(one_label), kOneLabel};
  else if (count > kMostCandidates || candidates_.size() > kMostCandidatesInAll)
    cubes_[cube] = {0, kCrowded};
  else
    cubes_[cube] = {begin, count};
}

// Narrows the cube's gathered candidates (from `begin` on) to those nearer
// than the nearest farthest corner of a candidate reaching the whole cube,
// in the list's order, so that the first of equally near ones is met first.
// Returns their one label if they have one and the whole cube is reached
// (every colour there then gets it), else -1.
std::int32_t ColourIndex::Narrow(std::uint32_t begin, const std::uint8_t low[3],
                                 const std::uint8_t high[3], std::int32_t limit) const {
  const auto gathered = candidates_.begin() + begin;
  for (auto c = gathered; c != candidates_.end(); ++c) {
    const std::int32_t farthest = SquaredDistanceToFarthest(c->channel, low, high);
    if (farthest <= c->reach) limit = std::min(limit, farthest);
  }
  candidates_.erase(std::remove_if(gathered, candidates_.end(),
                                   [&](const Point& c) {
                                     return SquaredDistanceToBox(c.channel, low, high) > limit;
                                   }),
                    candidates_.end());
  std::sort(gathered, candidates_.end(),
            [](const Point& a, const Point& b) { return a.place < b.place; });
  const bool reached = limit != std::numeric_limits<std::int32_t>::max();
  const bool one = std::all_of(gathered, candidates_.end(),
                               [&](const Point& c) { return c.label == gathered->label; });
  return reached && one && gathered != candidates_.end() ? gathered->label : -1;
}

Colour ColourIndex::Nearest(Colour colour) const {
  if (nodes_.empty()) return -1;
  std::uint8_t query[3];
  ChannelsOf(colour, query);
  const Cube& cube = cubes_[CubeOf(query)];
  if (cube.count == kUnseen) Gather(CubeOf(query));
  if (cube.count == kOneLabel) return static_cast<Colour>(cube.begin);
  if (cube.count == kCrowded) {
    const std::int32_t place = TreeNearest<true>(query, last_place_);
    if (place < 0) return -1;
    last_place_ = place;
    return listed_[static_cast<std::size_t>(place)].label;
  }
  std::int32_t best = -1;
  std::int32_t best_distance = std::numeric_limits<std::int32_t>::max();
  const Point* candidate = candidates_.data() + cube.begin;
  for (const Point* end = candidate + cube.count; candidate != end; ++candidate) {
    const std::int32_t d = SquaredDistance(query, candidate->channel);
    if (d < best_distance && d <= candidate->reach) {
      best = candidate->label;
      best_distance = d;
    }
  }
  return best;
}

ColourIndex::Closest ColourIndex::ClosestListed(Colour colour) const {
  if (nodes_.empty()) return {-1, 0, 0};
  std::uint8_t query[3];
  ChannelsOf(colour, query);
  const std::int32_t place = TreeNearest<false>(query, -1);
  const Point& point = listed_[static_cast<std::size_t>(place)];
  const Colour listed = point.channel[0] | point.channel[1] << 8 | point.channel[2] << 16;
  return {place, listed, SquaredDistance(query, point.channel)};
}

}  // namespace quadmesh
