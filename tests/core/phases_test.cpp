// Phases of anti-aliased drawings: scenes of flat shapes drawn with 4 x 4
// samples a pixel (each pixel the mean of its samples, as a drawing program
// smooths an edge), clustered, and each pixel's phase held against the
// scene's own colour there; grey and label values; the mesher reading the
// phases as a view against the same phases written out as a picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <set>
#include <stdexcept>
#include <vector>

#include "core/ColourPhases.h"
#include "core/Lab.h"
#include "core/Mesher.h"
#include "core/ValuePhases.h"
#include "core/VolumeMesher.h"
#include "tests/support/Cases.h"
#include "tests/support/Volumes.h"

namespace {

using quadmesh::Colour;
using quadmesh::ColourHistogram;
using quadmesh::ColourPhases;
using quadmesh::PixelKind;
using quadmesh::PixelSource;
using test_support::PrintTo;

constexpr Colour Rgb(int r, int g, int b) { return r | g << 8 | b << 16; }
int Channel(Colour c, int channel) { return (c >> (8 * channel)) & 0xFF; }

// The scene's colour at a point of the picture (pixel (x, y) is the square
// [x, x+1] x [y, y+1]).
using Scene = std::function<Colour(double x, double y)>;

constexpr int kSamples = 4;  // a side: 16 samples a pixel

// A scene drawn anti-aliased, and the scene's colours under each pixel.
struct Drawing {
  int side = 0;
  std::vector<std::uint8_t> rgb;        // each pixel the mean of its samples
  std::vector<std::set<Colour>> under;  // the colours its samples saw
  std::vector<std::set<Colour>> most;   // the colours of half its samples or more
};

Drawing Draw(const Scene& scene, int side, int noise = 0, unsigned seed = 1) {
  Drawing d;
  d.side = side;
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> jitter(-noise, noise);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      int sum[3] = {0, 0, 0};
      std::set<Colour> seen;
      std::multiset<Colour> samples;
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx) {
          const Colour c = scene(x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples);
          seen.insert(c);
          samples.insert(c);
          for (int ch = 0; ch < 3; ++ch) sum[ch] += Channel(c, ch);
        }
      for (int ch = 0; ch < 3; ++ch) {
        const int mean = (sum[ch] + kSamples * kSamples / 2) / (kSamples * kSamples);
        d.rgb.push_back(static_cast<std::uint8_t>(std::clamp(mean + jitter(random), 0, 255)));
      }
      d.under.push_back(seen);
      std::set<Colour> most;
      for (Colour c : seen)
        if (2 * samples.count(c) >= kSamples * kSamples) most.insert(c);
      d.most.push_back(most);
    }
  return d;
}

PixelSource Pixels(const Drawing& d) {
  return PixelSource::Packed(d.rgb.data(), d.side, d.side, PixelKind::kRgb);
}

ColourPhases PhasesOf(const Drawing& d, int count) {
  ColourHistogram histogram;
  const PixelSource pixels = Pixels(d);
  for (int y = 0; y < d.side; ++y)
    for (int x = 0; x < d.side; ++x) histogram.Add(pixels.At(x, y));
  return ColourPhases::Of(histogram, count);
}

// A disc, a rectangle and a triangle on a background, in a picture of `side`.
Scene Shapes(Colour background, Colour disc, Colour rectangle, Colour triangle, int side) {
  const double s = side;
  return [=](double x, double y) {
    if (std::hypot(x - 0.3 * s, y - 0.3 * s) < 0.2 * s) return disc;
    if (x > 0.55 * s && x < 0.9 * s && y > 0.15 * s && y < 0.45 * s) return rectangle;
    if (y > 0.55 * s && y < 0.95 * s && std::fabs(x - 0.5 * s) < (y - 0.55 * s) * 0.8)
      return triangle;
    return background;
  };
}

