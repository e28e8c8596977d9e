// quadmesh-export run as a separate process, the way scripts use it: its files,
// its stdout, its stderr and its exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/ConsoleView.h"
#include "pictures/PictureFile.h"
#include "pictures/PictureReader.h"
#include "pictures/TBitmap.h"
#include "tests/support/Colours.h"
#include "tests/support/ExportProgram.h"
#include "tests/support/TestSupport.h"
#include "window/MeshExport.h"

namespace fs = std::filesystem;
using TColor = quadmesh::Colour;
using test_support::Bmp24;
using test_support::CaseName;
using test_support::ColourAt;
using test_support::CornerPicture;
using test_support::kBlack;
using test_support::kBlue;
using test_support::kGreen;
using test_support::kRed;
using test_support::kWhite;
using test_support::Outcome;
using test_support::ReadFile;
using test_support::RunExport;
using test_support::ScratchFolder;
using test_support::ShellQuoted;
using test_support::SolidPicture;
using test_support::SummaryLine;
using test_support::WindowOnPicture;
using test_support::WriteFile;

namespace {

// The tables' cases show as their names in listings and failure messages.
using test_support::PrintTo;

constexpr TColor kYellow = 0x00FFFF;

const std::string kTryHelp = "Try 'quadmesh-export --help'.\n";
const std::string kSizeLine = std::string(kSizeMessage) + "\n";

// The refusal of a picture that is not square with a side 2^k: the window's
// message, then the file, its size and the way forward.
std::string Refusal(const std::string& name, int width, int height) {
  return kSizeLine + "quadmesh-export: " + name + " is " + std::to_string(width) + " x " +
         std::to_string(height) +
         " pixels, not a square of side 2, 4, 8, ... 65536; --pad places it in the smallest "
         "such square\n";
}

// A scratch folder with a "work" folder in it for the program to run in.
class CliTest : public ::testing::Test {
 protected:
  CliTest() : work_(scratch_.Path() / "work") { fs::create_directory(work_); }

  Outcome Run(const std::vector<std::string>& args, const std::string& limits = "") {
    return RunExport(work_, scratch_.Path(), args, limits);
  }
  const fs::path& Work() const { return work_; }
  const fs::path& Scratch() const { return scratch_.Path(); }

  // Every path under the work folder with its contents ("<dir>" for a folder).
  std::map<std::string, std::string> Listing() const {
    std::map<std::string, std::string> listing;
    for (const auto& entry : fs::recursive_directory_iterator(work_))
      listing[fs::relative(entry.path(), work_).string()] =
          entry.is_directory() ? "<dir>" : ReadFile(entry.path());
    return listing;
  }

