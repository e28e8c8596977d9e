#include "tests/support/SolverFiles.h"

#include <cstdint>
#include <map>
#include <sstream>
#include <stdexcept>

namespace test_support {

namespace {

// Reads a value, or throws naming what was expected.
template <class T>
T Next(std::istream& in, const char* what) {
  T value{};
  if (!(in >> value)) throw std::runtime_error(std::string("cannot read ") + what);
  return value;
}

void SkipTo(std::istream& in, const std::string& section) {
  std::string line;
  while (std::getline(in, line))
    if (line == section) return;
  throw std::runtime_error("no " + section);
}

// $PhysicalNames: tag -> name (of dimension 2).
std::map<long, std::string> PhysicalNames(const std::string& text) {
  std::map<long, std::string> names;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line) && line != "$PhysicalNames") {
  }
  if (!in) return names;
  for (long n = Next<long>(in, "the number of names"); n > 0; --n) {
    const int dim = Next<int>(in, "a name's dimension");
    const long tag = Next<long>(in, "a name's tag");
    std::string quoted;
    std::getline(in >> std::ws, quoted);
    if (quoted.size() < 2) throw std::runtime_error("a name without quotes");
    if (dim == 2) names[tag] = quoted.substr(1, quoted.size() - 2);
  }
  return names;
}

// $Entities: surface tag -> its physical tags.
std::map<long, std::vector<long>> SurfaceGroups(const std::string& text) {
  std::istringstream in(text);
  SkipTo(in, "$Entities");
  const long points = Next<long>(in, "the number of points"),
             curves = Next<long>(in, "the number of curves"),
             surfaces = Next<long>(in, "the number of surfaces");
  std::string line;
  std::getline(in, line);
  for (long i = 0; i < points + curves; ++i) std::getline(in, line);
  std::map<long, std::vector<long>> groups;
  for (long i = 0; i < surfaces; ++i) {
    std::getline(in, line);
    std::istringstream words(line);
    const long tag = Next<long>(words, "a surface's tag");
    for (int k = 0; k < 6; ++k) Next<double>(words, "a surface's box");
    for (long n = Next<long>(words, "a surface's groups"); n > 0; --n)
      groups[tag].push_back(Next<long>(words, "a surface's group"));
  }
  return groups;
}

std::map<long, std::pair<double, double>> MshNodes(const std::string& text) {
  std::istringstream in(text);
  SkipTo(in, "$Nodes");
  std::map<long, std::pair<double, double>> nodes;
  const long blocks = Next<long>(in, "the number of node blocks");
  Next<long>(in, "the number of nodes"), Next<long>(in, "the least tag"),
      Next<long>(in, "the largest tag");
  for (long b = 0; b < blocks; ++b) {
    Next<int>(in, "a block's dimension"), Next<long>(in, "a block's entity"),
        Next<int>(in, "a block's parametric flag");
    std::vector<long> tags(Next<std::size_t>(in, "a block's size"));
    for (long& tag : tags) tag = Next<long>(in, "a node's tag");
    for (long tag : tags) {
      const double x = Next<double>(in, "x"), y = Next<double>(in, "y");
      Next<double>(in, "z");
      nodes[tag] = {x, y};
    }
  }
  return nodes;
}

}  // namespace

