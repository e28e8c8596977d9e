#include "writers/MshStream.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "core/BoundaryTags.h"
#include "core/Materials.h"
#include "writers/DecimalText.h"
#include "writers/LineText.h"
#include "writers/PlacedText.h"

namespace quadmesh::writers {

namespace {

constexpr int kCurve = 1;
constexpr int kSurface = 2;
constexpr int kGmshLine = 1;
constexpr int kGmshTriangle = 2;
constexpr int kGmshQuad = 3;
constexpr std::size_t kPieceSize = std::size_t{1} << 20;

}  // namespace

MshStream::MshStream(ByteSink& file, const SpoolPlace& spools, std::int64_t cells,
                     int side_exponent, const MeshFileOptions& options)
    : file_(file), options_(options), mesh_(spools, cells, side_exponent, options) {}

void MshStream::FlushIfFull() {
  if (text_.size() < kPieceSize) return;
  file_.Write(text_);
  text_.clear();
}

MshStream::WrittenMaterials MshStream::MaterialsWithCells() const {
  WrittenMaterials materials;
  for (int m = 0; m < mesh_.Materials(); ++m) {
    if (mesh_.CellsOfMaterial(m) == 0) continue;
    if (materials.count++ == 0) materials.first = m;
  }
  return materials;
}

std::vector<int> MshStream::WrittenTags() {
  std::vector<int> tags;
  if (BoundaryLines* lines = mesh_.Lines())
    for (int t = 0; t < lines->Tags().Count(); ++t)
      if (lines->LinesOf(t) > 0) tags.push_back(t);
  return tags;
}

int MshStream::SideOf(int tag) const {
  return BoundaryTags::SideNumber(options_.boundaries->At(tag).outer);
}

// The sides' groups take the tags 1 to 4: a reader that keeps one group a
// line (dolfinx keeps the least tag) keeps the side of a line on the border.
int MshStream::TagPhysical(int tag) const {
  return tag + 1 + (options_.boundaries->NamedSides() ? BoundaryTags::kSideCount : 0);
}

std::vector<int> MshStream::WrittenSides(const std::vector<int>& tags) const {
  std::vector<int> sides;
  for (const int t : tags)
    if (const int side = SideOf(t);
        side > 0 && std::find(sides.begin(), sides.end(), side) == sides.end())
      sides.push_back(side);
  std::sort(sides.begin(), sides.end());
  return sides;
}

void MshStream::Finish() {
  mesh_.Finish();
  const WrittenMaterials materials = MaterialsWithCells();
  const std::vector<int> tags = WrittenTags();
  WriteHeader();
  WritePhysicalNames(materials, tags);
  WriteEntities(materials, tags);
  WriteNodes(materials);
  WriteElements(tags);
  for (Property p : kProperties)
    if (options_.materials && options_.materials->AnyHas(p)) WritePropertyView(p);
  file_.Write(text_);
  text_.clear();
}

void MshStream::WriteHeader() {
  if (!options_.binary) {
    Text("$MeshFormat\n4.1 0 8\n$EndMeshFormat\n");
    return;
  }
  // The binary variant's one: the reader finds the byte order from it.
  Text("$MeshFormat\n4.1 1 8\n");
  Binary(std::int32_t{1});
  Text("\n$EndMeshFormat\n");
}

// Text in both variants: the groups' dimension, tag and quoted name. A
// boundary tag's physical tag is its place plus one, after the four sides'
// where they are told apart (1-D tags are apart from the materials' 2-D ones).
void MshStream::WritePhysicalNames(const WrittenMaterials& materials,
                                   const std::vector<int>& tags) {
  if (materials.count == 0 && tags.empty()) return;
  const std::vector<int> sides = WrittenSides(tags);
  LineText count;
  count << "$PhysicalNames\n"
        << materials.count + std::int64_t(tags.size()) + std::int64_t(sides.size()) << "\n";
  Text(count.View());
  // A line a group, built in one buffer (a material's name is short: "#RRGGBB").
  const auto put = [&](int dimension, int physical_tag, const std::string& name) {
    char head[32];
    char* end = std::to_chars(head, head + 11, dimension).ptr;
    *end++ = ' ';
    end = std::to_chars(end, end + 11, physical_tag).ptr;
    *end++ = ' ';
    *end++ = '"';
    Text(std::string_view(head, static_cast<std::size_t>(end - head)));
    Text(name);
    Text("\"\n");
    FlushIfFull();
  };
  for (int m = 0; m < mesh_.Materials(); ++m)
    if (mesh_.CellsOfMaterial(m) > 0) put(kSurface, mesh_.MaterialId(m), mesh_.MaterialName(m));
  for (const int side : sides) put(kCurve, side, BoundaryTags::SideName(side));
  for (const int t : tags) put(kCurve, TagPhysical(t), mesh_.Lines()->Tags().NameAt(t));
  Text("$EndPhysicalNames\n");
}

// One curve a boundary tag and one surface a material, each with its bounding
// box and its physical group, no bounding entities (the mesh is all there is
// of the geometry). A curve on a side of the picture is in its side's group
// too, after its own (meshio's "gmsh:physical" takes an entity's first).
void MshStream::WriteEntities(const WrittenMaterials& materials, const std::vector<int>& tags) {
  Text("$Entities\n");
  if (options_.binary) {
    for (const std::uint64_t n : {std::uint64_t{0}, std::uint64_t(tags.size()),
                                  std::uint64_t(materials.count), std::uint64_t{0}})
      Binary(n);
  } else {
    LineText counts;
    counts << "0 " << std::int64_t(tags.size()) << " " << materials.count << " 0\n";
    Text(counts.View());
  }
  for (const int t : tags)
    WriteEntity(t + 1, mesh_.Lines()->BoundsOf(t), TagPhysical(t), SideOf(t));
  mesh_.ForEachMaterialBounds([&](int m, const GroupedMesh::Bounds& box) {
    WriteEntity(m + 1, box, mesh_.MaterialId(m));
    FlushIfFull();
  });
  Text(options_.binary ? "\n$EndEntities\n" : "$EndEntities\n");
}

void MshStream::WriteEntity(int tag, const GroupedMesh::Bounds& b, int physical_tag,
                            int second_physical) {
  const int physicals = second_physical > 0 ? 2 : 1;
  if (options_.binary) {
    Binary(std::int32_t{tag});
    for (const double v : {mesh_.X(b.x0), mesh_.Y(b.y0), 0.0, mesh_.X(b.x1), mesh_.Y(b.y1), 0.0})
      Binary(v);
    Binary(std::uint64_t(physicals));
    Binary(std::int32_t{physical_tag});
    if (physicals == 2) Binary(std::int32_t{second_physical});
    Binary(std::uint64_t{0});
    return;
  }
  char line[16 + 4 * (kPlacedRoom + 1) + 48];
  char* end = std::to_chars(line, line + 16, tag).ptr;
  *end++ = ' ';
  end = mesh_.PutX(end, b.x0);
  *end++ = ' ';
  end = mesh_.PutY(end, b.y0);
  std::memcpy(end, " 0 ", 3);
  end = mesh_.PutX(end + 3, b.x1);
  *end++ = ' ';
  end = mesh_.PutY(end, b.y1);
  std::memcpy(end, " 0 ", 3);
  end += 3;
  *end++ = static_cast<char>('0' + physicals);
  *end++ = ' ';
  end = std::to_chars(end, line + sizeof line, physical_tag).ptr;
  if (physicals == 2) {
    *end++ = ' ';
    end = std::to_chars(end, line + sizeof line, second_physical).ptr;
  }
  std::memcpy(end, " 0\n", 3);
  Text(std::string_view(line, static_cast<std::size_t>(end + 3 - line)));
}

// All nodes in one block, classified on the first surface: elements of every
// entity refer to them by tag.
void MshStream::WriteNodes(const WrittenMaterials& materials) {
  const std::int64_t n = mesh_.Nodes();
  const std::int64_t blocks = n > 0 ? 1 : 0;
  const int entity = materials.count == 0 ? 0 : materials.first + 1;
  GroupedMesh& mesh = mesh_.Mesh();
  Text("$Nodes\n");
  if (options_.binary) {
    for (const std::int64_t v : {blocks, n, std::int64_t{n > 0}, n}) Binary(std::uint64_t(v));
    if (blocks) {
      for (const int v : {kSurface, entity, 0}) Binary(std::int32_t(v));
      Binary(std::uint64_t(n));
      for (std::int64_t tag = 1; tag <= n; ++tag) {
        Binary(std::uint64_t(tag));
        FlushIfFull();
      }
      mesh.ForEachNode([&](const GroupedMesh::Node& node) {
        for (const double v : {mesh_.X(node.x), mesh_.Y(node.y), 0.0}) Binary(v);
        FlushIfFull();
      });
    }
    Text("\n$EndNodes\n");
    return;
  }
  LineText head;
  head << blocks << " " << n << " " << std::int64_t{n > 0} << " " << n << "\n";
  Text(head.View());
  if (blocks) {
    LineText block;
    block << std::int64_t{kSurface} << " " << std::int64_t{entity} << " 0 " << n << "\n";
    Text(block.View());
    DecimalCounter tag(1);
    for (std::int64_t i = 0; i < n; ++i) {
      char line[24];
      char* end = tag.PutAndIncrement(line);
      *end++ = '\n';
      Text(std::string_view(line, static_cast<std::size_t>(end - line)));
      FlushIfFull();
    }
    mesh.ForEachNode([&](const GroupedMesh::Node& node) {
      char line[2 * kPlacedRoom + 8];
      char* end = mesh_.PutX(line, node.x);
      *end++ = ' ';
      end = mesh_.PutY(end, node.y);
      std::memcpy(end, " 0\n", 3);
      Text(std::string_view(line, static_cast<std::size_t>(end + 3 - line)));
      FlushIfFull();
    });
  }
  Text("$EndNodes\n");
}

void MshStream::WriteBlockHead(int dimension, int entity, int type, std::int64_t elements) {
  if (options_.binary) {
    for (const int v : {dimension, entity, type}) Binary(std::int32_t(v));
    Binary(std::uint64_t(elements));
    return;
  }
  // A header a material: written straight, without a line builder's bookkeeping.
  char line[4 * 21];
  char* end = std::to_chars(line, line + 11, dimension).ptr;
  *end++ = ' ';
  end = std::to_chars(end, end + 11, entity).ptr;
  *end++ = ' ';
  end = std::to_chars(end, end + 11, type).ptr;
  *end++ = ' ';
  end = std::to_chars(end, end + 20, elements).ptr;
  *end++ = '\n';
  Text(std::string_view(line, static_cast<std::size_t>(end - line)));
}

// The tag counts in decimal text (the tags run 1..n), the nodes through to_chars.
void MshStream::WriteElement(std::int64_t tag, DecimalCounter& text_tag, const std::int64_t* nodes,
                             int count) {
  if (options_.binary) {
    Binary(std::uint64_t(tag));
    for (int i = 0; i < count; ++i) Binary(std::uint64_t(nodes[i] + 1));
  } else {
    char line[5 * 21];
    char* end = text_tag.PutAndIncrement(line);
    for (int i = 0; i < count; ++i) {
      *end++ = ' ';
      end = std::to_chars(end, end + 20, nodes[i] + 1).ptr;
    }
    *end++ = '\n';
    Text(std::string_view(line, static_cast<std::size_t>(end - line)));
  }
  FlushIfFull();
}

// One block a group that has cells, in group order (a material's quads, then
// its triangles), then one block a boundary tag: the element tags run 1..n
// through them.
void MshStream::WriteElements(const std::vector<int>& tags) {
  GroupedMesh& mesh = mesh_.Mesh();
  std::int64_t blocks = static_cast<std::int64_t>(tags.size());
  for (int g = 0; g < mesh.Groups(); ++g) blocks += mesh.CellsOf(g) > 0;
  const std::int64_t n = mesh.Elements() + mesh_.LineCount();
  Text("$Elements\n");
  if (options_.binary) {
    for (const std::int64_t v : {blocks, n, std::int64_t{n > 0}, n}) Binary(std::uint64_t(v));
  } else {
    LineText head;
    head << blocks << " " << n << " " << std::int64_t{n > 0} << " " << n << "\n";
    Text(head.View());
  }
  // Groups without cells have no element in the spool: the blocks follow the records.
  int group = -1;
  std::int64_t left_in_block = 0;
  std::int64_t tag = 1;
  DecimalCounter text_tag(1);
  mesh.ForEachElement([&](const GroupedMesh::Element& element) {
    if (left_in_block == 0) {
      while (left_in_block == 0) left_in_block = mesh.CellsOf(++group);
      const bool triangles = mesh_.TrianglesIn(group);
      WriteBlockHead(kSurface, mesh_.MaterialOf(group) + 1, triangles ? kGmshTriangle : kGmshQuad,
                     left_in_block);
    }
    --left_in_block;
    WriteElement(tag++, text_tag, element.nodes, element.nodes[3] < 0 ? 3 : 4);
  });
  if (BoundaryLines* lines = mesh_.Lines()) {
    std::size_t block = 0;
    left_in_block = 0;
    lines->ForEachLine([&](const BoundaryLines::Line& line) {
      if (left_in_block == 0) {
        const int t = tags[block++];
        left_in_block = lines->LinesOf(t);
        WriteBlockHead(kCurve, t + 1, kGmshLine, left_in_block);
      }
      --left_in_block;
      WriteElement(tag++, text_tag, line.nodes, 2);
    });
  }
  Text(options_.binary ? "\n$EndElements\n" : "$EndElements\n");
}

// A property of the materials as a post-processing view of one value an
// element, named by its key: each cell has its material's (NaN where the
// material lacks it), each boundary line NaN. Gmsh shows it; meshio reads it
// as cell data, which must cover every element, lines included. The element
// tags run 1..n material by material, so the values follow the materials'
// cell counts without reading the elements again.
void MshStream::WritePropertyView(Property p) {
  const std::int64_t n = mesh_.Mesh().Elements() + mesh_.LineCount();
  if (n == 0) return;
  // The binary variant tags the values with 32-bit ints.
  if (options_.binary && n > std::numeric_limits<std::int32_t>::max())
    throw std::runtime_error("a binary msh file holds the material properties of at most " +
                             std::to_string(std::numeric_limits<std::int32_t>::max()) +
                             " elements");
  LineText head;
  head << "$ElementData\n1\n\"" << KeyOf(p) << "\"\n1\n0\n3\n0\n1\n" << n << "\n";
  Text(head.View());
  std::int64_t tag = 1;
  DecimalCounter text_tag(1);
  const auto put = [&](double value, std::int64_t elements) {
    char text[kPlacedRoom + 1] = {' '};
    const std::string_view value_text(text,
                                      static_cast<std::size_t>(PutNumber(text + 1, value) - text));
    for (std::int64_t i = 0; i < elements; ++i, ++tag) {
      if (options_.binary) {
        Binary(static_cast<std::int32_t>(tag));
        Binary(value);
      } else {
        char line[24];
        Text(std::string_view(line,
                              static_cast<std::size_t>(text_tag.PutAndIncrement(line) - line)));
        Text(value_text);
        Text("\n");
      }
      FlushIfFull();
    }
  };
  for (int m = 0; m < mesh_.Materials(); ++m)
    put(mesh_.PropertiesOf(m).Of(p), mesh_.CellsOfMaterial(m));
  put(std::numeric_limits<double>::quiet_NaN(), mesh_.LineCount());
  Text(options_.binary ? "\n$EndElementData\n" : "$EndElementData\n");
}

}  // namespace quadmesh::writers
