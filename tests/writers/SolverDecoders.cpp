/*
 * Reads a Gmsh msh file and an Abaqus inp file back into the order-insensitive ModelMesh that the
 * tests compare with Differences. DecodeMsh reads the file through ReadMsh and checks that each
 * element view covers every element. It then records the physical names and turns each block's
 * elements into cells that carry their entity's first physical group and the views' values, and
 * last checks each entity's box against its elements' corners. DecodeInp accepts only CPS3 and
 * CPS4 elements, groups each cell by the comma-joined names of its element sets, and records sets,
 * materials, sections and element surfaces as names and faces. Both finish with Normalise.
 */
#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "tests/support/SolverFiles.h"
#include "tests/writers/MeshDecoders.h"

namespace conformance {

namespace {

using test_support::InpFile;
using test_support::MshFile;

Point MshPoint(const MshFile& file, long node) {
  const auto& xyz = file.nodes.at(node);
  // The model is planar, so any z other than exactly 0 stops the decode rather than being dropped.
  if (xyz[2] != 0) throw std::runtime_error("a node off the plane");
  return {xyz[0], xyz[1]};
}

// The entity's elements must lie in its box, and reach each of its sides.
void CheckBox(const MshFile& file, const std::pair<int, long>& key,
              const std::vector<Point>& corners, ModelMesh& mesh) {
  // With no corners there are no bounds to compare.
  if (corners.empty()) return;
  double x0 = corners[0].x, y0 = corners[0].y, x1 = x0, y1 = y0;
  for (const Point& p : corners) {
    // Bounds of every corner of the entity; for example, corners (0, 0), (2, 1) and (1, 3) give x
    // 0..2 and y 0..3.
    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  }
  const auto& box = file.entities.at(key).box;
  // Places 0, 1 hold the box's least x and y, and places 3, 4 its greatest; places 2 and 5 are not
  // compared. The comparison is exact, and a mismatch is recorded as a problem, not thrown, so
  // decoding goes on.
  if (box[0] != x0 || box[1] != y0 || box[3] != x1 || box[4] != y1)
    mesh.problems.push_back("entity " + std::to_string(key.first) + " " +
                            std::to_string(key.second) + " has a box other than its elements'");
}

// A view's values by element tag; meshio reads a view only when it gives
// every element a value.
void CheckViewsCoverTheElements(const MshFile& file) {
  std::size_t elements = 0;
  // The count spans all blocks, lines included, so a view needs one value per element of any
  // dimension.
  for (const MshFile::ElementBlock& block : file.element_blocks) elements += block.elements.size();
  for (const MshFile::ElementView& view : file.element_views)
    if (view.values.size() != elements)
      throw std::runtime_error("view " + view.name + " does not give every element a value");
}

}  // namespace

ModelMesh DecodeMsh(const std::string& bytes) {
  const MshFile file = test_support::ReadMsh(bytes);
  CheckViewsCoverTheElements(file);
  ModelMesh mesh;
  std::map<std::pair<int, long>, std::string> names;
  for (const MshFile::PhysicalName& name : file.physical_names) {
    // Kept by (dimension, tag), so that an element block can find its group's name below.
    names[{name.dimension, name.tag}] = name.name;
    mesh.names.insert("physical " + std::to_string(name.dimension) + " " +
                      std::to_string(name.tag) + " " + name.name);
  }
  // Every node becomes a point, whether or not an element uses it.
  for (const auto& [tag, node] : file.nodes) mesh.points.push_back(MshPoint(file, tag));
  std::map<std::pair<int, long>, std::vector<Point>> entity_corners;
  for (const MshFile::ElementBlock& block : file.element_blocks) {
    const std::pair<int, long> key{block.dimension, block.entity};
    // The first physical group is the cells' own; any later ones only add "group X holds Y" names.
    const std::vector<long>& physicals = file.entities.at(key).physicals;
    if (physicals.empty()) throw std::runtime_error("an entity in no physical group");
    // A line's entity may be in a second group: the side of the picture it lies on.
    for (std::size_t i = 1; i < physicals.size(); ++i) {
      const auto own = names.find({block.dimension, physicals[0]});
      const auto also = names.find({block.dimension, physicals[i]});
      if (own == names.end() || also == names.end())
        throw std::runtime_error("an entity in an unnamed physical group");
      mesh.names.insert("group " + also->second + " holds " + own->second);
    }
    for (const MshFile::Element& element : block.elements) {
      ModelCell cell;
      // Corners in the file's node order; Normalise rotates polygons later.
      for (long node : element.nodes) cell.corners.push_back(MshPoint(file, node));
      // The tag is kept even when the group has no name, in which case the group is "".
      cell.group_tag = physicals[0];
      const auto name = names.find({block.dimension, physicals[0]});
      cell.group = name == names.end() ? "" : name->second;
      for (const MshFile::ElementView& view : file.element_views)
        SetData(cell, view.name, {view.values.at(element.tag)});
      // Corners are gathered by (dimension, entity) across all blocks, so an entity split over
      // several blocks is checked as a whole once every block is read.
      auto& corners = entity_corners[key];
      corners.insert(corners.end(), cell.corners.begin(), cell.corners.end());
      mesh.cells.push_back(std::move(cell));
    }
  }
  for (const auto& [key, corners] : entity_corners) CheckBox(file, key, corners, mesh);
  Normalise(mesh);
  return mesh;
}

namespace {

Point InpNode(const InpFile& file, long node) {
  const auto found = file.nodes.find(node);
  if (found == file.nodes.end()) throw std::runtime_error("no node " + std::to_string(node));
  // Unlike the points taken straight from file.nodes below, a node an element or set names must
  // exist; a missing one throws with its number.
  return {found->second.first, found->second.second};
}

// A material's cards as names "card MATERIAL KEYWORD VALUES", the values
// read as numbers, and its comments as "card MATERIAL ** TEXT".
void AddMaterialCards(const std::string& material, const std::vector<std::string>& lines,
                      ModelMesh& mesh) {
  // Carries the latest keyword line to the data lines after it; data before any keyword gets an
  // empty keyword.
  std::string keyword;
  for (const std::string& line : lines) {
    const std::string name = "card " + material + " ";
    // Tested before "*" because a comment line also starts with "*".
    if (line.starts_with("**")) {
      mesh.names.insert(name + line);
    } else if (line.starts_with("*")) {
      keyword = line;
    } else {
      std::string values;
      std::istringstream fields(line);
      std::string field;
      while (std::getline(fields, field, ',')) values += " " + NumberText(std::stod(field));
      mesh.names.insert(name + keyword + values);
    }
  }
}

void AddSets(const InpFile& file, ModelMesh& mesh) {
  for (const auto& [name, members] : file.element_sets) {
    mesh.names.insert("elset " + name);
    // A set member that is no element throws rather than being recorded.
    for (long id : members)
      if (!file.elements.contains(id))
        throw std::runtime_error("set " + name + " names no element");
  }
  for (const std::string& name : file.materials) mesh.names.insert("material " + name);
  for (const auto& [name, lines] : file.material_lines) AddMaterialCards(name, lines, mesh);
  for (const auto& [set, material] : file.solid_sections)
    mesh.names.insert("section " + set + " " + material);
  for (const auto& [name, members] : file.node_sets) {
    mesh.names.insert("nset " + name);
    auto& points = mesh.node_sets[name];
    // Node set points in the set's order; InpNode throws on an unknown node.
    for (long node : members) points.push_back(InpNode(file, node));
  }
  for (const auto& [name, surface] : file.surfaces)
    mesh.names.insert("surface " + name + " " + surface.first + " " + surface.second);
}

// Each face as the edge from the element's corner n - 1 to its corner n for
// Sn (Abaqus's numbering), with the element's corners and set.
void AddFaces(const InpFile& file, const std::map<long, std::string>& set_of, ModelMesh& mesh) {
  // Face Sn becomes edge n - 1: S2 of a CPS4 with nodes a, b, c, d is the edge from b to c.
  for (const auto& [name, faces] : file.element_surfaces) {
    mesh.names.insert("surface " + name + " ELEMENT");
    auto& described = mesh.faces[name];
    for (const auto& [id, face] : faces) {
      const auto element = file.elements.find(id);
      if (element == file.elements.end())
        throw std::runtime_error("surface " + name + " names no element " + std::to_string(id));
      std::vector<Point> corners;
      for (long node : element->second.nodes) corners.push_back(InpNode(file, node));
      // A face number outside 1 to the element's corner count, such as S4 on a CPS3, throws.
      if (face < 1 || face > static_cast<int>(corners.size()))
        throw std::runtime_error("surface " + name + " names face S" + std::to_string(face));
      // set_of.at finds every element, since DecodeInp's set_of[id] made an entry for each one,
      // empty for an element in no set.
      described.push_back(DescribeFace(corners, face - 1, set_of.at(id)));
    }
  }
}

}  // namespace

ModelMesh DecodeInp(const std::string& text) {
  const InpFile file = test_support::ReadInp(text);
  ModelMesh mesh;
  for (const auto& [id, node] : file.nodes) mesh.points.push_back({node.first, node.second});
  std::map<long, std::string> set_of;
  for (const auto& [name, members] : file.element_sets)
    for (long id : members) set_of[id] += (set_of[id].empty() ? "" : ",") + name;
  for (const auto& [id, element] : file.elements) {
    // Any other type, or a node count that does not match the type, throws.
    const std::size_t corners = element.type == "CPS4" ? 4 : element.type == "CPS3" ? 3 : 0;
    if (corners == 0 || element.nodes.size() != corners)
      throw std::runtime_error("element " + std::to_string(id) + " of type " + element.type);
    ModelCell cell;
    for (long node : element.nodes) cell.corners.push_back(InpNode(file, node));
    // group_tag stays 0 because this format gives sets no number.
    cell.group = set_of[id];
    mesh.cells.push_back(std::move(cell));
  }
  AddSets(file, mesh);
  // Runs after the cells, with the same set_of.
  AddFaces(file, set_of, mesh);
  Normalise(mesh);
  return mesh;
}

}  // namespace conformance
