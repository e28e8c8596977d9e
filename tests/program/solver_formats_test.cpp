// quadmesh-export's materials, physical units and solvers' formats: Gmsh MSH
// and Abaqus INP by name or --format, --materials numbered by colour,
// --pixel-size and --origin, and the command lines and pictures they refuse.
// What the readers (meshio, Gmsh) see in these files: solver_formats_check.py.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/ColourPictures.h"
#include "tests/support/Colours.h"
#include "tests/support/ExportProgram.h"
#include "tests/support/SolverFiles.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using TColor = quadmesh::Colour;
using test_support::Bmp24;
using test_support::ColourAt;
using test_support::FileCell;
using test_support::Outcome;
using test_support::ReadFile;
using test_support::WriteFile;

namespace {

using test_support::PrintTo;

using SolverFormats = test_support::ExportInAFolder;

// The 2 x 2 picture of the window's first example: upper left black, the
// rest red.
TColor UpperLeftBlack(std::int32_t x, std::int32_t y) {
  return x == 0 && y == 0 ? test_support::kBlack : test_support::kRed;
}

// Red (0x0000FF) is below a blue of 1 (0x010000) as 0x00BBGGRR, above it as
// #RRGGBB: the materials must follow the first order.
TColor RedLeftFaintBlueRight(std::int32_t x, std::int32_t) {
  return x < 2 ? test_support::kRed : 0x010000;
}

// The group a cell of `colour` must be in: "domain" without --materials, else
// "#RRGGBB" in an MSH file, "RGB_RRGGBB" in an INP file.
std::string GroupOf(TColor colour, bool materials, bool msh) {
  if (!materials) return "domain";
  char text[8];
  std::snprintf(text, sizeof text, "%02X%02X%02X", colour & 0xFF, (colour >> 8) & 0xFF,
                (colour >> 16) & 0xFF);
  return (msh ? "#" : "RGB_") + std::string(text);
}

// What a reader of the file finds, against the picture alone: every cell turns
// counter-clockwise and is in exactly one group, the one of the picture's
// colour at its centroid, and the cells' areas add up to the non-black pixels.
void ExpectCellsInTheGroupsOfTheirColours(const std::vector<FileCell>& cells,
                                          const test_support::ColourAt& colour, std::int32_t side,
                                          bool materials, bool msh) {
  double area = 0;
  std::int64_t wrong = 0;
  for (std::size_t i = 0; i < cells.size() && wrong < 5; ++i) {
    const auto& corners = cells[i].corners;
    double twice = 0, cx = 0, cy = 0;
    for (std::size_t c = 0; c < corners.size(); ++c) {
      const auto& [x0, y0] = corners[c];
      const auto& [x1, y1] = corners[(c + 1) % corners.size()];
      twice += x0 * y1 - x1 * y0;
      cx += x0 / static_cast<double>(corners.size());
      cy += y0 / static_cast<double>(corners.size());
    }
    area += twice / 2;
    const TColor want = colour(static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cy));
    const bool right = twice > 0 && want != test_support::kBlack &&
                       cells[i].groups == std::vector<std::string>{GroupOf(want, materials, msh)};
    wrong += !right;
    EXPECT_TRUE(right) << "cell " << i << " of area " << twice / 2 << " at (" << cx << ", " << cy
                       << ") in " << testing::PrintToString(cells[i].groups) << ", the picture's "
                       << GroupOf(want, materials, msh);
  }
  std::int64_t solid = 0;
  for (std::int32_t y = 0; y < side; ++y)
    for (std::int32_t x = 0; x < side; ++x) solid += colour(x, y) != test_support::kBlack;
  EXPECT_EQ(area, static_cast<double>(solid));
}

// ---------------------------------------------------------------------------
// The format: by the output's name, or --format.

// 8 x 8 red but for a pixel of faint blue at (4, 0): the red 4 x 4 block on
// its left meets single pixels, so --balance splits it, as --max-cell does.
TColor BlueDotBesideARedBlock(std::int32_t x, std::int32_t y) {
  return x == 4 && y == 0 ? 0x010000 : test_support::kRed;
}

struct FormatCase {
  const char* name;
  std::vector<std::string> args;  // after the input, in.bmp
  std::string output;
  std::string starts_with;
  TColor (*pixels)(std::int32_t x, std::int32_t y) = UpperLeftBlack;
  std::int32_t side = 2;
};

class SolverFormatByName : public SolverFormats,
                           public ::testing::WithParamInterface<FormatCase> {};

