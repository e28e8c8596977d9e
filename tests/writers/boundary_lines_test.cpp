// The boundary lines of the solvers' formats (Gmsh MSH, Abaqus INP), written
// through the writers' AddBoundary after the cells or cut pieces of a small
// mesh: the whole files spelled out for plain cells, what Gmsh's own Python
// API and meshio read back for every variant (boundary_lines_read.py), and the
// segments a writer refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/BoundaryTags.h"
#include "core/ColourRanks.h"
#include "core/Materials.h"
#include "core/MeshFileOptions.h"
#include "platform/OutputFile.h"
#include "platform/SpoolFolder.h"
#include "tests/support/Cases.h"
#include "tests/support/Folders.h"
#include "tests/writers/SegmentOwners.h"
#include "writers/ByteSink.h"
#include "writers/InpStream.h"
#include "writers/MeshFormats.h"

using quadmesh::BoundaryTags;
using quadmesh::Corner;
using quadmesh::MeshFileOptions;
using TColor = quadmesh::Colour;
using test_support::ReadFile;
using test_support::TempFolder;

namespace {

using test_support::PrintTo;

constexpr TColor kRed = 0x0000FF;   // material 1, "#FF0000"
constexpr TColor kBlue = 0xFF0000;  // material 2, "#0000FF"
constexpr int kSideExponent = 2;    // a 4 x 4 picture

// A piece or a whole cell of the mesh, in half pixels, in the scan's order.
struct Piece {
  std::int64_t block[4];  // x0, y0, x1, y1
  std::vector<Corner> corners;
  TColor colour;
};

// A boundary segment in half pixels, with its tag.
struct Segment {
  std::int64_t x0, y0, x1, y1;
  int tag;
};

// The picture: red on the left (two 2 x 2 cells), blue on the right (two).
// Cut, each red cell is a quadrilateral half a pixel wide and two triangles,
// so that half-pixel corners lie on the boundary; the blue cells stay whole.
std::vector<Piece> Cells(bool cut) {
  std::vector<Piece> cells;
  for (const std::int64_t y : {0, 4})
    for (const std::int64_t x : {0, 4}) {
      const std::int64_t block[4] = {x, y, x + 4, y + 4};
      const TColor colour = x == 0 ? kRed : kBlue;
      if (!cut || colour == kBlue) {
        cells.push_back(
            {{x, y, x + 4, y + 4}, {{x, y}, {x + 4, y}, {x + 4, y + 4}, {x, y + 4}}, colour});
        continue;
      }
      // Positive signed area with y downward: the corners run as the cells' do.
      cells.push_back({{block[0], block[1], block[2], block[3]},
                       {{0, y}, {1, y}, {1, y + 4}, {0, y + 4}},
                       colour});
      cells.push_back(
          {{block[0], block[1], block[2], block[3]}, {{1, y}, {4, y}, {4, y + 4}}, colour});
      cells.push_back(
          {{block[0], block[1], block[2], block[3]}, {{1, y}, {4, y + 4}, {1, y + 4}}, colour});
    }
  return cells;
}

// "1/void": the red cells' top and bottom; "1/left": their left side; "1/2"
// between red and blue; "2/top" the blue cells' top, "2/void" the rest round
// them; "1/3": a tag without segments, which the files leave out.
std::vector<Segment> Segments(bool cut) {
  std::vector<Segment> segments;
  for (const std::int64_t y : {0, 8}) {
    if (cut) {
      segments.push_back({0, y, 1, y, 0});
      segments.push_back({1, y, 4, y, 0});
    } else {
      segments.push_back({0, y, 4, y, 0});
    }
    segments.push_back({4, y, 8, y, y == 0 ? 5 : 3});
  }
  for (const std::int64_t y : {0, 4}) {
    segments.push_back({0, y, 0, y + 4, 1});
    segments.push_back({4, y, 4, y + 4, 2});
    segments.push_back({8, y + 4, 8, y, 3});  // ends either way round
  }
  return segments;
}

const std::vector<std::string> kTagNames = {"1/void", "1/left", "1/2", "2/void", "1/3", "2/top"};

BoundaryTags TagsOf(const std::vector<Segment>& segments) {
  std::map<int, std::int64_t> counts;
  for (const Segment& s : segments) ++counts[s.tag];
  BoundaryTags tags;
  const int inner[] = {1, 1, 1, 2, 1, 2}, outer[] = {0, 0, 2, 0, 3, 0};
  for (int t = 0; t < static_cast<int>(kTagNames.size()); ++t)
    tags.Add({inner[t], outer[t], kTagNames[static_cast<std::size_t>(t)], counts[t]});
  return tags;
}

quadmesh::Materials MaterialsOf(const std::vector<Piece>& cells) {
  quadmesh::ColourRanks colours;
  for (const Piece& cell : cells) colours.Insert(static_cast<std::uint32_t>(cell.colour));
  quadmesh::Materials materials = quadmesh::Materials::Numbered(std::move(colours));
  for (const Piece& cell : cells) materials.CountCell(cell.colour);
  return materials;
}

struct Variant {
  quadmesh::MeshFormat format = quadmesh::MeshFormat::kMsh;
  bool binary = false;
  bool cut = false;
  bool y_up = false;
};

// Writes the mesh and the segments through the writer of the variant: the
// segments after the first `cells_before_segments` cells, all of them unless told.
void WriteMesh(const std::string& path, const Variant& v, const std::vector<Piece>& cells,
               const std::vector<Segment>& segments, const BoundaryTags& tags,
               std::size_t cells_before_segments = SIZE_MAX) {
  const quadmesh::Materials materials = MaterialsOf(Cells(v.cut));
  MeshFileOptions options;
  options.format = v.format;
  options.binary = v.binary;
  options.y_up = v.y_up;
  options.shared_points = true;
  options.pieces = v.cut;
  options.materials = &materials;
  options.boundaries = &tags;
  quadmesh::OutputFile file(path);
  quadmesh::writers::BytesTo<quadmesh::OutputFile> bytes(file);
  const auto writer = quadmesh::writers::OpenMeshFile(bytes, {path, quadmesh::SpoolFolderFor(path)},
                                                      static_cast<std::int64_t>(cells.size()),
                                                      kSideExponent, options);
  std::vector<test_support::OwnedCell> owned;
  for (const Piece& p : cells) {
    const std::int64_t unit = v.cut ? 1 : 2;  // a cell's block in whole pixels
    owned.push_back({{p.block[0] / unit, p.block[1] / unit, p.block[2] / unit, p.block[3] / unit},
                     p.corners,
                     p.colour == kRed ? 1 : 2});
  }
  // A segment the writer must refuse may lie on no cell: the first cell stands for its owner.
  const auto owner_of = [&](const Segment& s) {
    const int inner = s.tag >= 0 && s.tag < tags.Count() ? tags.At(s.tag).inner : 0;
    const test_support::OwnedCell& first = owned.front();
    return test_support::OwnerAmong(owned, s.x0, s.y0, s.x1, s.y1, inner)
        .value_or(quadmesh::SegmentOwner{first.block[0], first.block[1], first.block[2],
                                         first.block[3], 0, 4, 0});
  };
  const auto add_segments = [&] {
    for (const Segment& s : segments)
      writer->AddBoundary(s.x0, s.y0, s.x1, s.y1, s.tag, owner_of(s));
  };
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i == cells_before_segments) add_segments();
    const Piece& p = cells[i];
    if (v.cut)
      writer->AddPiece(p.block[0], p.block[1], p.block[2], p.block[3], p.corners.data(),
                       static_cast<int>(p.corners.size()), p.colour);
    else
      writer->AddCell(p.block[0] / 2, p.block[1] / 2, p.block[2] / 2, p.block[3] / 2, p.colour);
  }
  if (cells_before_segments >= cells.size()) add_segments();
  writer->Finish();
  file.Commit();
}

