// Pictures from anywhere and disks that fill up: every such run ends in a clear
// message, loses no earlier file, and leaves the window usable.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "forms/Application.h"
#include "mesh/MeshExport.h"
#include "tests/support/ExportProgram.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using forms::Application;
using forms::ShownMessage;
using test_support::Bmp24;

namespace {

const char* const kNotValid = "Bitmap image is not valid.";
const char* const kStreamRead = "Stream read error.";

// A 4 x 4 red picture with one field of its headers overwritten.
std::string Patched(std::size_t offset, std::uint32_t value, int bytes = 4) {
  std::string bmp = Bmp24(4, 4, [](int, int) { return 0x0000FF; });
  std::memcpy(bmp.data() + offset, &value, static_cast<std::size_t>(bytes));
  return bmp;
}

struct HostileCase {
  const char* name;
  std::string bmp;
  const char* message;
};

// Offsets of the fields: 10 pixel data, 14 header size, 18 width, 22 height,
// 26 planes, 28 bits per pixel, 30 compression, 46 palette size.
std::vector<HostileCase> HostileCases() {
  return {
      {"width 2^31 - 1 in a tiny file", Patched(18, 0x7FFFFFFF), kStreamRead},
      {"height 2^31 - 1 in a tiny file", Patched(22, 0x7FFFFFFF), kStreamRead},
      {"height -2^31", Patched(22, 0x80000000), kNotValid},
      {"width 0", Patched(18, 0), kNotValid},
      {"height 0", Patched(22, 0), kNotValid},
      {"negative width", Patched(18, static_cast<std::uint32_t>(-4)), kNotValid},
      {"header size beyond the file", Patched(14, 200), kNotValid},
      {"unknown header size", Patched(14, 41), kNotValid},
      {"pixel data beyond the file", Patched(10, 0xFFFFFFF0), kStreamRead},
      {"pixel data inside the headers", Patched(10, 20), kNotValid},
      {"unknown depth", Patched(28, 7, 2), kNotValid},
      {"depth 64", Patched(28, 64, 2), kNotValid},
      {"unknown compression", Patched(30, 9), kNotValid},
      {"two planes", Patched(26, 2, 2), kNotValid},
      {"palette of 2^31 colours at 8 bits", [] {
         std::string bmp = Patched(28, 8, 2);
         const std::uint32_t huge = 0x80000000;
         std::memcpy(bmp.data() + 46, &huge, 4);
         return bmp;
       }(), kStreamRead},
  };
}

TEST(HostilePictures, TheWindowReportsThemAndStaysUsable) {
  for (const auto& c : HostileCases()) {
    SCOPED_TRACE(c.name);
    test_support::WindowOnPicture window(&c.bmp);
    TForm1& form = window.Form();
    ASSERT_EQ(Application->Messages().size(), 1u);
    EXPECT_EQ(Application->Messages()[0].kind, ShownMessage::Kind::kError);
    EXPECT_EQ(Application->Messages()[0].text, c.message);
    EXPECT_EQ(form.Image1->Width, 85);
    EXPECT_EQ(form.Image1->Height, 71);
    form.RunCommand([&] { form.Button3Click(); });
    form.RunCommand([&] { form.Button2Click(); });
    ASSERT_EQ(Application->Messages().size(), 3u);
    EXPECT_EQ(Application->Messages()[1].text, "16777215");
    EXPECT_EQ(Application->Messages()[2].text, kSizeMessage);
    EXPECT_FALSE(fs::exists(kMeshFileName));
  }
}

TEST(HostilePictures, TheCommandExitsWithStatusTwoAndWritesNothing) {
  for (const auto& c : HostileCases()) {
    SCOPED_TRACE(c.name);
    test_support::ScratchFolder scratch;
    fs::create_directory("work");
    test_support::WriteFile("work/test.bmp", c.bmp);
    const auto run = test_support::RunExport(scratch.Path() / "work", scratch.Path(), {});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, std::string(c.message) + "\n");
    EXPECT_FALSE(fs::exists("work/paratest.vtk"));
  }
}

TEST(HostilePictures, EveryTruncationOfAPictureIsAClearError) {
  const std::string whole = Bmp24(8, 8, test_support::RandomPicture(11, 4));
  for (std::size_t length = 1; length < whole.size(); ++length) {
    SCOPED_TRACE(length);
    const std::string cut = whole.substr(0, length);
    test_support::WindowOnPicture window(&cut);
    ASSERT_EQ(Application->Messages().size(), 1u);
    const std::string& text = Application->Messages()[0].text;
    EXPECT_TRUE(text == kStreamRead || text == kNotValid) << text;
    EXPECT_EQ(window.Form().Image1->Width, 85);
  }
}

// A small file system of its own, mounted for the test (root only).
class SmallFileSystem {
 public:
  explicit SmallFileSystem(const fs::path& where) : where_(where) {
    fs::create_directory(where_);
    mounted_ = ::mount("tmpfs", where_.c_str(), "tmpfs", 0, "size=256k") == 0;
  }
  ~SmallFileSystem() {
    if (mounted_) ::umount(where_.c_str());
  }
  bool Mounted() const { return mounted_; }

 private:
  fs::path where_;
  bool mounted_ = false;
};

std::map<std::string, std::string> Listing(const fs::path& folder) {
  std::map<std::string, std::string> listing;
  for (const auto& entry : fs::directory_iterator(folder))
    listing[entry.path().filename().string()] = test_support::ReadFile(entry.path());
  return listing;
}

// 128 x 128 pixels of random colours: a mesh of megabytes, far beyond 256 KiB.
std::string LargeMeshPicture() { return Bmp24(128, 128, test_support::RandomPicture(5, 200)); }

TEST(FullDisk, TheWindowsExportFailsAndKeepsTheEarlierFile) {
  test_support::ScratchFolder scratch;
  SmallFileSystem disk(scratch.Path() / "disk");
  if (!disk.Mounted()) GTEST_SKIP() << "mounting a file system needs root";
  const std::string bmp = LargeMeshPicture();
  test_support::WriteFile("disk/test.bmp", bmp);
  test_support::WriteFile("disk/paratest.vtk", "an earlier mesh");
  const auto before = Listing("disk");
  fs::current_path("disk");
  {
    Application->Reset();
    TForm1 form;
    form.RunCommand([&] { form.Button2Click(); });
    ASSERT_EQ(Application->Messages().size(), 1u);
    EXPECT_EQ(Application->Messages()[0].kind, ShownMessage::Kind::kError);
    EXPECT_EQ(Application->Messages()[0].text, "Cannot create file paratest.vtk.");
    EXPECT_FALSE(form.Memo2->Visible);
    EXPECT_EQ(form.Button2->Caption, "16384");
  }
  Form1 = nullptr;
  fs::current_path(scratch.Path());
  EXPECT_EQ(Listing("disk"), before);  // the earlier file intact, no temporary file
}

TEST(FullDisk, TheCommandExitsWithStatusTwoAndKeepsTheEarlierFile) {
  test_support::ScratchFolder scratch;
  SmallFileSystem disk(scratch.Path() / "disk");
  if (!disk.Mounted()) GTEST_SKIP() << "mounting a file system needs root";
  test_support::WriteFile("in.bmp", LargeMeshPicture());
  test_support::WriteFile("disk/out.vtk", "an earlier mesh");
  const auto before = Listing("disk");
  const auto run =
      test_support::RunExport(scratch.Path(), scratch.Path(), {"in.bmp", "disk/out.vtk"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "Cannot create file disk/out.vtk. No space left on device.\n");
  EXPECT_EQ(Listing("disk"), before);
}

}  // namespace