TEST_P(SolverFormatByName, WritesTheFormatTheNameSays) {
  const FormatCase& c = GetParam();
  WriteFile(At("in.bmp"), Bmp24(c.side, c.side, c.pixels));
  std::vector<std::string> args{"in.bmp"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const Outcome run = Run(args);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string written = ReadFile(At(c.output));
  EXPECT_EQ(written.substr(0, c.starts_with.size()), c.starts_with);
}

// Beyond the format's first lines: the cells a reader finds in their groups
// (the binary MSH file aside).
TEST_P(SolverFormatByName, PutsEachCellInTheGroupOfItsColour) {
  const FormatCase& c = GetParam();
  if (std::find(c.args.begin(), c.args.end(), "--binary") != c.args.end()) return;
  WriteFile(At("in.bmp"), Bmp24(c.side, c.side, c.pixels));
  std::vector<std::string> args{"in.bmp"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  ASSERT_EQ(Run(args).status, 0);
  const bool msh = c.starts_with.starts_with("$MeshFormat");
  const bool materials = std::find(c.args.begin(), c.args.end(), "--materials") != c.args.end();
  const std::string written = ReadFile(At(c.output));
  std::vector<FileCell> cells;
  ASSERT_NO_THROW(cells = msh ? test_support::ReadMshCells(written)
                              : test_support::ReadInpCells(written));
  ExpectCellsInTheGroupsOfTheirColours(cells, c.pixels, c.side, materials, msh);
  // The split cells: --max-cell 1 leaves single pixels.
  if (std::find(c.args.begin(), c.args.end(), "--max-cell") != c.args.end()) {
    EXPECT_EQ(cells.size(), static_cast<std::size_t>(c.side * c.side));
  }
}

const std::string kMshText = "$MeshFormat\n4.1 0 8\n$EndMeshFormat\n";
const std::string kMshBinary = "$MeshFormat\n4.1 1 8\n\x01\x00\x00\x00\n$EndMeshFormat\n";
const std::string kInp = "*HEADING\n";

INSTANTIATE_TEST_SUITE_P(
    solver_formats_test, SolverFormatByName,
    ::testing::Values(
        FormatCase{"MshName", {"out.msh"}, "out.msh", kMshText},
        FormatCase{"MshNameInCapitals", {"OUT.MSH"}, "OUT.MSH", kMshText},
        FormatCase{"MshBinary",
                   {"--binary", "out.msh"},
                   "out.msh",
                   std::string(kMshBinary.data(), kMshBinary.size())},
        FormatCase{"MshDefaultName", {"--format", "msh"}, "paratest.msh", kMshText},
        FormatCase{"MshForAnOtherName", {"--format=msh", "mesh.txt"}, "mesh.txt", kMshText},
        FormatCase{"InpName", {"out.inp"}, "out.inp", kInp},
        FormatCase{"InpDefaultName", {"--format", "inp", "--materials"}, "paratest.inp", kInp},
        // The materials' cells are the blocks as split, not the picture's blocks.
        FormatCase{"MshMaterialsOfCellsSplitByMaxCell",
                   {"--materials", "--max-cell", "1", "out.msh"},
                   "out.msh",
                   kMshText,
                   BlueDotBesideARedBlock,
                   8},
        FormatCase{"InpMaterialsOfCellsSplitByMaxCell",
                   {"--materials", "--max-cell", "1", "out.inp"},
                   "out.inp",
                   kInp,
                   BlueDotBesideARedBlock,
                   8},
        FormatCase{"MshMaterialsOfBalancedCells",
                   {"--materials", "--balance", "out.msh"},
                   "out.msh",
                   kMshText,
                   BlueDotBesideARedBlock,
                   8},
        FormatCase{"InpMaterialsOfBalancedCells",
                   {"--materials", "--balance", "out.inp"},
                   "out.inp",
                   kInp,
                   BlueDotBesideARedBlock,
                   8}),
    test_support::CaseName());

// ---------------------------------------------------------------------------
// The whole file of a small picture: the sections in their order, the nodes
// shared, the elements in one block a material.

TEST_F(SolverFormats, MshOfTwoMaterials) {
  WriteFile(At("in.bmp"), Bmp24(4, 4, RedLeftFaintBlueRight));
  ASSERT_EQ(Run({"--materials", "in.bmp", "out.msh"}).status, 0);
  EXPECT_EQ(ReadFile(At("out.msh")),
            "$MeshFormat\n4.1 0 8\n$EndMeshFormat\n"
            "$PhysicalNames\n2\n2 1 \"#FF0000\"\n2 2 \"#000001\"\n$EndPhysicalNames\n"
            "$Entities\n0 0 2 0\n"
            "1 0 0 0 2 4 0 1 1 0\n"  // tag, box, one physical group, no bounding curve
            "2 2 0 0 4 4 0 1 2 0\n"
            "$EndEntities\n"
            "$Nodes\n1 9 1 9\n2 1 0 9\n1\n2\n3\n4\n5\n6\n7\n8\n9\n"
            "0 0 0\n2 0 0\n2 2 0\n0 2 0\n4 0 0\n4 2 0\n2 4 0\n0 4 0\n4 4 0\n"
            "$EndNodes\n"
            "$Elements\n2 4 1 4\n"
            "2 1 3 2\n1 1 2 3 4\n2 4 3 7 8\n"
            "2 2 3 2\n3 2 5 6 3\n4 3 6 9 7\n"
            "$EndElements\n");
}

TEST_F(SolverFormats, InpOfTwoMaterialsInPhysicalUnits) {
  WriteFile(At("in.bmp"), Bmp24(4, 4, RedLeftFaintBlueRight));
  ASSERT_EQ(
      Run({"--materials", "--pixel-size", "0.5", "--origin", "1,-1", "in.bmp", "out.inp"}).status,
      0);
  const std::string material =
      "** placeholder properties: replace them with the material's own\n"
      "*ELASTIC\n1., 0.3\n*CONDUCTIVITY\n1.\n";
  EXPECT_EQ(ReadFile(At("out.inp")),
            "*HEADING\nquadmesh-export: 4 elements, 9 nodes\n"
            "*NODE\n1, 1, -1\n2, 2, -1\n3, 2, 0\n4, 1, 0\n5, 3, -1\n6, 3, 0\n7, 2, 1\n8, 1, 1\n"
            "9, 3, 1\n"
            "*ELEMENT, TYPE=CPS4\n1, 1, 2, 3, 4\n2, 4, 3, 7, 8\n"
            "*ELEMENT, TYPE=CPS4\n3, 2, 5, 6, 3\n4, 3, 6, 9, 7\n"
            "*ELSET, ELSET=RGB_FF0000, GENERATE\n1, 2, 1\n*MATERIAL, NAME=RGB_FF0000\n" +
                material +
                "*SOLID SECTION, ELSET=RGB_FF0000, MATERIAL=RGB_FF0000\n1.\n"
                "*ELSET, ELSET=RGB_000001, GENERATE\n3, 4, 1\n*MATERIAL, NAME=RGB_000001\n" +
                material + "*SOLID SECTION, ELSET=RGB_000001, MATERIAL=RGB_000001\n1.\n");
}

// --elements: the same nodes and cells, declared as another family's elements.
struct FamilyCase {
  const char* name;
  std::vector<std::string> args;  // before the input and output
  std::string quads;              // the type of the quadrilaterals' blocks
  std::string triangles;          // of the triangles' (--conforming tri)
  std::string section;            // a section's card and data
};

class ElementFamilies : public SolverFormats, public ::testing::WithParamInterface<FamilyCase> {};

TEST_P(ElementFamilies, NameTheTypesAndTheSection) {
  const FamilyCase& c = GetParam();
  WriteFile(At("in.bmp"), Bmp24(4, 4, RedLeftFaintBlueRight));
  std::vector<std::string> args = c.args;
  args.insert(args.end(), {"--materials", "in.bmp", "quads.inp"});
  ASSERT_EQ(Run(args).status, 0);
  args = c.args;
  args.insert(args.end(), {"--conforming", "tri", "in.bmp", "triangles.inp"});
  ASSERT_EQ(Run(args).status, 0);
  const std::string quads = ReadFile(At("quads.inp"));
  const std::string triangles = ReadFile(At("triangles.inp"));
  EXPECT_NE(quads.find("*ELEMENT, TYPE=" + c.quads + "\n1, 1, 2, 3, 4\n"), std::string::npos)
      << quads;
  EXPECT_NE(triangles.find("*ELEMENT, TYPE=" + c.triangles + "\n1, "), std::string::npos)
      << triangles;
  EXPECT_NE(quads.find(c.section + "*ELSET, ELSET=RGB_000001"), std::string::npos) << quads;
  // Every block of the two materials in the family: none left as CPS4.
  std::size_t blocks = 0;
  for (std::size_t at = quads.find("*ELEMENT, TYPE="); at != std::string::npos;
       at = quads.find("*ELEMENT, TYPE=", at + 1))
    blocks += quads.compare(at, 15 + c.quads.size() + 1, "*ELEMENT, TYPE=" + c.quads + "\n") == 0;
  EXPECT_EQ(blocks, 2u) << quads;
}

INSTANTIATE_TEST_SUITE_P(
    solver_formats_test, ElementFamilies,
    ::testing::Values(FamilyCase{"PlaneStressByDefault",
                                 {},
                                 "CPS4",
                                 "CPS3",
                                 "*SOLID SECTION, ELSET=RGB_FF0000, MATERIAL=RGB_FF0000\n1.\n"},
                      FamilyCase{"PlaneStress",
                                 {"--elements=plane-stress"},
                                 "CPS4",
                                 "CPS3",
                                 "*SOLID SECTION, ELSET=RGB_FF0000, MATERIAL=RGB_FF0000\n1.\n"},
                      FamilyCase{"PlaneStrain",
                                 {"--elements", "plane-strain"},
                                 "CPE4",
                                 "CPE3",
                                 "*SOLID SECTION, ELSET=RGB_FF0000, MATERIAL=RGB_FF0000\n1.\n"},
                      // An axisymmetric section has no thickness: no data line.
                      FamilyCase{"Axisymmetric",
                                 {"--elements=axisymmetric"},
                                 "CAX4",
                                 "CAX3",
                                 "*SOLID SECTION, ELSET=RGB_FF0000, MATERIAL=RGB_FF0000\n"},
                      FamilyCase{"Heat",
                                 {"--elements=heat"},
                                 "DC2D4",
                                 "DC2D3",
                                 "*SOLID SECTION, ELSET=RGB_FF0000, MATERIAL=RGB_FF0000\n1.\n"}),
    test_support::CaseName());

// ---------------------------------------------------------------------------
// The VTK files: the new options add to the window's file, never change it.

struct AddedCase {
  const char* name;
  std::vector<std::string> args;  // before the input and output
  std::string output;
  std::string added;  // what follows the file written without them
};

class AddsToTheWindowsFile : public SolverFormats,
                             public ::testing::WithParamInterface<AddedCase> {};

TEST_P(AddsToTheWindowsFile, AndLeavesItsBytes) {
  const AddedCase& c = GetParam();
  WriteFile(At("in.bmp"), Bmp24(4, 4, RedLeftFaintBlueRight));
  ASSERT_EQ(Run({"in.bmp", "plain.vtk"}).status, 0);
  std::vector<std::string> args = c.args;
  args.insert(args.end(), {"in.bmp", c.output});
  const Outcome run = Run(args);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(At(c.output)), ReadFile(At("plain.vtk")) + c.added);
}

INSTANTIATE_TEST_SUITE_P(
    solver_formats_test, AddsToTheWindowsFile,
    ::testing::Values(
        AddedCase{"UnitPixelAtTheOrigin", {"--pixel-size", "1", "--origin=0,0"}, "unit.vtk", ""},
        AddedCase{"Materials",
                  {"--materials"},
                  "materials.vtk",
                  "CELL_DATA 4\r\nSCALARS material int 1\r\nLOOKUP_TABLE "
                  "default\r\n1\r\n2\r\n1\r\n2\r\n"}),
    test_support::CaseName());

TEST_F(SolverFormats, PixelSizeAndOriginPlaceTheVtkPoints) {
  WriteFile(At("in.bmp"), Bmp24(2, 2, UpperLeftBlack));
  ASSERT_EQ(Run({"--pixel-size=0.25", "--origin", "-1,1e3", "in.bmp", "out.vtk"}).status, 0);
  const std::string file = ReadFile(At("out.vtk"));
  // The first cell, pixel (1, 0): its corners (1, 0), (2, 0), (2, 1), (1, 1).
  EXPECT_NE(file.find("POINTS 12 float\r\n-0.75 1000 0\r\n-0.5 1000 0\r\n-0.5 1000.25 0\r\n"
                      "-0.75 1000.25 0\r\n"),
            std::string::npos)
      << file;
}

// Red on the left, blue on the right, 2 x 2 blocks: the lines follow the four
// cells (each leaf's after its cell's: of two blocks of one size, red, the
// lower number, writes the interface), each tagged by the pair it separates
// and named in the field data by its value, and numbered by the picture's
// side it lies on (the sides' names follow the tags').
TEST_F(SolverFormats, BoundariesFollowTheCellsAsTaggedLines) {
  WriteFile(At("in.bmp"), Bmp24(4, 4, RedLeftFaintBlueRight));
  const Outcome run = Run({"--boundaries=sides", "in.bmp", "out.vtk"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The file's lines end in CR LF.
  std::string expected = R"(# vtk DataFile Version 2.0
Unstructured Grid Example
ASCII
DATASET UNSTRUCTURED_GRID
POINTS 9 float
0 0 0
2 0 0
2 2 0
0 2 0
4 0 0
4 2 0
2 4 0
0 4 0
4 4 0
CELLS 14 50
4 0 1 2 3
4 1 4 5 2
4 3 2 6 7
4 2 5 8 6
2 0 1
2 1 2
2 0 3
2 1 4
2 4 5
2 2 6
2 7 6
2 3 7
2 5 8
2 6 8
CELL_TYPES 14
9
9
9
9
3
3
3
3
3
3
3
3
3
3
FIELD FieldData 11
1/left 1 1 int
1
1/top 1 1 int
2
1/bottom 1 1 int
3
1/2 1 1 int
4
2/right 1 1 int
5
2/top 1 1 int
6
2/bottom 1 1 int
7
left 1 1 int
1
right 1 1 int
2
top 1 1 int
3
bottom 1 1 int
4
CELL_DATA 14
SCALARS material int 1
LOOKUP_TABLE default
1
2
1
2
0
0
0
0
0
0
0
0
0
0
SCALARS boundary int 1
LOOKUP_TABLE default
0
0
0
0
2
4
1
6
5
4
3
1
5
7
SCALARS side int 1
LOOKUP_TABLE default
0
0
0
0
3
0
1
3
2
0
4
1
2
4
)";
  for (std::size_t at = 0; (at = expected.find('\n', at)) != std::string::npos; at += 2)
    expected.insert(at, 1, '\r');
  EXPECT_EQ(ReadFile(At("out.vtk")), expected);
}

// ---------------------------------------------------------------------------
// Coordinates in physical units: exact decimals of --pixel-size and --origin,
// cells that keep their area far from the origin, numbers an INP field holds.

// The words of a line split at blanks and commas.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : line + " ") {
    if (c != ' ' && c != ',' && c != '\r') {
      word += c;
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  return words;
}

// The text of every x and y the points (nodes) of a file list: the VTK file's
// POINTS, the MSH file's $Nodes, the INP file's *NODE lines.
std::vector<std::string> CoordinateTexts(const std::string& file, const std::string& ext) {
  std::istringstream in(file);
  std::string line;
  std::vector<std::string> texts;
  bool inside = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const bool opens = ext == "vtk"   ? line.starts_with("POINTS ")
                       : ext == "msh" ? line == "$Nodes"
                                      : line == "*NODE";
    const bool closes = ext == "vtk"   ? line.starts_with("CELLS ")
                        : ext == "msh" ? line == "$EndNodes"
                                       : line.starts_with("*");
    if (opens || closes) {
      inside = opens;
      continue;
    }
    const std::vector<std::string> words = Words(line);
    // Point lines "x y 0", node lines "n, x, y"; the MSH file's block lines have 1 or 4 words.
    if (inside && words.size() == 3)
      texts.insert(texts.end(), words.begin() + (ext == "inp" ? 1 : 0),
                   words.begin() + (ext == "inp" ? 3 : 2));
  }
  return texts;
}

// The area cells of a legacy VTK file, each its corners' coordinates.
std::vector<FileCell> ReadVtkCells(const std::string& file) {
  std::istringstream in(file);
  std::string word, type;
  while (in >> word && word != "POINTS") {
  }
  std::size_t points = 0;
  in >> points >> type;
  std::vector<std::pair<double, double>> at(points);
  double z = 0;
  for (auto& [x, y] : at) in >> x >> y >> z;
  std::size_t cells = 0, size = 0;
  in >> word >> cells >> size;
  std::vector<FileCell> read;
  for (std::size_t i = 0; i < cells && in; ++i) {
    std::size_t count = 0, point = 0;
    in >> count;
    FileCell cell;
    for (std::size_t c = 0; c < count && in >> point; ++c) cell.corners.push_back(at.at(point));
    if (count >= 3) read.push_back(cell);
  }
  if (word != "CELLS" || !in) throw std::runtime_error("no VTK cells read");
  return read;
}

// A cell's signed area, its corners taken relative to the first: far from
// zero, the products of whole coordinates would lose the area's digits.
double Area(const FileCell& cell) {
  const auto& c = cell.corners;
  double twice = 0;
  for (std::size_t i = 1; i + 1 < c.size(); ++i)
    twice += (c[i].first - c[0].first) * (c[i + 1].second - c[0].second) -
             (c[i + 1].first - c[0].first) * (c[i].second - c[0].second);
  return twice / 2;
}

// 16 x 16: black at the upper left, a faint blue diagonal, red elsewhere:
// blocks of several sizes, and hanging corners to cut.
TColor BlackCornerAndBlueDiagonal(std::int32_t x, std::int32_t y) {
  if (x < 3 && y < 5) return test_support::kBlack;
  return x == y ? 0x010000 : test_support::kRed;
}

struct PlacedCase {
  const char* name;
  std::vector<std::string> args;  // before the input and output
  std::string output;
  double pixel_size;
};

class FarFromTheOrigin : public SolverFormats, public ::testing::WithParamInterface<PlacedCase> {};

// A float holds 7 digits: at 4,000,000 its steps are 0.25 apart, so tenths of a
// unit collapsed cells to no area. Read back, every cell keeps its own.
TEST_P(FarFromTheOrigin, EveryCellKeepsItsArea) {
  const PlacedCase& c = GetParam();
  WriteFile(At("in.bmp"), Bmp24(16, 16, BlackCornerAndBlueDiagonal));
  std::vector<std::string> args = c.args;
  args.insert(args.end(), {"in.bmp", c.output});
  const Outcome run = Run(args);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string file = ReadFile(At(c.output));
  std::vector<FileCell> cells;
  if (c.output.ends_with(".vtk")) {
    EXPECT_NE(file.find(" double\r\n"), std::string::npos) << "the points' type";
    cells = ReadVtkCells(file);
  } else {
    cells = c.output.ends_with(".msh") ? test_support::ReadMshCells(file)
                                       : test_support::ReadInpCells(file);
  }
  ASSERT_FALSE(cells.empty());
  double total = 0;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    EXPECT_GT(Area(cells[i]), 0) << "cell " << i;
    total += Area(cells[i]);
  }
  // Doubles 123 km out are 1.5e-11 apart: a micrometre's area is good to 1e-4 of itself.
  const double pixel_area = c.pixel_size * c.pixel_size;
  EXPECT_NEAR(total / pixel_area, 16 * 16 - 3 * 5, 0.01);
}