// ---------------------------------------------------------------------------
// The whole files of plain cells: the lines after the cells, their sets.

TEST(BoundaryLines, MshSpelledOut) {
  TempFolder folder;
  const std::vector<Segment> segments = Segments(false);
  const BoundaryTags tags = TagsOf(segments);
  WriteMesh(folder.Path("out.msh"), {}, Cells(false), segments, tags);
  EXPECT_EQ(ReadFile(folder.Path("out.msh")),
            "$MeshFormat\n4.1 0 8\n$EndMeshFormat\n"
            "$PhysicalNames\n7\n2 1 \"#FF0000\"\n2 2 \"#0000FF\"\n"
            "1 1 \"1/void\"\n1 2 \"1/left\"\n1 3 \"1/2\"\n1 4 \"2/void\"\n1 6 \"2/top\"\n"
            "$EndPhysicalNames\n"
            "$Entities\n0 5 2 0\n"
            "1 0 0 0 2 4 0 1 1 0\n"  // a curve a tag: its box, its physical group
            "2 0 0 0 0 4 0 1 2 0\n"
            "3 2 0 0 2 4 0 1 3 0\n"
            "4 2 0 0 4 4 0 1 4 0\n"
            "6 2 0 0 4 0 0 1 6 0\n"
            "1 0 0 0 2 4 0 1 1 0\n"  // a surface a material
            "2 2 0 0 4 4 0 1 2 0\n"
            "$EndEntities\n"
            "$Nodes\n1 9 1 9\n2 1 0 9\n1\n2\n3\n4\n5\n6\n7\n8\n9\n"
            "0 0 0\n2 0 0\n2 2 0\n0 2 0\n4 0 0\n4 2 0\n2 4 0\n0 4 0\n4 4 0\n"
            "$EndNodes\n"
            "$Elements\n7 14 1 14\n"
            "2 1 3 2\n1 1 2 3 4\n2 4 3 7 8\n"
            "2 2 3 2\n3 2 5 6 3\n4 3 6 9 7\n"
            "1 1 1 2\n5 1 2\n6 8 7\n"  // the lines' tags go on from the cells'
            "1 2 1 2\n7 1 4\n8 4 8\n"
            "1 3 1 2\n9 2 3\n10 3 7\n"
            "1 4 1 3\n11 7 9\n12 6 5\n13 9 6\n"
            "1 6 1 1\n14 2 5\n"
            "$EndElements\n");
}

