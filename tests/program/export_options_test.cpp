// quadmesh-export's options beyond the window's file: pictures of any size
// (--pad), the format told by the output's name, the whole preview at a
// chosen scale, and names that would make one file of two.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "pictures/PictureFile.h"
#include "pictures/TBitmap.h"
#include "tests/support/Colours.h"
#include "tests/support/ExportProgram.h"
#include "tests/support/TestSupport.h"
#include "writers/MeshFormats.h"

namespace fs = std::filesystem;
using TColor = quadmesh::Colour;
using test_support::Bmp24;
using test_support::ColourAt;
using test_support::Outcome;
using test_support::ReadFile;
using test_support::WriteFile;

namespace {

using test_support::PrintTo;

using ExportOptions = test_support::ExportInAFolder;

// A cell as a rectangle in the file's coordinates, with its corners' order.
struct Rect {
  long long x0, y0, x1, y1;
  auto operator<=>(const Rect&) const = default;
};

// The cells of a legacy file whose cells have four points of their own.
std::vector<Rect> CellsOf(const std::string& vtk) {
  std::istringstream in(vtk);
  std::string word;
  long long points = 0;
  while (in >> word && word != "POINTS") {
  }
  in >> points >> word;
  std::vector<Rect> cells;
  for (long long i = 0; i < points / 4; ++i) {
    long long x[4], y[4], z;
    for (int c = 0; c < 4; ++c) in >> x[c] >> y[c] >> z;
    cells.push_back({*std::min_element(x, x + 4), *std::min_element(y, y + 4),
                     *std::max_element(x, x + 4), *std::max_element(y, y + 4)});
  }
  return cells;
}

// ---------------------------------------------------------------------------
// --pad: a picture of any size meshes as its own pixels do.

struct SizeCase {
  const char* name;
  int width, height;
  int side;  // of the padded square
  ColourAt colour;
};

class Padded : public ExportOptions, public ::testing::WithParamInterface<SizeCase> {};

// The same picture put by hand at the top-left of a black square of side 2^k
// gives the very same file, and the count is the square's area.
TEST_P(Padded, MeshIsThatOfThePictureInABlackSquare) {
  const SizeCase& c = GetParam();
  WriteFile(At("in.bmp"), Bmp24(c.width, c.height, c.colour));
  WriteFile(At("square.bmp"), Bmp24(c.side, c.side, [&](std::int32_t x, std::int32_t y) {
              return x < c.width && y < c.height ? c.colour(x, y) : test_support::kBlack;
            }));
  const Outcome padded = Run({"--pad", "in.bmp", "padded.vtk"});
  ASSERT_EQ(padded.status, 0) << padded.err;
  EXPECT_EQ(padded.out, std::to_string(c.side * c.side) + "\n");
  ASSERT_EQ(Run({"square.bmp", "square.vtk"}).status, 0);
  EXPECT_TRUE(ReadFile(At("padded.vtk")) == ReadFile(At("square.vtk"))) << "the meshes differ";
}

// Upright, the picture stands at the origin: y' = height - y, within the
// picture's own height, not the square's.
TEST_P(Padded, YUpFlipsWithinThePicturesOwnHeight) {
  const SizeCase& c = GetParam();
  WriteFile(At("in.bmp"), Bmp24(c.width, c.height, c.colour));
  ASSERT_EQ(Run({"--pad", "in.bmp", "down.vtk"}).status, 0);
  ASSERT_EQ(Run({"--pad", "--y-up", "in.bmp", "up.vtk"}).status, 0);
  std::vector<Rect> flipped;
  for (const Rect& r : CellsOf(ReadFile(At("down.vtk"))))
    flipped.push_back({r.x0, c.height - r.y1, r.x1, c.height - r.y0});
  EXPECT_EQ(CellsOf(ReadFile(At("up.vtk"))), flipped);
  for (const Rect& r : flipped) EXPECT_GE(r.y0, 0);
}

TColor Stripes(std::int32_t x, std::int32_t y) {
  return (x / 3 + y) % 3 == 0 ? test_support::kBlack : (x % 2 ? test_support::kRed : 0x00FF00);
}

INSTANTIATE_TEST_SUITE_P(
    export_options_test, Padded,
    ::testing::Values(SizeCase{"OnePixel", 1, 1, 2,
                               [](std::int32_t, std::int32_t) { return test_support::kRed; }},
                      SizeCase{"WideOneColour", 5, 3, 8,
                               [](std::int32_t, std::int32_t) { return test_support::kBlue; }},
                      SizeCase{"TallRandom", 3, 13, 16, test_support::RandomPicture(11, 3)},
                      SizeCase{"SquareNotPowerOfTwo", 6, 6, 8, test_support::RandomPicture(12, 2)},
                      SizeCase{"AlreadyASquare", 8, 8, 8, test_support::RandomPicture(13, 4)},
                      SizeCase{"OneRow", 70, 1, 128, Stripes},
                      SizeCase{"Wide50x30", 50, 30, 64, test_support::RandomPicture(14, 3)}),
    test_support::CaseName());

// ---------------------------------------------------------------------------
// The format follows the output's name unless --format says it.

struct FormatCase {
  const char* name;
  std::vector<std::string> args;  // after the input, in.bmp
  std::string output;
  std::string starts_with;
};

class FormatByName : public ExportOptions, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(FormatByName, WritesTheFormatTheNameSays) {
  const FormatCase& c = GetParam();
  WriteFile(At("in.bmp"), test_support::CornerPicture());
  std::vector<std::string> args{"in.bmp"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const Outcome run = Run(args);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string written = ReadFile(At(c.output));
  EXPECT_EQ(written.substr(0, c.starts_with.size()), c.starts_with);
}

const std::string kXml = "<?xml";
const std::string kLegacy = "# vtk DataFile Version 2.0";

INSTANTIATE_TEST_SUITE_P(
    export_options_test, FormatByName,
    ::testing::Values(
        FormatCase{"VtuName", {"out.vtu"}, "out.vtu", kXml},
        FormatCase{"VtuNameInCapitals", {"OUT.VTU"}, "OUT.VTU", kXml},
        FormatCase{"VtkName", {"out.vtk"}, "out.vtk", kLegacy},
        FormatCase{"OtherName", {"out.txt"}, "out.txt", kLegacy},
        FormatCase{"NoExtension", {"mesh"}, "mesh", kLegacy},
        FormatCase{"FormatForAnOtherName", {"--format", "vtu", "out.txt"}, "out.txt", kXml},
        FormatCase{"FormatAgreeingWithTheName", {"--format=vtu", "o.vtu"}, "o.vtu", kXml},
        FormatCase{"DefaultNameOfTheFormat", {"--format", "vtu"}, "paratest.vtu", kXml},
        FormatCase{"BritishSpellingOfCellColours", {"--cell-colours", "c.vtk"}, "c.vtk", kLegacy}),
    test_support::CaseName());

TEST_F(ExportOptions, CellColoursIsCellColors) {
  WriteFile(At("in.bmp"), Bmp24(8, 8, test_support::RandomPicture(21, 4)));
  ASSERT_EQ(Run({"--cell-colours", "in.bmp", "british.vtk"}).status, 0);
  ASSERT_EQ(Run({"--cell-colors", "in.bmp", "american.vtk"}).status, 0);
  EXPECT_EQ(ReadFile(At("british.vtk")), ReadFile(At("american.vtk")));
}

// Each format's row of the format table says what its file holds: an option
// it holds gives a file, one it does not is refused, with nothing written.
struct HeldOptionCase {
  std::vector<std::string> args;
  bool quadmesh::writers::MeshFormatHolds::*needs;
};

TEST_F(ExportOptions, EveryFormatTakesWhatItsRowHolds) {
  using Holds = quadmesh::writers::MeshFormatHolds;
  const HeldOptionCase cases[] = {
      {{"--conforming", "quad"}, &Holds::pieces},
      {{"--conforming", "tri"}, &Holds::triangles},
      {{"--cell-colors"}, &Holds::cell_colours},
      {{"--materials"}, &Holds::materials},
      {{"--boundaries=sides"}, &Holds::boundaries},
      {{"--binary"}, &Holds::binary},
      {{"--compress", "lz4"}, &Holds::compression},
      {{"--appended"}, &Holds::appended},
      {{"--elements=plane-strain"}, &Holds::element_families},
  };
  WriteFile(At("in.bmp"), Bmp24(8, 8, test_support::RandomPicture(5, 3)));
  for (const quadmesh::writers::MeshFormatRow& row : quadmesh::writers::kMeshFormats) {
    for (const HeldOptionCase& c : cases) {
      const std::string output = "out" + std::string(row.extension);
      std::vector<std::string> args{"--format", std::string(row.name)};
      args.insert(args.end(), c.args.begin(), c.args.end());
      args.insert(args.end(), {"in.bmp", output});
      const Outcome run = Run(args);
      const std::string said = std::string(row.name) + " " + c.args[0];
      if (row.holds.*c.needs && !row.holds.pictures) {
        // A volumes' format takes the option, then refuses the picture.
        EXPECT_EQ(run.status, 2) << said;
        EXPECT_NE(run.err.find("holds volume meshes only; a picture's mesh goes to the vtk"),
                  std::string::npos)
            << said << ": " << run.err;
        EXPECT_FALSE(fs::exists(At(output))) << said;
      } else if (row.holds.*c.needs) {
        EXPECT_EQ(run.status, 0) << said << ": " << run.err;
        EXPECT_TRUE(fs::exists(At(output))) << said;
      } else {
        EXPECT_EQ(run.status, 2) << said;
        EXPECT_NE(run.err.find("' applies to "), std::string::npos) << said << ": " << run.err;
        EXPECT_FALSE(fs::exists(At(output))) << said;
      }
      fs::remove(At(output));
    }
  }
}

// ---------------------------------------------------------------------------
// The whole preview at a chosen scale, as BMP or PNG.

struct PreviewCase {
  const char* name;
  std::string file;
  int scale;
};

class WholePreview : public ExportOptions, public ::testing::WithParamInterface<PreviewCase> {};

// Every picture pixel's square shows its colour at its centre (black where the
// picture is black); from scale 3 on, each cell has a black outline.
TEST_P(WholePreview, ShowsEveryPixelAtTheScale) {
  const PreviewCase& c = GetParam();
  const int width = 5, height = 3;
  const ColourAt colour = test_support::RandomPicture(31, 3);
  WriteFile(At("in.bmp"), Bmp24(width, height, colour));
  const Outcome run = Run({"--pad", "in.bmp", "out.vtk", "--preview", c.file, "--preview-scale",
                           std::to_string(c.scale)});
  ASSERT_EQ(run.status, 0) << run.err;
  const bool png = c.file.ends_with(".png") || c.file.ends_with(".PNG");
  EXPECT_EQ(ReadFile(At(c.file)).substr(0, png ? 4 : 2), png ? "\x89PNG" : "BM");
  const quadmesh::pictures::TBitmap preview = quadmesh::pictures::LoadBitmapFile(
      At(c.file).string(), quadmesh::pictures::PictureReading::kPrivateCopy);
  ASSERT_EQ(preview.Width(), width * c.scale);
  ASSERT_EQ(preview.Height(), height * c.scale);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      EXPECT_EQ(preview.Pixel(x * c.scale + c.scale / 2, y * c.scale + c.scale / 2), colour(x, y))
          << "pixel (" << x << ", " << y << ")";
  if (c.scale >= 3)
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (colour(x, y) != test_support::kBlack) {
          EXPECT_EQ(preview.Pixel(x * c.scale, y * c.scale), test_support::kBlack)
              << "outline at pixel (" << x << ", " << y << ")";
        }
}

INSTANTIATE_TEST_SUITE_P(export_options_test, WholePreview,
                         ::testing::Values(PreviewCase{"Scale1Png", "p.png", 1},
                                           PreviewCase{"Scale2Bmp", "p.bmp", 2},
                                           PreviewCase{"Scale3Png", "P.PNG", 3},
                                           PreviewCase{"Scale6Bmp", "p.bmp", 6}),
                         test_support::CaseName());

// ---------------------------------------------------------------------------
// One file of two names is refused before anything is written.

TEST_F(ExportOptions, OutputThatIsTheInputThroughALinkIsRefused) {
  const std::string picture = test_support::CornerPicture();
  WriteFile(At("p.bmp"), picture);
  fs::create_symlink("p.bmp", At("link.vtk"));
  const Outcome run = Run({"p.bmp", "link.vtk"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "quadmesh-export: 'p.bmp' and 'link.vtk' are the same file\n");
  EXPECT_EQ(ReadFile(At("p.bmp")), picture);
  EXPECT_TRUE(fs::is_symlink(At("link.vtk")));
}

TEST_F(ExportOptions, HardLinkedOutputIsRefused) {
  const std::string picture = test_support::CornerPicture();
  WriteFile(At("p.bmp"), picture);
  fs::create_hard_link(At("p.bmp"), At("hard.vtk"));
  EXPECT_EQ(Run({"p.bmp", "hard.vtk"}).status, 2);
  EXPECT_EQ(ReadFile(At("hard.vtk")), picture);
}

}  // namespace