INSTANTIATE_TEST_SUITE_P(
    solver_formats_test, FarFromTheOrigin,
    ::testing::Values(
        PlacedCase{"VtkUtm", {"--pixel-size", "0.1", "--origin", "500000,4000000"}, "out.vtk", 0.1},
        PlacedCase{
            "VtkUtmShared",
            {"--materials", "--shared-points", "--pixel-size=0.1", "--origin=500000,4000000"},
            "out.vtk",
            0.1},
        PlacedCase{"MshUtm", {"--pixel-size", "0.1", "--origin", "500000,4000000"}, "out.msh", 0.1},
        PlacedCase{"InpUtm", {"--pixel-size", "0.1", "--origin", "500000,4000000"}, "out.inp", 0.1},
        // Micrometre pixels 123 km out, their corners cut on half pixels.
        PlacedCase{"VtkTinyPixelsCut",
                   {"--conforming", "quad", "--pixel-size", "1e-6", "--origin", "123456.789,-0.3"},
                   "out.vtk",
                   1e-6},
        PlacedCase{"MshTinyPixelsCut",
                   {"--conforming", "mixed", "--pixel-size", "1e-6", "--origin", "123456.789,-0.3"},
                   "out.msh",
                   1e-6},
        PlacedCase{"InpTinyPixelsCut",
                   {"--conforming", "quad", "--pixel-size", "1e-6", "--origin", "123456.789,-0.3"},
                   "out.inp",
                   1e-6}),
    test_support::CaseName());

