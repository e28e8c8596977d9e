// The core's one entry point on pixels already in memory: arrays of every
// pixel kind and layout, the events a sink sees, the progress it reports and
// the inputs it refuses.
#include "core/Mesher.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using quadmesh::Colour;
using quadmesh::Corner;
using quadmesh::Leaf;
using quadmesh::MeshFileSink;
using quadmesh::MeshHeader;
using quadmesh::PixelKind;
using quadmesh::PixelSource;

struct Cell {
  std::int64_t x0, y0, x1, y1;
  Colour colour;
  bool operator==(const Cell&) const = default;
};

void PrintTo(const Cell& c, std::ostream* out) {
  *out << "[" << c.x0 << "," << c.y0 << "]-[" << c.x1 << "," << c.y1 << "] " << c.colour;
}

// A sink that keeps what it is sent, and checks the header came first.
class RecordingSink : public quadmesh::MeshSink, public MeshFileSink {
 public:
  MeshFileSink& Begin(const MeshHeader& header) override {
    header_ = header;
    begun_ = true;
    return *this;
  }
  void AddCell(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
               Colour colour) override {
    EXPECT_TRUE(begun_);
    cells_.push_back({x0, y0, x1, y1, colour});
  }
  void AddPiece(std::int64_t, std::int64_t, std::int64_t, std::int64_t, const Corner*, int count,
                Colour) override {
    pieces_corners_ += count;
    ++pieces_;
  }
  void AddBoundary(std::int64_t, std::int64_t, std::int64_t, std::int64_t, int,
                   const quadmesh::SegmentOwner&) override {
    ++segments_;
  }
  void LeafDone(const Leaf&) override { ++leaves_; }
  void End() override { ended_ = true; }
  void Finish() override {}
  std::int64_t Points() const override { return 0; }

  MeshHeader header_;
  bool begun_ = false, ended_ = false;
  std::vector<Cell> cells_;
  std::int64_t pieces_ = 0, pieces_corners_ = 0, segments_ = 0, leaves_ = 0;
};

// A 4 x 4 picture: the left half one value, the upper right quadrant another,
// the lower right quadrant void but for one pixel.
constexpr std::uint8_t kLabels[4][4] = {
    {1, 1, 2, 2},
    {1, 1, 2, 2},
    {1, 1, 0, 0},
    {1, 1, 0, 7},
};
// The cells every layout of that picture must give, in the scan's post-order:
// the lone pixel inside the lower right quadrant first, then the quadrants.
const std::vector<Cell> kExpected = {
    {3, 3, 4, 4, 7}, {0, 0, 2, 2, 1}, {2, 0, 4, 2, 2}, {0, 2, 2, 4, 1}};

// The same picture in each pixel kind and layout the source takes.
struct Layout {
  std::string name;
  PixelKind kind;
  int pixel_bytes;    // bytes a pixel takes in the buffer (padding included)
  bool bottom_up;     // rows stored last first, read with a negative stride
  bool column_major;  // x is the slow axis (a Fortran-ordered array)
};

void PrintTo(const Layout& layout, std::ostream* out) { *out << layout.name; }

std::vector<std::uint8_t> Store(const Layout& layout) {
  std::vector<std::uint8_t> bytes(16 * static_cast<std::size_t>(layout.pixel_bytes));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const int row = layout.bottom_up ? 3 - y : y;
      const int index = layout.column_major ? x * 4 + row : row * 4 + x;
      std::uint8_t* p = &bytes[static_cast<std::size_t>(index * layout.pixel_bytes)];
      const std::uint32_t v = kLabels[y][x];
      switch (layout.kind) {
        case PixelKind::kRgb:  // value v as red, so the colour is v
          p[0] = static_cast<std::uint8_t>(v);
          break;
        case PixelKind::kBgr:
          p[2] = static_cast<std::uint8_t>(v);
          break;
        case PixelKind::kLabel8:
          p[0] = static_cast<std::uint8_t>(v);
          break;
        case PixelKind::kLabel16: {
          const auto w = static_cast<std::uint16_t>(v);
          __builtin_memcpy(p, &w, 2);
          break;
        }
        case PixelKind::kLabel32:
          __builtin_memcpy(p, &v, 4);
          break;
      }
    }
  return bytes;
}

