#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/Unit1.h"
#include "forms/TColor.h"

namespace test_support {

// A fresh temporary folder that is the working folder while the object lives.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

using ColourAt = std::function<forms::TColor(std::int32_t x, std::int32_t y)>;

// A 24-bit bottom-up BMP file's bytes.
std::string Bmp24(std::int32_t width, std::int32_t height, const ColourAt& colour);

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

}  // namespace test_support