 private:
  ScratchFolder scratch_;
  fs::path work_;
};

// Named after the test program, so that `ctest -R cli_test` selects every case.
using cli_test = CliTest;

// What the window's "rekurzia" button writes for this picture.
std::string WindowExport(const std::string& bmp) {
  WindowOnPicture window(&bmp);
  window.Form().Button2Click();
  return ReadFile(window.Folder().Path() / kMeshFileName);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// ---------------------------------------------------------------------------
// Names: the defaults, and files named on the command line.

TEST_F(cli_test, DefaultNamesReadTestBmpAndWriteParatestVtkInTheWorkingFolder) {
  const std::string bmp = CornerPicture();
  WriteFile(Work() / "test.bmp", bmp);
  const Outcome run = Run({});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "4\n");
  ASSERT_TRUE(fs::exists(Work() / "paratest.vtk"));
  EXPECT_EQ(run.err, SummaryLine(Work() / "paratest.vtk", "paratest.vtk"));
  EXPECT_EQ(ReadFile(Work() / "paratest.vtk"), WindowExport(bmp));
  // Nothing else: no temporary file, no preview unless asked for.
  EXPECT_EQ(Listing().size(), 2u);
}

// The arrays wait in spool files beside the output while the scan runs: none
// may be left behind, whatever the variant.
TEST_F(cli_test, FormatVtuWritesParatestVtuAndLeavesNoSpoolFile) {
  WriteFile(Work() / "test.bmp", CornerPicture());
  for (const char* compression : {"zlib", "lz4", "none"}) {
    const Outcome run =
        Run({"--format", "vtu", "--compress", compression, "--shared-points", "--cell-colors"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string vtu = ReadFile(Work() / "paratest.vtu");
    EXPECT_EQ(vtu.rfind("<?xml version=\"1.0\"?>\n<VTKFile type=\"UnstructuredGrid\"", 0), 0u)
        << compression;
    EXPECT_EQ(vtu.substr(vtu.size() - 11), "</VTKFile>\n");
    EXPECT_EQ(Listing().size(), 2u) << compression;  // test.bmp and paratest.vtu
  }
}

// Standard output has no folder: the spool files go to $TMPDIR, and one that
// cannot be made there is told in the message (standard output named first), before
// anything is written.
TEST_F(cli_test, VtuToStandardOutputSpoolsInTmpdir) {
  WriteFile(Work() / "test.bmp", CornerPicture());
  const Outcome run = Run({"--format", "vtu", "--shared-points", "test.bmp", "-"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.rfind("<?xml", 0), 0u);
  EXPECT_EQ(run.out.substr(run.out.size() - 11), "</VTKFile>\n");
  // The count goes to stderr when the mesh takes stdout, before the summary.
  EXPECT_EQ(run.err, "4\nquadmesh-export: 3 cells, 8 points, " + std::to_string(run.out.size()) +
                         " bytes written to standard output\n");

  const std::string missing = (Scratch() / "missing").string();
  const Outcome refused =
      Run({"--format", "vtu", "test.bmp", "-"}, "TMPDIR=" + ShellQuoted(missing));
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err.rfind("Cannot write to standard output. ", 0), 0u) << refused.err;
  EXPECT_NE(refused.err.find("No such file or directory (creating a temporary file in " + missing +
                             ")\n"),
            std::string::npos)
      << refused.err;
}

struct NamedCase {
  const char* name;
  std::string input;  // where the picture is put
  std::vector<std::string> args;
  std::string output;   // where the mesh must appear
  std::string preview;  // where a preview must appear, if any
};

class NamedFiles : public CliTest, public ::testing::WithParamInterface<NamedCase> {};

TEST_P(NamedFiles, ReadAndWriteTheFilesNamed) {
  const NamedCase& c = GetParam();
  fs::create_directories(Work() / "pics");
  fs::create_directories(Work() / "out");
  const std::string bmp = Bmp24(4, 4, test_support::RandomPicture(7, 3));
  WriteFile(Work() / c.input, bmp);
  const Outcome run = Run(c.args);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "16\n");
  ASSERT_TRUE(fs::is_regular_file(Work() / c.output));
  EXPECT_EQ(run.err, SummaryLine(Work() / c.output, c.output));
  EXPECT_EQ(ReadFile(Work() / c.output), WindowExport(bmp));
  std::set<std::string> expected{"pics", "out", c.input, c.output};
  if (!c.preview.empty()) {
    EXPECT_EQ(quadmesh::pictures::LoadBitmapFile((Work() / c.preview).string(),
                                                 quadmesh::pictures::PictureReading::kPrivateCopy)
                  .Width(),
              834);
    expected.insert(c.preview);
  }
  std::set<std::string> found;
  for (const auto& [path, contents] : Listing()) found.insert(path);
  EXPECT_EQ(found, expected);
}

INSTANTIATE_TEST_SUITE_P(
    cli_test, NamedFiles,
    ::testing::Values(
        NamedCase{"InputOnly", "pics/a.bmp", {"pics/a.bmp"}, "paratest.vtk", ""},
        NamedCase{"InputAndOutput", "pics/a.bmp", {"pics/a.bmp", "out/b.vtk"}, "out/b.vtk", ""},
        NamedCase{"OptionsAfterNames",
                  "a.bmp",
                  {"a.bmp", "b.vtk", "--preview", "p.bmp"},
                  "b.vtk",
                  "p.bmp"},
        NamedCase{"PreviewWithEquals", "test.bmp", {"--preview=p.bmp"}, "paratest.vtk", "p.bmp"},
        NamedCase{
            "PreviewNameInCapitals", "test.bmp", {"--preview", "P.BMP"}, "paratest.vtk", "P.BMP"},
        NamedCase{
            "DashedNamesAfterDoubleDash", "-a.bmp", {"--", "-a.bmp", "-b.vtk"}, "-b.vtk", ""}),
    CaseName());

// ---------------------------------------------------------------------------
// Failures: each exit status with its exact message, and nothing written.

struct FailureCase {
  const char* name;
  std::map<std::string, std::string> files;  // put in the work folder first
  std::vector<std::string> args;
  int status;
  std::string out;
  std::string err;
};

class Failures : public CliTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(Failures, ExitStatusAndMessageAndTheEarlierFilesUntouched) {
  const FailureCase& c = GetParam();
  fs::create_directory(Work() / "outdir");
  WriteFile(Work() / "outdir" / "inside.txt", "kept");
  WriteFile(Work() / "paratest.vtk", "an earlier mesh");
  for (const auto& [name, bytes] : c.files) WriteFile(Work() / name, bytes);
  const auto before = Listing();
  const Outcome run = Run(c.args);
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.out, c.out);
  EXPECT_EQ(run.err, c.err);
  // No new file (no temporary "NAME.XXXXXX" left behind), no changed file.
  EXPECT_EQ(Listing(), before);
}

const std::string kShortBmp = SolidPicture(4, 4, kRed).substr(0, 60);

// The second line for a file of no format the program reads, after its name.
const std::string kNotAPicture =
    "is not a picture this program reads (BMP, PNG, TIFF, PBM/PGM/PPM/PAM, JPEG)\n";

INSTANTIATE_TEST_SUITE_P(
    cli_test, Failures,
    ::testing::Values(
        FailureCase{
            "NoTestBmp", {}, {}, 2, "", "Cannot open file test.bmp. No such file or directory.\n"},
        FailureCase{"NamedInputMissing",
                    {},
                    {"nope.bmp"},
                    2,
                    "",
                    "Cannot open file nope.bmp. No such file or directory.\n"},
        FailureCase{
            "InputIsAFolder",
            {},
            {"outdir"},
            2,
            "",
            "outdir is a folder, read as a volume's slices, but it holds no picture files (" +
                quadmesh::pictures::ReadableFormatsList() + ")\n"},
        FailureCase{"NotABmp",
                    {{"test.bmp", std::string(100, 'x')}},
                    {},
                    2,
                    "",
                    "Bitmap image is not valid.\ntest.bmp " + kNotAPicture},
        FailureCase{"ShortBmp", {{"test.bmp", kShortBmp}}, {}, 2, "", "Stream read error.\n"},
        FailureCase{"NotSquare",
                    {{"test.bmp", SolidPicture(4, 2, kRed)}},
                    {},
                    1,
                    "",
                    Refusal("test.bmp", 4, 2)},
        FailureCase{"TallNotSquare",
                    {{"test.bmp", SolidPicture(2, 4, kRed)}},
                    {},
                    1,
                    "",
                    Refusal("test.bmp", 2, 4)},
        FailureCase{"SquareNotPowerOfTwo",
                    {{"test.bmp", SolidPicture(6, 6, kRed)}},
                    {},
                    1,
                    "",
                    Refusal("test.bmp", 6, 6)},
        FailureCase{"ThreeByThree",
                    {{"test.bmp", SolidPicture(3, 3, kRed)}},
                    {},
                    1,
                    "",
                    Refusal("test.bmp", 3, 3)},
        FailureCase{"OneByOne",
                    {{"test.bmp", SolidPicture(1, 1, kRed)}},
                    {},
                    1,
                    "",
                    Refusal("test.bmp", 1, 1)},
        // The size is known from the header: the rows are never read.
        FailureCase{"RefusedFromTheHeaderAlone",
                    {{"test.bmp", SolidPicture(8, 4, kRed).substr(0, 60)}},
                    {},
                    1,
                    "",
                    Refusal("test.bmp", 8, 4)},
        FailureCase{"PaddedStillNoLargerThan65536",
                    {{"w.bmp", SolidPicture(65537, 1, kRed).substr(0, 60)}},
                    {"--pad", "w.bmp"},
                    1,
                    "",
                    kSizeLine + "quadmesh-export: w.bmp is 65537 x 1 pixels, larger than the "
                                "65536 x 65536 it may be\n"},
        FailureCase{"OutputIsTheInput",
                    {{"p.bmp", CornerPicture()}},
                    {"p.bmp", "p.bmp"},
                    2,
                    "",
                    "quadmesh-export: 'p.bmp' and 'p.bmp' are the same file\n"},
        FailureCase{"OutputIsTheInputByAnotherName",
                    {{"p.bmp", CornerPicture()}},
                    {"p.bmp", "./outdir/../p.bmp", "--format=vtk"},
                    2,
                    "",
                    "quadmesh-export: 'p.bmp' and './outdir/../p.bmp' are the same file\n"},
        FailureCase{"PreviewIsTheInput",
                    {{"p.bmp", CornerPicture()}},
                    {"p.bmp", "o.vtk", "--preview", "p.bmp"},
                    2,
                    "",
                    "quadmesh-export: 'p.bmp' and 'p.bmp' are the same file\n"},
        FailureCase{"PreviewIsTheOutputNotYetThere",
                    {{"p.bmp", CornerPicture()}},
                    {"p.bmp", "new.bmp", "--preview", "new.bmp"},
                    2,
                    "",
                    "quadmesh-export: 'new.bmp' and 'new.bmp' are the same file\n"},
        // The window reads an empty file as an empty picture, which it then refuses.
        FailureCase{"EmptyFile",
                    {{"test.bmp", ""}},
                    {},
                    1,
                    "",
                    kSizeLine + "quadmesh-export: test.bmp holds no picture (0 x 0 pixels)\n"},
        FailureCase{"RefusedWithNamedOutput",
                    {{"in.bmp", SolidPicture(8, 4, kRed)}},
                    {"in.bmp", "out.vtk"},
                    1,
                    "",
                    Refusal("in.bmp", 8, 4)},
        // The refinement options' values are checked before anything is read.
        FailureCase{"MaxCellNotAPowerOfTwo",
                    {{"test.bmp", CornerPicture()}},
                    {"--max-cell", "3"},
                    2,
                    "",
                    "quadmesh-export: the largest cell must be a power of two from 1 to 65536, "
                    "not '3'\nTry 'quadmesh-export --help'.\n"},
        FailureCase{"MaxCellAbove65536",
                    {{"test.bmp", CornerPicture()}},
                    {"--max-cell=131072"},
                    2,
                    "",
                    "quadmesh-export: the largest cell must be a power of two from 1 to 65536, "
                    "not '131072'\nTry 'quadmesh-export --help'.\n"},
        FailureCase{"MaxCellWithoutValue",
                    {{"test.bmp", CornerPicture()}},
                    {"--max-cell"},
                    2,
                    "",
                    "quadmesh-export: option '--max-cell' needs a value (1, 2, 4, ... 65536)\n"
                    "Try 'quadmesh-export --help'.\n"},
        FailureCase{
            "UnknownBalance",
            {{"test.bmp", CornerPicture()}},
            {"--balance=diagonal"},
            2,
            "",
            "quadmesh-export: unknown balance 'diagonal' for '--balance' (face, edge or corner)\n"
            "Try 'quadmesh-export --help'.\n"},
        FailureCase{"UnknownConformingKind",
                    {{"test.bmp", CornerPicture()}},
                    {"--conforming", "hexagon"},
                    2,
                    "",
                    "quadmesh-export: unknown kind 'hexagon' for '--conforming' (tri, quad or "
                    "mixed)\n"
                    "Try 'quadmesh-export --help'.\n"},
        // tet and hex name a volume's cells: a picture has none of them.
        FailureCase{"VolumeConformingKindOnAPicture",
                    {{"test.bmp", CornerPicture()}},
                    {"--conforming", "tet"},
                    2,
                    "",
                    "quadmesh-export: '--conforming tet' and 'hex' are for volumes: a picture "
                    "takes tri, quad or mixed\n"},
        FailureCase{"OutputInAMissingFolder",
                    {{"test.bmp", CornerPicture()}},
                    {"test.bmp", "nodir/out.vtk"},
                    2,
                    "",
                    "Cannot create file nodir/out.vtk. No such file or directory.\n"},
        // The output is opened before the scan, so nothing is scanned in vain.
        FailureCase{"OutputIsAFolder",
                    {{"test.bmp", CornerPicture()}},
                    {"test.bmp", "outdir"},
                    2,
                    "",
                    "Cannot create file outdir. Is a directory.\n"},
        FailureCase{"OutputIsAFolderWithSlash",
                    {{"test.bmp", CornerPicture()}},
                    {"test.bmp", "outdir/"},
                    2,
                    "",
                    "Cannot create file outdir/. Is a directory.\n"}),
    CaseName());

// ---------------------------------------------------------------------------
// Streams: standard input and pipes are read up to the picture's own end, in
// memory that grows with what arrives.

struct StreamCase {
  const char* name;
  std::string input;  // written as "in" in the work folder first
  std::string shell;  // run before the command, in its shell: limits, redirections
  std::vector<std::string> args;
  int status;
  std::string err;  // on failure; a success prints the summary line, and its mesh is the window's
};

class Streams : public CliTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(Streams, AreReadUpToThePicturesEnd) {
  const StreamCase& c = GetParam();
#if defined(__SANITIZE_ADDRESS__)
  if (c.shell.find("ulimit -v") != std::string::npos)
    GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#endif
  WriteFile(Work() / "in", c.input);
  const Outcome run = Run(c.args, c.shell);
  EXPECT_EQ(run.status, c.status);
  if (c.status == 0) {
    EXPECT_EQ(run.err, SummaryLine(Work() / "o.vtk", "o.vtk"));
    EXPECT_EQ(ReadFile(Work() / "o.vtk"), WindowExport(c.input));
  } else {
    EXPECT_EQ(run.err, c.err);
    EXPECT_FALSE(fs::exists(Work() / "o.vtk"));
  }
}

const std::string kNotAPictureText = "hello, this is not a picture\n";

INSTANTIATE_TEST_SUITE_P(
    cli_test, Streams,
    ::testing::Values(
        // The stream's memory grows with what arrives: nothing large is set aside first.
        StreamCase{"StandardInputUnderATightAddressSpaceLimit",
                   CornerPicture(),
                   "ulimit -v 1000000; exec < in;",
                   {"-", "o.vtk"},
                   0,
                   ""},
        // Reading stops where the header says the picture ends: the 2 GB that
        // follow are never read, so they neither take memory nor time.
        StreamCase{"PictureFollowedByTwoGigabytesOfZeros",
                   CornerPicture(),
                   "ulimit -v 1000000; (cat in; head -c 2000000000 /dev/zero) |",
                   {"-", "o.vtk"},
                   0,
                   ""},
        StreamCase{"PictureFollowedByEndlessZeros",
                   CornerPicture(),
                   "(cat in; cat /dev/zero) |",
                   {"-", "o.vtk"},
                   0,
                   ""},
        StreamCase{"NotAPictureOnStandardInput",
                   kNotAPictureText,
                   "exec < in;",
                   {"-", "o.vtk"},
                   2,
                   "Bitmap image is not valid.\nstandard input " + kNotAPicture},
        // A file that says it is empty but gives bytes when read is read as cat reads it.
        StreamCase{"ProcFileIsReadAsAStream",
                   "",
                   "",
                   {"/proc/self/status", "o.vtk"},
                   2,
                   "Bitmap image is not valid.\n/proc/self/status " + kNotAPicture}),
    CaseName());

// "--materials=-" reads the table from standard input, which then cannot hold
// the picture too.
TEST_F(cli_test, MaterialTableFromStandardInput) {
  WriteFile(Work() / "test.bmp", SolidPicture(2, 2, kRed));
  WriteFile(Scratch() / "table.txt", "#FF0000 4 hot\n");
  const std::string table_in = "exec < " + ShellQuoted((Scratch() / "table.txt").string()) + ";";
  Outcome run = Run({"--materials=-", "test.bmp", "o.msh"}, table_in);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(ReadFile(Work() / "o.msh").find("2 4 \"hot\"\n"), std::string::npos);

  run = Run({"--materials=-", "-", "o.msh"}, table_in);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "quadmesh-export: the picture and the material table cannot both be read from "
            "standard input\n" +
                kTryHelp);