// The shortest text of a double, as the files write one.
std::string Shortest(double value) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// 32 x 32 red but for a faint blue pixel at (20, 0): 20 pixels of 2e-6 are
// a corner's x.
TColor BlueDotAtTwenty(std::int32_t x, std::int32_t y) {
  return x == 20 && y == 0 ? 0x010000 : test_support::kRed;
}

struct DecimalCase {
  const char* name;
  std::vector<std::string> args;  // before the input and output
  std::string output;
};

class ExactDecimals : public SolverFormats, public ::testing::WithParamInterface<DecimalCase> {};

// Every coordinate is a whole number of half pixels of 2e-6 (a micrometre),
// written as the shortest text of the double nearest that decimal: 20 x 2e-6
// is 4e-05, where the binary product prints as 3.9999999999999996e-05.
TEST_P(ExactDecimals, OfHalfPixelsOfTwoMicrometres) {
  const DecimalCase& c = GetParam();
  WriteFile(At("in.bmp"), Bmp24(32, 32, BlueDotAtTwenty));
  std::vector<std::string> args = c.args;
  args.insert(args.end(), {"--pixel-size", "2e-6", "in.bmp", c.output});
  const Outcome run = Run(args);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> texts =
      CoordinateTexts(ReadFile(At(c.output)), c.output.substr(c.output.size() - 3));
  ASSERT_FALSE(texts.empty());
  for (const std::string& text : texts) {
    const long micrometres = std::lround(std::strtod(text.c_str(), nullptr) * 1e6);
    const std::string decimal = std::to_string(micrometres) + "e-6";
    ASSERT_EQ(text, Shortest(std::strtod(decimal.c_str(), nullptr))) << "for " << decimal;
  }
  EXPECT_NE(std::find(texts.begin(), texts.end(), "4e-05"), texts.end());
}

INSTANTIATE_TEST_SUITE_P(
    solver_formats_test, ExactDecimals,
    ::testing::Values(DecimalCase{"Vtk", {"--max-cell", "1"}, "out.vtk"},
                      DecimalCase{"VtkCutPieces", {"--conforming", "quad"}, "out.vtk"},
                      DecimalCase{"Msh", {"--max-cell", "1"}, "out.msh"},
                      DecimalCase{"MshCutPieces", {"--conforming", "mixed"}, "out.msh"},
                      DecimalCase{"Inp", {"--max-cell", "1"}, "out.inp"},
                      DecimalCase{"InpCutPieces", {"--conforming", "quad"}, "out.inp"}),
    test_support::CaseName());

// Abaqus (and CalculiX) read a number from at most 20 characters. Coordinates
// of 17 digits in exponent notation are rounded to fit, and stay distinct.
TEST_F(SolverFormats, InpNumbersFitTwentyCharacters) {
  WriteFile(At("in.bmp"),
            Bmp24(8, 8, [](std::int32_t, std::int32_t) { return test_support::kRed; }));
  const std::vector<std::string> placement = {
      "--max-cell", "1", "--pixel-size", "1e-16", "--origin", "1.2345678901234567e-5,0", "in.bmp"};
  std::vector<std::string> msh = placement, inp = placement;
  msh.push_back("out.msh");
  inp.push_back("out.inp");
  ASSERT_EQ(Run(msh).status, 0);
  ASSERT_EQ(Run(inp).status, 0);
  // The case needs the rounding: the MSH file writes every digit.
  const std::vector<std::string> full = CoordinateTexts(ReadFile(At("out.msh")), "msh");
  EXPECT_TRUE(
      std::any_of(full.begin(), full.end(), [](const std::string& t) { return t.size() > 20; }));
  const std::string file = ReadFile(At("out.inp"));
  std::istringstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("*")) continue;
    for (const std::string& field : Words(line)) EXPECT_LE(field.size(), 20u) << line;
  }
  // Nine columns of corners, nine distinct x.
  const std::vector<std::string> texts = CoordinateTexts(file, "inp");
  std::set<std::string> xs;
  for (std::size_t i = 0; i < texts.size(); i += 2) xs.insert(texts[i]);
  EXPECT_EQ(xs.size(), 9u);
}

// ---------------------------------------------------------------------------
// What is refused: a wrong value, an option for another format, a picture of
// more colours than materials. Nothing is written, an earlier file stays.

struct RefusedCase {
  const char* name;
  std::vector<std::string> args;  // before the input and output
  std::string output;
  std::string message;     // a part of what stderr says
  std::string table = "";  // written as table.txt when given
};

class Refused : public SolverFormats, public ::testing::WithParamInterface<RefusedCase> {};

// 256 x 256 pixels of 65536 distinct non-black colours.
TColor EveryColourOnce(std::int32_t x, std::int32_t y) { return (y << 8 | x) + 1; }

TEST_P(Refused, WithAMessageAndNoFile) {
  const RefusedCase& c = GetParam();
  WriteFile(At("in.bmp"), Bmp24(256, 256, EveryColourOnce));
  WriteFile(At(c.output), "earlier");
  if (!c.table.empty()) WriteFile(At("table.txt"), c.table);
  std::vector<std::string> args = c.args;
  args.insert(args.end(), {"in.bmp", c.output});
  const Outcome run = Run(args);
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  for (const char byte : run.err)  // nothing a table says reaches the terminal raw
    EXPECT_TRUE(byte == '\n' || (byte >= 0x20 && byte < 0x7F)) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(ReadFile(At(c.output)), "earlier");
}

