// Times the solvers' writers with boundary lines on a mesh too large to hold:
// a square of side N (a power of two) of single-pixel cells in the scan's
// order, materials 1..3 in diagonal stripes, so that every pixel edge is a
// boundary segment (between two materials, or a material and the border), as
// on a picture of random colours. Each pixel's segments follow its cell, as
// the export's leaves give theirs. Prints the time and the peak resident
// memory: the segments wait on the disk, so the memory must not grow with N.
//
//   boundary_lines_bench N FORMAT OUTPUT      (FORMAT msh, msh-binary or inp)
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

#include "core/BoundaryTags.h"
#include "core/ColourRanks.h"
#include "core/Materials.h"
#include "core/MeshFileOptions.h"
#include "platform/OutputFile.h"
#include "platform/SpoolFolder.h"
#include "writers/ByteSink.h"
#include "writers/MeshFormats.h"

namespace {

using quadmesh::BoundaryTags;

constexpr quadmesh::Colour kColours[3] = {0x0000FF, 0x00FF00, 0xFF0000};

int MaterialAt(std::int64_t x, std::int64_t y) { return static_cast<int>((x + y) % 3) + 1; }

// The pixel of Morton index i (the scan's order for single-pixel cells).
void Pixel(std::uint64_t i, std::int64_t& x, std::int64_t& y) {
  x = y = 0;
  for (int b = 0; b < 32; ++b) {
    x |= static_cast<std::int64_t>((i >> (2 * b)) & 1) << b;
    y |= static_cast<std::int64_t>((i >> (2 * b + 1)) & 1) << b;
  }
}

// The tag of the edge between materials a and b (0: the border): "a/b" with
// a the lower, or "a/void".
struct Tags {
  BoundaryTags tags;
  std::map<std::pair<int, int>, int> index;

  explicit Tags(std::int64_t n) {
    std::map<std::pair<int, int>, std::int64_t> counts;
    ForEachEdge(n, [&](std::int64_t, std::int64_t, std::int64_t, std::int64_t, int a, int b) {
      ++counts[Key(a, b)];
    });
    for (const auto& [key, segments] : counts) {
      const std::string name =
          std::to_string(key.first) + "/" + (key.second == 0 ? "void" : std::to_string(key.second));
      index[key] = tags.Count();
      tags.Add({key.first, key.second, name, segments});
    }
  }
  static std::pair<int, int> Key(int a, int b) {
    if (b == 0) return {a, 0};
    return {std::min(a, b), std::max(a, b)};
  }
  // Every pixel edge once, in half pixels, with the materials on its sides.
  template <class OnEdge>
  static void ForEachEdge(std::int64_t n, OnEdge&& on_edge) {
    for (std::int64_t y = 0; y < n; ++y)
      for (std::int64_t x = 0; x < n; ++x) ForEachEdgeOf(n, x, y, on_edge);
  }
  // The edges the pixel (x, y) writes, as a leaf writes its segments right
  // after its cells: its top and left sides, and its bottom and right ones on
  // the square's border.
  template <class OnEdge>
  static void ForEachEdgeOf(std::int64_t n, std::int64_t x, std::int64_t y, OnEdge&& on_edge) {
    const int here = MaterialAt(x, y);
    const auto edge = [&](std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                          int other) {
      if (other != here) on_edge(2 * x0, 2 * y0, 2 * x1, 2 * y1, here, other);
    };
    edge(x, y, x + 1, y, y > 0 ? MaterialAt(x, y - 1) : 0);
    edge(x, y, x, y + 1, x > 0 ? MaterialAt(x - 1, y) : 0);
    if (y == n - 1) edge(x, y + 1, x + 1, y + 1, 0);
    if (x == n - 1) edge(x + 1, y, x + 1, y + 1, 0);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: boundary_lines_bench N msh|msh-binary|inp OUTPUT\n");
    return 2;
  }
  const std::int64_t n = std::atoll(argv[1]);
  const std::string format = argv[2];
  int side_exponent = 0;
  while ((std::int64_t{1} << side_exponent) < n) ++side_exponent;
  if (n < 2 || (std::int64_t{1} << side_exponent) != n || side_exponent > 16) {
    std::fprintf(stderr, "N must be a power of two from 2 to 65536\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  quadmesh::ColourRanks colours;
  for (const quadmesh::Colour colour : kColours) colours.Insert(static_cast<std::uint32_t>(colour));
  quadmesh::Materials materials = quadmesh::Materials::Numbered(std::move(colours));
  for (std::int64_t y = 0; y < n; ++y)
    for (std::int64_t x = 0; x < n; ++x) materials.CountCell(kColours[MaterialAt(x, y) - 1]);
  const Tags tags(n);
  quadmesh::MeshFileOptions options;
  options.format = format == "inp" ? quadmesh::MeshFormat::kInp : quadmesh::MeshFormat::kMsh;
  options.binary = format == "msh-binary";
  options.shared_points = true;
  options.materials = &materials;
  options.boundaries = &tags.tags;
  quadmesh::OutputFile file(argv[3]);
  quadmesh::writers::BytesTo<quadmesh::OutputFile> bytes(file);
  const auto writer = quadmesh::writers::OpenMeshFile(
      bytes, {argv[3], quadmesh::SpoolFolderFor(argv[3])}, n * n, side_exponent, options);
  for (std::uint64_t i = 0; i < static_cast<std::uint64_t>(n * n); ++i) {
    std::int64_t x, y;
    Pixel(i, x, y);
    writer->AddCell(x, y, x + 1, y + 1, kColours[MaterialAt(x, y) - 1]);
    Tags::ForEachEdgeOf(
        n, x, y,
        [&](std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, int a, int b) {
          // The pixel just written as every segment's owner: what a writer
          // does with an owner among the last cells, whichever edge it is.
          writer->AddBoundary(x0, y0, x1, y1, tags.index.at(Tags::Key(a, b)),
                              {x, y, x + 1, y + 1, 0, 4, 0});
        });
  }
  writer->Finish();
  file.Commit();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%lld x %lld %s: %lld cells, %lld segments, %.2f s, peak %.0f MiB\n",
              static_cast<long long>(n), static_cast<long long>(n), format.c_str(),
              static_cast<long long>(n * n), static_cast<long long>(tags.tags.Segments()), seconds,
              usage.ru_maxrss / 1024.0);
  return 0;
}
