// Times the quadtree scan alone, on a picture held in memory: no file to read
// or write, so that a change to the scan's own arithmetic shows. Three
// pictures of side N (a power of two): shapes on black (make_picture.py's
// shapes), random colours (every pixel a cell) and one colour. For each, the
// best of RUNS counting scans (as the export's first walk) and of RUNS scans
// that hand every cell to a visitor (as its second walk).
//
//   scan_bench N [RUNS [KIND]]   (N from 2 to 65536; default RUNS 3, every KIND)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "core/Scan.h"
#include "core/SquareView.h"
#include "pictures/TBitmap.h"
#include "pictures/TColor.h"

namespace {

quadmesh::pictures::TColor ShapesAt(std::int64_t x, std::int64_t y, std::int64_t side) {
  const double s = static_cast<double>(side) / 16, fx = static_cast<double>(x),
               fy = static_cast<double>(y);
  if (fy >= 2 * s && fy < 6 * s && fx >= 2 * s && fx < 6 * s) return 0xDC1E1E;
  if (std::hypot(fx - 11 * s, fy - 4 * s) < 3 * s) return 0x00C800;
  if (fy >= 8 * s && fy < 15 * s && fx >= fy - 6 * s && fx < fy - 3 * s) return 0x1E5AFF;
  return quadmesh::pictures::clBlack;
}

quadmesh::pictures::TBitmap Make(const std::string& kind, std::int32_t side) {
  quadmesh::pictures::TBitmap picture = quadmesh::pictures::TBitmap::Blank(side, side, 0x4080C0);
  if (kind == "flat") return picture;
  std::mt19937 random(1);
  for (std::int32_t y = 0; y < side; ++y) {
    std::uint32_t* row = picture.Row(y);
    for (std::int32_t x = 0; x < side; ++x)
      row[x] = quadmesh::pictures::PackPixel(
          kind == "random" ? static_cast<quadmesh::pictures::TColor>(random() & 0xFFFFFF)
                           : ShapesAt(x, y, side));
  }
  return picture;
}

template <class Walk>
double BestSeconds(int runs, Walk&& walk) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    walk();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: scan_bench N [RUNS [KIND]]\n");
    return 2;
  }
  const long side = std::atol(argv[1]);
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  const std::string only = argc > 3 ? argv[3] : "";
  const int k = quadmesh::PaddedSideExponent(side, side);
  if (k == 0 || (side & (side - 1)) != 0 || runs < 1) {
    std::fprintf(stderr, "scan_bench: N must be a power of two from 2 to 65536\n");
    return 2;
  }
  std::printf("%-7s %6s %10s %9s %9s\n", "kind", "side", "cells", "count", "visit");
  for (const std::string kind : {"shapes", "random", "flat"}) {
    if (!only.empty() && kind != only) continue;
    const quadmesh::pictures::TBitmap picture = Make(kind, static_cast<std::int32_t>(side));
    const quadmesh::SquareView view(picture.Pixels(), k);
    std::int64_t cells = 0, area = 0;
    const double count =
        BestSeconds(runs, [&] { cells = quadmesh::CountCells(view, [](auto) {}); });
    const double visit = BestSeconds(runs, [&] {
      area = 0;
      quadmesh::Scan(
          view, [&](const quadmesh::Leaf& leaf) { area += std::int64_t{leaf.side} * leaf.side; },
          [](std::int64_t) {});
    });
    std::printf("%-7s %6ld %10lld %8.3fs %8.3fs\n", kind.c_str(), side,
                static_cast<long long>(cells), count, visit);
    if (area <= 0 && kind != "random") return 1;  // keeps the visitor's work
  }
  return 0;
}
