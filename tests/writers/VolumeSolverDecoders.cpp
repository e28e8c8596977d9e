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

// A solver's element kind: its VTK type and the VTK point of each of its
// nodes. Gmsh's prism and Abaqus's C3D6 turn their first triangle the other
// way round from VTK's wedge; the other kinds list their nodes as VTK does.
struct Kind {
  // A VTK cell type number; the decoders treat 10 and above as solid kinds and anything below 10
  // as faces.
  int vtk_type;
  // Indexed by the solver's node position: entry n is where that node goes among the VTK points,
  // so for a wedge the solver's node 1 lands at VTK point 2.
  std::vector<int> vtk_of_node;
};

// The table is its own inverse: position 1 maps to 2 and 2 back to 1, and likewise 4 and 5, while
// 0 and 3 stay put.
const std::vector<int> kWedgeNodes = {0, 2, 1, 3, 5, 4};

// Maps a Gmsh element type number to its kind; only the six listed types are accepted, and two of
// them are face kinds with VTK types below 10.
const Kind& GmshKind(int type) {
  static const std::map<int, Kind> kinds = {
      {2, {5, {0, 1, 2}}},     {3, {9, {0, 1, 2, 3}}},
      {4, {10, {0, 1, 2, 3}}}, {5, {12, {0, 1, 2, 3, 4, 5, 6, 7}}},
      {6, {13, kWedgeNodes}},  {7, {14, {0, 1, 2, 3, 4}}},
  };
  // Checked first so that an unknown type throws runtime_error with a readable message, rather
  // than the out_of_range that at would raise.
  if (!kinds.contains(type)) throw std::runtime_error("an element of another type");
  return kinds.at(type);
}

// Only solid kinds are listed; faces in an INP file come as *SURFACE lines naming an element and a
// side, not as elements.
const Kind& AbaqusKind(const std::string& type) {
  static const std::map<std::string, Kind> kinds = {
      {"C3D4", {10, {0, 1, 2, 3}}},
      {"C3D8", {12, {0, 1, 2, 3, 4, 5, 6, 7}}},
      {"C3D6", {13, kWedgeNodes}},
      {"C3D5", {14, {0, 1, 2, 3, 4}}},
  };
  if (!kinds.contains(type)) throw std::runtime_error("an element of type " + type);
  return kinds.at(type);
}

// Places `element` at `number` of `elements`, which grows to hold it; a place
// filled twice is a problem.
void PlaceAt(std::vector<Element>& elements, long number, Element element, VolumeModel& model) {
  // number is the zero-based slot, one below the file's element number, so a file number of 0 or
  // less ends up below 0.
  if (number < 0) throw std::runtime_error("an element numbered below 1");
  // Elements may arrive in any order; slots that are skipped over keep a default Element until a
  // later element fills them.
  if (elements.size() <= static_cast<std::size_t>(number))
    elements.resize(static_cast<std::size_t>(number) + 1);
  // A slot whose type is not 0 already holds an element; the duplicate is recorded and the later
  // element replaces it, and adding 1 restores the file's numbering in the message.
  if (elements[static_cast<std::size_t>(number)].type != 0)
    model.problems.push_back("element " + std::to_string(number + 1) + " twice");
  elements[static_cast<std::size_t>(number)] = std::move(element);
}

}  // namespace

