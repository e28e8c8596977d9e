#include "tests/writers/MeshModel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <sstream>

namespace conformance {

namespace {

std::string Describe(const Point& p) {
  std::ostringstream text;
  text << "(" << p.x << ", " << p.y << ")";
  return text.str();
}

// The items of `a` that `b` lacks, each sorted range counted with repeats.
template <class T>
std::vector<T> Missing(const std::vector<T>& a, const std::vector<T>& b) {
  std::vector<T> missing;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(missing));
  return missing;
}

template <class T, class Describer>
void Compare(const char* what, const std::vector<T>& expected, const std::vector<T>& found,
             Describer describe, std::vector<std::string>& out) {
  for (const T& item : Missing(expected, found))
    out.push_back(std::string("missing ") + what + " " + describe(item));
  for (const T& item : Missing(found, expected))
    out.push_back(std::string("unexpected ") + what + " " + describe(item));
}

}  // namespace

std::string Describe(const ModelCell& cell) {
  std::ostringstream text;
  text << "[";
  for (const Point& p : cell.corners) text << Describe(p);
  text << "]";
  if (!cell.group.empty() || cell.group_tag != 0)
    text << " in " << cell.group << " #" << cell.group_tag;
  for (const auto& [name, values] : cell.data) {
    text << " " << name << "=";
    for (std::size_t i = 0; i < values.size(); ++i) text << (i ? "," : "") << values[i];
  }
  return text.str();
}

std::string DescribeFace(const std::vector<Point>& polygon, int edge, const std::string& group) {
  const std::size_t n = polygon.size();
  Point a = polygon[static_cast<std::size_t>(edge) % n], b = polygon[(edge + 1) % n];
  if (b < a) std::swap(a, b);
  std::vector<Point> corners = polygon;
  std::sort(corners.begin(), corners.end());
  std::string text = Describe(a) + "-" + Describe(b) + " of";
  for (const Point& p : corners) text += " " + Describe(p);
  return text + " in " + group;
}

void Normalise(ModelMesh& mesh) {
  for (ModelCell& cell : mesh.cells)
    if (cell.corners.size() > 2)
      std::rotate(cell.corners.begin(), std::min_element(cell.corners.begin(), cell.corners.end()),
                  cell.corners.end());
  std::sort(mesh.points.begin(), mesh.points.end());
  std::sort(mesh.cells.begin(), mesh.cells.end());
  for (auto& [name, points] : mesh.node_sets) std::sort(points.begin(), points.end());
  for (auto& [name, faces] : mesh.faces) std::sort(faces.begin(), faces.end());
  std::sort(mesh.problems.begin(), mesh.problems.end());
}

double SignedArea(const std::vector<Point>& corners) {
  double twice = 0;
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const Point& a = corners[i];
    const Point& b = corners[(i + 1) % corners.size()];
    twice += a.x * b.y - b.x * a.y;
  }
  return twice / 2;
}

std::vector<std::string> Differences(const ModelMesh& expected, const ModelMesh& found) {
  std::vector<std::string> out;
  Compare(
      "point", expected.points, found.points, [](const Point& p) { return Describe(p); }, out);
  Compare(
      "cell", expected.cells, found.cells, [](const ModelCell& c) { return Describe(c); }, out);
  const std::vector<std::string> expected_names(expected.names.begin(), expected.names.end());
  const std::vector<std::string> found_names(found.names.begin(), found.names.end());
  Compare(
      "name", expected_names, found_names, [](const std::string& s) { return s; }, out);
  for (const auto& [name, points] : expected.node_sets) {
    const auto set = found.node_sets.find(name);
    if (set == found.node_sets.end()) {
      out.push_back("missing node set " + name);
      continue;
    }
    const std::string what = "node of set " + name;
    Compare(
        what.c_str(), points, set->second, [](const Point& p) { return Describe(p); }, out);
  }
  for (const auto& [name, points] : found.node_sets)
    if (!expected.node_sets.contains(name)) out.push_back("unexpected node set " + name);
  for (const auto& [name, faces] : expected.faces) {
    const auto surface = found.faces.find(name);
    const std::vector<std::string> none;
    const std::string what = "face of surface " + name;
    Compare(
        what.c_str(), faces, surface == found.faces.end() ? none : surface->second,
        [](const std::string& s) { return s; }, out);
  }
  for (const auto& [name, faces] : found.faces)
    if (!expected.faces.contains(name)) out.push_back("unexpected surface " + name);
  Compare(
      "problem", expected.problems, found.problems, [](const std::string& s) { return s; }, out);
  return out;
}

std::string NumberText(double value) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

void SetData(ModelCell& cell, const std::string& name, std::vector<double> tuple) {
  if (std::any_of(tuple.begin(), tuple.end(), [](double v) { return std::isnan(v); })) return;
  cell.data[name] = std::move(tuple);
}

}  // namespace conformance
