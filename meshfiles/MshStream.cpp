/*
 * Writes the grouped mesh as a Gmsh MSH 4.1 file, as text or, with options_.binary, in binary.
 * AddCell maps each colour to its material group, or to group 0 without materials, and hands the
 * cell to GroupedMesh. Finish then writes the format, physical names, entities, nodes and elements
 * in that order. Each group with cells becomes surface entity g+1, whose physical tag is the
 * material's number, or 1 without materials. All elements refer to one block of nodes tagged from
 * 1. FlushIfFull writes text_ out once it passes 1 MiB.
 */
#include "meshfiles/MshStream.h"

#include <charconv>
#include <cstring>
#include <stdexcept>

#include "meshfiles/DecimalText.h"
#include "meshfiles/LineText.h"
#include "meshfiles/Materials.h"

namespace quadmesh {

namespace {

// kSurface is the entities' dimension, and kGmshQuad is Gmsh's element type for a 4-node
// quadrangle.
constexpr int kSurface = 2;
constexpr int kGmshQuad = 3;
constexpr std::size_t kPieceSize = std::size_t{1} << 20;

std::int64_t FlipHeight(int side_exponent, const MeshFileOptions& options) {
  return options.picture_height != 0 ? options.picture_height : std::int64_t{1} << side_exponent;
}

}  // namespace

MshStream::MshStream(OutputFile& file, std::int64_t cells, int side_exponent,
                     const MeshFileOptions& options)
    : file_(file),
      options_(options),
      one_group_(GroupSizes::One(cells)),
      mesh_(file, side_exponent, options.y_up, FlipHeight(side_exponent, options),
            options.materials ? options.materials->Sizes() : one_group_) {}

void MshStream::AddCell(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                        forms::TColor colour) {
  const int group = options_.materials ? options_.materials->GroupOf(colour) : 0;
  mesh_.AddCell(x0, y0, x1, y1, group);
}

void MshStream::FlushIfFull() {
  if (text_.size() < kPieceSize) return;
  file_.Write(text_);
  text_.clear();
}

MshStream::WrittenGroups MshStream::GroupsWithCells() const {
  WrittenGroups groups;
  for (int g = 0; g < mesh_.Groups(); ++g) {
    if (mesh_.CellsOf(g) == 0) continue;
    // first is the lowest group with cells, and count is how many groups have cells.
    if (groups.count++ == 0) groups.first = g;
  }
  return groups;
}

int MshStream::PhysicalTag(int group) const {
  return options_.materials ? options_.materials->IdAt(group) : 1;
}

std::string MshStream::GroupName(int group) const {
  return options_.materials ? options_.materials->NameAt(group) : "domain";
}

void MshStream::Finish() {
  // mesh_.Finish checks the cell counts and flushes the spool, so it must come before anything is
  // read back.
  mesh_.Finish();
  const WrittenGroups groups = GroupsWithCells();
  WriteHeader();
  WritePhysicalNames(groups);
  WriteEntities(groups);
  WriteNodes(groups);
  WriteElements(groups);
  file_.Write(text_);
  text_.clear();
}

void MshStream::WriteHeader() {
  if (!options_.binary) {
    // 4.1 is the version, then comes the file type (0 for text, 1 for binary), then the data size
    // 8.
    Text("$MeshFormat\n4.1 0 8\n$EndMeshFormat\n");
    return;
  }
  // The binary variant's one: the reader finds the byte order from it.
  Text("$MeshFormat\n4.1 1 8\n");
  Binary(std::int32_t{1});
  Text("\n$EndMeshFormat\n");
}

// Text in both variants: the groups' dimension, tag and quoted name.
void MshStream::WritePhysicalNames(const WrittenGroups& groups) {
  // Without any group that has cells, the section is left out.
  if (groups.count == 0) return;
  LineText count;
  count << "$PhysicalNames\n" << groups.count << "\n";
  Text(count.View());
  for (int g = 0; g < mesh_.Groups(); ++g) {
    if (mesh_.CellsOf(g) == 0) continue;
    LineText line;
    line << std::int64_t{kSurface} << " " << std::int64_t{PhysicalTag(g)} << " \"";
    Text(line.View());
    Text(GroupName(g));
    Text("\"\n");
    FlushIfFull();
  }
  Text("$EndPhysicalNames\n");
}

// One surface a group, with its bounding box and its physical group, no
// bounding curves (the mesh is all there is of the geometry).
void MshStream::WriteEntities(const WrittenGroups& groups) {
  const Placement& p = options_.placement;
  Text("$Entities\n");
  if (options_.binary) {
    for (const std::uint64_t n :
         {std::uint64_t{0}, std::uint64_t{0}, std::uint64_t(groups.count), std::uint64_t{0}})
      Binary(n);
  } else {
    LineText counts;
    counts << "0 0 " << groups.count << " 0\n";
    Text(counts.View());
  }
  mesh_.ForEachGroupBounds([&](int g, const GroupedMesh::Bounds& b) {
    FlushIfFull();
    if (options_.binary) {
      // A surface's record holds its tag, minimum x, y, z, maximum x, y, z, one physical tag, and
      // no bounding curves; the text branch writes the same fields.
      Binary(std::int32_t{g + 1});
      for (const double v : {p.X(b.x0), p.Y(b.y0), 0.0, p.X(b.x1), p.Y(b.y1), 0.0}) Binary(v);
      Binary(std::uint64_t{1});
      Binary(std::int32_t{PhysicalTag(g)});
      Binary(std::uint64_t{0});
      return;
    }
    // The buffer has room for the tag, four placed coordinates with their separators, the fixed
    // fields and the physical tag.
    char line[16 + 4 * (kPlacedRoom + 1) + 32];
    char* end = std::to_chars(line, line + 16, g + 1).ptr;
    *end++ = ' ';
    end = PutPlacedX(end, b.x0, p);
    *end++ = ' ';
    end = PutPlacedY(end, b.y0, p);
    std::memcpy(end, " 0 ", 3);
    end = PutPlacedX(end + 3, b.x1, p);
    *end++ = ' ';
    end = PutPlacedY(end, b.y1, p);
    std::memcpy(end, " 0 1 ", 5);
    end = std::to_chars(end + 5, line + sizeof line, PhysicalTag(g)).ptr;
    std::memcpy(end, " 0\n", 3);
    Text(std::string_view(line, static_cast<std::size_t>(end + 3 - line)));
  });
  // After binary data, a newline comes before the section's end marker, as in the other binary
  // sections.
  Text(options_.binary ? "\n$EndEntities\n" : "$EndEntities\n");
}

// All nodes in one block, classified on the first surface: elements of every
// surface refer to them by tag.
void MshStream::WriteNodes(const WrittenGroups& groups) {
  const std::int64_t n = mesh_.Nodes();
  const std::int64_t blocks = n > 0 ? 1 : 0;
  // The node block hangs on the first written surface, whose tag g+1 matches WriteEntities; with
  // no surfaces it is 0.
  const int entity = groups.count == 0 ? 0 : groups.first + 1;
  const Placement& p = options_.placement;
  Text("$Nodes\n");
  if (options_.binary) {
    // The header gives the block count, node count, and lowest and highest tag. Tags run 1..n, so
    // the lowest is 1, or 0 when there are no nodes.
    for (const std::int64_t v : {blocks, n, std::int64_t{n > 0}, n}) Binary(std::uint64_t(v));
    if (blocks) {
      for (const int v : {kSurface, entity, 0}) Binary(std::int32_t(v));
      Binary(std::uint64_t(n));
      // MSH 4.1 lists a block's node tags first and then their coordinates, each node with x, y
      // and z = 0.
      for (std::int64_t tag = 1; tag <= n; ++tag) {
        Binary(std::uint64_t(tag));
        FlushIfFull();
      }
      mesh_.ForEachNode([&](const GroupedMesh::Node& node) {
        for (const double v : {p.X(node.x), p.Y(node.y), 0.0}) Binary(v);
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
    // The text form writes tags 1..n, one per line, before the coordinates.
    DecimalCounter tag(1);
    for (std::int64_t i = 0; i < n; ++i) {
      char line[24];
      char* end = tag.PutAndIncrement(line);
      *end++ = '\n';
      Text(std::string_view(line, static_cast<std::size_t>(end - line)));
      FlushIfFull();
    }
    mesh_.ForEachNode([&](const GroupedMesh::Node& node) {
      char line[2 * kPlacedRoom + 8];
      char* end = PutPlacedX(line, node.x, p);
      *end++ = ' ';
      end = PutPlacedY(end, node.y, p);
      std::memcpy(end, " 0\n", 3);
      Text(std::string_view(line, static_cast<std::size_t>(end + 3 - line)));
      FlushIfFull();
    });
  }
  Text("$EndNodes\n");
}

// One block a group, in group order: the element tags run 1..n through them.
void MshStream::WriteElements(const WrittenGroups& groups) {
  const std::int64_t n = mesh_.Elements();
  Text("$Elements\n");
  if (options_.binary) {
    // The header gives one block per group with cells, then the element count and the lowest and
    // highest tag.
    for (const std::int64_t v : {groups.count, n, std::int64_t{n > 0}, n}) Binary(std::uint64_t(v));
  } else {
    LineText head;
    head << groups.count << " " << n << " " << std::int64_t{n > 0} << " " << n << "\n";
    Text(head.View());
  }
  // Groups without cells have no element in the spool: the blocks follow the records.
  int g = -1;
  std::int64_t left_in_block = 0;
  std::int64_t tag = 1;
  mesh_.ForEachElement([&](const GroupedMesh::Element& element) {
    if (left_in_block == 0) {
      // Each new block names surface g+1, type kGmshQuad and the group's cell count. Groups of 2,
      // 0 and 3 cells give blocks on surfaces 1 and 3, with tags 1 to 2 and 3 to 5.
      do left_in_block = mesh_.CellsOf(++g);  // the next group with cells
      while (left_in_block == 0);
      if (options_.binary) {
        for (const int v : {kSurface, g + 1, kGmshQuad}) Binary(std::int32_t(v));
        Binary(std::uint64_t(left_in_block));
      } else {
        LineText line;
        line << std::int64_t{kSurface} << " " << std::int64_t{g + 1} << " "
             << std::int64_t{kGmshQuad} << " " << left_in_block << "\n";
        Text(line.View());
      }
    }
    --left_in_block;
    if (options_.binary) {
      Binary(std::uint64_t(tag++));
      // Mesh node indices start at 0, and MSH node tags start at 1.
      for (const std::int64_t node : element.nodes) Binary(std::uint64_t(node + 1));
    } else {
      LineText line;
      line << tag++;
      for (const std::int64_t node : element.nodes) line << " " << node + 1;
      line << "\n";
      Text(line.View());
    }
    FlushIfFull();
  });
  Text(options_.binary ? "\n$EndElements\n" : "$EndElements\n");
}

void MshStream::AddPiece(std::int64_t, std::int64_t, std::int64_t, std::int64_t, const Corner*, int,
                         forms::TColor) {
  throw std::logic_error("pieces are not written in this format");
}

}  // namespace quadmesh