PixelSource View(const Layout& layout, const std::vector<std::uint8_t>& bytes) {
  const std::ptrdiff_t pixel = layout.pixel_bytes;
  std::ptrdiff_t row = 4 * pixel, step = pixel;
  if (layout.column_major) std::swap(row, step);
  const std::uint8_t* first = bytes.data();
  if (layout.bottom_up) {
    first += 3 * row;
    row = -row;
  }
  return PixelSource(first, row, step, 4, 4, layout.kind);
}

class EveryLayout : public testing::TestWithParam<Layout> {};

TEST_P(EveryLayout, GivesTheSameCells) {
  const std::vector<std::uint8_t> bytes = Store(GetParam());
  RecordingSink sink;
  const quadmesh::MeshSummary summary = quadmesh::Mesh(View(GetParam(), bytes), {}, sink);
  EXPECT_EQ(sink.cells_, kExpected);
  EXPECT_EQ(summary.cells, 4);
  EXPECT_EQ(sink.header_.cells, 4);
  EXPECT_EQ(sink.header_.side_exponent, 2);
  EXPECT_EQ(summary.pixels_visited, 16);
  EXPECT_EQ(sink.leaves_, 4);
  EXPECT_TRUE(sink.ended_);
}

INSTANTIATE_TEST_SUITE_P(
    Mesher, EveryLayout,
    testing::Values(Layout{"Label8", PixelKind::kLabel8, 1, false, false},
                    Layout{"Label16", PixelKind::kLabel16, 2, false, false},
                    Layout{"Label32", PixelKind::kLabel32, 4, false, false},
                    Layout{"Rgb", PixelKind::kRgb, 3, false, false},
                    Layout{"RgbaPadded", PixelKind::kRgb, 4, false, false},
                    Layout{"BgrBottomUp", PixelKind::kBgr, 3, true, false},
                    Layout{"Label8ColumnMajor", PixelKind::kLabel8, 1, false, true}),
    [](const testing::TestParamInfo<Layout>& info) { return info.param.name; });

// Each walk's progress follows the last one's: the line never goes back, and
// it ends at the total it announced.
TEST(Mesher, ProgressOnlyGrowsToItsTotal) {
  struct Case {
    std::string name;
    quadmesh::MeshRequest request;
    int walks;
  };
  quadmesh::MeshRequest boundaries;
  boundaries.boundaries = quadmesh::BorderNaming::kVoid;
  quadmesh::MeshRequest msh_materials;
  msh_materials.materials = true;
  msh_materials.file.format = quadmesh::MeshFormat::kMsh;
  // The solvers' formats count the boundary segments in the walk that counts
  // the materials' cells.
  quadmesh::MeshRequest msh_boundaries = msh_materials;
  msh_boundaries.boundaries = quadmesh::BorderNaming::kSides;
  const std::vector<Case> cases = {{"Plain", {}, 2},
                                   {"Boundaries", boundaries, 4},
                                   {"MshMaterials", msh_materials, 4},
                                   {"MshBoundaries", msh_boundaries, 4}};
  // A 64 x 64 picture, so that every walk reports more than once.
  std::vector<std::uint8_t> labels(64 * 64);
  for (std::size_t i = 0; i < labels.size(); ++i) labels[i] = static_cast<std::uint8_t>(i % 3);
  const PixelSource pixels = PixelSource::Packed(labels.data(), 64, 64, PixelKind::kLabel8);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::int64_t> done;
    std::int64_t total = 0;
    RecordingSink sink;
    quadmesh::Mesh(pixels, c.request, sink, [&](std::int64_t d, std::int64_t t) {
      done.push_back(d);
      total = t;
    });
    ASSERT_FALSE(done.empty());
    EXPECT_EQ(total, c.walks * 64 * 64);
    for (std::size_t i = 1; i < done.size(); ++i) EXPECT_LE(done[i - 1], done[i]);
    EXPECT_EQ(done.back(), total);
  }
}

// What the options imply is decided in one place.
TEST(Mesher, RequestImpliesWhatItsOptionsNeed) {
  quadmesh::MeshRequest request;
  request.refinement.conforming = quadmesh::ConformingKind::kTriangles;
  request.boundaries = quadmesh::BorderNaming::kSides;
  const quadmesh::MeshRequest normal = request.Normalised();
  EXPECT_EQ(normal.refinement.balance, quadmesh::BalanceKind::kEdges);
  EXPECT_TRUE(normal.file.pieces);
  EXPECT_TRUE(normal.file.shared_points);
  EXPECT_TRUE(normal.materials);
  EXPECT_FALSE(quadmesh::MeshRequest{}.Normalised().file.shared_points);
}

