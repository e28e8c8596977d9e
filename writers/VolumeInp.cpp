#include "writers/VolumeInp.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <set>

#include "writers/InpStream.h"
#include "writers/LineText.h"

namespace quadmesh::writers {

namespace {

constexpr std::size_t kPieceSize = std::size_t{1} << 20;
// Abaqus reads at most 16 entries on a data line of a set.
constexpr int kSetEntriesALine = 16;
constexpr std::size_t kLongestLabel = 80;

}  // namespace

// A bit an item (a node; a cell's face): which a set has listed already. The
// marks a set leaves are cleared by a second pass over its items, so that a
// set costs its items, never a pass over every bit.
class VolumeInp::Marks {
 public:
  explicit Marks(std::int64_t items) : bits_(static_cast<std::size_t>((items + 63) / 64)) {}
  // True when the item was not marked yet.
  bool Mark(std::int64_t item) {
    std::uint64_t& word = bits_[static_cast<std::size_t>(item / 64)];
    const std::uint64_t mask = std::uint64_t{1} << (item % 64);
    const bool fresh = (word & mask) == 0;
    word |= mask;
    return fresh;
  }
  void Clear(std::int64_t item) {
    bits_[static_cast<std::size_t>(item / 64)] &= ~(std::uint64_t{1} << (item % 64));
  }

