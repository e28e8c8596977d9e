// --phases, --defeature and --defeature-void as a script uses them: the
// combinations refused, the help, an anti-aliased drawing's few materials,
// the summary's counts, and a raw volume.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/BmpFiles.h"
#include "tests/support/Cases.h"
#include "tests/support/ExportProgram.h"

namespace {

using quadmesh::Colour;
using test_support::ExportInAFolder;
using test_support::Outcome;
using test_support::PrintTo;

std::string Contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void Write(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The line of standard error that starts so; empty when none does.
std::string LineStarting(const std::string& text, const std::string& start) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(start, 0) == 0) return line;
  return {};
}

// The physical groups of an msh file's surfaces (dimension 2) and lines (1).
int PhysicalNames(const std::string& msh, int dimension) {
  const std::size_t at = msh.find("$PhysicalNames\n");
  if (at == std::string::npos) return 0;
  std::istringstream section(msh.substr(at + 15));
  int count = 0, found = 0;
  section >> count;
  for (int i = 0; i < count; ++i) {
    int dim = 0, tag = 0;
    std::string name;
    section >> dim >> tag >> name;
    found += dim == dimension;
  }
  return found;
}

struct RefusedCase {
  const char* name;
  std::vector<std::string> args;
  std::string complaint;
};

class RefusedPhaseOptions : public ExportInAFolder,
                            public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedPhaseOptions, NameTheMistake) {
  const RefusedCase& c = GetParam();
  Write(At("in.bmp"), test_support::SolidPicture(4, 4, 0x0000FF));
  Write(At("table.txt"), "#FF0000 1 red\n");
  std::vector<std::string> args = c.args;
  args.insert(args.end(), {"in.bmp", "out.vtk"});
  const Outcome run = Run(args);
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find(c.complaint), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(At("out.vtk")));
}

INSTANTIATE_TEST_SUITE_P(
    phases_options_test, RefusedPhaseOptions,
    ::testing::Values(
        RefusedCase{"PhasesZero", {"--phases", "0"}, "from 1 to 64, not '0'"},
        RefusedCase{"PhasesTooMany", {"--phases=65"}, "from 1 to 64, not '65'"},
        RefusedCase{"PhasesNotANumber", {"--phases", "three"}, "not 'three'"},
        RefusedCase{"PhasesTrailing", {"--phases=3x"}, "not '3x'"},
        RefusedCase{"PhasesTwice", {"--phases=3", "--phases=4"}, "given twice"},
        RefusedCase{"PhasesWithATable",
                    {"--phases=3", "--materials=table.txt"},
                    "'--phases' finds the materials itself"},
        RefusedCase{"DefeatureOne", {"--defeature", "1"}, "2 to 2147483648 pixels, not '1'"},
        RefusedCase{"DefeatureNegative", {"--defeature=-5"}, "not '-5'"},
        RefusedCase{"DefeatureTooLarge", {"--defeature=2147483649"}, "not '2147483649'"},
        RefusedCase{"DefeatureVoidAlone", {"--defeature-void"}, "needs '--defeature N'"}),
    test_support::CaseName());