  run = Run({"--materials=-", "test.bmp", "o.msh"}, "exec < /dev/null;");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "standard input: it lists no material.\n");
}

// With '-' as INPUT or OUTPUT, a message names the standard stream, not '-'.
TEST_F(cli_test, MessagesNameTheStandardStreams) {
  WriteFile(Work() / "test.bmp", CornerPicture());
  Outcome run = Run({"test.bmp", "-"}, "exec > /dev/full;");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err.rfind("Cannot write to standard output. ", 0), 0u) << run.err;

  run = Run({"-", "test.bmp"}, "exec < test.bmp;");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "quadmesh-export: standard input and 'test.bmp' are the same file\n");

  run = Run({"test.bmp", "-"}, "exec >> test.bmp;");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "quadmesh-export: 'test.bmp' and standard output are the same file\n");
  EXPECT_EQ(ReadFile(Work() / "test.bmp"), CornerPicture());
}

// The mesh and its preview are replaced together or not at all.
TEST_F(cli_test, PreviewThatCannotBeWrittenKeepsTheEarlierMeshToo) {
  WriteFile(Work() / "test.bmp", CornerPicture());
  WriteFile(Work() / "paratest.vtk", "an earlier mesh");
  const auto before = Listing();
  const Outcome run = Run({"--preview", "nodir/p.bmp"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");  // the count is printed only for files committed
  EXPECT_EQ(run.err, "Cannot create file nodir/p.bmp. No such file or directory.\n");
  EXPECT_EQ(Listing(), before);
}

// A write that fails part way (here the file size limit) must not replace the earlier file.
TEST_F(cli_test, WriteFailingHalfWayKeepsTheEarlierOutput) {
  WriteFile(Work() / "test.bmp", Bmp24(64, 64, test_support::RandomPicture(3, 5)));
  WriteFile(Work() / "out.vtk", "an earlier mesh");
  const auto before = Listing();
  // Ignored, SIGXFSZ stays ignored in the program, whose write then fails with EFBIG.
  const Outcome run = Run({"test.bmp", "out.vtk"}, "trap '' XFSZ; ulimit -f 1;");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Cannot create file out.vtk. File too large.\n");
  EXPECT_EQ(Listing(), before);
}

// The same when only the cells, written on a thread of their own beyond the
// points, meet the limit: the points end below it, the cells cross it.
TEST_F(cli_test, WriteFailingOnTheCellsThreadKeepsTheEarlierOutput) {
  WriteFile(Work() / "test.bmp", Bmp24(256, 256, test_support::RandomPicture(3, 5)));
  ASSERT_EQ(Run({"test.bmp", "whole.vtk"}).status, 0);
  const std::string whole = ReadFile(Work() / "whole.vtk");
  const std::size_t cells_at = whole.find("\r\nCELLS ");
  ASSERT_NE(cells_at, std::string::npos);
  fs::remove(Work() / "whole.vtk");
  WriteFile(Work() / "out.vtk", "an earlier mesh");
  const auto before = Listing();
  const std::size_t limit_kib = (cells_at + 2) / 1024 + 1;  // past the points' last CR LF
  ASSERT_LT(limit_kib * 1024, whole.size());
  const Outcome run =
      Run({"test.bmp", "out.vtk"}, "trap '' XFSZ; ulimit -f " + std::to_string(limit_kib) + ";");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Cannot create file out.vtk. File too large.\n");
  EXPECT_EQ(Listing(), before);
}

// ---------------------------------------------------------------------------
// The command line.

struct CommandLineCase {
  const char* name;
  std::vector<std::string> args;
  std::string complaint;    // a word the message must name
  std::string absent = "";  // one it must not, when given
};

class BadCommandLines : public CliTest, public ::testing::WithParamInterface<CommandLineCase> {};

TEST_P(BadCommandLines, AreRefusedWithAMessageAndAHint) {
  const CommandLineCase& c = GetParam();
  // A picture is there, so a command line wrongly taken as fine would export it.
  WriteFile(Work() / "test.bmp", CornerPicture());
  const Outcome run = Run(c.args);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  const auto lines = Lines(run.err);
  ASSERT_EQ(lines.size(), 2u) << run.err;
  EXPECT_EQ(lines[0].rfind("quadmesh-export: ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(c.complaint), std::string::npos) << lines[0];
  if (!c.absent.empty()) {
    EXPECT_EQ(lines[0].find(c.absent), std::string::npos) << lines[0];
  }
  EXPECT_EQ(lines[1] + "\n", kTryHelp);
  EXPECT_EQ(Listing().size(), 1u);  // only test.bmp
}

INSTANTIATE_TEST_SUITE_P(
    cli_test, BadCommandLines,
    ::testing::Values(
        CommandLineCase{"UnknownLongOption", {"--bogus"}, "--bogus"},
        CommandLineCase{"UnknownShortOption", {"-x"}, "-x"},
        CommandLineCase{"TooManyNames", {"a.bmp", "b.vtk", "c"}, "too many"},
        // A table written apart from --materials is taken for the picture; a
        // file there (any file: test.bmp) was meant as the table.
        CommandLineCase{"MaterialsTableApart",
                        {"--materials", "test.bmp", "a.bmp", "b.vtk"},
                        "too many arguments: did you mean '--materials=test.bmp'?"},
        CommandLineCase{"MaterialsThenNoFile",
                        {"--materials", "phases.txt", "a.bmp", "b.vtk"},
                        "too many arguments",
                        "--materials="},
        CommandLineCase{"PreviewWithoutName", {"--preview"}, "--preview"},
        CommandLineCase{"PreviewNotBmpOrPng", {"--preview", "p.gif"}, ".bmp or .png"},
        CommandLineCase{"PreviewWithEqualsNotBmp", {"--preview=p.jpg"}, ".bmp"},
        CommandLineCase{"PreviewEmptyName", {"--preview="}, ".bmp"},
        CommandLineCase{"PreviewBmpNotAtTheEnd", {"--preview", "p.bmp.txt"}, ".bmp"},
        CommandLineCase{"FormatWithoutValue", {"--format"}, "--format"},
        CommandLineCase{"UnknownFormat", {"--format", "vtp"}, "'vtp'"},
        CommandLineCase{"FormatInCapitals", {"--format=VTU"}, "'VTU'"},
        CommandLineCase{"CompressWithoutValue", {"--format", "vtu", "--compress"}, "--compress"},
        CommandLineCase{"UnknownCompression", {"--format=vtu", "--compress=gzip"}, "'gzip'"},
        CommandLineCase{"CompressForTheLegacyText", {"--compress", "zlib"}, "--format vtu"},
        CommandLineCase{"AppendedForTheLegacyText", {"--appended"}, "--format vtu"},
        CommandLineCase{"AppendedForAVtkName", {"--appended", "a.bmp", "a.vtk"}, "vtu"},
        CommandLineCase{"CompressForAVtkName", {"--compress=lz4", "a.bmp", "a.vtk"}, "vtu"},
        CommandLineCase{"SharedPointsMisspelt", {"--shared-point"}, "--shared-point"},
        CommandLineCase{
            "FormatContradictsTheName", {"--format", "vtu", "a.bmp", "a.vtk"}, "contradicts"},
        CommandLineCase{"FormatContradictsTheNameInCapitals",
                        {"--format=vtk", "a.bmp", "A.VTU"},
                        "contradicts"},
        CommandLineCase{"PreviewScaleWithoutPreview", {"--preview-scale", "2"}, "--preview FILE"},
        CommandLineCase{"PreviewScaleZero", {"--preview", "p.png", "--preview-scale=0"}, "1 to 6"},
        CommandLineCase{
            "PreviewScaleSeven", {"--preview", "p.png", "--preview-scale", "7"}, "1 to 6"},
        CommandLineCase{
            "PreviewScaleMissing", {"--preview", "p.png", "--preview-scale"}, "--preview-scale"}),
    CaseName());

struct InfoCase {
  const char* name;
  std::vector<std::string> args;
  std::string first_line;
};

class InfoOptions : public CliTest, public ::testing::WithParamInterface<InfoCase> {};

TEST_P(InfoOptions, PrintOnStdoutAndExportNothing) {
  const InfoCase& c = GetParam();
  WriteFile(Work() / "test.bmp", CornerPicture());
  const Outcome run = Run(c.args);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  ASSERT_FALSE(Lines(run.out).empty());
  EXPECT_EQ(Lines(run.out)[0], c.first_line);
  EXPECT_EQ(Listing().size(), 1u);  // only test.bmp
}

INSTANTIATE_TEST_SUITE_P(
    cli_test, InfoOptions,
    ::testing::Values(
        InfoCase{"Help", {"--help"}, "Usage: quadmesh-export [options] [INPUT [OUTPUT]]"},
        InfoCase{"ShortHelp", {"-h"}, "Usage: quadmesh-export [options] [INPUT [OUTPUT]]"},
        InfoCase{"HelpWithOtherOptions",
                 {"--cell-colors", "--help", "in.bmp"},
                 "Usage: quadmesh-export [options] [INPUT [OUTPUT]]"},
        InfoCase{"Version", {"--version"}, "quadmesh-export 1.0.0"}),
    CaseName());

TEST_F(cli_test, VersionIsTheOnlyLine) {
  EXPECT_EQ(Run({"--version"}).out, "quadmesh-export 1.0.0\n");
}

TEST_F(cli_test, HelpNamesEveryOption) {
  const std::string help = Run({"--help"}).out;
  for (const char* option :
       {"--preview", "--cell-colors", "--format", "vtu", "--compress", "lz4", "--appended",
        "--shared-points", "--y-up", "--elements", "--help", "--version"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
}

// ---------------------------------------------------------------------------
// The file is the window's, byte for byte. The two share the merge rule, so
// this guards the writing; the rule itself is checked against the quadtree's
// definition in quadtree_test.

struct PictureCase {
  const char* name;
  int side;
  ColourAt colour;
};

class SameFileAsTheWindow : public CliTest, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(SameFileAsTheWindow, ForThisPicture) {
  const PictureCase& c = GetParam();
  const std::string bmp = Bmp24(c.side, c.side, c.colour);
  WriteFile(Work() / "test.bmp", bmp);
  const Outcome run = Run({});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, std::to_string(c.side * c.side) + "\n");
  const std::string empty_warning =
      "quadmesh-export: warning: the mesh is empty: test.bmp has no non-black pixel\n";
  const std::string summary = SummaryLine(Work() / "paratest.vtk", "paratest.vtk");
  const bool empty = summary.find(" 0 cells,") != std::string::npos;
  EXPECT_EQ(run.err, summary + (empty ? empty_warning : ""));
  const std::string window = WindowExport(bmp);
  ASSERT_FALSE(window.empty());
  EXPECT_EQ(ReadFile(Work() / "paratest.vtk"), window);
}

ColourAt Random(std::uint32_t seed, int palette) {
  return test_support::RandomPicture(seed, palette);
}

INSTANTIATE_TEST_SUITE_P(
    cli_test, SameFileAsTheWindow,
    ::testing::Values(
        PictureCase{"TwoByTwoUpperLeftBlack", 2, test_support::UpperLeftBlack},
        PictureCase{"OneColour", 8, [](std::int32_t, std::int32_t) { return kGreen; }},
        PictureCase{"AllBlack", 4, [](std::int32_t, std::int32_t) { return kBlack; }},
        PictureCase{"Checkerboard", 16,
                    [](std::int32_t x, std::int32_t y) { return (x + y) % 2 ? kBlue : kWhite; }},
        PictureCase{"RandomTwoColours4", 4, Random(1, 2)},
        PictureCase{"RandomThreeColours8", 8, Random(2, 3)},
        PictureCase{"RandomFourColours16", 16, Random(3, 4)},
        PictureCase{"RandomTwoColours32", 32, Random(4, 2)},
        PictureCase{"RandomSixColours64", 64, Random(5, 6)},
        PictureCase{"RandomThreeColours64", 64, Random(6, 3)},
        // Enough cells for the command to write the cells beside the points.
        PictureCase{"RandomEightColours256", 256, Random(7, 8)}),
    CaseName());

// A file the command writes out of order (the cells on a second thread, from
// where the points will end, measured in the count pass) holds the bytes of
// the same export written in order, as to the standard output.
struct WrittenAheadCase {
  const char* name;
  std::int32_t width, height;
  std::vector<std::string> options;
};

class WrittenAhead : public CliTest, public ::testing::WithParamInterface<WrittenAheadCase> {};

TEST_P(WrittenAhead, SameBytesAsWrittenInOrder) {
  const WrittenAheadCase& c = GetParam();
  WriteFile(Work() / "test.bmp", Bmp24(c.width, c.height, Random(8, 5)));
  std::vector<std::string> args = c.options;
  args.insert(args.end(), {"test.bmp", "out.vtk"});
  const Outcome to_file = Run(args);
  ASSERT_EQ(to_file.status, 0) << to_file.err;
  args.back() = "-";
  const Outcome in_order = Run(args);
  ASSERT_EQ(in_order.status, 0) << in_order.err;
  EXPECT_EQ(ReadFile(Work() / "out.vtk"), in_order.out);
}

INSTANTIATE_TEST_SUITE_P(
    cli_test, WrittenAhead,
    ::testing::Values(WrittenAheadCase{"Plain", 256, 256, {}},
                      WrittenAheadCase{"YUp", 256, 256, {"--y-up"}},
                      // Cell data after the cells, written once the stream is past them.
                      WrittenAheadCase{"CellColours", 256, 256, {"--cell-colors"}},
                      WrittenAheadCase{"Materials", 256, 256, {"--materials"}},
                      WrittenAheadCase{"LargestCell", 256, 256, {"--max-cell", "1"}},
                      // y flipped within the picture's own height, not the square's.
                      WrittenAheadCase{"PaddedYUp", 300, 200, {"--pad", "--y-up"}}),
    CaseName());

// ---------------------------------------------------------------------------
// The preview picture.

struct ExpectedPixel {
  int x, y;
  TColor colour;
};

// Writes the picture as test.bmp, runs with --preview, and checks the chosen pixels.
void CheckPreview(const fs::path& work, const fs::path& captures, const std::string& bmp,
                  const std::vector<ExpectedPixel>& expected) {
  WriteFile(work / "test.bmp", bmp);
  const Outcome run = RunExport(work, captures, {"--preview", "preview.bmp"});
  ASSERT_EQ(run.status, 0) << run.err;
  const quadmesh::pictures::TBitmap preview = quadmesh::pictures::LoadBitmapFile(
      (work / "preview.bmp").string(), quadmesh::pictures::PictureReading::kPrivateCopy);
  ASSERT_EQ(preview.Width(), 834);
  ASSERT_EQ(preview.Height(), 812);
  for (const auto& [x, y, colour] : expected)
    EXPECT_EQ(preview.Pixel(x, y), colour) << "at (" << x << ", " << y << ")";
}

TEST_F(cli_test, PreviewOfTwoByTwoDrawsEachColouredPixelAsAnOutlinedSquare) {
  // Black, red / green, blue.
  const std::string bmp = Bmp24(2, 2, [](std::int32_t x, std::int32_t y) {
    const TColor colours[2][2] = {{kBlack, kRed}, {kGreen, kBlue}};
    return colours[y][x];
  });
  CheckPreview(Work(), Scratch(), bmp,
               {
                   // The black pixel: nothing drawn over the black background.
                   {0, 0, kBlack},
                   {2, 2, kBlack},
                   {5, 5, kBlack},
                   // Red at (6..11, 0..5): outline on its edge, fill inside.
                   {6, 0, kBlack},
                   {11, 0, kBlack},
                   {6, 5, kBlack},
                   {11, 5, kBlack},
                   {8, 0, kBlack},
                   {6, 3, kBlack},
                   {7, 1, kRed},
                   {10, 1, kRed},
                   {7, 4, kRed},
                   {10, 4, kRed},
                   {9, 2, kRed},
                   // Green at (0..5, 6..11), blue at (6..11, 6..11).
                   {0, 6, kBlack},
                   {5, 11, kBlack},
                   {1, 7, kGreen},
                   {4, 10, kGreen},
                   {6, 6, kBlack},
                   {11, 11, kBlack},
                   {7, 7, kBlue},
                   {10, 10, kBlue},
                   // The black square around the picture, and white beyond it.
                   {12, 0, kBlack},
                   {0, 12, kBlack},
                   {799, 799, kBlack},
                   {400, 799, kBlack},
                   {800, 0, kWhite},
                   {0, 800, kWhite},
                   {800, 800, kWhite},
                   {833, 811, kWhite},
                   {833, 0, kWhite},
                   {0, 811, kWhite},
               });
}

TEST_F(cli_test, PreviewOfAMergedBlockIsOneRectangleWithOneOutline) {
  // The upper-left quadrant all red merges into one block; the rest are single pixels.
  const std::string bmp = Bmp24(4, 4, [](std::int32_t x, std::int32_t y) {
    if (x < 2 && y < 2) return kRed;
    if (x == 3 && y == 0) return kYellow;
    if (x == 2 && y == 3) return kGreen;
    return kBlack;
  });
  CheckPreview(Work(), Scratch(), bmp,
               {
                   // The block spans (0..11, 0..11): outline around it only.
                   {0, 0, kBlack},
                   {11, 0, kBlack},
                   {0, 11, kBlack},
                   {11, 11, kBlack},
                   {5, 0, kBlack},
                   {0, 6, kBlack},
                   // Where the single pixels' outlines were, the block's fill is.
                   {5, 5, kRed},
                   {6, 6, kRed},
                   {5, 6, kRed},
                   {6, 1, kRed},
                   {1, 6, kRed},
                   {1, 1, kRed},
                   {10, 10, kRed},
                   {10, 1, kRed},
                   // Yellow at (18..23, 0..5), green at (12..17, 18..23).
                   {18, 0, kBlack},
                   {23, 5, kBlack},
                   {19, 1, kYellow},
                   {22, 4, kYellow},
                   {12, 18, kBlack},
                   {17, 23, kBlack},
                   {13, 19, kGreen},
                   {16, 22, kGreen},
                   // Black pixels stay background.
                   {14, 2, kBlack},
                   {20, 20, kBlack},
                   {14, 14, kBlack},
                   {810, 10, kWhite},
                   {10, 805, kWhite},
               });
}

TEST_F(cli_test, PreviewIsClippedAtTheSurfaceEdges) {
  // 256 pixels at 6 each run past the 834 x 812 surface.
  const std::string bmp = Bmp24(256, 256, [](std::int32_t x, std::int32_t y) {
    if (x == 133 && y == 0) return kRed;     // (798..803, 0..5): across the 800 line
    if (x == 138 && y == 2) return kGreen;   // (828..833, 12..17): the last columns
    if (x == 139 && y == 4) return kBlue;    // (834.., 24..29): wholly outside
    if (x == 0 && y == 135) return kYellow;  // (0..5, 810..815): cut at row 811
    if (x >= 138 && x < 140 && y >= 134 && y < 136) return kRed;  // merged, cut at the corner
    return kBlack;
  });
  CheckPreview(
      Work(), Scratch(), bmp,
      {
          {798, 0, kBlack},
          {799, 1, kRed},
          {800, 1, kRed},
          {802, 4, kRed},
          {803, 1, kBlack},
          {803, 5, kBlack},
          {804, 1, kWhite},
          {828, 12, kBlack},
          {829, 13, kGreen},
          {832, 16, kGreen},
          {833, 13, kBlack},
          {833, 17, kBlack},
          {833, 24, kWhite},
          {833, 29, kWhite},
          {0, 810, kBlack},
          {5, 810, kBlack},
          {0, 811, kBlack},
          {1, 811, kYellow},
          {4, 811, kYellow},
          {5, 811, kBlack},
          {6, 811, kWhite},
          // The merged block (828..839, 804..815): top and left outline, fill to the edges.
          {828, 804, kBlack},
          {833, 804, kBlack},
          {828, 811, kBlack},
          {829, 805, kRed},
          {833, 811, kRed},
          {833, 805, kRed},
          {829, 811, kRed},
          {833, 803, kWhite},
      });
}

TEST_F(cli_test, PreviewOfARefusedPictureIsTheBlackSquareAlone) {
  WriteFile(Work() / "test.bmp", SolidPicture(4, 2, kRed));
  const Outcome run = Run({"--preview", "preview.bmp"});
  EXPECT_EQ(run.status, 1);
  const quadmesh::pictures::TBitmap preview = quadmesh::pictures::LoadBitmapFile(
      (Work() / "preview.bmp").string(), quadmesh::pictures::PictureReading::kPrivateCopy);
  ASSERT_EQ(preview.Width(), 834);
  for (auto [x, y, colour] : std::vector<ExpectedPixel>{
           {0, 0, kBlack}, {7, 1, kBlack}, {799, 799, kBlack}, {800, 0, kWhite}, {0, 800, kWhite}})
    EXPECT_EQ(preview.Pixel(x, y), colour) << x << " " << y;
}

// ---------------------------------------------------------------------------
// --cell-colors, read back by VTK's own reader.

// Prints "cells N problems P", then one line a cell: its bounds, its rgb colour
// as VTK read it (0..255) and its colour scalar.
const char kReadColours[] = R"(import sys
from vtkmodules.vtkCommonCore import vtkCommand, vtkOutputWindow
from vtkmodules.vtkIOLegacy import vtkUnstructuredGridReader
vtkOutputWindow.GetInstance().SetDisplayModeToNever()
reader = vtkUnstructuredGridReader()
reader.SetFileName(sys.argv[1])
# Both attributes are scalars; without this the reader keeps only the first.
reader.ReadAllScalarsOn()
events = []
for event in (vtkCommand.ErrorEvent, vtkCommand.WarningEvent):
    reader.AddObserver(event, lambda _o, name: events.append(name))
reader.Update()
grid = reader.GetOutput()
data = grid.GetCellData()
rgb, colour = data.GetArray("rgb"), data.GetArray("colour")
print("cells", grid.GetNumberOfCells(), "problems", len(events) + reader.GetErrorCode())
def type_name(array):
    return array.GetDataTypeAsString().replace(" ", "_") if array else "none"
print("types", type_name(rgb), type_name(colour))
for i in range(grid.GetNumberOfCells()):
    b = grid.GetCell(i).GetBounds()
    print(*(int(v) for v in b[:4]), *(int(v) for v in rgb.GetTuple(i)), int(colour.GetTuple1(i)))
)";

struct CellColour {
  int x0, x1, y0, y1;
  int r, g, b;
  long long colour;
};

struct VtkColours {
  long long cells = -1;
  long long problems = -1;
  std::string rgb_type, colour_type;
  std::vector<CellColour> per_cell;
};

VtkColours ReadColoursWithVtk(const fs::path& folder, const fs::path& vtk) {
  WriteFile(folder / "read_colours.py", kReadColours);
  const std::string command =
      std::string(QUADMESH_VTK_PYTHON) + " " + ShellQuoted((folder / "read_colours.py").string()) +
      " " + ShellQuoted(vtk.string()) + " > " + ShellQuoted((folder / "colours.txt").string());
  VtkColours result;
  if (std::system(command.c_str()) != 0) return result;
  std::istringstream in(ReadFile(folder / "colours.txt"));
  std::string word;
  in >> word >> result.cells >> word >> result.problems >> word >> result.rgb_type >>
      result.colour_type;
  for (CellColour c; in >> c.x0 >> c.x1 >> c.y0 >> c.y1 >> c.r >> c.g >> c.b >> c.colour;)
    result.per_cell.push_back(c);
  return result;
}

class CellColours : public CliTest, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(CellColours, VtkReadsEachCellsColourAsThePicturesColourThere) {
  const PictureCase& c = GetParam();
  const std::string bmp = Bmp24(c.side, c.side, c.colour);
  WriteFile(Work() / "test.bmp", bmp);
  const Outcome run = Run({"--cell-colors", "test.bmp", "coloured.vtk"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, std::to_string(c.side * c.side) + "\n");

  // The cell data only follows what the window writes.
  const std::string plain = WindowExport(bmp);
  const std::string coloured = ReadFile(Work() / "coloured.vtk");
  ASSERT_EQ(coloured.substr(0, plain.size()), plain);
  EXPECT_EQ(coloured.compare(plain.size(), 10, "CELL_DATA "), 0) << coloured.substr(plain.size());

  const VtkColours vtk = ReadColoursWithVtk(Scratch(), Work() / "coloured.vtk");
  EXPECT_EQ(vtk.problems, 0);
  EXPECT_EQ(vtk.rgb_type, "unsigned_char");
  EXPECT_EQ(vtk.colour_type, "int");
  ASSERT_EQ(vtk.cells, static_cast<long long>(vtk.per_cell.size()));
  // Every coloured pixel lies in exactly one cell, of the pixel's colour.
  std::vector<int> covered(static_cast<std::size_t>(c.side * c.side), 0);
  for (const CellColour& cell : vtk.per_cell) {
    for (int y = cell.y0; y < cell.y1; ++y)
      for (int x = cell.x0; x < cell.x1; ++x) {
        ++covered[static_cast<std::size_t>(y * c.side + x)];
        const auto pixel = static_cast<std::uint32_t>(c.colour(x, y));
        ASSERT_EQ(cell.colour, static_cast<long long>(pixel)) << "pixel " << x << " " << y;
        EXPECT_EQ(cell.r, static_cast<int>(pixel & 0xFF));
        EXPECT_EQ(cell.g, static_cast<int>((pixel >> 8) & 0xFF));
        EXPECT_EQ(cell.b, static_cast<int>((pixel >> 16) & 0xFF));
      }
  }
  for (int y = 0; y < c.side; ++y)
    for (int x = 0; x < c.side; ++x)
      EXPECT_EQ(covered[static_cast<std::size_t>(y * c.side + x)], c.colour(x, y) == 0 ? 0 : 1)
          << x << " " << y;
}

INSTANTIATE_TEST_SUITE_P(
    cli_test, CellColours,
    ::testing::Values(
        // 256 distinct colours: every channel value 0..255 in red and in green.
        PictureCase{"EveryChannelValue", 16,
                    [](std::int32_t x, std::int32_t y) {
                      const TColor i = y * 16 + x;
                      return i | (255 - i) << 8 | ((i * 37) & 0xFF) << 16;
                    }},
        PictureCase{"RandomWithMerges", 32, Random(11, 4)},
        PictureCase{"OneColour", 4, [](std::int32_t, std::int32_t) { return 0x123456; }},
        PictureCase{"AllBlack", 2, [](std::int32_t, std::int32_t) { return kBlack; }}),
    CaseName());

// rgb as unsigned char scalars (0..255), not COLOR_SCALARS: meshio reads ASCII
// COLOR_SCALARS as binary and stops the whole program.
TEST_F(cli_test, CellColoursAreWrittenAsUnsignedCharScalarsAndTheColourValue) {
  // One cell of red 255, green 128, blue 0.
  WriteFile(Work() / "test.bmp", SolidPicture(2, 2, 0x0080FF));
  ASSERT_EQ(Run({"--cell-colors"}).status, 0);
  const std::string text = ReadFile(Work() / "paratest.vtk");
  const std::string tail =
      "CELL_TYPES 1\r\n9\r\n"
      "CELL_DATA 1\r\nSCALARS rgb unsigned_char 3\r\nLOOKUP_TABLE default\r\n255 128 0\r\n"
      "SCALARS colour int 1\r\nLOOKUP_TABLE default\r\n33023\r\n";
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

// ---------------------------------------------------------------------------
// The progress line on a terminal.

// Sends this process's stderr to a file while it lives.
class StderrToFile {
 public:
  explicit StderrToFile(const fs::path& path) : path_(path), saved_(::dup(STDERR_FILENO)) {
    std::fflush(stderr);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  ~StderrToFile() { Restore(); }
  std::string Text() {
    Restore();
    return ReadFile(path_);
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
  }
  fs::path path_;
  int saved_;
};

struct ProgressCase {
  const char* name;
  bool terminal;
  std::string shown;
};

class ProgressLine : public CliTest, public ::testing::WithParamInterface<ProgressCase> {};

// The count goes to stdout right after the scan; a progress line left on the
// terminal would have it printed on the end of that line.
TEST_P(ProgressLine, IsClearedAndStaysOffOnceTheScanHasEnded) {
  StderrToFile capture(Scratch() / "progress.txt");
  {
    quadmesh::ConsoleView view(GetParam().terminal);
    std::int64_t done = 5;
    view.TrackProgress([&done] { return done; }, 10);
    // The line is shown only once a command has run for a second.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    view.DispatchPending();
    view.EndProgress();
    done = 10;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    view.DispatchPending();  // e.g. at the end of the preview command
  }
  EXPECT_EQ(capture.Text(), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    cli_test, ProgressLine,
    ::testing::Values(ProgressCase{"OnATerminal", true,
                                   "\rquadmesh-export: 5 of 10 pixels (50%)\r\033[K"},
                      ProgressCase{"NotATerminal", false, ""}),
    CaseName());

}  // namespace