VolumeModel DecodeVolumeMsh(const std::string& bytes) {
  const test_support::MshFile file = test_support::ReadMsh(bytes);
  VolumeModel model;
  // Point index is tag minus 1, which is how cells name nodes below, so tags must run 1, 2, 3
  // without a gap; expected_tag advances even on a mismatch, so tags 1, 2, 4, 5 add a problem at 4
  // and again at 5.
  long expected_tag = 1;
  for (const auto& [tag, xyz] : file.nodes) {
    if (tag != expected_tag++) model.problems.push_back("node tags with a gap");
    model.points.push_back(xyz);
  }
  // Keyed by dimension and tag together, so the same tag in two dimensions gives two separate
  // entries.
  std::map<std::pair<int, long>, std::string> group_names;
  for (const auto& name : file.physical_names) {
    group_names[{name.dimension, name.tag}] = name.name;
    model.names.insert("physical " + std::to_string(name.dimension) + " " +
                       std::to_string(name.tag) + " " + name.name);
  }
  // Counts every solid element first, because face tags continue after the cells' tags: with 10
  // cells, face tag 11 goes to faces[0] below.
  long cells = 0;
  for (const auto& block : file.element_blocks)
    if (block.dimension == 3) cells += static_cast<long>(block.elements.size());
  for (const auto& block : file.element_blocks) {
    // at throws when the block's entity is not in the file.
    const auto& entity = file.entities.at({block.dimension, block.entity});
    // Each entity must sit in exactly one physical group, and that group must have a name, because
    // the name becomes the group of every element in the block.
    if (entity.physicals.size() != 1 ||
        !group_names.contains({block.dimension, entity.physicals.front()}))
      throw std::runtime_error("an entity not in one named physical group");
    model.names.insert("entity " + std::to_string(block.dimension) + " " +
                       std::to_string(block.entity) + " in " +
                       std::to_string(entity.physicals.front()));
    const std::string& group = group_names.at({block.dimension, entity.physicals.front()});
    const bool volume = block.dimension == 3;
    const Kind& kind = GmshKind(block.type);
    // A volume block must hold solid kinds and a face block must hold face kinds; a triangle in a
    // dimension 3 block throws.
    if ((kind.vtk_type >= 10) != volume)
      throw std::runtime_error("an element of another dimension");
    // Reset for each block, so tags need only rise within a block; an equal tag counts as not
    // rising.
    long last_tag = 0;
    for (const auto& element : block.elements) {
      if (element.tag <= last_tag) model.problems.push_back("a block's tags not rising");
      last_tag = element.tag;
      Element found{kind.vtk_type, std::vector<long>(element.nodes.size()), group};
      for (std::size_t n = 0; n < element.nodes.size(); ++n) {
        const long node = element.nodes[n];
        // The node's file tag becomes a zero-based point index, written at the VTK position of
        // node n; for a prism whose nodes are 10, 11, 12, the points start 9, 11, 10.
        found.points[static_cast<std::size_t>(kind.vtk_of_node[n])] = node - 1;
        // at throws for a node tag that the file does not define.
        const auto& xyz = file.nodes.at(node);
        // box holds the entity's minimum x, y, z followed by its maximum; each coordinate out of
        // range adds its own problem, so one node can add three.
        for (int a = 0; a < 3; ++a)
          if (xyz[std::size_t(a)] < entity.box[std::size_t(a)] ||
              xyz[std::size_t(a)] > entity.box[std::size_t(a + 3)])
            model.problems.push_back("a node outside its entity's box");
      }
      // Cells take slot tag minus 1; faces are shifted down by the cell count so that the first
      // face lands in slot 0.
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
  // Strips spaces, tabs and the CR that a CR LF line leaves behind; a field made only of these
  // becomes empty.
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  // Splits on commas with no quoting; a final comma with nothing after it yields no field, but "1,
  // 2, " yields an empty third field once trimmed.
  for (std::string field; std::getline(in, field, ',');) fields.push_back(Trim(field));
  return fields;
}

// A keyword line's parameters: "*ELEMENT, TYPE=C3D8, ELSET=M_1" gives TYPE and ELSET.
std::map<std::string, std::string> Parameters(const std::vector<std::string>& fields) {
  std::map<std::string, std::string> parameters;
  // Starts at 1 to skip the keyword; a parameter with no '=' maps to an empty value, and a
  // repeated parameter keeps its last value.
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
  // The last keyword line and its parameters stay in force for every data line until the next
  // keyword line.
  std::string keyword;
  std::map<std::string, std::string> parameters;
  for (std::string line; std::getline(lines, line);) {
    // Comment lines are dropped first because they also start with '*'.
    if (line.starts_with("**")) continue;
    const std::vector<std::string> fields = Fields(line);
    if (line.starts_with("*")) {
      // Compared exactly as written, so only upper-case keywords are recognised.
      keyword = fields.front();
      parameters = Parameters(fields);
      // operator[] gives an empty value when the parameter is absent, so such a line still adds
      // "elset " with nothing after it.
      if (keyword == "*ELEMENT") model.names.insert("elset " + parameters["ELSET"]);
      if (keyword == "*MATERIAL") model.names.insert("material " + parameters["NAME"]);
      if (keyword == "*SOLID SECTION")
        model.names.insert("section " + parameters["ELSET"] + " " + parameters["MATERIAL"]);
      // Touching the entry makes a surface or node set appear in the model even when no data lines
      // follow it.
      if (keyword == "*SURFACE") model.surfaces[parameters["NAME"] + " " + parameters["TYPE"]];
      if (keyword == "*NSET") model.node_sets[parameters["NSET"]];
      continue;
    }
    // Heading lines are free text and skip the width check.
    if (keyword != "*HEADING") CheckWidths(fields, model);
    if (keyword == "*NODE") {
      // Points are appended in file order and named by their position, so node numbers must run 1,
      // 2, 3 in turn; a mismatch is recorded but the point is still kept.
      if (std::stol(fields.at(0)) != static_cast<long>(model.points.size()) + 1)
        model.problems.push_back("nodes out of order");
      model.points.push_back(
          {std::stod(fields.at(1)), std::stod(fields.at(2)), std::stod(fields.at(3))});
    } else if (keyword == "*ELEMENT") {
      const Kind& kind = AbaqusKind(parameters["TYPE"]);
      // One field for the element number plus one per node, so a C3D8 line needs 9 fields; a node
      // list continued onto a second line fails here.
      if (fields.size() != kind.vtk_of_node.size() + 1)
        throw std::runtime_error("a " + parameters["TYPE"] + " of another node count");
      Element element{kind.vtk_type, std::vector<long>(kind.vtk_of_node.size()),
                      parameters["ELSET"]};
      // Node numbers become zero-based point indices at their VTK positions.
      for (std::size_t i = 1; i < fields.size(); ++i)
        element.points[static_cast<std::size_t>(kind.vtk_of_node[i - 1])] =
            std::stol(fields[i]) - 1;
      PlaceAt(model.cells, std::stol(fields[0]) - 1, std::move(element), model);
    } else if (keyword == "*NSET") {
      // A line may list several nodes; empty fields, such as one after a trailing comma, are
      // skipped.
      for (const std::string& field : fields)
        if (!field.empty()) model.node_sets[parameters["NSET"]].push_back(std::stol(field) - 1);
    } else if (keyword == "*SURFACE") {
      // Keyed by surface name and type; the line "12, S3" adds element index 11 with side S3.
      model.surfaces[parameters["NAME"] + " " + parameters["TYPE"]].push_back(
          {std::stol(fields.at(0)) - 1, fields.at(1)});
    } else if (keyword != "*HEADING" && keyword != "*ELASTIC" && keyword != "*CONDUCTIVITY") {
      throw std::runtime_error("data of " + keyword);
    }
  }
  return model;
}

}  // namespace volume_files
