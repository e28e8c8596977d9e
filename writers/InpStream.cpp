#include "writers/InpStream.h"

#include <cctype>
#include <charconv>
#include <cstring>
#include <vector>

#include "writers/LineText.h"
#include "writers/PlacedText.h"

namespace quadmesh::writers {

namespace {

constexpr std::size_t kPieceSize = std::size_t{1} << 20;
// Abaqus reads at most 16 entries on a data line of a set.
constexpr int kSetEntriesALine = 16;
// Abaqus refuses a longer label.
constexpr std::size_t kLongestLabel = 80;

}  // namespace

// A bit a node: which nodes a set has listed already.
class NodeMarks {
 public:
  explicit NodeMarks(std::int64_t nodes) : bits_(static_cast<std::size_t>((nodes + 63) / 64)) {}
  // True when the node was not marked yet.
  bool Mark(std::int64_t node) {
    std::uint64_t& word = bits_[static_cast<std::size_t>(node / 64)];
    const std::uint64_t mask = std::uint64_t{1} << (node % 64);
    const bool fresh = (word & mask) == 0;
    word |= mask;
    return fresh;
  }
  void Clear(std::int64_t node) {
    bits_[static_cast<std::size_t>(node / 64)] &= ~(std::uint64_t{1} << (node % 64));
  }