INSTANTIATE_TEST_SUITE_P(
    solver_formats_test, Refused,
    ::testing::Values(
        RefusedCase{"BinaryVtk", {"--binary"}, "out.vtk", "'--binary' applies to"},
        RefusedCase{"BinaryInp", {"--binary"}, "out.inp", "'--binary' applies to"},
        // Exodus II holds volumes: a picture is refused whichever name says it.
        RefusedCase{"PictureToExo",
                    {},
                    "out.exo",
                    "in.bmp is a picture: '--format exo' holds volume meshes only; a picture's "
                    "mesh goes to the vtk, vtu, msh and inp formats"},
        RefusedCase{"PictureToE", {}, "out.E", "'--format exo' holds volume meshes only"},
        RefusedCase{"BinaryExo", {"--binary"}, "out.exo", "'--binary' applies to"},
        RefusedCase{"ExoNamedMsh", {"--format", "exo"}, "out.msh", "contradicts the output name"},
        // Even the default family: the option names element types only an inp file has.
        RefusedCase{"ElementsInMsh",
                    {"--elements=plane-stress"},
                    "out.msh",
                    "'--elements' applies to '--format inp' only"},
        RefusedCase{"ElementsInVtu", {"--elements", "heat"}, "out.vtu", "'--elements' applies to"},
        RefusedCase{"ElementsOfAnotherKind",
                    {"--elements=shell"},
                    "out.inp",
                    "'--elements' takes 'plane-stress', 'plane-strain', 'axisymmetric' or 'heat', "
                    "not 'shell'"},
        RefusedCase{"ElementsWithoutFamily", {"--elements"}, "out.inp", "'--elements' takes"},
        RefusedCase{"CellColoursInMsh", {"--cell-colors"}, "out.msh", "'--cell-colors' applies to"},
        RefusedCase{"ZeroPixelSize", {"--pixel-size", "0"}, "out.msh", "positive number, not '0'"},
        RefusedCase{"NegativePixelSize", {"--pixel-size=-2"}, "out.inp", "not '-2'"},
        RefusedCase{"InfinitePixelSize", {"--pixel-size", "inf"}, "out.msh", "not 'inf'"},
        RefusedCase{"WordPixelSize", {"--pixel-size", "1mm"}, "out.msh", "not '1mm'"},
        RefusedCase{"OriginOfOneNumber", {"--origin", "3"}, "out.msh", "two numbers X,Y"},
        RefusedCase{"PictureWithThreePixelSizes",
                    {"--pixel-size", "1,2,3"},
                    "out.msh",
                    "its pixel size is one number S and its origin two, X,Y"},
        RefusedCase{"PictureWithThreeOrigins",
                    {"--origin", "1,2,3"},
                    "out.vtu",
                    "its pixel size is one number S and its origin two, X,Y"},
        RefusedCase{"PixelSizesOfTwo", {"--pixel-size", "1,2"}, "out.vtu", "not '1,2'"},
        RefusedCase{"OriginWordsInThree", {"--origin", "1,2,z"}, "out.vtu", "not '1,2,z'"},
        RefusedCase{"OriginOfWords", {"--origin=a,b"}, "out.vtk", "not 'a,b'"},
        RefusedCase{"OriginWithABlank", {"--origin", "1, 2"}, "out.msh", "not '1, 2'"},
        RefusedCase{"NotANumberOrigin", {"--origin", "nan,0"}, "out.vtu", "not 'nan,0'"},
        // Placements whose coordinates no file can hold: beyond the largest
        // double, or distinct corners written as one number.
        RefusedCase{"PlacedBeyondTheLargestNumber",
                    {"--pixel-size", "1e308", "--origin", "1e308,0"},
                    "out.vtk",
                    "x coordinates would reach inf, beyond the largest finite number"},
        RefusedCase{"PlacedBeyondTheLargestNumberInY",
                    {"--pixel-size=1e305", "--origin=0,1.7e308"},
                    "out.msh",
                    "y coordinates would reach inf"},
        RefusedCase{"HalfPixelsBelowTheSmallestNumber",
                    {"--pixel-size", "4.9e-324", "--conforming", "quad"},
                    "out.vtu",
                    "corners half a pixel apart would get one and the same x coordinate"},
        RefusedCase{"PixelsBelowTheDoublesNearTheOrigin",
                    {"--pixel-size", "1e-12", "--origin", "0,123456.789"},
                    "out.msh",
                    "corners a pixel apart would get one and the same y coordinate"},
        // Twenty characters hold 13 digits in any notation: 1e-9 at 123456 needs 15.
        RefusedCase{"PixelsBelowThirteenDigitsOfAnInp",
                    {"--pixel-size", "1e-9", "--origin", "123456.789,0"},
                    "out.inp",
                    "numbers near 123456.789000256 are written at least 1e-07 apart"},
        RefusedCase{"FormatContradictsName", {"--format", "inp"}, "out.msh", "contradicts"},
        RefusedCase{"BoundariesOfAnotherKind",
                    {"--boundaries=edges"},
                    "out.vtk",
                    "'--boundaries' takes 'void' or 'sides', not 'edges'"},
        // --boundaries keeps a tag a pair of neighbouring colours in memory.
        RefusedCase{"BoundariesOfTooManyColours",
                    {"--boundaries=sides"},
                    "out.vtu",
                    "too many for --boundaries"},
        // Material tables: a pixel they leave out, and what is wrong in a table.
        RefusedCase{"UnmatchedPixel",
                    {"--materials=table.txt"},
                    "out.msh",
                    "Pixel (1, 0) of colour #020000 matches no material of table.txt",
                    "#010000 1 first 0.5\n"},
        // The message names the nearest listed colour, wherever the table
        // lists it, and the tolerance there that would take the pixel in:
        // (1, 0) is #020000, 1.0 from #010000 and sqrt(40) from #000006.
        RefusedCase{"UnmatchedPixelNamesTheNearestLine",
                    {"--materials=table.txt"},
                    "out.msh",
                    "Pixel (1, 0) of colour #020000 matches no material of table.txt: the nearest "
                    "listed colour is 1.0 away; add a tolerance of at least 1 to line 3 (#010000 "
                    "first), or --unmatched void to leave such pixels empty on purpose",
                    "# phases\n\n#010000 1 first\n#808080 2 grey 40\n"},
        RefusedCase{"UnmatchedPixelNamesTheToleranceToRaise",
                    {"--materials=table.txt"},
                    "out.msh",
                    "#020000 matches no material of table.txt: the nearest listed colour is 6.3 "
                    "away; raise the tolerance of line 2 (#000006 first) from 6.1 to at least 7, "
                    "or --unmatched void",
                    "#808080 2 grey\n#000006 1 first 6.1\n"},
        RefusedCase{"UnmatchedIsNeitherVoidNorError",
                    {"--materials=table.txt", "--unmatched", "empty"},
                    "out.msh",
                    "'--unmatched' takes 'void' or 'error'",
                    "#010000 1 first\n"},
        RefusedCase{"UnmatchedWithoutTable",
                    {"--unmatched", "void"},
                    "out.msh",
                    "'--unmatched' needs '--materials=FILE'"},
        RefusedCase{"NoTableFile",
                    {"--materials=absent.txt"},
                    "out.msh",
                    "cannot read the material table absent.txt"},
        RefusedCase{"TableWithoutMaterial",
                    {"--materials=table.txt"},
                    "out.msh",
                    "table.txt: it lists no material",
                    "# only a comment\n\n"},
        RefusedCase{"TableColourOfTwoNumbers",
                    {"--materials=table.txt"},
                    "out.msh",
                    "table.txt line 2: '1,2' is no colour",
                    "#010000 1 a\n1,2 2 b\n"},
        RefusedCase{"TableChannelAbove255",
                    {"--materials=table.txt"},
                    "out.msh",
                    "'1,256,0' is no colour",
                    "1,256,0 1 a\n"},
        RefusedCase{"TableBlack",
                    {"--materials=table.txt"},
                    "out.msh",
                    "line 1: black is empty",
                    "#000000 1 void\n"},
        RefusedCase{"TableNumberZero",
                    {"--materials=table.txt"},
                    "out.msh",
                    "must be 1 to 65535, not '0'",
                    "#010000 0 a\n"},
        RefusedCase{
            "TableTwoWords", {"--materials=table.txt"}, "out.msh", "not 2 words", "#010000 1\n"},
        RefusedCase{"TableNegativeTolerance",
                    {"--materials=table.txt"},
                    "out.msh",
                    "from 0 up, not '-1'",
                    "#010000 1 a -1\n"},
        RefusedCase{"TableNameWithAQuote",
                    {"--materials=table.txt"},
                    "out.msh",
                    "without '\"'",
                    "#010000 1 a\"b\n"},
        RefusedCase{
            "TableNameWithABackslash",
            {"--materials=table.txt"},
            "out.msh",
            "the name 'a\\b\\' must be at most 80 printable characters, without '\"' or '\\'",
            "#010000 1 a\\b\\\n"},
        RefusedCase{"TableNameNotAscii",
                    {"--materials=table.txt"},
                    "out.msh",
                    "line 1: the name 'f\\xC3\\xA9r' is not ASCII",
                    "#010000 1 f\xC3\xA9r\n"},
        // Control characters are shown escaped: an escape sequence echoed raw
        // would recolour the terminal.
        RefusedCase{"TableNameWithAnEscapeSequence",
                    {"--materials=table.txt"},
                    "out.msh",
                    "the name '\\x1B[31mred' holds a control character",
                    "#010000 1 \x1B[31mred\n"},
        RefusedCase{"TableNameWithANul",
                    {"--materials=table.txt"},
                    "out.msh",
                    "line 1: the name 'a\\x00b' holds a control character",
                    std::string("#010000 1 a\0b\n", 14)},
        RefusedCase{"TableColourOfAnEscapeSequence",
                    {"--materials=table.txt"},
                    "out.msh",
                    "line 1: '\\x1B[31m' is no colour",
                    "\x1B[31m 1 a\n"},
        // A mistyped colour is not a comment: its region would take a
        // neighbour's material unnoticed.
        RefusedCase{"TableColourOfFiveDigits",
                    {"--materials=table.txt"},
                    "out.msh",
                    "table.txt line 2: '#DC1E1' is no colour",
                    "#010000 1 a\n#DC1E1 3 red\n"},
        RefusedCase{"TableColourNotHexadecimal",
                    {"--materials=table.txt"},
                    "out.msh",
                    "line 1: '#DC1E1G' is no colour",
                    "#DC1E1G 3 red 10\n"},
        RefusedCase{"TableNumberOfTwoNames",
                    {"--materials=table.txt"},
                    "out.msh",
                    "table.txt lines 1 and 3: material 1 is named both 'a' and 'b'",
                    "#010000 1 a\n#030000 2 c\n#020000 1 b\n"},
        RefusedCase{"TableColourTwice",
                    {"--materials=table.txt"},
                    "out.msh",
                    "table.txt lines 1 and 2: a colour is listed twice: #010000",
                    "#010000 1 a\n1,0,0 2 b\n"},
        RefusedCase{"TableColourTwiceInTheOtherForm",
                    {"--materials=table.txt"},
                    "out.msh",
                    "lines 1 and 3: a colour is listed twice: #00C800",
                    "#00C800 1 a\n#010000 2 b\n0,200,0 3 c\n"},
        RefusedCase{"TableNameOfTwoNumbers",
                    {"--materials=table.txt"},
                    "out.msh",
                    "lines 1 and 2: the name 'a' is given to materials 1 and 2",
                    "#010000 1 a\n#020000 2 a\n"},
        // Names that an INP file would make one label: Abaqus ignores case,
        // the label has '_' for other characters, "M_" before a digit and at
        // most 80 characters.
        RefusedCase{"TableLabelsOfSlashAndDash",
                    {"--materials=table.txt"},
                    "out.msh",
                    "lines 1 and 2: the names 'a/b' and 'a-b' are one label in an Abaqus file, a_b",
                    "#010000 1 a/b\n#020000 2 a-b\n"},
        RefusedCase{"TableLabelsOfDigitAndPrefix",
                    {"--materials=table.txt"},
                    "out.vtk",
                    "the names '1x' and 'M_1x' are one label in an Abaqus file, M_1x",
                    "#010000 1 1x\n#020000 2 M_1x\n"},
        RefusedCase{"TableLabelsOfCase",
                    {"--materials=table.txt"},
                    "out.inp",
                    "the names 'Steel' and 'STEEL' are one label",
                    "#010000 1 Steel\n#020000 2 STEEL\n"},
        RefusedCase{
            "TableLabelsCutAt80",
            {"--materials=table.txt"},
            "out.inp",
            "are one label in an Abaqus file, M_" + std::string(78, '7') + " (",
            "#010000 1 " + std::string(79, '7') + "1\n#020000 2 " + std::string(79, '7') + "2\n"},
        // Properties after the name (and the optional tolerance): KEY=VALUE,
        // known keys once each, finite numbers in their range, E with nu.
        RefusedCase{"TablePropertyOfUnknownKey",
                    {"--materials=table.txt"},
                    "out.inp",
                    "table.txt line 1: 'G' is no property: the keys are E, nu, k, rho, alpha and c",
                    "#010000 1 a E=1 nu=0.3 G=5\n"},
        RefusedCase{"TablePropertyWithoutValue",
                    {"--materials=table.txt"},
                    "out.vtk",
                    "table.txt line 2: 'stiff' is no property: a property is KEY=VALUE",
                    "#010000 1 a\n#020000 2 b 5 stiff\n"},
        RefusedCase{"TablePropertyTwice",
                    {"--materials=table.txt"},
                    "out.msh",
                    "table.txt line 1: the property k is given twice",
                    "#010000 1 a k=1 k=1\n"},
        RefusedCase{"TablePropertyOfAWord",
                    {"--materials=table.txt"},
                    "out.inp",
                    "the property k must be a number, not 'fast'",
                    "#010000 1 a k=fast\n"},
        RefusedCase{"TablePropertyEmpty",
                    {"--materials=table.txt"},
                    "out.inp",
                    "the property c must be a number, not ''",
                    "#010000 1 a c=\n"},
        RefusedCase{"TablePropertyInfinite",
                    {"--materials=table.txt"},
                    "out.vtu",
                    "the property rho must be a number, not 'inf'",
                    "#010000 1 a rho=inf\n"},
        RefusedCase{"TablePropertyNotANumber",
                    {"--materials=table.txt"},
                    "out.vtu",
                    "the property alpha must be a number, not 'nan'",
                    "#010000 1 a alpha=nan\n"},
        RefusedCase{"TablePropertyBeyondTheLargestDouble",
                    {"--materials=table.txt"},
                    "out.inp",
                    "the property E must be a number, not '1e999'",
                    "#010000 1 a E=1e999 nu=0\n"},
        RefusedCase{"TablePoissonAtOneHalf",
                    {"--materials=table.txt"},
                    "out.inp",
                    "Poisson's ratio nu must lie strictly between -1 and 0.5, not '0.5'",
                    "#010000 1 a E=1 nu=0.5\n"},
        RefusedCase{"TablePoissonAtMinusOne",
                    {"--materials=table.txt"},
                    "out.inp",
                    "strictly between -1 and 0.5, not '-1'",
                    "#010000 1 a E=1 nu=-1\n"},
        RefusedCase{"TableNegativeModulus",
                    {"--materials=table.txt"},
                    "out.inp",
                    "the property E must be 0 or more, not '-2e9'",
                    "#010000 1 a E=-2e9 nu=0.3\n"},
        RefusedCase{"TableNegativeConductivity",
                    {"--materials=table.txt"},
                    "out.inp",
                    "the property k must be 0 or more, not '-0.5'",
                    "#010000 1 a k=-0.5\n"},
        RefusedCase{"TableNegativeDensity",
                    {"--materials=table.txt"},
                    "out.msh",
                    "the property rho must be 0 or more, not '-1'",
                    "#010000 1 a rho=-1\n"},
        RefusedCase{"TableNegativeSpecificHeat",
                    {"--materials=table.txt"},
                    "out.vtk",
                    "the property c must be 0 or more, not '-840'",
                    "#010000 1 a c=-840\n"},
        RefusedCase{"TableModulusWithoutPoisson",
                    {"--materials=table.txt"},
                    "out.inp",
                    "table.txt line 1: E and nu come together (an elastic material has both): nu "
                    "is missing",
                    "#010000 1 a E=1e9\n"},
        RefusedCase{"TablePoissonWithoutModulus",
                    {"--materials=table.txt"},
                    "out.inp",
                    "E is missing",
                    "#010000 1 a 3 nu=0.2\n"},
        // A material's colours may leave the properties out, not give others.
        RefusedCase{"TableMaterialOfTwoConductivities",
                    {"--materials=table.txt"},
                    "out.inp",
                    "table.txt lines 1 and 3: material 1 is given different properties (k)",
                    "#010000 1 a k=1\n#020000 1 a\n#030000 1 a k=2\n"},
        RefusedCase{"TableMaterialOfMoreProperties",
                    {"--materials=table.txt"},
                    "out.vtk",
                    "table.txt lines 1 and 2: material 1 is given different properties (rho, c)",
                    "#010000 1 a k=1\n#020000 1 a k=1 rho=2 c=3\n"},
        // A mistyped colour before properties is no comment.
        RefusedCase{"TableColourOfFiveDigitsWithProperties",
                    {"--materials=table.txt"},
                    "out.inp",
                    "table.txt line 2: '#DC1E1' is no colour",
                    "#010000 1 a\n#DC1E1 3 red E=1 nu=0.3 k=4\n"},
        RefusedCase{"PropertyArraysWithoutTable",
                    {"--materials", "--property-arrays"},
                    "out.vtu",
                    "'--property-arrays' needs '--materials=FILE'"},
        RefusedCase{"PropertyArraysInMsh",
                    {"--materials=table.txt", "--property-arrays"},
                    "out.msh",
                    "'--property-arrays' applies to '--format vtu' only",
                    "#010000 1 a k=1\n"},
        RefusedCase{"TableIsADirectory",
                    {"--materials=."},
                    "out.msh",
                    "cannot read the material table .: Is a directory"},
        RefusedCase{"MaterialsGivenTwice",
                    {"--materials=table.txt", "--materials"},
                    "out.msh",
                    "option '--materials' is given twice",
                    "#010000 1 a\n"},
        RefusedCase{"FormatGivenTwice",
                    {"--format=msh", "--format", "msh"},
                    "out.msh",
                    "option '--format' is given twice"}),
    test_support::CaseName());

