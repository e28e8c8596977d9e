// The boundary segments of --boundaries, as the export computes them and
// hands them to a mesh file, checked against a brute force over the picture's
// pixel edges: every edge between two different regions (materials, black
// pixels, the border) covered exactly once, by a segment with the right tag,
// and the segments following the mesh's own edges (every end a corner of the
// mesh, no corner strictly inside one), each naming as its owner a cell of its
// tag's first material that it is a face of. The files they are written to
// are read back by conforming_check.py.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/ColourRanks.h"
#include "core/Materials.h"
#include "core/MeshBoundaries.h"
#include "core/RefinedCells.h"
#include "core/Scan.h"
#include "core/SquareView.h"
#include "tests/support/ColourGrid.h"

namespace {

using quadmesh::BalanceKind;
using quadmesh::BorderNaming;
using quadmesh::BoundaryTags;
using quadmesh::ConformingKind;

constexpr quadmesh::Colour kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;
constexpr quadmesh::Colour kDarkRed = 0x000080;  // one material with red where a table says so

struct PictureCase {
  const char* name;
  std::int32_t width, height;  // in a square of side 2^k: padded when smaller
  int side_exponent;
  quadmesh::Colour (*colour)(int x, int y, std::mt19937& random);
  bool red_and_dark_red_one_material;
};

const PictureCase kPictures[] = {
    // Three colours in large blocks with black holes of several sizes.
    {"holes", 16, 16, 4,
     [](int x, int y, std::mt19937&) -> quadmesh::Colour {
       if ((x >= 2 && x < 4 && y >= 2 && y < 4) || (x == 9 && y == 5) ||
           (x >= 8 && y >= 12 && x < 12))
         return quadmesh::kVoid;
       if (x < 8) return y < 8 ? kRed : kBlue;
       return x == 15 && y == 0 ? kGreen : kGreen + (y < 4 ? 0 : kBlue);
     },
     false},
    // An odd size placed in a larger square: the picture's own border is not the square's.
    {"odd size, padded", 13, 11, 4,
     [](int x, int y, std::mt19937&) -> quadmesh::Colour {
       if (x == 6 && y == 6) return quadmesh::kVoid;
       return (x + 2 * y) % 7 < 3 ? kRed : kBlue;
     },
     false},
    // Blobs of three colours and black: leaves of every size side by side.
    {"random blobs", 32, 32, 5,
     [](int x, int y, std::mt19937& random) -> quadmesh::Colour {
       const quadmesh::Colour colours[] = {quadmesh::kVoid, kRed, kGreen, kBlue};
       if ((x / 8 + y / 8) % 3 == 0) return colours[(x / 8 + 2 * (y / 8)) % 4];
       return colours[random() % 4];
     },
     false},
    // Layers whose colours sort against their order (material 3 on the left, 1 on the
    // right), and an inclusion of material 2 touching the left side and the top.
    {"layers, an inclusion on a side", 16, 16, 4,
     [](int x, int y, std::mt19937&) -> quadmesh::Colour {
       if (x < 3 && y >= 5 && y < 7) return kGreen;
       if (x >= 9 && x < 11 && y < 3) return kGreen;
       return x < 6 ? kBlue : x < 11 ? kGreen : kRed;
     },
     false},
    // Some 3600 colours, most pixels their own, round a block of one colour
    // and black pixels: more pairs than the census's flat table takes
    // (MeshBoundaries::kMostFlatPairs), so that they are hashed.
    {"thousands of colours", 64, 64, 6,
     [](int x, int y, std::mt19937&) -> quadmesh::Colour {
       if (x >= 16 && x < 32 && y < 16) return kGreen;
       if ((7 * x + 3 * y) % 23 == 0) return quadmesh::kVoid;
       return static_cast<quadmesh::Colour>(
           1 + (static_cast<std::uint32_t>(64 * y + x) * 2654435761u) % 0xFFFFFFu);
     },
     false},
    // Two colours that a table gives one number: one material, no boundary between them.
    {"two colours of one material", 16, 12, 4,
     [](int x, int y, std::mt19937&) -> quadmesh::Colour {
       if (y >= 8) return x < 5 ? kBlue : quadmesh::kVoid;
       return x < 7 ? kRed : kDarkRed;
     },
     true},
};

struct RefinementCase {
  const char* name;
  quadmesh::MeshRefinement refinement;
};

const RefinementCase kRefinements[] = {
    {"plain", {}},
    {"--max-cell 2", {1, BalanceKind::kNone, ConformingKind::kNone}},
    {"--balance", {16, BalanceKind::kEdges, ConformingKind::kNone}},
    {"--balance corner", {16, BalanceKind::kCorners, ConformingKind::kNone}},
    {"--conforming tri", {16, BalanceKind::kEdges, ConformingKind::kTriangles}},
    {"--conforming mixed", {16, BalanceKind::kEdges, ConformingKind::kMixed}},
    {"--conforming quad", {16, BalanceKind::kEdges, ConformingKind::kQuads}},
};

// What the file would be given: every cell's corners and edges, and the
// boundary segments with their tags; all in half pixels.
class RecordingFile : public quadmesh::MeshFileSink {
 public:
  struct Segment {
    std::int64_t x0, y0, x1, y1;
    int tag;
    quadmesh::SegmentOwner owner;
  };
  // A cell or piece, by its block as the file gets it and its place among the block's.
  struct Cell {
    std::vector<quadmesh::Corner> corners;  // in half pixels
    quadmesh::Colour colour;
  };
  using Block = std::array<std::int64_t, 4>;