 private:
  std::vector<std::uint64_t> bits_;
};

namespace {

// The element types of a family: quadrilaterals, then triangles.
struct ElementTypes {
  const char* quads;
  const char* triangles;
};

ElementTypes TypesOf(ElementFamily family) {
  switch (family) {
    case ElementFamily::kPlaneStrain:
      return {"*ELEMENT, TYPE=CPE4\n", "*ELEMENT, TYPE=CPE3\n"};
    case ElementFamily::kAxisymmetric:
      return {"*ELEMENT, TYPE=CAX4\n", "*ELEMENT, TYPE=CAX3\n"};
    case ElementFamily::kHeat:
      return {"*ELEMENT, TYPE=DC2D4\n", "*ELEMENT, TYPE=DC2D3\n"};
    case ElementFamily::kPlaneStress:
      break;
  }
  return {"*ELEMENT, TYPE=CPS4\n", "*ELEMENT, TYPE=CPS3\n"};
}

// A property's card of one number; Young's modulus and Poisson's ratio share
// *ELASTIC, written apart.
struct PropertyCard {
  Property property;
  const char* keyword;
};

constexpr PropertyCard kPropertyCards[] = {
    {Property::kConductivity, "*CONDUCTIVITY\n"},
    {Property::kDensity, "*DENSITY\n"},
    {Property::kExpansion, "*EXPANSION\n"},
    {Property::kSpecificHeat, "*SPECIFIC HEAT\n"},
};

// A number as its data line's field: the shortest text that reads back as it,
// in the 20 characters Abaqus and CalculiX read.
std::string Field(double value) {
  char text[kPlacedRoom];
  return std::string(text, PutNumber(text, value, kInpFieldWidth));
}

}  // namespace

std::string AbaqusLabel(const std::string& name) {
  std::string label = name.starts_with('#') ? "RGB_" + name.substr(1) : name;
  for (char& c : label)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') c = '_';
  if (label.empty() || !std::isalpha(static_cast<unsigned char>(label[0]))) label = "M_" + label;
  if (label.size() > kLongestLabel) label.resize(kLongestLabel);
  return label;
}

std::string AbaqusBoundaryLabel(const std::string& tag_name) {
  std::string label = "B" + tag_name;
  for (char& c : label)
    c = std::isalnum(static_cast<unsigned char>(c))
            ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
            : '_';
  // Room for the surface's "_S".
  if (label.size() > kLongestLabel - 2) label.resize(kLongestLabel - 2);
  return label;
}

std::string AbaqusMaterialCards(const MaterialProperties& properties) {
  if (!properties.Any())
    return "** placeholder properties: replace them with the material's own\n"
           "*ELASTIC\n1., 0.3\n*CONDUCTIVITY\n1.\n";
  std::string cards;
  if (properties.Has(Property::kModulus))
    cards += "*ELASTIC\n" + Field(properties.Of(Property::kModulus)) + ", " +
             Field(properties.Of(Property::kPoisson)) + "\n";
  for (const PropertyCard& card : kPropertyCards)
    if (properties.Has(card.property))
      cards += card.keyword + Field(properties.Of(card.property)) + "\n";
  return cards;
}

InpStream::InpStream(ByteSink& file, const SpoolPlace& spools, std::int64_t cells,
                     int side_exponent, const MeshFileOptions& options)
    : file_(file), family_(options.element_family), mesh_(spools, cells, side_exponent, options) {}

void InpStream::FlushIfFull() {
  if (text_.size() < kPieceSize) return;
  file_.Write(text_);
  text_.clear();
}

void InpStream::Finish() {
  mesh_.Finish();
  LineText heading;
  heading << "*HEADING\nquadmesh-export: " << mesh_.Mesh().Elements() << " elements, "
          << mesh_.Nodes() << " nodes\n";
  text_ += heading.View();
  WriteNodes();
  WriteElements();
  WriteSetsAndSections();
  WriteBoundarySets();
  file_.Write(text_);
  text_.clear();
}

void InpStream::WriteNodes() {
  if (mesh_.Nodes() == 0) return;
  text_ += "*NODE\n";
  std::int64_t tag = 1;
  mesh_.Mesh().ForEachNode([&](const GroupedMesh::Node& node) {
    char line[24 + 2 * (kPlacedRoom + 2) + 2];
    char* end = std::to_chars(line, line + 24, tag++).ptr;
    std::memcpy(end, ", ", 2);
    end = mesh_.PutX(end + 2, node.x);
    std::memcpy(end, ", ", 2);
    end = mesh_.PutY(end + 2, node.y);
    *end++ = '\n';
    text_.append(line, static_cast<std::size_t>(end - line));
    FlushIfFull();
  });
}

// One *ELEMENT block a group (a material's quads, then its triangles): the
// element numbers of a group are one run, and so are a material's.
void InpStream::WriteElements() {
  GroupedMesh& mesh = mesh_.Mesh();
  const ElementTypes types = TypesOf(family_);
  int group = -1;
  std::int64_t left_in_group = 0;
  std::int64_t tag = 1;
  mesh.ForEachElement([&](const GroupedMesh::Element& element) {
    if (left_in_group == 0) {
      while (left_in_group == 0) left_in_group = mesh.CellsOf(++group);
      text_ += mesh_.TrianglesIn(group) ? types.triangles : types.quads;
    }
    --left_in_group;
    LineText line;
    line << tag++;
    for (const std::int64_t node : element.nodes)
      if (node >= 0) line << ", " << node + 1;
    line << "\n";
    text_ += line.View();
    FlushIfFull();
  });
}

// Each material's set, and a section that gives it a material with its
// properties. An axisymmetric section has no thickness: its data line is left
// out.
void InpStream::WriteSetsAndSections() {
  const char* thickness = family_ == ElementFamily::kAxisymmetric ? "" : "1.\n";
  std::int64_t first = 1;  // the material's first element number: its elements are one run
  for (int m = 0; m < mesh_.Materials(); ++m) {
    const std::int64_t cells = mesh_.CellsOfMaterial(m);
    if (cells == 0) continue;
    const std::string name = AbaqusLabel(mesh_.MaterialName(m));
    LineText range;
    range << first << ", " << first + cells - 1 << ", 1\n";
    first += cells;
    text_ += "*ELSET, ELSET=" + name + ", GENERATE\n";
    text_ += range.View();
    text_ += "*MATERIAL, NAME=" + name + "\n";
    text_ += AbaqusMaterialCards(mesh_.PropertiesOf(m));
    text_ += "*SOLID SECTION, ELSET=" + name + ", MATERIAL=" + name + "\n" + thickness;
    FlushIfFull();
  }
}

// Each boundary tag's sets, then, with the picture's sides told apart, each
// side's: what touches the side whatever its material.
void InpStream::WriteBoundarySets() {
  BoundaryLines* lines = mesh_.Lines();
  if (lines == nullptr || lines->Lines() == 0) return;
  text_ +=
      "** boundary sets: a tag such as 1/void (material 1 beside the void) or 1/2 is named\n"
      "** B1_VOID or B1_2, in capitals with '_' for '/': a node set, an element surface of\n"
      "** the faces on material 1's side, and a node surface that adds _S\n";
  NodeMarks listed(mesh_.Nodes());
  const BoundaryTags& tags = lines->Tags();
  for (int t = 0; t < tags.Count(); ++t) {
    if (lines->LinesOf(t) == 0) continue;
    const std::string name = AbaqusBoundaryLabel(tags.NameAt(t));
    WriteNodeSet(name, {t}, listed);
    text_ += "*SURFACE, TYPE=NODE, NAME=" + name + "_S\n" + name + "\n";
    WriteElementSurface(name, {t});
  }
  if (!tags.NamedSides()) return;
  text_ += "** the picture's sides, whatever material touches them: LEFT, RIGHT, TOP, BOTTOM\n";
  for (int side = 1; side <= BoundaryTags::kSideCount; ++side) {
    std::vector<int> of_side;
    for (int t = 0; t < tags.Count(); ++t)
      if (BoundaryTags::SideNumber(tags.At(t).outer) == side && lines->LinesOf(t) > 0)
        of_side.push_back(t);
    if (of_side.empty()) continue;
    std::string name = BoundaryTags::SideName(side);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    WriteNodeSet(name, of_side, listed);
    WriteElementSurface(name, of_side);
  }
}

// The tags' nodes, each once (in the order their lines reach them). The lines
// are read again to clear the marks, so that the marks cost a bit a node,
// never a pass over all of them a set.
void InpStream::WriteNodeSet(const std::string& name, const std::vector<int>& of_tags,
                             NodeMarks& listed) {
  BoundaryLines& lines = *mesh_.Lines();
  text_ += "*NSET, NSET=" + name + "\n";
  int on_line = 0;
  for (const int t : of_tags) {
    lines.ForEachLineOf(t, [&](const BoundaryLines::Line& line) {
      for (const std::int64_t node : line.nodes) {
        if (!listed.Mark(node)) continue;
        LineText entry;
        if (on_line > 0) entry << ", ";
        entry << node + 1;
        if (++on_line == kSetEntriesALine) {
          entry << "\n";
          on_line = 0;
        }
        text_ += entry.View();
      }
      FlushIfFull();
    });
  }
  if (on_line != 0) text_ += '\n';
  for (const int t : of_tags)
    lines.ForEachLineOf(t, [&](const BoundaryLines::Line& line) {
      for (const std::int64_t node : line.nodes) listed.Clear(node);
    });
}

// The element faces the tags' lines lie on, one data line a face: the
// element's number and its face, S1 for its first two corners (Abaqus's
// numbering of a plane element's faces). Loads on it act on that element:
// a pressure pushes into material 1 for 1/void and 1/2.
void InpStream::WriteElementSurface(const std::string& name, const std::vector<int>& of_tags) {
  BoundaryLines& lines = *mesh_.Lines();
  text_ += "*SURFACE, TYPE=ELEMENT, NAME=" + name + "\n";
  for (const int t : of_tags) {
    lines.ForEachFaceOf(t, [&](std::int64_t face) {
      LineText entry;
      entry << face / 4 + 1 << ", S" << face % 4 + 1 << "\n";
      text_ += entry.View();
      FlushIfFull();
    });
  }
}

}  // namespace quadmesh::writers