// ---------------------------------------------------------------------------
// More colours than 16 bits number: every one is a material, in colour order.

// 512 x 512 pixels of 262144 distinct colours, scattered over the three
// channels so that neither the scan nor the rows meet them in order.
constexpr std::int32_t kManySide = 512;
TColor Scattered(std::int32_t x, std::int32_t y) {
  const auto i = static_cast<std::uint32_t>(y * kManySide + x);
  return static_cast<TColor>(((i * 0x5BD1Du) & 0x3FFFFu) * 63u + 1u);
}

// A picture's pixel of one colour.
struct Pixel {
  TColor colour;
  std::int32_t x, y;
};

std::vector<Pixel> ScatteredInOrder() {
  std::vector<Pixel> pixels;
  for (std::int32_t y = 0; y < kManySide; ++y)
    for (std::int32_t x = 0; x < kManySide; ++x) pixels.push_back({Scattered(x, y), x, y});
  std::sort(pixels.begin(), pixels.end(),
            [](const Pixel& a, const Pixel& b) { return a.colour < b.colour; });
  return pixels;
}

std::string Hex(TColor c) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  return text;
}

struct ManyColoursCase {
  const char* name;
  std::string output;
  std::string from;    // the lines after this one, up to
  std::string until;   // this one,
  std::string prefix;  // which start so, are the materials' own:
  // the line of material `number`, whose one cell is `pixel`.
  std::string (*line)(std::size_t number, const Pixel& pixel);
};

