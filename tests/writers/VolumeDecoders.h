#pragma once

#include <array>
#include <compare>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace volume_files {

// A cell or boundary face of a volume mesh file as a reader finds it: its
// VTK type, its points (0-based, in the file's order) and the group that
// holds it (a VTK file's material id or tag name, a physical group's name, an
// element set's label).
struct Element {
  int type = 0;
  std::vector<long> points;
  std::string group;
  auto operator<=>(const Element&) const = default;
};

// A volume mesh file read back, written for the tests from the formats'
// descriptions, not from the writers. Points and elements are listed by
// number: every format keeps the order they came in, or numbers them by it.
struct VolumeModel {
  std::vector<std::array<double, 3>> points;
  std::vector<Element> cells;
  std::vector<Element> faces;  // the VTK files' and Gmsh's face elements
  // What else the file declares, a line each ("points Float32", "physical 3 7
  // steel 7", "section M_1 M_1", "field 1/7 = 1").
  std::set<std::string> names;
  // Abaqus: a node set's points and an element surface's (cell, face label),
  // in order; Exodus: the same of a node set and a side set (cell, side number).
  std::map<std::string, std::vector<long>> node_sets;
  std::map<std::string, std::vector<std::pair<long, std::string>>> surfaces;
  // Where the file contradicts itself or its format.
  std::vector<std::string> problems;
};

// Each throws std::runtime_error where a file does not read as its format.
VolumeModel DecodeVolumeLegacy(const std::string& text);
VolumeModel DecodeVolumeVtu(const std::string& bytes);
VolumeModel DecodeVolumeMsh(const std::string& bytes);
VolumeModel DecodeVolumeInp(const std::string& text);
// Cells placed by elem_num_map; no face elements, the side sets as surfaces
// ("<name> SIDESET": cell number and side) and the node sets by name; names
// "block <id> <name> <type>", "sideset <id> <name>", "nodeset <id> <name>".
VolumeModel DecodeVolumeExodus(const std::string& bytes);

}  // namespace volume_files