TEST(Mesher, RefusesWhatItCannotMesh) {
  const std::uint32_t wide[4] = {1, 2, 0x1000000, 3};
  RecordingSink sink;
  EXPECT_THROW(quadmesh::Mesh(PixelSource::Packed(wide, 2, 2, PixelKind::kLabel32), {}, sink),
               std::runtime_error);
  EXPECT_FALSE(sink.begun_);  // nothing reached the sink
  const std::uint8_t none[1] = {0};
  EXPECT_THROW(quadmesh::Mesh(PixelSource::Packed(none, 0, 0, PixelKind::kLabel8), {}, sink),
               std::invalid_argument);
}

// Colours numbered as materials, told apart from anti-aliasing: a 64 x 64
// label picture of 8 x 8 tiles in `block_labels` labels, `scattered` labels
// of one lone pixel each along the top, and `noise_rows` rows at the bottom
// in a checkerboard of two labels (cells of one pixel each).
struct ScatterCase {
  const char* name;
  int block_labels;
  int scattered;
  int noise_rows;
  std::optional<quadmesh::ScatteredColours> flagged;  // what the summary says
};

void PrintTo(const ScatterCase& c, std::ostream* out) { *out << c.name; }

std::vector<std::uint16_t> ScatterPicture(const ScatterCase& c) {
  constexpr int kSide = 64;
  std::vector<std::uint16_t> labels(kSide * kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const int tile = y / 8 * 8 + x / 8;
      const bool noise = y >= kSide - c.noise_rows;
      labels[static_cast<std::size_t>(y * kSide + x)] =
          static_cast<std::uint16_t>(noise ? 1 + (x + y) % 2 : 1 + tile % c.block_labels);
    }
  for (int i = 0; i < c.scattered; ++i)  // (1, 1), (5, 1), ...: each alone in its 2 x 2
    labels[static_cast<std::size_t>((1 + 4 * (i / 16)) * kSide + 1 + 4 * (i % 16))] =
        static_cast<std::uint16_t>(1000 + i);
  return labels;
}

class ScatteredColours : public testing::TestWithParam<ScatterCase> {};

TEST_P(ScatteredColours, AreFlaggedOnlyAmongBlocksOfManyColours) {
  const ScatterCase& c = GetParam();
  const std::vector<std::uint16_t> labels = ScatterPicture(c);
  quadmesh::MeshRequest request;
  request.materials = true;
  RecordingSink sink;
  const quadmesh::MeshSummary summary = quadmesh::Mesh(
      PixelSource::Packed(labels.data(), 64, 64, PixelKind::kLabel16), request, sink);
  ASSERT_EQ(summary.scattered_colours.has_value(), c.flagged.has_value());
  if (!c.flagged) return;
  EXPECT_EQ(summary.scattered_colours->colours, c.flagged->colours);
  EXPECT_EQ(summary.scattered_colours->scattered, c.flagged->scattered);
}

INSTANTIATE_TEST_SUITE_P(
    Mesher, ScatteredColours,
    testing::Values(
        ScatterCase{"LoneColoursAmongBlocks", 4, 16, 0, quadmesh::ScatteredColours{20, 16}},
        // More than 16 colours, more than half of them lone: one fewer of either is silent.
        ScatterCase{"SeventeenColours", 1, 16, 0, quadmesh::ScatteredColours{17, 16}},
        ScatterCase{"SixteenColoursAreFew", 1, 15, 0, std::nullopt},
        ScatterCase{"JustOverHalfLone", 9, 10, 0, quadmesh::ScatteredColours{19, 10}},
        ScatterCase{"HalfLone", 9, 9, 0, std::nullopt},
        // A label picture of many large regions.
        ScatterCase{"SixtyFourRegions", 64, 0, 0, std::nullopt},
        // Noise: the single pixels are most of the picture (32 rows and the
        // lone pixels' neighbours), or just under half of it (28 rows).
        ScatterCase{"NoiseOverHalfThePicture", 4, 16, 32, std::nullopt},
        ScatterCase{"NoiseUnderHalfThePicture", 4, 16, 28, quadmesh::ScatteredColours{20, 16}}),
    [](const testing::TestParamInfo<ScatterCase>& info) { return std::string(info.param.name); });

}  // namespace
