#pragma once

#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

// A Gmsh MSH 4.1 file, ASCII or binary, section by section as a reader finds
// it (tags as the file gives them).
struct MshFile {
  struct PhysicalName {
    int dimension;
    long tag;
    std::string name;
  };
  // A point, curve or surface of $Entities: its box and physical groups.
  struct Entity {
    std::array<double, 6> box;  // min x, y, z, max x, y, z (a point's own coordinates twice)
    std::vector<long> physicals;
  };
  struct Element {
    long tag;
    std::vector<long> nodes;
  };
  struct ElementBlock {
    int dimension;
    long entity;
    int type;  // 1 line, 2 triangle, 3 quadrilateral, 5 hexahedron, 15 point
    std::vector<Element> elements;
  };
  // A post-processing view of $ElementData: its name, and a value an element
  // tag, each tag once.
  struct ElementView {
    std::string name;
    std::map<long, double> values;
  };
  bool binary = false;
  std::vector<PhysicalName> physical_names;
  std::map<std::pair<int, long>, Entity> entities;  // by (dimension, tag)
  std::map<long, std::array<double, 3>> nodes;      // by tag
  std::vector<ElementBlock> element_blocks;
  std::vector<ElementView> element_views;
};

// Reads an MSH 4.1 file, checking each count against what follows it and every
// element's nodes against $Nodes. Throws std::runtime_error where the file
// does not read as that format.
MshFile ReadMsh(const std::string& bytes);

// An Abaqus INP file's keywords that a mesh uses, as a reader finds them.
struct InpFile {
  struct Element {
    std::string type;  // "CPS4", "CPS3", ...
    std::vector<long> nodes;
  };
  std::map<long, std::pair<double, double>> nodes;
  std::map<long, Element> elements;
  // Sets as listed (a GENERATE range spelled out), in the file's order.
  std::map<std::string, std::vector<long>> element_sets;
  std::map<std::string, std::vector<long>> node_sets;
  // *SURFACE name -> its TYPE and the set its data line names (TYPE=NODE).
  std::map<std::string, std::pair<std::string, std::string>> surfaces;
  // TYPE=ELEMENT surfaces: name -> each data line's element and face (Sn: n).
  std::map<std::string, std::vector<std::pair<long, int>>> element_surfaces;
  std::vector<std::string> materials;                 // *MATERIAL names
  std::map<std::string, std::string> solid_sections;  // ELSET -> MATERIAL
  // A *MATERIAL's lines up to the next keyword of another kind: its cards,
  // their data lines and comments, as written.
  std::map<std::string, std::vector<std::string>> material_lines;
};

// Reads an INP file. Throws std::runtime_error where a line does not read as
// its keyword's data.
InpFile ReadInp(const std::string& text);

// An area cell of a solver's file as a reader finds it: its corners (x, y) in
// the file's order and the names of the groups (physical groups, element sets)
// that hold it.
struct FileCell {
  std::vector<std::pair<double, double>> corners;
  std::vector<std::string> groups;
};

// The triangles and quadrilaterals of a Gmsh MSH 4.1 file, each in the
// physical groups of its surface entity; the lines are left out. Throws
// std::runtime_error where the file does not read as that format.
std::vector<FileCell> ReadMshCells(const std::string& text);

// The plane elements (CPS3, CPS4) of an Abaqus INP file, each in the element
// sets (listed or GENERATE ranges) that name it. Throws std::runtime_error
// where the file does not read as that format, or a set names no such element.
std::vector<FileCell> ReadInpCells(const std::string& text);

}  // namespace test_support