TEST_F(ExportInAFolder, HelpNamesTheOptionsWithin80Columns) {
  const Outcome run = Run({"--help"});
  ASSERT_EQ(run.status, 0);
  for (const char* option : {"--phases N", "--defeature N", "--defeature-void"})
    EXPECT_NE(run.out.find("  " + std::string(option)), std::string::npos) << option;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

// A disc, a rectangle and a triangle on white, each pixel the mean of 4 x 4
// samples: an editor's anti-aliased drawing.
Colour Drawing(std::int32_t x, std::int32_t y) {
  int sum[3] = {0, 0, 0};
  for (int sy = 0; sy < 4; ++sy)
    for (int sx = 0; sx < 4; ++sx) {
      const double u = x + (sx + 0.5) / 4, v = y + (sy + 0.5) / 4;
      Colour c = 0xFFFFFF;
      if (std::hypot(u - 20, v - 20) < 13)
        c = 0x1E28C8;  // red
      else if (u > 36 && u < 58 && v > 10 && v < 28)
        c = 0xC83C1E;  // blue
      else if (v > 35 && v < 61 && std::fabs(u - 32) < (v - 35) * 0.8)
        c = 0x3CA028;  // green
      for (int ch = 0; ch < 3; ++ch) sum[ch] += (c >> (8 * ch)) & 0xFF;
    }
  return (sum[0] + 8) / 16 | ((sum[1] + 8) / 16) << 8 | ((sum[2] + 8) / 16) << 16;
}

TEST_F(ExportInAFolder, AntiAliasedDrawingGivesItsPhases) {
  Write(At("drawing.bmp"), test_support::Bmp24(64, 64, Drawing));
  const Outcome plain = Run({"--boundaries", "drawing.bmp", "plain.msh"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_GT(PhysicalNames(Contents(At("plain.msh")), 2), 10);  // a material a blend
  const Outcome run = Run({"--boundaries", "--phases", "4", "drawing.bmp", "out.msh"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string msh = Contents(At("out.msh"));
  EXPECT_EQ(PhysicalNames(msh, 2), 4);
  // Each shape touches the white (1/4, 2/4, 3/4), and the white the border.
  EXPECT_EQ(PhysicalNames(msh, 1), 4);
  EXPECT_NE(LineStarting(run.err, "quadmesh-export: ").find(", 4 phases"), std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("anti-aliased"), std::string::npos) << run.err;
}

// 16 x 16 red with three lone blue pixels and a green block of 2 x 2: all
// four are smaller than 5 pixels, so the picture is one red cell.
Colour Flecks(std::int32_t x, std::int32_t y) {
  if ((x == 3 && y == 3) || (x == 12 && y == 5) || (x == 0 && y == 15)) return 0xFF0000;
  if (x >= 8 && x < 10 && y >= 10 && y < 12) return 0x00FF00;
  return 0x0000FF;
}

struct DefeatureCase {
  const char* name;
  std::vector<std::string> args;
  std::string summary;  // what the summary line must hold
};

class DefeatureSummary : public ExportInAFolder,
                         public ::testing::WithParamInterface<DefeatureCase> {};

TEST_P(DefeatureSummary, CountsTheRegionsFilled) {
  const DefeatureCase& c = GetParam();
  Write(At("flecks.bmp"), test_support::Bmp24(16, 16, Flecks));
  std::vector<std::string> args = c.args;
  args.insert(args.end(), {"flecks.bmp", "out.vtk"});
  const Outcome run = Run(args);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(LineStarting(run.err, "quadmesh-export: ").find(c.summary), std::string::npos)
      << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    phases_options_test, DefeatureSummary,
    ::testing::Values(
        DefeatureCase{"AllFlecksGone", {"--defeature", "5"}, "1 cells, "},
        DefeatureCase{
            "CountedInTheSummary",
            {"--defeature=5", "--materials"},
            "1 cells, 4 points, 238 bytes written to out.vtk, 4 small regions filled (7 pixels)"},
        DefeatureCase{
            "BlockKeptAtItsSize", {"--defeature", "4"}, "3 small regions filled (3 pixels)"},
        DefeatureCase{"WithPhases",
                      {"--phases", "3", "--defeature", "5"},
                      "3 phases, 4 small regions filled (7 pixels)"}),
    test_support::CaseName());

// A raw volume of two labels with lone voxels of a third, and noise.
TEST_F(ExportInAFolder, RawVolumeWithPhasesAndDefeature) {
  std::string voxels;
  for (int z = 0; z < 8; ++z)
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        // A bright fleck in the dark half and a dark one in the bright half:
        // each is of the other phase, a region of one voxel.
        const bool bright_fleck = x == 2 && y == 2 && z == 2;
        const bool dark_fleck = x == 5 && y == 6 && z == 1;
        const int noise = (x * 5 + y * 3 + z) % 7 - 3;
        voxels += static_cast<char>(bright_fleck ? 200
                                    : dark_fleck ? 20
                                                 : (x < 4 ? 60 : 120) + noise);
      }
  Write(At("v.raw"), voxels);
  const Outcome run =
      Run({"--raw", "8x8x8:u8", "--phases", "2", "--defeature", "2", "v.raw", "out.vtk"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string summary = LineStarting(run.err, "quadmesh-export: ");
  EXPECT_NE(summary.find("8 cells, "), std::string::npos) << run.err;
  EXPECT_NE(summary.find(", 2 phases, 2 small regions filled (2 voxels)"), std::string::npos)
      << run.err;
}

}  // namespace