class EveryColourAMaterial : public SolverFormats,
                             public ::testing::WithParamInterface<ManyColoursCase> {};

TEST_P(EveryColourAMaterial, NumberedInColourOrder) {
  const ManyColoursCase& c = GetParam();
  WriteFile(At("in.bmp"), Bmp24(kManySide, kManySide, Scattered));
  const Outcome run = Run({"--materials", "in.bmp", c.output});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<Pixel> pixels = ScatteredInOrder();
  std::istringstream file(ReadFile(At(c.output)));
  std::string line;
  while (std::getline(file, line) && line != c.from) {
  }
  std::size_t number = 0;
  while (std::getline(file, line) && line != c.until) {
    if (!line.starts_with(c.prefix)) continue;
    ASSERT_LT(number, pixels.size()) << line;
    ASSERT_EQ(line, c.line(number + 1, pixels[number]));
    ++number;
  }
  EXPECT_EQ(number, pixels.size());
}

INSTANTIATE_TEST_SUITE_P(
    solver_formats_test, EveryColourAMaterial,
    ::testing::Values(
        ManyColoursCase{"MshPhysicalNames", "out.msh", "262144", "$EndPhysicalNames", "2 ",
                        [](std::size_t number, const Pixel& p) {
                          return "2 " + std::to_string(number) + " \"#" + Hex(p.colour) + "\"";
                        }},
        // A surface a material, its box the one pixel of its colour.
        ManyColoursCase{"MshEntities", "out.msh", "0 0 262144 0", "$EndEntities", "",
                        [](std::size_t number, const Pixel& p) {
                          const std::string n = std::to_string(number);
                          return n + " " + std::to_string(p.x) + " " + std::to_string(p.y) + " 0 " +
                                 std::to_string(p.x + 1) + " " + std::to_string(p.y + 1) + " 0 1 " +
                                 n + " 0";
                        }},
        ManyColoursCase{"InpElementSets", "out.inp", "*ELEMENT, TYPE=CPS4", "", "*ELSET",
                        [](std::size_t, const Pixel& p) {
                          return "*ELSET, ELSET=RGB_" + Hex(p.colour) + ", GENERATE";
                        }}),
    test_support::CaseName());

// Each cell of a pixel in the group of its colour, as readers find them: the
// element sets' ranges and the physical groups' surfaces, not only their names.
TEST_F(SolverFormats, EveryColoursGroupHoldsItsPixel) {
  WriteFile(At("in.bmp"), Bmp24(kManySide, kManySide, Scattered));
  for (const bool msh : {false, true}) {
    const std::string output = msh ? "out.msh" : "out.inp";
    ASSERT_EQ(Run({"--materials", "in.bmp", output}).status, 0);
    std::vector<FileCell> cells;
    const std::string written = ReadFile(At(output));
    ASSERT_NO_THROW(cells = msh ? test_support::ReadMshCells(written)
                                : test_support::ReadInpCells(written));
    EXPECT_EQ(cells.size(), static_cast<std::size_t>(kManySide * kManySide));
    ExpectCellsInTheGroupsOfTheirColours(cells, Scattered, kManySide, true, msh);
  }
}

// Each cell's material is its colour's place among the picture's colours.
TEST_F(SolverFormats, VtkMaterialOfEveryColour) {
  WriteFile(At("in.bmp"), Bmp24(kManySide, kManySide, Scattered));
  ASSERT_EQ(Run({"--materials", "--cell-colors", "in.bmp", "out.vtk"}).status, 0);
  std::map<TColor, int> number;
  for (const Pixel& p : ScatteredInOrder())
    number.emplace(p.colour, static_cast<int>(number.size()) + 1);
  std::istringstream file(ReadFile(At("out.vtk")));
  std::string line;
  std::vector<int> colours, materials;
  std::vector<int>* reading = nullptr;
  while (std::getline(file, line)) {
    if (line.starts_with("SCALARS colour")) reading = &colours;
    if (line.starts_with("SCALARS material")) reading = &materials;
    if (reading && !line.empty() && std::isdigit(static_cast<unsigned char>(line[0])))
      reading->push_back(std::stoi(line));
  }
  ASSERT_EQ(colours.size(), number.size());
  ASSERT_EQ(materials.size(), colours.size());
  for (std::size_t i = 0; i < colours.size(); ++i)
    ASSERT_EQ(materials[i], number.at(colours[i])) << "cell " << i;
}

// ---------------------------------------------------------------------------
// A material table: pixels snap to the nearest listed colour within its
// tolerance before blocks merge; the table's numbers and names are written.

// Two stripes, red on the left and blue on the right; `blended` gives the
// seam's columns the mixed colours of an anti-aliased edge.
ColourAt Stripes(bool blended) {
  return [blended](std::int32_t x, std::int32_t) -> TColor {
    if (blended && x == 3) return 0x2010E0;  // mostly red
    if (blended && x == 4) return 0xC02020;  // mostly blue, 78 from it
    return x < 4 ? test_support::kRed : test_support::kBlue;
  };
}

const std::string kStripesTable =
    "# colour  number  name  tolerance\n"
    "#0000FF   7       cold  90\r\n"  // blue, listed first with the larger number
    "255,0,0   3       hot   90\n"
    "#FF0101   3       hot\n";  // a second colour of material 3

TEST_F(SolverFormats, TableSnapsAntiAliasedEdgesToTheirPhase) {
  WriteFile(At("clean.bmp"), Bmp24(8, 8, Stripes(false)));
  WriteFile(At("blended.bmp"), Bmp24(8, 8, Stripes(true)));
  WriteFile(At("table.txt"), kStripesTable);
  for (const std::string format : {"msh", "inp", "vtk"}) {
    const std::vector<std::string> options{"--materials=table.txt", "--format", format};
    std::vector<std::string> clean = options, blended = options;
    clean.insert(clean.end(), {"clean.bmp", "clean." + format});
    blended.insert(blended.end(), {"blended.bmp", "blended." + format});
    ASSERT_EQ(Run(clean).status, 0) << format;
    const Outcome run = Run(blended);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(ReadFile(At("blended." + format)) == ReadFile(At("clean." + format))) << format;
  }
  const std::string msh = ReadFile(At("clean.msh"));
  EXPECT_NE(msh.find("$PhysicalNames\n2\n2 3 \"hot\"\n2 7 \"cold\"\n"), std::string::npos) << msh;
  EXPECT_NE(ReadFile(At("clean.vtk"))
                .find("SCALARS material int 1\r\nLOOKUP_TABLE default\r\n3\r\n7\r\n3\r\n7\r\n"),
            std::string::npos);
}

// A second colour of a material is written in the material's first colour.
TEST_F(SolverFormats, TableWritesTheMaterialsFirstColour) {
  WriteFile(At("in.bmp"), Bmp24(2, 2, [](std::int32_t, std::int32_t) { return 0x0101FF; }));
  WriteFile(At("table.txt"), kStripesTable);
  ASSERT_EQ(Run({"--materials=table.txt", "--cell-colors", "in.bmp", "out.vtk"}).status, 0);
  EXPECT_NE(ReadFile(At("out.vtk")).find("SCALARS colour int 1\r\nLOOKUP_TABLE default\r\n255\r\n"),
            std::string::npos);
}

// A byte-order mark and comments, even ones with numbers in them, are
// skipped; a name of punctuation is read back as given, and its INP label is
// told in the file.
TEST_F(SolverFormats, TableOfMarkCommentsAndPunctuationIsRead) {
  WriteFile(At("in.bmp"), Bmp24(8, 8, Stripes(false)));
  WriteFile(At("table.txt"),
            "\xEF\xBB\xBF# 2 materials\n"
            "#colour id name\n"
            "#FF0000 3 hot\n"
            "#0000FF 7 cold.side(1)-x\n");
  ASSERT_EQ(Run({"--materials=table.txt", "in.bmp", "out.msh"}).status, 0);
  ASSERT_EQ(Run({"--materials=table.txt", "in.bmp", "out.inp"}).status, 0);
  const std::string msh = ReadFile(At("out.msh"));
  EXPECT_NE(msh.find("$PhysicalNames\n2\n2 3 \"hot\"\n2 7 \"cold.side(1)-x\"\n"), std::string::npos)
      << msh;
  EXPECT_NE(ReadFile(At("out.inp")).find("*ELSET, ELSET=cold_side_1__x, GENERATE\n"),
            std::string::npos);
}

