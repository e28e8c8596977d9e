// Meshes a picture drawn in memory and writes it as a .vtu file:
//
//   mesh_array [OUTPUT]      (default array.vtu)
//
// The picture is 64 x 64 labels: a disc of one material and a bar of another
// on an empty (black) ground. Each cell of the region quadtree goes straight
// from the scan to the file; nothing holds the whole mesh.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

#include "core/MeshFileOptions.h"
#include "core/Scan.h"
#include "core/SquareView.h"
#include "pictures/TBitmap.h"
#include "platform/OutputFile.h"
#include "writers/MeshFormats.h"

namespace {

constexpr int kSideExponent = 6;  // 64 x 64
constexpr std::int32_t kSide = 1 << kSideExponent;

// 0 (empty), 1 (the disc) or 2 (the bar) at pixel (x, y).
int Label(std::int32_t x, std::int32_t y) {
  const std::int32_t dx = x - 24, dy = y - 24;
  if (dx * dx + dy * dy < 18 * 18) return 1;
  if (x >= 44 && x < 60 && y >= 8 && y < 56) return 2;
  return 0;
}

// The labels as colours, which the mesher tells materials by: black is empty.
quadmesh::pictures::TBitmap DrawLabels() {
  using namespace quadmesh::pictures;
  const TColor colours[] = {clBlack, clRed, clLime};
  TBitmap picture = TBitmap::Blank(kSide, kSide, clBlack);
  for (std::int32_t y = 0; y < kSide; ++y)
    for (std::int32_t x = 0; x < kSide; ++x) picture.Row(y)[x] = PackPixel(colours[Label(x, y)]);
  return picture;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : "array.vtu";
  try {
    const quadmesh::pictures::TBitmap picture = DrawLabels();
    const quadmesh::SquareView square(picture, kSideExponent);

    // The writer is told the cell count up front, so a first walk counts them.
    const std::int64_t cells = quadmesh::CountCells(square, [](std::int64_t) {});

    quadmesh::MeshFileOptions options;
    options.format = quadmesh::MeshFormat::kVtu;
    options.cell_colours = true;
    options.y_up = true;
    quadmesh::OutputFile file(path);
    const auto mesh = quadmesh::writers::OpenMeshFile(file, cells, kSideExponent, options);
    quadmesh::Scan(
        square,
        [&](const quadmesh::Leaf& leaf) {
          mesh->AddCell(leaf.left, leaf.top, std::int64_t{leaf.left} + leaf.side,
                        std::int64_t{leaf.top} + leaf.side, leaf.colour);
        },
        [](std::int64_t) {});
    mesh->Finish();
    file.Commit();  // the file appears whole, or not at all
    std::printf("%lld cells, %lld points written to %s\n", static_cast<long long>(cells),
                static_cast<long long>(mesh->Points()), path.c_str());
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "mesh_array: %s\n", error.what());
    return 1;
  }
}
