#pragma once

#include <compare>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace conformance {

// A point of a mesh file, in the file's own coordinates (z is always 0).
struct Point {
  double x;
  double y;
  auto operator<=>(const Point&) const = default;
};

// A cell of a file in a form every format reads back to: a line (2 corners),
// triangle (3) or quadrilateral (4) by its corners' coordinates, with what
// the file says of it. A polygon's corners start at its least corner and keep
// the file's turn; a line's ends keep the file's order.
struct ModelCell {
  std::vector<Point> corners;
  std::string group;   // the named group that holds it (physical group, element set), or ""
  long group_tag = 0;  // that group's number where the format gives one, else 0
  std::map<std::string, std::vector<double>> data;  // cell arrays by name, NaN left out
  auto operator<=>(const ModelCell&) const = default;
};

// A mesh file read back, or what a file of the test's events should read
// back as: order-insensitive between cells, points and names.
struct ModelMesh {
  std::vector<Point> points;  // each point the file lists, repeats kept
  std::vector<ModelCell> cells;
  // The groups and sets the file names, each as one line ("physical 2 1 steel").
  std::set<std::string> names;
  std::map<std::string, std::vector<Point>> node_sets;  // by name
  // Element surfaces by name: each face as DescribeFace gives it, repeats kept.
  std::map<std::string, std::vector<std::string>> faces;
  // Where the file contradicts itself (an entity's box that misses its elements).
  std::vector<std::string> problems;
};

// Rotates each polygon to its least corner and sorts what has no order.
void Normalise(ModelMesh& mesh);

// The polygon's signed area (positive: counter-clockwise with y upward).
double SignedArea(const std::vector<Point>& corners);

// What differs between two normalised models, a line each; empty when they
// are the same.
std::vector<std::string> Differences(const ModelMesh& expected, const ModelMesh& found);

std::string Describe(const ModelCell& cell);

// A face of a cell: the edge from corner `edge` to the next of `polygon`, and
// the cell by its corners and group, whichever corner the cell starts at.
std::string DescribeFace(const std::vector<Point>& polygon, int edge, const std::string& group);
// A number as the model names it: the shortest text that reads back as it,
// so that a file's text and a value worked out agree whatever the notation.
std::string NumberText(double value);

// A cell array's value: a NaN is no value, left out of the cell's data (NaN
// compares unequal to itself and would make cells unorderable).
void SetData(ModelCell& cell, const std::string& name, std::vector<double> tuple);

}  // namespace conformance
