#include "tests/support/TestSupport.h"

#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "forms/Application.h"
#include "forms/BmpWriter.h"

namespace test_support {

ScratchFolder::ScratchFolder() : previous_(std::filesystem::current_path()) {
  std::string pattern = (std::filesystem::temp_directory_path() / "quadmesh-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  std::filesystem::current_path(path_);
}

ScratchFolder::~ScratchFolder() {
  std::filesystem::current_path(previous_);
  std::error_code ignored;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string Bmp24(std::int32_t width, std::int32_t height, const ColourAt& colour) {
  forms::TBitmap picture = forms::TBitmap::Blank(width, height, 0);
  for (std::int32_t y = 0; y < height; ++y)
    for (std::int32_t x = 0; x < width; ++x) picture.Row(y)[x] = forms::PackPixel(colour(x, y));
  return forms::EncodeBmp24(picture);
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

ColourAt RandomPicture(std::uint32_t seed, int palette_size) {
  std::mt19937 random(seed);
  std::vector<forms::TColor> palette{0};
  for (int i = 1; i < palette_size; ++i)
    palette.push_back(static_cast<forms::TColor>(random() & 0xFFFFFF) | 1);
  // Blocks of random sizes keep merges common; a per-pixel choice alone would rarely merge.
  auto cells = std::make_shared<std::vector<forms::TColor>>();
  const int side = 64;
  const int blob = 1 << (random() % 4);
  for (int i = 0; i < side * side; ++i) cells->push_back(palette[random() % palette.size()]);
  return [cells, blob, side](std::int32_t x, std::int32_t y) {
    return (*cells)[static_cast<std::size_t>((y / blob) % side * side + (x / blob) % side)];
  };
}

WindowOnPicture::WindowOnPicture(const std::string* bmp) {
  if (bmp != nullptr) WriteFile(folder_.Path() / "test.bmp", *bmp);
  forms::Application->Reset();
  form_ = std::make_unique<TForm1>();
}

WindowOnPicture::~WindowOnPicture() { Form1 = nullptr; }

}  // namespace test_support
