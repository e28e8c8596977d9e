#include "tests/support/TestSupport.h"

#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "forms/Application.h"

namespace test_support {
namespace {

void PutLe(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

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
  const std::uint64_t row_size = (static_cast<std::uint64_t>(width) * 3 + 3) / 4 * 4;
  const std::uint64_t data_size = row_size * static_cast<std::uint64_t>(height);
  std::string out;
  out += "BM";
  PutLe(out, 54 + data_size, 4);  // file size
  PutLe(out, 0, 4);               // reserved
  PutLe(out, 54, 4);              // offset of the pixel data
  PutLe(out, 40, 4);              // info header size
  PutLe(out, static_cast<std::uint32_t>(width), 4);
  PutLe(out, static_cast<std::uint32_t>(height), 4);  // positive: bottom-up rows
  PutLe(out, 1, 2);                                   // planes
  PutLe(out, 24, 2);                                  // bits per pixel
  PutLe(out, 0, 4);                                   // no compression
  PutLe(out, data_size, 4);
  PutLe(out, 2835, 4);
  PutLe(out, 2835, 4);
  PutLe(out, 0, 4);
  PutLe(out, 0, 4);
  for (std::int32_t y = height - 1; y >= 0; --y) {
    std::uint64_t written = 0;
    for (std::int32_t x = 0; x < width; ++x, written += 3) {
      const auto c = static_cast<std::uint32_t>(colour(x, y));
      out += static_cast<char>((c >> 16) & 0xFF);  // blue
      out += static_cast<char>((c >> 8) & 0xFF);   // green
      out += static_cast<char>(c & 0xFF);          // red
    }
    out.append(row_size - written, '\0');
  }
  return out;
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
