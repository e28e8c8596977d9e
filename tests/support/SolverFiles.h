#pragma once

#include <string>
#include <utility>
#include <vector>

namespace test_support {

// An area cell of a solver's file as a reader finds it: its corners (x, y) in
// the file's order and the names of the groups (physical groups, element sets)
// that hold it.
struct FileCell {
  std::vector<std::pair<double, double>> corners;
  std::vector<std::string> groups;
};

// The triangles and quadrilaterals of an ASCII Gmsh MSH 4.1 file, each in the
// physical groups of its surface entity; the lines are left out. Throws
// std::runtime_error where the file does not read as that format.
std::vector<FileCell> ReadMshCells(const std::string& text);

// The plane elements (CPS3, CPS4) of an Abaqus INP file, each in the element
// sets (listed or GENERATE ranges) that name it. Throws std::runtime_error
// where the file does not read as that format, or a set names no such element.
std::vector<FileCell> ReadInpCells(const std::string& text);

}  // namespace test_support