  void AddCell(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
               quadmesh::Colour colour) override {
    const quadmesh::Corner corners[4] = {
        {2 * x0, 2 * y0}, {2 * x1, 2 * y0}, {2 * x1, 2 * y1}, {2 * x0, 2 * y1}};
    Record(corners, 4);
    cells[{x0, y0, x1, y1}].push_back({{corners, corners + 4}, colour});
  }
  void AddPiece(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                const quadmesh::Corner* corners, int count, quadmesh::Colour colour) override {
    Record(corners, count);
    cells[{x0, y0, x1, y1}].push_back({{corners, corners + count}, colour});
  }
  void AddBoundary(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, int tag,
                   const quadmesh::SegmentOwner& owner) override {
    segments.push_back({x0, y0, x1, y1, tag, owner});
  }
  void Finish() override {}
  std::int64_t Points() const override { return static_cast<std::int64_t>(corners.size()); }

  std::set<std::pair<std::int64_t, std::int64_t>> corners;
  std::vector<Segment> segments;
  std::map<Block, std::vector<Cell>> cells;

 private:
  void Record(const quadmesh::Corner* c, int count) {
    for (int i = 0; i < count; ++i) corners.insert({c[i].x, c[i].y});
  }
};

test_support::ColourGrid Painted(const PictureCase& picture) {
  std::mt19937 random(7);
  test_support::ColourGrid pixels(picture.width, picture.height, quadmesh::kVoid);
  for (std::int32_t y = 0; y < picture.height; ++y)
    for (std::int32_t x = 0; x < picture.width; ++x) pixels.Set(x, y, picture.colour(x, y, random));
  return pixels;
}

quadmesh::Materials MaterialsOf(const quadmesh::SquareView& square, const PictureCase& picture) {
  quadmesh::ColourRanks colours;
  quadmesh::Scan(
      square,
      [&](const quadmesh::Leaf& cell) { colours.Insert(static_cast<std::uint32_t>(cell.colour)); },
      [](std::int64_t) {});
  if (!picture.red_and_dark_red_one_material)
    return quadmesh::Materials::Numbered(std::move(colours));
  return quadmesh::Materials::Listed({{kRed, 1, "red"}, {kDarkRed, 1, "red"}, {kBlue, 2, "blue"}});
}

// The export's walks, as it makes them: count (indexing the leaves), census,
// then each leaf's cells followed by its segments.
struct Exported {
  RecordingFile file;
  BoundaryTags tags;
};

Exported Export(const quadmesh::SquareView& square, const quadmesh::Materials& materials,
                const PictureCase& picture, const quadmesh::MeshRefinement& refinement,
                BorderNaming naming) {
  quadmesh::RefinedCells refined(square, refinement, true);
  refined.Count([](std::int64_t) {});
  quadmesh::MeshBoundaries boundaries(square, refined, materials, refinement.conforming, naming,
                                      picture.width, picture.height);
  boundaries.Count([](std::int64_t) {});
  Exported exported;
  const auto on_cell = [&](const quadmesh::Leaf& cell) {
    refined.Write(cell, exported.file);
    boundaries.Write(cell, exported.file);
  };
  quadmesh::Scan(
      square, on_cell, [](std::int64_t) {}, refined.WriteScan());
  exported.tags = boundaries.Tags();
  return exported;
}

// The brute force: each pixel's region, and the tag each unit edge must carry.
class PixelRegions {
 public:
  PixelRegions(const quadmesh::SquareView& square, const quadmesh::Materials& materials,
               const PictureCase& picture, BorderNaming naming)
      : square_(square), materials_(materials), picture_(picture), naming_(naming) {}

