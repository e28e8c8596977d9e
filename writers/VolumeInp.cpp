#include "writers/VolumeInp.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <set>

#include "writers/InpStream.h"
#include "writers/ItemMarks.h"
#include "writers/LineText.h"

namespace quadmesh::writers {

namespace {

constexpr std::size_t kPieceSize = std::size_t{1} << 20;
// Abaqus reads at most 16 entries on a data line of a set.
constexpr int kSetEntriesALine = 16;
constexpr std::size_t kLongestLabel = 80;

}  // namespace

namespace {

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::string AbaqusFaceLabel(int kind, int cell_face) {
  return "S" + std::to_string(kSolidShapes[static_cast<std::size_t>(kind)]
                                  .abaqus_face[static_cast<std::size_t>(cell_face)]);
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
    : VolumeWriter("Abaqus", 13, false), file_(file), spools_(spools) {}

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

void VolumeInp::Cell(CellShape shape, const PointIndex* points, int material) {
  elements_->AddCell(shape, points, material);
}

void VolumeInp::Face(CellShape shape, const PointIndex* points, int tag, std::int64_t cell,
                     int cell_face) {
  elements_->AddFace(shape, points, tag, cell, cell_face);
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

// A material's cells, one *ELEMENT block a kind: the blocks of one material
// add to one element set, which its section names.
void VolumeInp::WriteElements() {
  for (std::size_t m = 0; m < labels_.size(); ++m)
    for (int k = 0; k < kSolidShapeCount; ++k) {
      const int material = static_cast<int>(m);
      if (elements_->CellsOf(material, k) == 0) continue;
      const SolidShape& kind = kSolidShapes[static_cast<std::size_t>(k)];
      text_ += "*ELEMENT, TYPE=" + std::string(kind.abaqus_type) + ", ELSET=" + labels_[m] + "\n";
      elements_->ForEachCellOf(material, k, [&](const VolumeElements::Cell& cell) {
        LineText line;
        line << cell.number + 1;
        for (int i = 0; i < kind.points; ++i) line << ", " << cell.points[kind.FileNode(i)] + 1;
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
  ItemMarks nodes(Points());
  ItemMarks faces(6 * Cells());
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
                             ItemMarks& listed) {
  text_ += "*NSET, NSET=" + label + "\n";
  int on_line = 0;
  for (const int tag : tags)
    elements_->ForEachFaceOf(tag, [&](const VolumeElements::Face& face) {
      for (int i = 0; i < face.corners; ++i) {
        const std::int64_t node = face.points[i];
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
    elements_->ForEachFaceOf(tag, [&](const VolumeElements::Face& face) {
      for (int i = 0; i < face.corners; ++i) listed.Clear(face.points[i]);
    });
}

// The tags' faces as their owners' faces, each once.
void VolumeInp::WriteSurface(const std::vector<int>& tags, const std::string& label,
                             ItemMarks& listed) {
  text_ += "*SURFACE, TYPE=ELEMENT, NAME=" + label + "\n";
  for (const int tag : tags)
    elements_->ForEachFaceOf(tag, [&](const VolumeElements::Face& face) {
      if (!listed.Mark(6 * face.cell + face.cell_face)) return;
      LineText line;
      line << face.cell + 1 << ", " << AbaqusFaceLabel(face.owner_kind, face.cell_face) << "\n";
      text_ += line.View();
      FlushIfFull();
    });
  for (const int tag : tags)
    elements_->ForEachFaceOf(tag, [&](const VolumeElements::Face& face) {
      listed.Clear(6 * face.cell + face.cell_face);
    });
}

}  // namespace quadmesh::writers
