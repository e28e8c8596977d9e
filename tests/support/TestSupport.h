#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "pictures/TBitmap.h"
#include "pictures/TColor.h"
#include "window/Unit1.h"

namespace test_support {

// A fresh temporary folder, removed with all it holds when the object goes.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // The path of `name` in the folder ("" gives the folder itself, with a trailing slash).
  std::string Path(const std::string& name) const { return (path_ / name).string(); }

  // Writes `bytes` as the file `name` in the folder; returns its path.
  std::string Write(const std::string& name, std::span<const std::uint8_t> bytes) const;

  // A file of `size` bytes that takes no disk space except `head` at its start
  // and `marks` (offset, bytes); false where the file system cannot do that.
  bool WriteSparse(
      const std::string& name, std::uint64_t size, const std::vector<std::uint8_t>& head,
      const std::vector<std::pair<std::uint64_t, std::vector<std::uint8_t>>>& marks = {}) const;

 private:
  std::filesystem::path path_;
};

// A fresh temporary folder that is the working folder while the object lives.
class ScratchFolder : public TempFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();

 private:
  std::filesystem::path previous_;
};

using ColourAt = std::function<quadmesh::pictures::TColor(std::int32_t x, std::int32_t y)>;

// A 24-bit bottom-up BMP file's bytes.
std::string Bmp24(std::int32_t width, std::int32_t height, const ColourAt& colour);

// A picture of one colour, as a 24-bit BMP file.
std::string SolidPicture(std::int32_t width, std::int32_t height,
                         quadmesh::pictures::TColor colour);

// The upper-left pixel black, every other red.
quadmesh::pictures::TColor UpperLeftBlack(std::int32_t x, std::int32_t y);

// 2 x 2, upper-left black, the rest red: three single-pixel cells.
std::string CornerPicture();

// A surface as rows of colour values, for comparing with a drawing spelled out.
using Surface = std::vector<std::vector<quadmesh::pictures::TColor>>;
Surface Pixels(const quadmesh::pictures::TBitmap& bitmap);

void WriteFile(const std::filesystem::path& path, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& path);

// A picture of random colours from a small palette (black included), seeded.
ColourAt RandomPicture(std::uint32_t seed, int palette_size);

// A fresh main window in a scratch folder, started on the given test.bmp bytes
// (no file at all when `bmp` is null). Messages shown are in forms::Application.
class WindowOnPicture {
 public:
  explicit WindowOnPicture(const std::string* bmp);
  ~WindowOnPicture();
  TForm1& Form() { return *form_; }
  const ScratchFolder& Folder() const { return folder_; }

 private:
  ScratchFolder folder_;
  std::unique_ptr<TForm1> form_;
};

// A case of a table shows as its name in test listings and failure messages.
// Found by argument-dependent lookup for cases in this namespace; a test file
// whose cases are its own brings it in with `using test_support::PrintTo;`.
template <typename Case>
requires requires(const Case& c) { c.name; }
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Names each instance of a parameterised test after its case's `name`.
struct CaseName {
  template <typename ParamInfo>
  std::string operator()(const ParamInfo& info) const {
    return std::string(info.param.name);
  }
};

}  // namespace test_support