// Rings of grey about the centre.
Scene GreyRings(int side) {
  return [=](double x, double y) {
    const double r = std::hypot(x - side / 2.0, y - side / 2.0) / side;
    const int grey = r < 0.15 ? 210 : r < 0.3 ? 130 : r < 0.42 ? 70 : 25;
    return Rgb(grey, grey, grey);
  };
}

struct SceneCase {
  const char* name;
  std::function<Scene(int side)> scene;
  std::vector<Colour> phases;  // the scene's non-black colours
  int noise;                   // +- this much on each channel of each pixel
};

class AntiAliased : public ::testing::TestWithParam<SceneCase> {};

// Every flat colour is a phase of its own, named within a few levels of it;
// at least 99.5% of the pixels take the phase of a colour that covers at
// least half of them (either one where two cover half each), and every
// pixel the phase of a colour its samples saw (black: void).
TEST_P(AntiAliased, BlendedPixelsJoinASide) {
  const SceneCase& c = GetParam();
  const int side = 128;
  const Drawing d = Draw(c.scene(side), side, c.noise);
  const ColourPhases phases = PhasesOf(d, static_cast<int>(c.phases.size()));
  ASSERT_EQ(phases.Count(), static_cast<int>(c.phases.size()));
  std::set<int> distinct;
  for (Colour flat : c.phases) {
    const int phase = phases.PhaseOf(flat);
    distinct.insert(phase);
    for (int ch = 0; ch < 3; ++ch)
      EXPECT_NEAR(Channel(phases.ColourOf(phase), ch), Channel(flat, ch), 8) << flat;
  }
  EXPECT_EQ(distinct.size(), c.phases.size());
  EXPECT_EQ(distinct.count(0), 0u);
  const PixelSource pixels = Pixels(d);
  std::int64_t right = 0;
  for (int i = 0; i < side * side; ++i) {
    const int phase = phases.PhaseOf(pixels.At(i % side, i / side));
    bool covered = false;
    for (Colour c : d.most[i]) covered = covered || phase == phases.PhaseOf(c);
    right += covered;
    bool one_side = false;
    for (Colour seen : d.under[i]) one_side = one_side || phase == phases.PhaseOf(seen);
    EXPECT_TRUE(one_side) << "pixel " << i % side << ", " << i / side;
  }
  EXPECT_GE(static_cast<double>(right), 0.995 * side * side);
}

// Numbered by ascending lightness: L* of each phase's colour rises.
TEST_P(AntiAliased, NumberedByLightness) {
  const SceneCase& c = GetParam();
  const ColourPhases phases = PhasesOf(Draw(c.scene(64), 64, c.noise), int(c.phases.size()));
  const quadmesh::LabOfRgb lab;
  for (int phase = 2; phase <= phases.Count(); ++phase)
    EXPECT_LT(lab(phases.ColourOf(phase - 1))[0], lab(phases.ColourOf(phase))[0]) << phase;
}

const Colour kWhite = Rgb(255, 255, 255), kRed = Rgb(200, 40, 30), kBlue = Rgb(30, 60, 200),
             kGreen = Rgb(40, 160, 60);

INSTANTIATE_TEST_SUITE_P(
    phases_test, AntiAliased,
    ::testing::Values(SceneCase{"ShapesOnWhite",
                                [](int s) { return Shapes(kWhite, kRed, kBlue, kGreen, s); },
                                {kWhite, kRed, kBlue, kGreen},
                                0},
                      // Black is void: the edges' mixes with it go to void or the shape.
                      SceneCase{"ShapesOnBlack",
                                [](int s) { return Shapes(0, kRed, kBlue, kGreen, s); },
                                {kRed, kBlue, kGreen},
                                0},
                      SceneCase{"GreyRings",
                                GreyRings,
                                {Rgb(210, 210, 210), Rgb(130, 130, 130), Rgb(70, 70, 70),
                                 Rgb(25, 25, 25)},
                                0},
                      // Two dark colours close in RGB (a red and a brown), apart in CIELAB.
                      SceneCase{"CloseDarkColours",
                                [](int s) {
                                  return Shapes(Rgb(90, 30, 30), Rgb(90, 60, 20), Rgb(90, 60, 20),
                                                Rgb(90, 60, 20), s);
                                },
                                {Rgb(90, 30, 30), Rgb(90, 60, 20)},
                                0},
                      SceneCase{"NoisyShapes",
                                [](int s) { return Shapes(kWhite, kRed, kBlue, kGreen, s); },
                                {kWhite, kRed, kBlue, kGreen},
                                6}),
    test_support::CaseName());

