// Reads cells from standard input, one a line ("hex" and 24 coordinates, or
// "quad" and 8), and prints each one's scaled Jacobian as core/CellQuality.h
// computes it, for cell_quality_check.py to compare with VTK's.
#include <array>
#include <cstdio>
#include <iostream>
#include <string>

#include "core/CellQuality.h"

namespace {

template <std::size_t N, std::size_t D>
bool ReadCorners(std::istream& in, std::array<std::array<double, D>, N>& corners) {
  for (auto& corner : corners)
    for (double& c : corner)
      if (!(in >> c)) return false;
  return true;
}

}  // namespace

int main() {
  std::string kind;
  while (std::cin >> kind) {
    double value = 0;
    if (kind == "hex") {
      std::array<quadmesh::QualityPoint3, 8> corners;
      if (!ReadCorners(std::cin, corners)) break;
      value = quadmesh::HexahedronScaledJacobian(corners);
    } else if (kind == "quad") {
      std::array<quadmesh::QualityPoint2, 4> corners;
      if (!ReadCorners(std::cin, corners)) break;
      value = quadmesh::QuadScaledJacobian(corners);
    } else {
      std::cerr << "cell_quality_values: unknown cell kind '" << kind << "'\n";
      return 2;
    }
    std::printf("%.17g\n", value);
  }
  if (!std::cin.eof()) {
    std::cerr << "cell_quality_values: a line with too few coordinates\n";
    return 2;
  }
  return 0;
}
