/*
 * Writes the grouped mesh as an Abaqus deck. AddCell maps each cell's colour to its material
 * group, or to group 0 without materials, and passes the cell to GroupedMesh. Finish then builds
 * the heading, nodes, elements and sets in text_, writing it out whenever it passes 1 MiB.
 * Elements come back group by group, so each group's element numbers form one run, which the sets
 * rely on.
 */
#include "meshfiles/InpStream.h"

#include <cctype>
#include <charconv>
#include <cstring>
#include <stdexcept>

#include "meshfiles/LineText.h"
#include "meshfiles/Materials.h"

namespace quadmesh {

namespace {

constexpr std::size_t kPieceSize = std::size_t{1} << 20;

std::int64_t FlipHeight(int side_exponent, const MeshFileOptions& options) {
  // Without a picture height, the side of the 2^side_exponent square is used.
  return options.picture_height != 0 ? options.picture_height : std::int64_t{1} << side_exponent;
}

}  // namespace

std::string AbaqusLabel(const std::string& name) {
  // For example, "#1A2B3C" becomes "RGB_1A2B3C", and "2 steel" becomes "2_steel" and then
  // "M_2_steel".
  std::string label = name.starts_with('#') ? "RGB_" + name.substr(1) : name;
  for (char& c : label)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') c = '_';
  if (label.empty() || !std::isalpha(static_cast<unsigned char>(label[0]))) label = "M_" + label;
  return label;
}

InpStream::InpStream(OutputFile& file, std::int64_t cells, int side_exponent,
                     const MeshFileOptions& options)
    : file_(file),
      options_(options),
      one_group_(GroupSizes::One(cells)),
      mesh_(file, side_exponent, options.y_up, FlipHeight(side_exponent, options),
            options.materials ? options.materials->Sizes() : one_group_) {}

void InpStream::AddCell(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                        forms::TColor colour) {
  const int group = options_.materials ? options_.materials->GroupOf(colour) : 0;
  mesh_.AddCell(x0, y0, x1, y1, group);
}

void InpStream::FlushIfFull() {
  // Below kPieceSize the buffer only grows; past it, the whole buffer goes out in one write.
  if (text_.size() < kPieceSize) return;
  file_.Write(text_);
  text_.clear();
}

std::string InpStream::SetName(int group) const {
  return AbaqusLabel(options_.materials ? options_.materials->NameAt(group) : "domain");
}

void InpStream::Finish() {
  // This checks every group's count and flushes the spool before anything is read back from it.
  mesh_.Finish();
  LineText heading;
  heading << "*HEADING\nquadmesh-export: " << mesh_.Elements() << " elements, " << mesh_.Nodes()
          << " nodes\n";
  text_ += heading.View();
  WriteNodes();
  WriteElements();
  WriteSetsAndSections();
  file_.Write(text_);
  text_.clear();
}

void InpStream::WriteNodes() {
  if (mesh_.Nodes() == 0) return;
  text_ += "*NODE\n";
  const Placement& p = options_.placement;
  std::int64_t tag = 1;
  mesh_.ForEachNode([&](const GroupedMesh::Node& node) {
    char line[24 + 2 * (kPlacedRoom + 2) + 2];
    // Node numbers run from 1 in the order ForEachNode gives.
    char* end = std::to_chars(line, line + 24, tag++).ptr;
    std::memcpy(end, ", ", 2);
    end = PutPlacedX(end + 2, node.x, p);
    std::memcpy(end, ", ", 2);
    end = PutPlacedY(end + 2, node.y, p);
    *end++ = '\n';
    text_.append(line, static_cast<std::size_t>(end - line));
    FlushIfFull();
  });
}

// One *ELEMENT block a group: the element numbers of a group are one run.
void InpStream::WriteElements() {
  int group = -1;
  std::int64_t left_in_group = 0;
  std::int64_t tag = 1;
  mesh_.ForEachElement([&](const GroupedMesh::Element& element) {
    if (left_in_group == 0) {
      // Groups without cells are skipped, and each group that has cells starts a new *ELEMENT
      // header.
      do left_in_group = mesh_.CellsOf(++group);  // the next group with cells
      while (left_in_group == 0);
      text_ += "*ELEMENT, TYPE=CPS4\n";
    }
    --left_in_group;
    LineText line;
    line << tag++;
    // Mesh node indices start at 0, and Abaqus node numbers start at 1.
    for (const std::int64_t node : element.nodes) line << ", " << node + 1;
    line << "\n";
    text_ += line.View();
    FlushIfFull();
  });
}

// Each material's set, and a section that gives it a material: the
// properties are placeholders (a unit modulus), marked as such.
void InpStream::WriteSetsAndSections() {
  std::int64_t first = 1;  // the group's first element number
  for (int g = 0; g < mesh_.Groups(); ++g) {
    const std::int64_t cells = mesh_.CellsOf(g);
    if (cells == 0) continue;
    const std::string name = SetName(g);
    LineText range;
    // GENERATE lists first, last and step. Groups of 3, 0 and 5 cells give 1, 3, 1 and 4, 8, 1,
    // with the empty group taking no numbers, as in WriteElements.
    range << first << ", " << first + cells - 1 << ", 1\n";
    first += cells;
    text_ += "*ELSET, ELSET=" + name + ", GENERATE\n";
    text_ += range.View();
    text_ += "*MATERIAL, NAME=" + name + "\n";
    text_ += "** placeholder properties: replace them with the material's own\n";
    text_ += "*ELASTIC\n1., 0.3\n";
    text_ += "*SOLID SECTION, ELSET=" + name + ", MATERIAL=" + name + "\n1.\n";
    FlushIfFull();
  }
}

void InpStream::AddPiece(std::int64_t, std::int64_t, std::int64_t, std::int64_t, const Corner*, int,
                         forms::TColor) {
  throw std::logic_error("pieces are not written in this format");
}

}  // namespace quadmesh