TEST(ColourPhases, FewerColoursThanAsked) {
  ColourHistogram histogram;
  for (int i = 0; i < 10; ++i) histogram.Add(kRed), histogram.Add(kBlue);
  const ColourPhases phases = ColourPhases::Of(histogram, 5);
  ASSERT_EQ(phases.Count(), 2);
  EXPECT_EQ(phases.ColourOf(1), kBlue);  // darker first
  EXPECT_EQ(phases.ColourOf(2), kRed);
  EXPECT_EQ(phases.PhaseOf(0), 0);
}

TEST(ColourPhases, OnlyBlackHasNone) {
  ColourHistogram histogram;
  histogram.Add(0);
  const ColourPhases phases = ColourPhases::Of(histogram, 3);
  EXPECT_EQ(phases.Count(), 0);
  EXPECT_EQ(phases.Map(Rgb(9, 9, 9)), 0);
}

// Grey or label values: phases are ranges, numbered by ascending mean; with
// zeros in the volume, values nearer 0 than the lowest phase are void.
struct ValueCase {
  const char* name;
  std::vector<std::pair<std::int64_t, int>> values;  // value, how many
  int count;
  std::vector<std::pair<std::int64_t, int>> phase_of;  // value, its phase
};

class ValueRanges : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ValueRanges, SplitHalfwayBetweenMeans) {
  const ValueCase& c = GetParam();
  const auto visit = [&](const auto& add) {
    for (const auto& [value, times] : c.values)
      for (int i = 0; i < times; ++i) add(value);
  };
  const quadmesh::ValuePhases phases = quadmesh::ValuePhases::Of(visit, c.count);
  for (const auto& [value, phase] : c.phase_of) EXPECT_EQ(phases.PhaseOf(value), phase) << value;
}

INSTANTIATE_TEST_SUITE_P(
    phases_test, ValueRanges,
    ::testing::Values(
        ValueCase{"ThreeLevels",
                  {{100, 500}, {110, 20}, {1000, 500}, {990, 30}, {3000, 400}, {2000, 3}},
                  3,
                  {{100, 1}, {549, 1}, {551, 2}, {1800, 2}, {2100, 3}, {60000, 3}}},
        ValueCase{"ZerosTakeTheDarkest",
                  {{0, 1000}, {400, 500}, {800, 500}},
                  2,
                  {{0, 0}, {199, 0}, {201, 1}, {599, 1}, {601, 2}}},
        // 32-bit labels: a histogram of 65536 bins over a wide range.
        ValueCase{"WideRange",
                  {{5, 100}, {4000000000, 100}},
                  2,
                  {{5, 1}, {1999999000, 1}, {2000001000, 2}, {4294967295, 2}}},
        ValueCase{"OneValueOnePhase", {{7, 3}}, 4, {{7, 1}, {70000, 1}}}),
    test_support::CaseName());