TEST(BoundaryLines, InpSpelledOut) {
  TempFolder folder;
  const std::vector<Segment> segments = Segments(false);
  const BoundaryTags tags = TagsOf(segments);
  WriteMesh(folder.Path("out.inp"), {.format = quadmesh::MeshFormat::kInp}, Cells(false), segments,
            tags);
  const std::string material =
      "** placeholder properties: replace them with the material's own\n"
      "*ELASTIC\n1., 0.3\n*CONDUCTIVITY\n1.\n";
  EXPECT_EQ(ReadFile(folder.Path("out.inp")),
            "*HEADING\nquadmesh-export: 4 elements, 9 nodes\n"
            "*NODE\n1, 0, 0\n2, 2, 0\n3, 2, 2\n4, 0, 2\n5, 4, 0\n6, 4, 2\n7, 2, 4\n8, 0, 4\n"
            "9, 4, 4\n"
            "*ELEMENT, TYPE=CPS4\n1, 1, 2, 3, 4\n2, 4, 3, 7, 8\n"
            "*ELEMENT, TYPE=CPS4\n3, 2, 5, 6, 3\n4, 3, 6, 9, 7\n"
            "*ELSET, ELSET=RGB_FF0000, GENERATE\n1, 2, 1\n*MATERIAL, NAME=RGB_FF0000\n" +
                material +
                "*SOLID SECTION, ELSET=RGB_FF0000, MATERIAL=RGB_FF0000\n1.\n"
                "*ELSET, ELSET=RGB_0000FF, GENERATE\n3, 4, 1\n*MATERIAL, NAME=RGB_0000FF\n" +
                material +
                "*SOLID SECTION, ELSET=RGB_0000FF, MATERIAL=RGB_0000FF\n1.\n"
                "** boundary sets: a tag such as 1/void (material 1 beside the void) or 1/2 is "
                "named\n"
                "** B1_VOID or B1_2, in capitals with '_' for '/': a node set, an element "
                "surface of\n"
                "** the faces on material 1's side, and a node surface that adds _S\n"
                // Each node once, in the order the tag's lines reach it; each
                // face of the cell on the first material's side (S1 from the
                // first corner to the second).
                "*NSET, NSET=B1_VOID\n1, 2, 8, 7\n"
                "*SURFACE, TYPE=NODE, NAME=B1_VOID_S\nB1_VOID\n"
                "*SURFACE, TYPE=ELEMENT, NAME=B1_VOID\n1, S1\n2, S3\n"
                "*NSET, NSET=B1_LEFT\n1, 4, 8\n"
                "*SURFACE, TYPE=NODE, NAME=B1_LEFT_S\nB1_LEFT\n"
                "*SURFACE, TYPE=ELEMENT, NAME=B1_LEFT\n1, S4\n2, S4\n"
                "*NSET, NSET=B1_2\n2, 3, 7\n"
                "*SURFACE, TYPE=NODE, NAME=B1_2_S\nB1_2\n"
                "*SURFACE, TYPE=ELEMENT, NAME=B1_2\n1, S2\n2, S2\n"
                "*NSET, NSET=B2_VOID\n7, 9, 6, 5\n"
                "*SURFACE, TYPE=NODE, NAME=B2_VOID_S\nB2_VOID\n"
                "*SURFACE, TYPE=ELEMENT, NAME=B2_VOID\n4, S3\n3, S2\n4, S2\n"
                "*NSET, NSET=B2_TOP\n2, 5\n"
                "*SURFACE, TYPE=NODE, NAME=B2_TOP_S\nB2_TOP\n"
                "*SURFACE, TYPE=ELEMENT, NAME=B2_TOP\n3, S1\n");
}