 private:
  std::vector<std::uint64_t> bits_;
};

namespace {

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

const char* C3d8FaceLabel(int cell_face) {
  static constexpr const char* kLabels[6] = {"S6", "S4", "S3", "S5", "S1", "S2"};
  return kLabels[cell_face];
}

std::vector<std::string> MaterialLabels(const std::vector<VolumeMaterial>& materials) {
  std::vector<std::string> labels;
  std::multiset<std::string> seen;
  for (const VolumeMaterial& material : materials) {
    labels.push_back(AbaqusLabel(material.name));
    seen.insert(Upper(labels.back()));
  }
  // A label two names share gets the id, which no other material has; the
  // label is cut first so that the id stays within Abaqus's 80 characters.
  for (std::size_t m = 0; m < materials.size(); ++m) {
    if (seen.count(Upper(labels[m])) < 2) continue;
    const std::string id = "_" + std::to_string(materials[m].id);
    labels[m] = labels[m].substr(0, kLongestLabel - id.size()) + id;
  }
  return labels;
}

VolumeInp::VolumeInp(ByteSink& file, const SpoolPlace& spools)
    : VolumeWriter("Abaqus", 13, true), file_(file), spools_(spools) {}

void VolumeInp::Open() {
  coordinates_.emplace(Header(), kInpFieldWidth);
  labels_ = MaterialLabels(Header().materials);
  nodes_.emplace(spools_);
  elements_.emplace(spools_, Header());
}

void VolumeInp::FlushIfFull() {
  if (text_.size() < kPieceSize) return;
  file_.Write(text_);
  text_.clear();
}

void VolumeInp::Point(const HalfVoxels& point) {
  char line[24 + 3 * (kPlacedRoom + 2) + 2];
  char* end = std::to_chars(line, line + 24, Points() + 1).ptr;
  std::memcpy(end, ", ", 2);
  end = coordinates_->PutPoint(end + 2, point, ", ");
  *end++ = '\n';
  nodes_->Write(std::string_view(line, static_cast<std::size_t>(end - line)));
}

void VolumeInp::Cell(CellShape, const PointIndex* points, int material) {
  elements_->AddCell(points, material);
}

void VolumeInp::Face(CellShape, const PointIndex* points, int tag, std::int64_t cell,
                     int cell_face) {
  elements_->AddFace(points, tag, cell, cell_face);
}

void VolumeInp::Close() {
  elements_->Finish();
  LineText heading;
  heading << "*HEADING\nquadmesh-export: " << Cells() << " elements, " << Points() << " nodes\n";
  text_ += heading.View();
  if (Points() > 0) {
    text_ += "*NODE\n";
    file_.Write(text_);
    text_.clear();
    nodes_->CopyTo(file_);
  }
  WriteElements();
  WriteSections();
  WriteBoundaries();
  file_.Write(text_);
  text_.clear();
}

void VolumeInp::WriteElements() {
  for (std::size_t m = 0; m < labels_.size(); ++m) {
    if (Header().materials[m].cells == 0) continue;
    text_ += "*ELEMENT, TYPE=C3D8, ELSET=" + labels_[m] + "\n";
    elements_->ForEachCellOf(static_cast<int>(m), [&](const VolumeElements::Hexahedron& cell) {
      LineText line;
      line << cell.number + 1;
      for (const std::int64_t node : cell.points) line << ", " << node + 1;
      line << "\n";
      text_ += line.View();
      FlushIfFull();
    });
  }
}

// Each material's cards (those of the properties a table gives it, else
// marked placeholders, as the 2-D file has) and a section that gives its set
// the material. A solid section of 3-D elements has no data line.
void VolumeInp::WriteSections() {
  for (std::size_t m = 0; m < labels_.size(); ++m) {
    const VolumeMaterial& material = Header().materials[m];
    if (material.cells == 0) continue;
    const std::string& name = labels_[m];
    text_ += "*MATERIAL, NAME=" + name + "\n";
    text_ += AbaqusMaterialCards(material.properties);
    text_ += "*SOLID SECTION, ELSET=" + name + ", MATERIAL=" + name + "\n";
    FlushIfFull();
  }
}

// Each tag's sets, then, with the box's sides told apart, each side's: what
// touches the side whatever its material.
void VolumeInp::WriteBoundaries() {
  if (Faces() == 0) return;
  text_ +=
      "** boundary sets: a tag such as 1/void (material 1 beside the void) or 1/2 is named\n"
      "** B1_VOID or B1_2, in capitals with '_' for '/'; its surface adds _S\n";
  Marks nodes(Points());
  Marks faces(6 * Cells());
  for (std::size_t t = 0; t < Header().boundary_tags.size(); ++t) {
    if (FacesOf(static_cast<int>(t)) == 0) continue;
    const std::string label = AbaqusBoundaryLabel(Header().boundary_tags[t]);
    WriteNodeSet({static_cast<int>(t)}, label, nodes);
    WriteSurface({static_cast<int>(t)}, label + "_S", faces);
  }
  const std::vector<BoxSide>& sides = Header().boundary_sides;
  if (sides.empty()) return;
  text_ +=
      "** the box's sides, whatever material touches them: LEFT, RIGHT (x), TOP, BOTTOM (the\n"
      "** first and last row), FRONT, BACK (the first and last slice); a node set and an\n"
      "** element surface each\n";
  for (int side = 1; side <= kBoxSides; ++side) {
    std::vector<int> of_side;
    for (std::size_t t = 0; t < sides.size(); ++t)
      if (static_cast<int>(sides[t]) == side && FacesOf(static_cast<int>(t)) > 0)
        of_side.push_back(static_cast<int>(t));
    if (of_side.empty()) continue;
    const std::string label = Upper(BoxSideName(side));
    WriteNodeSet(of_side, label, nodes);
    WriteSurface(of_side, label, faces);
  }
}

// The tags' nodes, each once, in the order their faces reach them.
void VolumeInp::WriteNodeSet(const std::vector<int>& tags, const std::string& label,
                             Marks& listed) {
  text_ += "*NSET, NSET=" + label + "\n";
  int on_line = 0;
  for (const int tag : tags)
    elements_->ForEachFaceOf(tag, [&](const VolumeElements::Quad& face) {
      for (const std::int64_t node : face.points) {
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
  if (on_line != 0) text_ += '\n';
  for (const int tag : tags)
    elements_->ForEachFaceOf(tag, [&](const VolumeElements::Quad& face) {
      for (const std::int64_t node : face.points) listed.Clear(node);
    });
}

// The tags' faces as their owners' faces, each once.
void VolumeInp::WriteSurface(const std::vector<int>& tags, const std::string& label,
                             Marks& listed) {
  text_ += "*SURFACE, TYPE=ELEMENT, NAME=" + label + "\n";
  for (const int tag : tags)
    elements_->ForEachFaceOf(tag, [&](const VolumeElements::Quad& face) {
      if (!listed.Mark(6 * face.cell + face.cell_face)) return;
      LineText line;
      line << face.cell + 1 << ", " << C3d8FaceLabel(face.cell_face) << "\n";
      text_ += line.View();
      FlushIfFull();
    });
  for (const int tag : tags)
    elements_->ForEachFaceOf(tag, [&](const VolumeElements::Quad& face) {
      listed.Clear(6 * face.cell + face.cell_face);
    });
}

}  // namespace quadmesh::writers