// A recording of the cells a mesh is made of.
class CellList : public quadmesh::MeshSink, public quadmesh::MeshFileSink {
 public:
  struct Cell {
    std::int64_t x0, y0, x1, y1;
    Colour colour;
    bool operator==(const Cell&) const = default;
  };
  quadmesh::MeshFileSink& Begin(const quadmesh::MeshHeader& header) override {
    materials = header.contents.materials != nullptr ? header.contents.materials->Count() : 0;
    for (int g = 0; g < materials; ++g) names.push_back(header.contents.materials->NameAt(g));
    return *this;
  }
  void AddCell(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
               Colour colour) override {
    cells.push_back({x0, y0, x1, y1, colour});
  }
  void AddPiece(std::int64_t, std::int64_t, std::int64_t, std::int64_t, const quadmesh::Corner*,
                int, Colour) override {}
  void AddBoundary(std::int64_t, std::int64_t, std::int64_t, std::int64_t, int,
                   const quadmesh::SegmentOwner&) override {}
  void End() override {}
  void Finish() override {}
  std::int64_t Points() const override { return 0; }

  std::vector<Cell> cells;
  int materials = 0;
  std::vector<std::string> names;
};

// The mesher reading the phases through its lookup gives the mesh of the
// picture with every pixel replaced by its phase's colour beforehand.
TEST(MeshWithPhases, AsThePicturePaintedInItsPhases) {
  const int side = 64;
  const Drawing d = Draw(Shapes(0, kRed, kBlue, kGreen, side), side, 4);
  const ColourPhases phases = PhasesOf(d, 3);
  std::vector<std::uint8_t> painted = d.rgb;
  for (std::size_t i = 0; i < painted.size(); i += 3) {
    const Colour c = phases.Map(painted[i] | painted[i + 1] << 8 | painted[i + 2] << 16);
    for (int ch = 0; ch < 3; ++ch) painted[i + ch] = static_cast<std::uint8_t>(Channel(c, ch));
  }
  quadmesh::MeshRequest request;
  request.phases = 3;
  CellList got, want;
  const quadmesh::MeshSummary summary = quadmesh::Mesh(Pixels(d), request, got);
  quadmesh::MeshRequest plain;
  plain.materials = true;
  quadmesh::Mesh(PixelSource::Packed(painted.data(), side, side, PixelKind::kRgb), plain, want);
  EXPECT_EQ(summary.phases, 3);
  EXPECT_EQ(got.cells, want.cells);
  EXPECT_EQ(got.materials, 3);
  // Each phase named by its colour, #RRGGBB, but numbered by lightness.
  EXPECT_EQ(std::set<std::string>(got.names.begin(), got.names.end()),
            std::set<std::string>(want.names.begin(), want.names.end()));
}

// Phases then small regions filled: the noise's flecks that took a third
// phase inside a shape join it.
TEST(MeshWithPhases, ThenSmallRegionsFilled) {
  const int side = 64;
  const Drawing d = Draw(Shapes(kWhite, kRed, kBlue, kGreen, side), side);
  std::vector<std::uint8_t> flecked = d.rgb;
  for (int i : {20 * side + 20, 60 * side + 5, 40 * side + 10}) {  // lone blue pixels
    flecked[3 * i] = 30, flecked[3 * i + 1] = 60, flecked[3 * i + 2] = 200;
  }
  quadmesh::MeshRequest request;
  request.phases = 4;
  request.defeature.smallest = 2;
  CellList flecks, clean;
  const quadmesh::MeshSummary summary = quadmesh::Mesh(
      PixelSource::Packed(flecked.data(), side, side, PixelKind::kRgb), request, flecks);
  quadmesh::Mesh(Pixels(d), request, clean);
  EXPECT_GE(summary.defeatured.regions, 3);
  EXPECT_EQ(flecks.cells, clean.cells);
}

