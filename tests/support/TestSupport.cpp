#include "tests/support/TestSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "forms/Application.h"
#include "pictures/BmpWriter.h"
#include "tests/support/Colours.h"

namespace test_support {

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quadmesh-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // A test may have taken the folder's permissions away; give them back to remove it.
  std::error_code ignored;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::Write(const std::string& name, std::span<const std::uint8_t> bytes) const {
  const std::string path = Path(name);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
  return path;
}

namespace {

bool WriteAt(int fd, std::uint64_t offset, const std::vector<std::uint8_t>& bytes) {
  const auto written = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
  return written == static_cast<ssize_t>(bytes.size());
}

}  // namespace

bool TempFolder::WriteSparse(
    const std::string& name, std::uint64_t size, const std::vector<std::uint8_t>& head,
    const std::vector<std::pair<std::uint64_t, std::vector<std::uint8_t>>>& marks) const {
  const int fd = ::open(Path(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  bool ok = ::ftruncate(fd, static_cast<off_t>(size)) == 0 && WriteAt(fd, 0, head);
  for (const auto& [offset, bytes] : marks) ok = ok && WriteAt(fd, offset, bytes);
  ::close(fd);
  return ok;
}

ScratchFolder::ScratchFolder() : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(Path());
}

ScratchFolder::~ScratchFolder() { std::filesystem::current_path(previous_); }

std::string Bmp24(std::int32_t width, std::int32_t height, const ColourAt& colour) {
  quadmesh::pictures::TBitmap picture = quadmesh::pictures::TBitmap::Blank(width, height, 0);
  for (std::int32_t y = 0; y < height; ++y)
    for (std::int32_t x = 0; x < width; ++x)
      picture.Row(y)[x] = quadmesh::pictures::PackPixel(colour(x, y));
  return quadmesh::pictures::EncodeBmp24(picture);
}

std::string SolidPicture(std::int32_t width, std::int32_t height,
                         quadmesh::pictures::TColor colour) {
  return Bmp24(width, height, [colour](std::int32_t, std::int32_t) { return colour; });
}

quadmesh::pictures::TColor UpperLeftBlack(std::int32_t x, std::int32_t y) {
  return x == 0 && y == 0 ? kBlack : kRed;
}

std::string CornerPicture() { return Bmp24(2, 2, UpperLeftBlack); }

Surface Pixels(const quadmesh::pictures::TBitmap& bitmap) {
  Surface rows(static_cast<std::size_t>(bitmap.Height()));
  for (std::int32_t y = 0; y < bitmap.Height(); ++y)
    for (std::int32_t x = 0; x < bitmap.Width(); ++x)
      rows[static_cast<std::size_t>(y)].push_back(bitmap.Pixel(x, y));
  return rows;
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
  std::vector<quadmesh::pictures::TColor> palette{0};
  for (int i = 1; i < palette_size; ++i)
    palette.push_back(static_cast<quadmesh::pictures::TColor>(random() & 0xFFFFFF) | 1);
  // Blocks of random sizes keep merges common; a per-pixel choice alone would rarely merge.
  auto cells = std::make_shared<std::vector<quadmesh::pictures::TColor>>();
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