// Each *MATERIAL's cards up to its section, by material name: the keyword
// line and the numbers of its data line.
std::map<std::string, std::map<std::string, std::vector<double>>> MaterialCards(
    const std::string& inp) {
  std::map<std::string, std::map<std::string, std::vector<double>>> cards;
  std::istringstream in(inp);
  std::string line, material, card;
  while (std::getline(in, line)) {
    if (line.starts_with("*MATERIAL, NAME=")) {
      material = line.substr(std::strlen("*MATERIAL, NAME="));
      cards[material];
    } else if (line.starts_with("*SOLID SECTION")) {
      material.clear();
    } else if (!material.empty() && line.starts_with("*")) {
      card = line;
      cards[material][card];
    } else if (!material.empty()) {
      for (std::string field : Words(line)) {
        if (field.ends_with(',')) field.pop_back();
        EXPECT_LE(field.size(), 20u) << line;
        cards[material][card].push_back(std::stod(field));
      }
    }
  }
  return cards;
}

// Properties end a row, after the tolerance or without one; a material's
// other colours may leave them out, before or after the line that gives them
// (cold's first colour is not the picture's). The INP file gives each material the
// cards of its own properties and nothing made up, each number within 20
// characters (17 digits rounded to fit); the VTK file's field data pairs
// each material's number with its value.
TEST_F(SolverFormats, TablePropertiesBecomeTheMaterialsCards) {
  WriteFile(At("in.bmp"), Bmp24(8, 8, Stripes(false)));
  WriteFile(At("table.txt"),
            "# colour  id name tolerance properties\n"
            "#FF0000   3  hot  20 E=7e10 nu=0.22 k=1.4 rho=2500 alpha=-1.2345678901234567e-05 "
            "c=840\n"
            "#FF0101   3  hot\n"
            "#0000FE   7  cold\n"
            "#0000FF   7  cold     k=0.025\n");
  ASSERT_EQ(Run({"--materials=table.txt", "in.bmp", "out.inp"}).status, 0);
  ASSERT_EQ(Run({"--materials=table.txt", "in.bmp", "out.vtk"}).status, 0);
  const std::string inp = ReadFile(At("out.inp"));
  auto cards = MaterialCards(inp);
  ASSERT_EQ(cards.size(), 2u) << inp;
  const double alpha = cards["hot"]["*EXPANSION"].empty() ? 0 : cards["hot"]["*EXPANSION"][0];
  EXPECT_NEAR(alpha, -1.2345678901234567e-05, 1e-13 * 1.3e-5);
  cards["hot"]["*EXPANSION"] = {-1.2345678901234567e-05};
  const std::map<std::string, std::vector<double>> hot = {{"*ELASTIC", {7e10, 0.22}},
                                                          {"*CONDUCTIVITY", {1.4}},
                                                          {"*DENSITY", {2500}},
                                                          {"*EXPANSION", {-1.2345678901234567e-05}},
                                                          {"*SPECIFIC HEAT", {840}}};
  EXPECT_EQ(cards["hot"], hot) << inp;
  const std::map<std::string, std::vector<double>> cold = {{"*CONDUCTIVITY", {0.025}}};
  EXPECT_EQ(cards["cold"], cold) << inp;
  EXPECT_EQ(inp.find("placeholder"), std::string::npos) << inp;
  EXPECT_NE(ReadFile(At("out.vtk")).find("k 2 2 double\r\n3 1.4\r\n7 0.025\r\n"),
            std::string::npos);
}

TEST_F(SolverFormats, UnmatchedVoidLeavesThePixelEmpty) {
  WriteFile(At("in.bmp"), Bmp24(2, 2, [](std::int32_t x, std::int32_t) {
              return x == 0 ? test_support::kRed : 0x00FF00;
            }));
  WriteFile(At("table.txt"), kStripesTable);
  const Outcome run = Run({"--materials=table.txt", "--unmatched=void", "in.bmp", "out.vtk"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find(" 2 cells, "), std::string::npos) << run.err;
}

// ---------------------------------------------------------------------------
// --materials on a picture whose colours are mostly anti-aliasing: a warning
// on stderr suggests a table, and the export goes on as asked.

// 64 x 64: a red disc and a blue one on white, each edge pixel the mix of
// the colours its 8 x 8 sample points fall in, as a drawing program smooths
// an edge.
TColor AntiAliasedDiscs(std::int32_t x, std::int32_t y) {
  struct Disc {
    double cx, cy, r;
    TColor colour;
  };
  static constexpr Disc kDiscs[] = {{20, 22, 13, test_support::kRed},
                                    {44, 40, 15, test_support::kBlue}};
  int sums[3] = {0, 0, 0};
  for (int sy = 0; sy < 8; ++sy)
    for (int sx = 0; sx < 8; ++sx) {
      const double px = x + (sx + 0.5) / 8, py = y + (sy + 0.5) / 8;
      TColor colour = 0xFFFFFF;
      for (const Disc& disc : kDiscs)
        if ((px - disc.cx) * (px - disc.cx) + (py - disc.cy) * (py - disc.cy) < disc.r * disc.r)
          colour = disc.colour;
      for (int c = 0; c < 3; ++c) sums[c] += (colour >> (8 * c)) & 0xFF;
    }
  return (sums[0] + 32) / 64 | ((sums[1] + 32) / 64) << 8 | ((sums[2] + 32) / 64) << 16;
}

// 64 x 64 in 64 tiles of 8 x 8, each a colour of its own: a label picture.
TColor SixtyFourTiles(std::int32_t x, std::int32_t y) {
  return 0x102030 + (y / 8 * 8 + x / 8) * 0x030201;
}

struct ScatterWarningCase {
  const char* name;
  std::vector<std::string> args;  // before the input and output
  ColourAt pixels;                // a 64 x 64 picture, or the sample when empty
  bool warns;
};

class ScatteredColoursWarning : public SolverFormats,
                                public ::testing::WithParamInterface<ScatterWarningCase> {};

TEST_P(ScatteredColoursWarning, GoesToStderrAndTheExportGoesOn) {
  const ScatterWarningCase& c = GetParam();
  if (c.pixels)
    WriteFile(At("in.bmp"), Bmp24(64, 64, c.pixels));
  else
    WriteFile(At("in.bmp"), ReadFile(QUADMESH_SOURCE_DIR "/samples/test.bmp"));
  WriteFile(At("table.txt"), "#FFFFFF 1 white 221\n#FF0000 2 red 221\n#0000FF 3 blue 221\n");
  std::vector<std::string> args = c.args;
  args.insert(args.end(), {"in.bmp", "out.msh"});
  const Outcome run = Run(args);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "4096\n");  // the count alone
  const std::string warning = "quadmesh-export: warning: in.bmp looks anti-aliased: ";
  const std::size_t at = run.err.find(warning);
  EXPECT_EQ(at != std::string::npos, c.warns) << run.err;
  if (at == std::string::npos) return;
  const std::string line = run.err.substr(at, run.err.find('\n', at) - at);
  EXPECT_NE(line.find(" colours lie only in scattered single pixels"), std::string::npos) << line;
  EXPECT_NE(line.find("a material table (--materials=FILE) with a tolerance"), std::string::npos);
  EXPECT_EQ(run.err.find(warning, at + 1), std::string::npos);  // once
}

INSTANTIATE_TEST_SUITE_P(
    solver_formats_test, ScatteredColoursWarning,
    ::testing::Values(
        ScatterWarningCase{"AntiAliased", {"--materials"}, AntiAliasedDiscs, true},
        ScatterWarningCase{"AntiAliasedBoundaries", {"--boundaries"}, AntiAliasedDiscs, true},
        // The table is the remedy: its phases are the materials.
        ScatterWarningCase{
            "AntiAliasedWithATable", {"--materials=table.txt"}, AntiAliasedDiscs, false},
        ScatterWarningCase{"LabelPicture", {"--materials"}, SixtyFourTiles, false},
        // Noise of many colours, as the tests and benches draw it.
        ScatterWarningCase{
            "RandomColours", {"--materials"}, test_support::RandomPicture(7, 40), false},
        ScatterWarningCase{"Sample", {"--materials"}, nullptr, false}),
    test_support::CaseName());

}  // namespace
