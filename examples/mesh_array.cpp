// Meshes a picture drawn in memory and writes it as a .vtu file:
//
//   mesh_array [OUTPUT]      (default array.vtu)
//
// The picture is a 64 x 64 RGB array: a red disc and a lime bar on an empty
// (black) ground. The core reads the array where it lies and sends each cell
// of its region quadtree to a sink; here the sink is the .vtu writer, so
// nothing holds the whole mesh.
#include <array>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "core/Mesher.h"
#include "platform/OutputFile.h"
#include "platform/SpoolFolder.h"
#include "writers/ByteSink.h"
#include "writers/MeshFormats.h"

namespace {

constexpr std::int32_t kSide = 64;
using Rgb = std::array<std::uint8_t, 3>;

// Black (empty), the red disc or the lime bar at pixel (x, y).
Rgb ColourAt(std::int32_t x, std::int32_t y) {
  const std::int32_t dx = x - 24, dy = y - 24;
  if (dx * dx + dy * dy < 18 * 18) return {255, 0, 0};
  if (x >= 44 && x < 60 && y >= 8 && y < 56) return {0, 255, 0};
  return {0, 0, 0};
}

// The mesher's events to a .vtu file: the writer opens once the header tells
// how many cells come.
class VtuFile : public quadmesh::MeshSink {
 public:
  explicit VtuFile(const std::string& path) : file_(path), bytes_(file_) {}

  quadmesh::MeshFileSink& Begin(const quadmesh::MeshHeader& header) override {
    const quadmesh::writers::SpoolPlace spools{file_.Path(),
                                               quadmesh::SpoolFolderFor(file_.Path())};
    writer_ = quadmesh::writers::OpenMeshFile(bytes_, spools, header.cells, header.side_exponent,
                                              header.contents);
    return *writer_;
  }
  void End() override {
    writer_->Finish();
    file_.Commit();  // the file appears whole, or not at all
  }
  std::int64_t Points() const { return writer_->Points(); }

 private:
  quadmesh::OutputFile file_;
  quadmesh::writers::BytesTo<quadmesh::OutputFile> bytes_;
  std::unique_ptr<quadmesh::MeshFileSink> writer_;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : "array.vtu";
  try {
    std::vector<Rgb> pixels(kSide * kSide);
    for (std::int32_t y = 0; y < kSide; ++y)
      for (std::int32_t x = 0; x < kSide; ++x) pixels[y * kSide + x] = ColourAt(x, y);
    const auto source =
        quadmesh::PixelSource::Packed(pixels.data(), kSide, kSide, quadmesh::PixelKind::kRgb);

    quadmesh::MeshRequest request;
    request.file.format = quadmesh::MeshFormat::kVtu;
    request.file.cell_colours = true;
    request.file.y_up = true;
    VtuFile file(path);
    const quadmesh::MeshSummary summary = quadmesh::Mesh(source, request, file);
    std::printf("%lld cells, %lld points written to %s\n", static_cast<long long>(summary.cells),
                static_cast<long long>(file.Points()), path.c_str());
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "mesh_array: %s\n", error.what());
    return 1;
  }
}
