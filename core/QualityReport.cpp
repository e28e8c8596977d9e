#include "core/QualityReport.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace quadmesh {

namespace {

// The figures of a row in column order; NaN where the kind has none.
std::vector<double> RowFigures(const KindQuality& q) {
  const double none = std::nan("");
  const auto smallest = [&](const ValueRange& r) { return r.any ? r.smallest : none; };
  const auto largest = [&](const ValueRange& r) { return r.any ? r.largest : none; };
  return {smallest(q.jacobian),     q.jacobian_values.Median(), largest(q.jacobian),
          smallest(q.angle),        largest(q.angle),           smallest(q.aspect),
          q.aspect_values.Median(), largest(q.aspect)};
}

std::string Figure(double value, const char* format) {
  if (std::isnan(value)) return "";
  if (std::isinf(value)) return "inf";
  char text[40];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// A CSV field, quoted when it holds a comma, a quote or a line break.
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

std::string NameOf(const MaterialNames& names, std::int64_t material) {
  const auto found = names.find(material);
  return found != names.end() ? found->second : std::to_string(material);
}

}  // namespace

const char* CellKindName(CellShape shape) {
  switch (shape) {
    case CellShape::kTriangle:
      return "triangle";
    case CellShape::kQuad:
      return "quad";
    case CellShape::kTetrahedron:
      return "tetra";
    case CellShape::kHexahedron:
      return "hexahedron";
    case CellShape::kWedge:
      return "wedge";
    case CellShape::kPyramid:
      return "pyramid";
  }
  return "cell";
}

std::string QualityTable(const QualityTally& tally, const MaterialNames& names,
                         const std::string& prefix) {
  std::string text = prefix +
                     "quality by material and cell kind (scaled Jacobian min/median/max, "
                     "angle min/max in degrees, aspect ratio min/median/max):\n";
  char line[512];
  std::snprintf(line, sizeof line, "%s  %-16s %-10s %12s %27s %15s %27s\n", prefix.c_str(),
                "material", "kind", "cells", "scaled Jacobian", "angle", "aspect ratio");
  text += line;
  for (const auto& [key, figures] : tally.Figures()) {
    const std::vector<double> f = RowFigures(figures);
    const auto G = [&](std::size_t i) { return Figure(f[i], "%.4g"); };
    const auto Joined = [](const std::vector<std::string>& parts) {
      if (parts[0].empty()) return std::string("-");
      std::string joined;
      for (const std::string& part : parts) joined += (joined.empty() ? "" : " / ") + part;
      return joined;
    };
    std::snprintf(line, sizeof line, "%s  %-16s %-10s %12lld %27s %15s %27s\n", prefix.c_str(),
                  NameOf(names, key.first).c_str(), CellKindName(key.second),
                  static_cast<long long>(figures.cells), Joined({G(0), G(1), G(2)}).c_str(),
                  Joined({G(3), G(4)}).c_str(), Joined({G(5), G(6), G(7)}).c_str());
    text += line;
  }
  return text;
}

std::string QualityCsv(const QualityTally& tally, const MaterialNames& names) {
  std::string text =
      "material,kind,cells,scaled_jacobian_min,scaled_jacobian_median,scaled_jacobian_max,"
      "angle_min,angle_max,aspect_ratio_min,aspect_ratio_median,aspect_ratio_max\n";
  for (const auto& [key, figures] : tally.Figures()) {
    text += CsvField(NameOf(names, key.first)) + ',' + CellKindName(key.second) + ',' +
            std::to_string(figures.cells);
    for (const double value : RowFigures(figures)) text += ',' + Figure(value, "%.9g");
    text += '\n';
  }
  return text;
}

}  // namespace quadmesh