// ---------------------------------------------------------------------------
// What Gmsh and meshio read from every variant: the groups with their
// elements by type, each line between the right points, the boundary's nodes
// as INP point sets.

struct ReadCase {
  const char* name;
  Variant variant;
};

class ReadBack : public ::testing::TestWithParam<ReadCase> {};

// A point of the file as the reader prints it, from half pixels.
std::string PointText(std::int64_t x2, std::int64_t y2, bool y_up) {
  const std::int64_t height2 = std::int64_t{2} << kSideExponent;
  char text[64];
  std::snprintf(text, sizeof text, "%g,%g", x2 / 2.0, (y_up ? height2 - y2 : y2) / 2.0);
  return text;
}

// The findings boundary_lines_read.py must print for the variant.
std::vector<std::string> ExpectedFindings(const Variant& v, const std::vector<Segment>& segments,
                                          const BoundaryTags& tags) {
  const bool msh = v.format == quadmesh::MeshFormat::kMsh;
  std::vector<std::string> found;
  const std::string nodes = std::to_string(v.cut ? 12 : 9);
  found.push_back("meshio nodes " + nodes);
  const std::string red = v.cut ? "quad:2 triangle:4" : "quad:2";
  found.push_back("meshio cells " + std::string(msh ? "#FF0000 " : "RGB_FF0000 ") + red);
  found.push_back("meshio cells " + std::string(msh ? "#0000FF " : "RGB_0000FF ") + "quad:2");
  if (msh) {
    found.push_back("gmsh nodes " + nodes);
    found.push_back(std::string("gmsh group 2 #FF0000 ") + (v.cut ? "2:4 3:2" : "3:2"));
    found.push_back("gmsh group 2 #0000FF 3:2");
  }
  for (int t = 0; t < tags.Count(); ++t) {
    if (tags.SegmentsAt(t) == 0) continue;
    const std::string& name = tags.NameAt(t);
    std::set<std::string> points;
    for (const Segment& s : segments) {
      if (s.tag != t) continue;
      std::string ends[2] = {PointText(s.x0, s.y0, v.y_up), PointText(s.x1, s.y1, v.y_up)};
      std::sort(ends, ends + 2);
      if (msh) found.push_back("gmsh line " + name + " " + ends[0] + " " + ends[1]);
      points.insert(ends, ends + 2);
    }
    const std::string count = std::to_string(tags.SegmentsAt(t));
    if (msh) {
      found.push_back("gmsh group 1 " + name + " 1:" + count);
      found.push_back("meshio cells " + name + " line:" + count);
    } else {
      std::string line = "meshio points " + quadmesh::writers::AbaqusBoundaryLabel(name);
      for (const std::string& p : points) line += " " + p;
      found.push_back(line);
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

TEST_P(ReadBack, ByGmshAndMeshio) {
  const Variant& v = GetParam().variant;
  TempFolder folder;
  const std::vector<Segment> segments = Segments(v.cut);
  const BoundaryTags tags = TagsOf(segments);
  const std::string path =
      folder.Path(v.format == quadmesh::MeshFormat::kMsh ? "mesh.msh" : "mesh.inp");
  WriteMesh(path, v, Cells(v.cut), segments, tags);
  const std::string findings = folder.Path("findings.txt");
  const std::string command = std::string(QUADMESH_VTK_PYTHON) + " " + QUADMESH_SOURCE_DIR +
                              "/tests/readers/boundary_lines_read.py '" + path + "' > '" +
                              findings + "' 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_EQ(status, 0) << ReadFile(findings);
  std::vector<std::string> lines;
  std::istringstream read(ReadFile(findings));
  for (std::string line; std::getline(read, line);)
    if (!line.empty()) lines.push_back(line);  // Gmsh may print an empty line
  EXPECT_EQ(lines, ExpectedFindings(v, segments, tags));
}

INSTANTIATE_TEST_SUITE_P(
    boundary_lines_test, ReadBack,
    ::testing::Values(ReadCase{"MshCells", {}}, ReadCase{"MshPieces", {.cut = true}},
                      ReadCase{"MshBinaryPiecesYUp", {.binary = true, .cut = true, .y_up = true}},
                      ReadCase{"InpCellsYUp", {.format = quadmesh::MeshFormat::kInp, .y_up = true}},
                      ReadCase{"InpPieces", {.format = quadmesh::MeshFormat::kInp, .cut = true}}),
    test_support::CaseName());

// ---------------------------------------------------------------------------
// A segment may come before the cell that first uses one of its ends (a run
// of black pixels that stops at a smaller leaf written later): the end waits
// for that cell, and the file is the one written with every segment after
// every cell. Several ends wait for one corner here ((0, 0), (4, 4), ...).

struct WaitingCase {
  const char* name;
  Variant variant;
  std::size_t cells_before_segments;
};

class SegmentsBeforeCells : public ::testing::TestWithParam<WaitingCase> {};

TEST_P(SegmentsBeforeCells, WaitForTheirCorners) {
  const WaitingCase& c = GetParam();
  TempFolder folder;
  const std::vector<Segment> segments = Segments(c.variant.cut);
  const BoundaryTags tags = TagsOf(segments);
  WriteMesh(folder.Path("after"), c.variant, Cells(c.variant.cut), segments, tags);
  WriteMesh(folder.Path("early"), c.variant, Cells(c.variant.cut), segments, tags,
            c.cells_before_segments);
  EXPECT_EQ(ReadFile(folder.Path("early")), ReadFile(folder.Path("after")));
}

INSTANTIATE_TEST_SUITE_P(
    boundary_lines_test, SegmentsBeforeCells,
    ::testing::Values(
        WaitingCase{"MshCellsFirst", {}, 0}, WaitingCase{"MshCellsMiddle", {}, 2},
        WaitingCase{"MshBinaryPiecesFirst", {.binary = true, .cut = true}, 0},
        // After the first red cell's three pieces.
        WaitingCase{"InpPiecesMiddle", {.format = quadmesh::MeshFormat::kInp, .cut = true}, 3}),
    test_support::CaseName());

// ---------------------------------------------------------------------------
// Segments that do not fit the mesh are the producer's fault: a logic error,
// never a file that lies.

struct RefusedCase {
  const char* name;
  Variant variant;
  std::vector<Segment> segments;  // those of Segments(variant.cut) with these in place of the last
  std::string message;
};

class RefusedSegments : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedSegments, ThrowLogicError) {
  const RefusedCase& c = GetParam();
  TempFolder folder;
  std::vector<Segment> segments = Segments(c.variant.cut);
  const BoundaryTags tags = TagsOf(segments);  // as announced
  segments.pop_back();
  segments.insert(segments.end(), c.segments.begin(), c.segments.end());
  const std::string path = folder.Path("out");
  try {
    WriteMesh(path, c.variant, Cells(c.variant.cut), segments, tags);
    FAIL() << "no error";
  } catch (const std::logic_error& error) {
    EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

INSTANTIATE_TEST_SUITE_P(
    boundary_lines_test, RefusedSegments,
    ::testing::Values(
        // (1, 0) in half pixels is no corner of whole cells.
        RefusedCase{"HalfPixelEndOfCells", {}, {{1, 0, 4, 0, 3}}, "half pixels off"},
        // (2, 0) lies between the cut pieces' corners (1, 0) and (4, 0).
        RefusedCase{"EndBetweenCorners",
                    {.format = quadmesh::MeshFormat::kInp, .cut = true},
                    {{2, 0, 4, 0, 3}},
                    "(2, 0) is no corner of the mesh"},
        RefusedCase{"EndOutsideTheMesh",
                    {.binary = true},
                    {{8, 8, 8, 10, 3}},
                    "(4, 5) is no corner of the mesh"},
        RefusedCase{"FewerThanAnnounced", {}, {}, "2/void got 2 segments, not 3"},
        RefusedCase{"MoreThanAnnounced",
                    {.cut = true},
                    {{8, 4, 8, 0, 3}, {8, 4, 8, 0, 3}},
                    "2/void got 4 segments, not 3"},
        RefusedCase{"UnknownTag", {}, {{8, 4, 8, 0, 6}}, "tag 6 of 6"}),
    test_support::CaseName());

struct LabelCase {
  const char* name;
  std::string tag;
  std::string label;
};

class BoundaryLabel : public ::testing::TestWithParam<LabelCase> {};

TEST_P(BoundaryLabel, StartsWithALetterWithoutSlash) {
  EXPECT_EQ(quadmesh::writers::AbaqusBoundaryLabel(GetParam().tag), GetParam().label);
}

INSTANTIATE_TEST_SUITE_P(boundary_lines_test, BoundaryLabel,
                         ::testing::Values(LabelCase{"Void", "1/void", "B1_VOID"},
                                           LabelCase{"TwoMaterials", "1/2", "B1_2"},
                                           LabelCase{"Border", "1/left", "B1_LEFT"},
                                           LabelCase{"OtherCharacters", "12/top-left edge",
                                                     "B12_TOP_LEFT_EDGE"},
                                           // The surface's label adds "_S": 80 at most.
                                           LabelCase{"CutAt78", "1/" + std::string(90, 'x'),
                                                     "B1_" + std::string(75, 'X')}),
                         test_support::CaseName());

}  // namespace