std::vector<FileCell> ReadMshCells(const std::string& text) {
  const std::map<long, std::string> names = PhysicalNames(text);
  const std::map<long, std::vector<long>> groups = SurfaceGroups(text);
  const std::map<long, std::pair<double, double>> nodes = MshNodes(text);
  std::istringstream in(text);
  SkipTo(in, "$Elements");
  const long blocks = Next<long>(in, "the number of element blocks");
  Next<long>(in, "the number of elements"), Next<long>(in, "the least tag"),
      Next<long>(in, "the largest tag");
  std::vector<FileCell> cells;
  for (long b = 0; b < blocks; ++b) {
    const int dim = Next<int>(in, "a block's dimension");
    const long entity = Next<long>(in, "a block's entity");
    const int type = Next<int>(in, "a block's element type");
    const long count = Next<long>(in, "a block's size");
    const int corners = type == 1 ? 2 : type == 2 ? 3 : type == 3 ? 4 : 0;
    if (corners == 0) throw std::runtime_error("element type " + std::to_string(type));
    for (long e = 0; e < count; ++e) {
      Next<long>(in, "an element's tag");
      FileCell cell;
      for (int c = 0; c < corners; ++c) {
        const auto node = nodes.find(Next<long>(in, "an element's node"));
        if (node == nodes.end()) throw std::runtime_error("an element names no node");
        cell.corners.push_back(node->second);
      }
      if (dim != 2) continue;
      const auto physical = groups.find(entity);
      if (physical != groups.end())
        for (long tag : physical->second)
          cell.groups.push_back(names.contains(tag) ? names.at(tag) : std::to_string(tag));
      cells.push_back(std::move(cell));
    }
  }
  return cells;
}

namespace {

// The numbers of a line of comma-separated integers.
std::vector<long> Numbers(const std::string& line) {
  std::vector<long> numbers;
  std::istringstream in(line);
  std::string field;
  while (std::getline(in, field, ','))
    if (field.find_first_not_of(" \r") != std::string::npos) numbers.push_back(std::stol(field));
  return numbers;
}

std::string Keyword(const std::string& line, const std::string& key) {
  const std::size_t at = line.find(key + "=");
  if (at == std::string::npos) return "";
  const std::size_t from = at + key.size() + 1;
  return line.substr(from, line.find_first_of(", \r", from) - from);
}

}  // namespace

std::vector<FileCell> ReadInpCells(const std::string& text) {
  std::map<long, std::pair<double, double>> nodes;
  std::map<long, std::vector<long>> elements;  // id -> its nodes
  std::vector<std::pair<std::string, long>> members;
  std::istringstream in(text);
  std::string line, section, set;
  bool generate = false;
  while (std::getline(in, line)) {
    if (line.starts_with("**")) continue;
    if (line.starts_with("*")) {
      section = line.substr(0, line.find(','));
      const std::string type = Keyword(line, "TYPE");
      if (section == "*ELEMENT" && !type.starts_with("CPS")) section = "*OTHER ELEMENT";
      set = Keyword(line, "ELSET");
      generate = line.find("GENERATE") != std::string::npos;
      continue;
    }
    if (section == "*NODE") {
      std::istringstream fields(line);
      long id = 0;
      double x = 0, y = 0;
      char comma = 0;
      if (!(fields >> id >> comma >> x >> comma >> y)) throw std::runtime_error("node " + line);
      nodes[id] = {x, y};
    } else if (section == "*ELEMENT") {
      const std::vector<long> numbers = Numbers(line);
      elements[numbers.at(0)] = std::vector<long>(numbers.begin() + 1, numbers.end());
    } else if (section == "*ELSET") {
      const std::vector<long> numbers = Numbers(line);
      if (generate) {
        if (numbers.size() != 3 || numbers[2] <= 0) throw std::runtime_error("range " + line);
        for (long id = numbers[0]; id <= numbers[1]; id += numbers[2]) members.push_back({set, id});
      } else {
        for (long id : numbers) members.push_back({set, id});
      }
    }
  }
  std::map<long, std::size_t> index;
  std::vector<FileCell> cells;
  for (const auto& [id, corners] : elements) {
    FileCell cell;
    for (long node : corners) cell.corners.push_back(nodes.at(node));
    index[id] = cells.size();
    cells.push_back(std::move(cell));
  }
  for (const auto& [name, id] : members) {
    if (!index.contains(id))
      throw std::runtime_error("set " + name + " names element " + std::to_string(id) +
                               ", which is no plane element");
    cells[index[id]].groups.push_back(name);
  }
  return cells;
}

}  // namespace test_support
