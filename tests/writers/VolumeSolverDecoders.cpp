// The solvers' files of a volume mesh: Gmsh MSH 4.1 (through the tests'
// reader of it) and Abaqus INP.
#include <algorithm>
#include <map>
#include <sstream>
#include <stdexcept>

#include "tests/support/SolverFiles.h"
#include "tests/writers/VolumeDecoders.h"

namespace volume_files {

namespace {

constexpr int kVtkHexahedron = 12;
constexpr int kVtkQuad = 9;

// Places `element` at `number` of `elements`, which grows to hold it; a place
// filled twice is a problem.
void PlaceAt(std::vector<Element>& elements, long number, Element element, VolumeModel& model) {
  if (number < 0) throw std::runtime_error("an element numbered below 1");
  if (elements.size() <= static_cast<std::size_t>(number))
    elements.resize(static_cast<std::size_t>(number) + 1);
  if (elements[static_cast<std::size_t>(number)].type != 0)
    model.problems.push_back("element " + std::to_string(number + 1) + " twice");
  elements[static_cast<std::size_t>(number)] = std::move(element);
}

}  // namespace

VolumeModel DecodeVolumeMsh(const std::string& bytes) {
  const test_support::MshFile file = test_support::ReadMsh(bytes);
  VolumeModel model;
  long expected_tag = 1;
  for (const auto& [tag, xyz] : file.nodes) {
    if (tag != expected_tag++) model.problems.push_back("node tags with a gap");
    model.points.push_back(xyz);
  }
  std::map<std::pair<int, long>, std::string> group_names;
  for (const auto& name : file.physical_names) {
    group_names[{name.dimension, name.tag}] = name.name;
    model.names.insert("physical " + std::to_string(name.dimension) + " " +
                       std::to_string(name.tag) + " " + name.name);
  }
  long cells = 0;
  for (const auto& block : file.element_blocks)
    if (block.dimension == 3) cells += static_cast<long>(block.elements.size());
  for (const auto& block : file.element_blocks) {
    const auto& entity = file.entities.at({block.dimension, block.entity});
    if (entity.physicals.size() != 1 ||
        !group_names.contains({block.dimension, entity.physicals.front()}))
      throw std::runtime_error("an entity not in one named physical group");
    model.names.insert("entity " + std::to_string(block.dimension) + " " +
                       std::to_string(block.entity) + " in " +
                       std::to_string(entity.physicals.front()));
    const std::string& group = group_names.at({block.dimension, entity.physicals.front()});
    const bool volume = block.dimension == 3;
    if (block.type != (volume ? 5 : 3)) throw std::runtime_error("an element of another type");
    long last_tag = 0;
    for (const auto& element : block.elements) {
      if (element.tag <= last_tag) model.problems.push_back("a block's tags not rising");
      last_tag = element.tag;
      Element found{volume ? kVtkHexahedron : kVtkQuad, {}, group};
      for (const long node : element.nodes) {
        found.points.push_back(node - 1);
        const auto& xyz = file.nodes.at(node);
        for (int a = 0; a < 3; ++a)
          if (xyz[std::size_t(a)] < entity.box[std::size_t(a)] ||
              xyz[std::size_t(a)] > entity.box[std::size_t(a + 3)])
            model.problems.push_back("a node outside its entity's box");
      }
      if (volume)
        PlaceAt(model.cells, element.tag - 1, std::move(found), model);
      else
        PlaceAt(model.faces, element.tag - 1 - cells, std::move(found), model);
    }
  }
  return model;
}

namespace {

std::string Trim(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, ',');) fields.push_back(Trim(field));
  return fields;
}

// A keyword line's parameters: "*ELEMENT, TYPE=C3D8, ELSET=M_1" gives TYPE and ELSET.
std::map<std::string, std::string> Parameters(const std::vector<std::string>& fields) {
  std::map<std::string, std::string> parameters;
  for (std::size_t i = 1; i < fields.size(); ++i) {
    const std::size_t equals = fields[i].find('=');
    parameters[fields[i].substr(0, equals)] =
        equals == std::string::npos ? "" : fields[i].substr(equals + 1);
  }
  return parameters;
}

// Abaqus reads a number from a field of at most 20 characters.
void CheckWidths(const std::vector<std::string>& fields, VolumeModel& model) {
  for (const std::string& field : fields)
    if (field.size() > 20) model.problems.push_back("a field wider than 20: " + field);
}

}  // namespace

VolumeModel DecodeVolumeInp(const std::string& text) {
  VolumeModel model;
  std::istringstream lines(text);
  std::string keyword;
  std::map<std::string, std::string> parameters;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("**")) continue;
    const std::vector<std::string> fields = Fields(line);
    if (line.starts_with("*")) {
      keyword = fields.front();
      parameters = Parameters(fields);
      if (keyword == "*ELEMENT") model.names.insert("elset " + parameters["ELSET"]);
      if (keyword == "*MATERIAL") model.names.insert("material " + parameters["NAME"]);
      if (keyword == "*SOLID SECTION")
        model.names.insert("section " + parameters["ELSET"] + " " + parameters["MATERIAL"]);
      if (keyword == "*SURFACE") model.surfaces[parameters["NAME"] + " " + parameters["TYPE"]];
      if (keyword == "*NSET") model.node_sets[parameters["NSET"]];
      continue;
    }
    if (keyword != "*HEADING") CheckWidths(fields, model);
    if (keyword == "*NODE") {
      if (std::stol(fields.at(0)) != static_cast<long>(model.points.size()) + 1)
        model.problems.push_back("nodes out of order");
      model.points.push_back(
          {std::stod(fields.at(1)), std::stod(fields.at(2)), std::stod(fields.at(3))});
    } else if (keyword == "*ELEMENT") {
      if (parameters["TYPE"] != "C3D8" || fields.size() != 9)
        throw std::runtime_error("an element other than a C3D8");
      Element element{kVtkHexahedron, {}, parameters["ELSET"]};
      for (std::size_t i = 1; i < fields.size(); ++i)
        element.points.push_back(std::stol(fields[i]) - 1);
      PlaceAt(model.cells, std::stol(fields[0]) - 1, std::move(element), model);
    } else if (keyword == "*NSET") {
      for (const std::string& field : fields)
        if (!field.empty()) model.node_sets[parameters["NSET"]].push_back(std::stol(field) - 1);
    } else if (keyword == "*SURFACE") {
      model.surfaces[parameters["NAME"] + " " + parameters["TYPE"]].push_back(
          {std::stol(fields.at(0)) - 1, fields.at(1)});
    } else if (keyword != "*HEADING" && keyword != "*ELASTIC" && keyword != "*CONDUCTIVITY") {
      throw std::runtime_error("data of " + keyword);
    }
  }
  return model;
}

}  // namespace volume_files
