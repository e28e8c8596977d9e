#include "writers/VolumeMsh.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include "writers/DecimalText.h"
#include "writers/LineText.h"
#include "writers/PlacedText.h"

namespace quadmesh::writers {

namespace {

constexpr int kSurface = 2;
constexpr int kVolume = 3;
constexpr std::size_t kPieceSize = std::size_t{1} << 20;

}  // namespace

VolumeMsh::VolumeMsh(ByteSink& file, const SpoolPlace& spools, bool binary)
    : VolumeWriter("Gmsh", 17, false), file_(file), spools_(spools), binary_(binary) {
  low_.fill(std::numeric_limits<std::int64_t>::max());
  high_.fill(std::numeric_limits<std::int64_t>::min());
}

void VolumeMsh::Open() {
  coordinates_.emplace(Header());
  nodes_.emplace(spools_);
  elements_.emplace(spools_, Header());
}

void VolumeMsh::FlushIfFull() {
  if (text_.size() < kPieceSize) return;
  file_.Write(text_);
  text_.clear();
}

void VolumeMsh::Point(const HalfVoxels& point) {
  for (std::size_t a = 0; a < 3; ++a) {
    low_[a] = std::min(low_[a], point[a]);
    high_[a] = std::max(high_[a], point[a]);
  }
  if (binary_) {
    const double xyz[3] = {coordinates_->At(0, point[0]), coordinates_->At(1, point[1]),
                           coordinates_->At(2, point[2])};
    nodes_->Write(std::string_view(reinterpret_cast<const char*>(xyz), sizeof xyz));
    return;
  }
  char line[3 * kPlacedRoom + 4];
  char* end = coordinates_->PutPoint(line, point, " ");
  *end++ = '\n';
  nodes_->Write(std::string_view(line, static_cast<std::size_t>(end - line)));
}

void VolumeMsh::Cell(CellShape shape, const PointIndex* points, int material) {
  elements_->AddCell(shape, points, material);
}

void VolumeMsh::Face(CellShape shape, const PointIndex* points, int tag, std::int64_t cell,
                     int cell_face) {
  elements_->AddFace(shape, points, tag, cell, cell_face);
}

std::vector<int> VolumeMsh::MaterialsWithCells() const {
  std::vector<int> materials;
  for (std::size_t m = 0; m < Header().materials.size(); ++m)
    if (Header().materials[m].cells > 0) materials.push_back(static_cast<int>(m));
  return materials;
}

std::vector<int> VolumeMsh::TagsWithFaces() const {
  std::vector<int> tags;
  for (std::size_t t = 0; t < Header().boundary_tags.size(); ++t)
    if (FacesOf(static_cast<int>(t)) > 0) tags.push_back(static_cast<int>(t));
  return tags;
}

int VolumeMsh::PhysicalTagOf(int material) const {
  return IdsFitInt32() ? static_cast<int>(Header().materials[std::size_t(material)].id)
                       : material + 1;
}

void VolumeMsh::Close() {
  elements_->Finish();
  const std::vector<int> materials = MaterialsWithCells();
  const std::vector<int> tags = TagsWithFaces();
  if (binary_) {
    // The binary variant's one: the reader finds the byte order from it.
    Text("$MeshFormat\n4.1 1 8\n");
    Binary(std::int32_t{1});
    Text("\n$EndMeshFormat\n");
  } else {
    Text("$MeshFormat\n4.1 0 8\n$EndMeshFormat\n");
  }
  WritePhysicalNames(materials, tags);
  WriteEntities(materials, tags);
  WriteNodes(materials);
  WriteElements(materials, tags);
  for (const Property p : kProperties) WriteElementData(p, materials, tags);
  file_.Write(text_);
  text_.clear();
}

void VolumeMsh::WriteCounts(std::initializer_list<std::int64_t> counts) {
  if (binary_) {
    for (const std::int64_t n : counts) Binary(std::uint64_t(n));
    return;
  }
  LineText line;
  const char* separator = "";
  for (const std::int64_t n : counts) {
    line << separator << n;
    separator = " ";
  }
  line << "\n";
  Text(line.View());
}

// Text in both variants: the groups' dimension, tag and quoted name.
void VolumeMsh::WritePhysicalNames(const std::vector<int>& materials,
                                   const std::vector<int>& tags) {
  if (materials.empty() && tags.empty()) return;
  const std::vector<int> sides = SidesWithFaces(tags);
  LineText count;
  count << "$PhysicalNames\n"
        << std::int64_t(materials.size() + sides.size() + tags.size()) << "\n";
  Text(count.View());
  const auto put = [&](int dimension, int physical_tag, const std::string& name) {
    LineText head;
    head << std::int64_t{dimension} << " " << std::int64_t{physical_tag} << " \"";
    Text(head.View());
    Text(name);
    Text("\"\n");
    FlushIfFull();
  };
  for (const int m : materials)
    put(kVolume, PhysicalTagOf(m), Header().materials[static_cast<std::size_t>(m)].name);
  for (const int side : sides) put(kSurface, side, BoxSideName(side));
  for (const int t : tags)
    put(kSurface, TagPhysical(t), Header().boundary_tags[static_cast<std::size_t>(t)]);
  Text("$EndPhysicalNames\n");
}

// With the box's sides told apart the sides' groups are 1..6 and the tags'
// follow from 7, as the 2-D file numbers its sides' and tags' groups.
int VolumeMsh::TagPhysical(int tag) const { return tag + 1 + (NamedSides() ? kBoxSides : 0); }

// The sides that some tag with faces lies on, 1..6 in order.
std::vector<int> VolumeMsh::SidesWithFaces(const std::vector<int>& tags) const {
  std::vector<int> sides;
  for (int side = 1; side <= kBoxSides; ++side)
    for (const int t : tags)
      if (SideOf(t) == side) {
        sides.push_back(side);
        break;
      }
  return sides;
}

// One surface a boundary tag and one volume a material, each with the mesh's
// box and its physical group, no bounding entities (the mesh is all there is
// of the geometry). The box is the whole mesh's: an entity's own would need
// its points' coordinates again, which wait on the disk.
void VolumeMsh::WriteEntities(const std::vector<int>& materials, const std::vector<int>& tags) {
  Text("$Entities\n");
  WriteCounts({0, 0, std::int64_t(tags.size()), std::int64_t(materials.size())});
  // A face is written once: a tag on a side has its side's group too.
  for (const int t : tags) WriteEntity(t + 1, TagPhysical(t), SideOf(t));
  for (const int m : materials) WriteEntity(m + 1, PhysicalTagOf(m), 0);
  Text(binary_ ? "\n$EndEntities\n" : "$EndEntities\n");
}

// `second_physical`: a further group the entity is in (a side's), 0 for none.
void VolumeMsh::WriteEntity(int tag, int physical_tag, int second_physical) {
  // An entity has elements, so the mesh has points and a box.
  const std::uint64_t physicals = second_physical > 0 ? 2 : 1;
  if (binary_) {
    Binary(std::int32_t{tag});
    for (const auto* corner : {&low_, &high_})
      for (int a = 0; a < 3; ++a)
        Binary(coordinates_->At(a, (*corner)[static_cast<std::size_t>(a)]));
    Binary(physicals);
    Binary(std::int32_t{physical_tag});
    if (second_physical > 0) Binary(std::int32_t{second_physical});
    Binary(std::uint64_t{0});
    return;
  }
  char line[16 + 6 * (kPlacedRoom + 1)];
  char* end = std::to_chars(line, line + 16, tag).ptr;
  for (const auto* corner : {&low_, &high_}) {
    *end++ = ' ';
    end = coordinates_->PutPoint(end, *corner, " ");
  }
  Text(std::string_view(line, static_cast<std::size_t>(end - line)));
  LineText groups;
  groups << " " << std::int64_t(physicals) << " " << std::int64_t{physical_tag};
  if (second_physical > 0) groups << " " << std::int64_t{second_physical};
  groups << " 0\n";
  Text(groups.View());
}

// All nodes in one block, classified on the first material's volume:
// elements of every entity refer to them by tag.
void VolumeMsh::WriteNodes(const std::vector<int>& materials) {
  const std::int64_t n = Points();
  const std::int64_t blocks = n > 0 ? 1 : 0;
  const int entity = materials.empty() ? 0 : materials.front() + 1;
  Text("$Nodes\n");
  WriteCounts({blocks, n, std::int64_t{n > 0}, n});
  if (blocks) {
    if (binary_) {
      for (const int v : {kVolume, entity, 0}) Binary(std::int32_t(v));
      Binary(std::uint64_t(n));
      for (std::int64_t tag = 1; tag <= n; ++tag) {
        Binary(std::uint64_t(tag));
        FlushIfFull();
      }
    } else {
      WriteCounts({kVolume, entity, 0, n});
      DecimalCounter tag(1);
      for (std::int64_t i = 0; i < n; ++i) {
        char line[24];
        char* end = tag.PutAndIncrement(line);
        *end++ = '\n';
        Text(std::string_view(line, static_cast<std::size_t>(end - line)));
        FlushIfFull();
      }
    }
    file_.Write(text_);
    text_.clear();
    nodes_->CopyTo(file_);
  }
  Text(binary_ ? "\n$EndNodes\n" : "$EndNodes\n");
}

void VolumeMsh::WriteBlockHead(int dimension, int entity, int type, std::int64_t elements) {
  if (binary_) {
    for (const int v : {dimension, entity, type}) Binary(std::int32_t(v));
    Binary(std::uint64_t(elements));
    return;
  }
  WriteCounts({dimension, entity, type, elements});
}

void VolumeMsh::WriteElement(std::int64_t tag, const std::int64_t* nodes, int count) {
  if (binary_) {
    Binary(std::uint64_t(tag));
    for (int i = 0; i < count; ++i) Binary(std::uint64_t(nodes[i] + 1));
  } else {
    char line[9 * 21 + 2];
    char* end = std::to_chars(line, line + 20, tag).ptr;
    for (int i = 0; i < count; ++i) {
      *end++ = ' ';
      end = std::to_chars(end, end + 20, nodes[i] + 1).ptr;
    }
    *end++ = '\n';
    Text(std::string_view(line, static_cast<std::size_t>(end - line)));
  }
  FlushIfFull();
}

// One block a kind of each material that has cells, then one a kind of each
// tag that has faces.
void VolumeMsh::WriteElements(const std::vector<int>& materials, const std::vector<int>& tags) {
  const std::int64_t n = Cells() + Faces();
  std::int64_t blocks = 0;
  for (const int m : materials)
    for (int k = 0; k < kSolidShapeCount; ++k) blocks += elements_->CellsOf(m, k) > 0;
  for (const int t : tags)
    for (int k = 0; k < kFaceShapeCount; ++k) blocks += elements_->FacesOf(t, k) > 0;
  Text("$Elements\n");
  WriteCounts({blocks, n, std::int64_t{n > 0}, n});
  for (const int m : materials)
    for (int k = 0; k < kSolidShapeCount; ++k) {
      if (elements_->CellsOf(m, k) == 0) continue;
      const SolidShape& kind = kSolidShapes[static_cast<std::size_t>(k)];
      WriteBlockHead(kVolume, m + 1, kind.gmsh_type, elements_->CellsOf(m, k));
      elements_->ForEachCellOf(m, k, [&](const VolumeElements::Cell& cell) {
        std::int64_t nodes[8];
        for (int i = 0; i < kind.points; ++i) nodes[i] = cell.points[kind.FileNode(i)];
        WriteElement(cell.number + 1, nodes, kind.points);
      });
    }
  for (const int t : tags)
    for (int k = 0; k < kFaceShapeCount; ++k) {
      if (elements_->FacesOf(t, k) == 0) continue;
      const FaceShape& kind = kFaceShapes[static_cast<std::size_t>(k)];
      WriteBlockHead(kSurface, t + 1, kind.gmsh_type, elements_->FacesOf(t, k));
      elements_->ForEachFaceOf(
          t,
          [&](const VolumeElements::Face& face) {
            WriteElement(Cells() + face.number + 1, face.points, kind.points);
          },
          k);
    }
  Text(binary_ ? "\n$EndElements\n" : "$EndElements\n");
}

// A property some material has as a view of one value an element, as the
// 2-D file writes it: each cell its material's value, NaN where the material
// lacks it and on the boundary faces (meshio reads a view only when it gives
// every element a value).
void VolumeMsh::WriteElementData(Property p, const std::vector<int>& materials,
                                 const std::vector<int>& tags) {
  bool any = false;
  for (const VolumeMaterial& material : Header().materials) any |= material.properties.Has(p);
  if (!any) return;
  const std::int64_t n = Cells() + Faces();
  if (binary_ && n > std::numeric_limits<std::int32_t>::max())
    throw std::runtime_error("a binary msh file holds the material properties of at most " +
                             std::to_string(std::numeric_limits<std::int32_t>::max()) +
                             " elements");
  LineText head;
  head << "$ElementData\n1\n\"" << KeyOf(p) << "\"\n1\n0\n3\n0\n1\n" << n << "\n";
  Text(head.View());
  const auto put = [&](std::int64_t tag, double value) {
    if (binary_) {
      Binary(static_cast<std::int32_t>(tag));
      Binary(value);
    } else {
      char line[24 + kPlacedRoom + 2];
      char* end = std::to_chars(line, line + 24, tag).ptr;
      *end++ = ' ';
      end = PutNumber(end, value);
      *end++ = '\n';
      Text(std::string_view(line, static_cast<std::size_t>(end - line)));
    }
    FlushIfFull();
  };
  for (const int m : materials) {
    const double value = Header().materials[static_cast<std::size_t>(m)].properties.Of(p);
    for (int k = 0; k < kSolidShapeCount; ++k)
      elements_->ForEachCellOf(
          m, k, [&](const VolumeElements::Cell& cell) { put(cell.number + 1, value); });
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const int t : tags)
    elements_->ForEachFaceOf(
        t, [&](const VolumeElements::Face& face) { put(Cells() + face.number + 1, nan); });
  Text(binary_ ? "\n$EndElementData\n" : "$EndElementData\n");
}

}  // namespace quadmesh::writers