TEST(MeshWithPhases, RefusedRequests) {
  const std::uint8_t labels[4] = {1, 2, 3, 4};
  const std::uint8_t rgb[12] = {9, 9, 9, 200, 0, 0, 0, 200, 0, 0, 0, 200};
  CellList sink;
  quadmesh::MeshRequest request;
  request.phases = 2;
  EXPECT_THROW(quadmesh::Mesh(PixelSource::Packed(labels, 2, 2, PixelKind::kLabel8), request, sink),
               std::invalid_argument);
  request.phases = ColourPhases::kMostPhases + 1;
  EXPECT_THROW(quadmesh::Mesh(PixelSource::Packed(rgb, 2, 2, PixelKind::kRgb), request, sink),
               std::invalid_argument);
  request.phases = 2;
  request.material_table = std::vector<quadmesh::MaterialEntry>{{Rgb(9, 9, 9), 1, "grey"}};
  EXPECT_THROW(quadmesh::Mesh(PixelSource::Packed(rgb, 2, 2, PixelKind::kRgb), request, sink),
               std::invalid_argument);
}

// A grey volume of two levels with noise: two phases, named by their means,
// the noise gone.
TEST(VolumePhases, NoisyLevelsBecomeTwoMaterials) {
  const quadmesh::VoxelSource::Size size{8, 8, 8};
  const auto value = [](std::int64_t x, std::int64_t y, std::int64_t z) -> std::int64_t {
    const std::int64_t noise = (x * 13 + y * 7 + z * 3) % 21 - 10;  // -10..10
    return (x < 4 ? 1000 : 3000) + noise;
  };
  const test_support::PaintedVolume volume(size, quadmesh::VoxelKind::kLabel16, value);
  quadmesh::VolumeRequest request;
  request.phases = 2;
  test_support::RecordingVolumeSink sink;
  const quadmesh::VolumeSummary summary = MeshVolume(volume.Voxels(), request, sink);
  EXPECT_EQ(summary.phases, 2);
  ASSERT_EQ(sink.header.materials.size(), 2u);
  EXPECT_EQ(sink.header.materials[0].id, 1u);
  EXPECT_EQ(sink.header.materials[1].id, 2u);
  EXPECT_EQ(sink.header.materials[0].name.rfind("mean-", 0), 0u) << sink.header.materials[0].name;
  EXPECT_NEAR(std::stod(sink.header.materials[0].name.substr(5)), 1000, 1);
  EXPECT_NEAR(std::stod(sink.header.materials[1].name.substr(5)), 3000, 1);
  EXPECT_EQ(sink.cells.size(), 8u);  // the eight octants, each one phase: no noise left
}

}  // namespace

namespace {

// An RGB volume of two colours with noise: two phases named by their mean
// colours, void where it was black.
TEST(VolumePhases, RgbVolumeNamedByMeanColours) {
  const quadmesh::VoxelSource::Size size{4, 4, 4};
  const auto value = [](std::int64_t x, std::int64_t y, std::int64_t z) -> std::int64_t {
    if (z == 3) return 0;                                             // a black slice: void
    const int noise = static_cast<int>((x + 2 * y + 3 * z) % 3) - 1;  // -1..1
    return x < 2 ? Rgb(200 + noise, 40, 30) : Rgb(30, 60 + noise, 200);
  };
  const test_support::PaintedVolume volume(size, quadmesh::VoxelKind::kRgb, value);
  quadmesh::VolumeRequest request;
  request.phases = 2;
  test_support::RecordingVolumeSink sink;
  const quadmesh::VolumeSummary summary = MeshVolume(volume.Voxels(), request, sink);
  EXPECT_EQ(summary.phases, 2);
  ASSERT_EQ(sink.header.materials.size(), 2u);
  EXPECT_EQ(sink.header.materials[0].name, "#1E3CC8");  // the blue, darker, first
  EXPECT_EQ(sink.header.materials[1].name, "#C8281E");
  // Each half's 2 x 4 x 3 voxels: two cubes of side 2 and eight voxels of the
  // slice below the black one, which splits the upper octants.
  EXPECT_EQ(sink.header.materials[0].cells, sink.header.materials[1].cells);
  EXPECT_EQ(sink.header.materials[0].cells + sink.header.materials[1].cells,
            static_cast<std::int64_t>(sink.cells.size()));
}

}  // namespace