  // The material number of pixel (x, y); none for black pixels and outside the picture.
  std::optional<int> MaterialAt(std::int64_t x, std::int64_t y) const {
    if (x < 0 || y < 0 || x >= picture_.width || y >= picture_.height) return std::nullopt;
    const quadmesh::Colour colour =
        square_.Pixel(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
    if (colour == quadmesh::kVoid) return std::nullopt;
    return materials_.IdOf(colour);
  }

  // The name of the tag the unit edge between pixels a and b must carry; none
  // where it is no boundary. `border` names the picture's side the edge lies on.
  std::optional<std::string> Expected(std::optional<int> a, std::optional<int> b,
                                      int border) const {
    if (a == b) return std::nullopt;
    if (a && b) return std::to_string(std::min(*a, *b)) + "/" + std::to_string(std::max(*a, *b));
    const int outer = naming_ == BorderNaming::kSides && border != 0 ? border : BoundaryTags::kVoid;
    return std::to_string(a ? *a : *b) + "/" + BoundaryTags::OuterName(outer);
  }

 private:
  const quadmesh::SquareView& square_;
  const quadmesh::Materials& materials_;
  const PictureCase& picture_;
  BorderNaming naming_;
};

using HalfEdge = std::pair<std::pair<std::int64_t, std::int64_t>, bool>;  // start, vertical

// Each half-pixel piece of every segment, with the name of its tag; a piece
// covered twice is reported.
std::map<HalfEdge, std::string> CoveredHalfEdges(const Exported& exported) {
  std::map<HalfEdge, std::string> covered;
  for (const RecordingFile::Segment& s : exported.file.segments) {
    const bool vertical = s.x0 == s.x1;
    EXPECT_TRUE(vertical || s.y0 == s.y1) << "a slanted segment";
    const std::int64_t from = vertical ? std::min(s.y0, s.y1) : std::min(s.x0, s.x1);
    const std::int64_t to = vertical ? std::max(s.y0, s.y1) : std::max(s.x0, s.x1);
    EXPECT_LT(from, to) << "an empty segment";
    for (std::int64_t t = from; t < to; ++t) {
      const HalfEdge edge{vertical ? std::pair(s.x0, t) : std::pair(t, s.y0), vertical};
      const auto [it, fresh] = covered.emplace(edge, exported.tags.NameAt(s.tag));
      EXPECT_TRUE(fresh) << "half edge at (" << edge.first.first << ", " << edge.first.second
                         << ") covered twice";
    }
  }
  return covered;
}

// Every unit edge of the square, each of its two halves looked up.
void CheckCover(const Exported& exported, const PixelRegions& regions, std::int64_t side,
                const PictureCase& picture) {
  std::map<HalfEdge, std::string> covered = CoveredHalfEdges(exported);
  const auto check = [&](std::int64_t x, std::int64_t y, bool vertical,
                         const std::optional<std::string>& expected) {
    for (int half = 0; half < 2; ++half) {
      const HalfEdge edge{
          vertical ? std::pair(2 * x, 2 * y + half) : std::pair(2 * x + half, 2 * y), vertical};
      const auto it = covered.find(edge);
      const std::string got = it == covered.end() ? "nothing" : it->second;
      EXPECT_EQ(got, expected.value_or("nothing"))
          << (vertical ? "vertical" : "horizontal") << " edge at (" << x << ", " << y << ")";
      if (it != covered.end()) covered.erase(it);
    }
  };
  for (std::int64_t y = 0; y < side; ++y)
    for (std::int64_t x = 0; x <= side; ++x) {
      const int border = x == 0               ? BoundaryTags::kLeft
                         : x == picture.width ? BoundaryTags::kRight
                                              : 0;
      check(x, y, true,
            regions.Expected(regions.MaterialAt(x - 1, y), regions.MaterialAt(x, y), border));
    }
  for (std::int64_t y = 0; y <= side; ++y)
    for (std::int64_t x = 0; x < side; ++x) {
      const int border = y == 0                ? BoundaryTags::kTop
                         : y == picture.height ? BoundaryTags::kBottom
                                               : 0;
      check(x, y, false,
            regions.Expected(regions.MaterialAt(x, y - 1), regions.MaterialAt(x, y), border));
    }
  EXPECT_TRUE(covered.empty()) << covered.size() << " half edges covered outside the square";
}

// The segments follow the mesh's edges: their ends are corners of the mesh,
// and no corner lies strictly inside one (a hanging node they would make).
void CheckEnds(const RecordingFile& file) {
  for (const RecordingFile::Segment& s : file.segments) {
    EXPECT_TRUE(file.corners.contains({s.x0, s.y0})) << "end (" << s.x0 << ", " << s.y0 << ")";
    EXPECT_TRUE(file.corners.contains({s.x1, s.y1})) << "end (" << s.x1 << ", " << s.y1 << ")";
    const std::int64_t length = std::max(std::abs(s.x1 - s.x0), std::abs(s.y1 - s.y0));
    for (std::int64_t t = 1; t < length; ++t) {
      const std::int64_t x = s.x0 + (s.x1 - s.x0) / length * t;
      const std::int64_t y = s.y0 + (s.y1 - s.y0) / length * t;
      EXPECT_FALSE(file.corners.contains({x, y}))
          << "corner (" << x << ", " << y << ") inside the segment from (" << s.x0 << ", " << s.y0
          << ")";
    }
  }
}

// Each segment lies on an edge of the cell it names as its owner, a cell of
// the tag's first-named material: the whole edge where the cells are cut to
// conform, a part of it at most otherwise.
void CheckOwners(const Exported& exported, const quadmesh::Materials& materials, bool conforming) {
  const RecordingFile& file = exported.file;
  for (const RecordingFile::Segment& s : file.segments) {
    const quadmesh::SegmentOwner& o = s.owner;
    const auto block = file.cells.find({o.x0, o.y0, o.x1, o.y1});
    ASSERT_TRUE(block != file.cells.end()) << "an owner block no cell came with";
    ASSERT_LT(o.piece, static_cast<int>(block->second.size()));
    const RecordingFile::Cell& cell = block->second[static_cast<std::size_t>(o.piece)];
    ASSERT_EQ(o.corners, static_cast<int>(cell.corners.size()));
    EXPECT_EQ(materials.IdOf(cell.colour), exported.tags.At(s.tag).inner)
        << exported.tags.NameAt(s.tag) << " owned by another material";
    const quadmesh::Corner a = cell.corners[static_cast<std::size_t>(o.edge)];
    const quadmesh::Corner b = cell.corners[static_cast<std::size_t>((o.edge + 1) % o.corners)];
    const bool vertical = s.x0 == s.x1;
    const auto along = [&](const quadmesh::Corner& c) { return vertical ? c.y : c.x; };
    const bool on_line = vertical ? a.x == s.x0 && b.x == s.x0 : a.y == s.y0 && b.y == s.y0;
    const std::int64_t from = vertical ? std::min(s.y0, s.y1) : std::min(s.x0, s.x1);
    const std::int64_t to = vertical ? std::max(s.y0, s.y1) : std::max(s.x0, s.x1);
    const std::int64_t edge_from = std::min(along(a), along(b)),
                       edge_to = std::max(along(a), along(b));
    EXPECT_TRUE(on_line && edge_from <= from && to <= edge_to)
        << "segment (" << s.x0 << ", " << s.y0 << ")-(" << s.x1 << ", " << s.y1
        << ") off its owner's edge";
    if (conforming) {
      EXPECT_TRUE(edge_from == from && edge_to == to) << "a part of a cut edge";
    }
  }
}

// The census announced what was written: each tag's segments, in pair order.
void CheckTags(const Exported& exported) {
  std::map<int, std::int64_t> written;
  for (const RecordingFile::Segment& s : exported.file.segments) ++written[s.tag];
  const BoundaryTags& tags = exported.tags;
  EXPECT_EQ(tags.Segments(), static_cast<std::int64_t>(exported.file.segments.size()));
  for (int tag = 0; tag < tags.Count(); ++tag) {
    EXPECT_EQ(tags.SegmentsAt(tag), written[tag]) << tags.NameAt(tag);
    if (tag > 0) {
      EXPECT_LT(std::pair(tags.At(tag - 1).inner, tags.At(tag - 1).outer),
                std::pair(tags.At(tag).inner, tags.At(tag).outer));
    }
  }
}

TEST(BoundariesTest, SegmentsCoverEveryBoundaryEdgeOnceAlongTheMeshEdges) {
  for (const PictureCase& picture : kPictures) {
    const test_support::ColourGrid pixels = Painted(picture);
    const quadmesh::SquareView square(pixels.Pixels(), picture.side_exponent);
    const quadmesh::Materials materials = MaterialsOf(square, picture);
    for (const RefinementCase& refinement : kRefinements)
      for (const BorderNaming naming : {BorderNaming::kVoid, BorderNaming::kSides}) {
        SCOPED_TRACE(std::string(picture.name) + ", " + refinement.name +
                     (naming == BorderNaming::kSides ? ", sides" : ", void"));
        const Exported exported = Export(square, materials, picture, refinement.refinement, naming);
        CheckCover(exported, PixelRegions(square, materials, picture, naming), square.Side(),
                   picture);
        CheckEnds(exported.file);
        CheckTags(exported);
        CheckOwners(exported, materials, refinement.refinement.conforming != ConformingKind::kNone);
      }
  }
}

}  // namespace
