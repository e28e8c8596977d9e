/*
 * Writes a volume mesh as an Exodus II file in NetCDF classic format. During the scan, each axis's
 * coordinates go as big-endian doubles to a spool of their own, and the cells and faces go to
 * VolumeElements, so nothing reaches the file before Close. Open must come first. Close finishes
 * the elements and derives the blocks (one for each material and kind that has cells) and one side
 * set and one node set per tag that has faces. It then declares the layout and writes the data in
 * the order Declare lists the variables. text_ gathers the output and is flushed at about a
 * megabyte.
 */
#include "writers/VolumeExodus.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "writers/LineText.h"
#include "writers/SolidShapes.h"

namespace quadmesh::writers {

namespace {

constexpr std::size_t kPieceSize = std::size_t{1} << 20;
// Names have room for 32 characters, as the Exodus library gives by default;
// a longer name widens every name's room up to the library's 255.
constexpr std::size_t kNameRoom = 33;
constexpr std::size_t kLargestNameRoom = 256;
constexpr float kExodusVersion = 6.02F;

using Type = NetcdfClassic::Type;

}  // namespace

VolumeExodus::VolumeExodus(ByteSink& file, const SpoolPlace& spools)
    : VolumeWriter("Exodus II", 17, false), file_(file), spools_(spools) {}

void VolumeExodus::Open() {
  // Element numbers are written as 32-bit integers, so a larger count cannot be written.
  if (Header().cells > std::numeric_limits<std::int32_t>::max())
    throw std::length_error("an Exodus II file numbers at most 2147483647 elements, not " +
                            std::to_string(Header().cells));
  coordinates_.emplace(Header());
  for (auto& axis : axes_) axis.emplace(spools_);
  elements_.emplace(spools_, Header());
}

void VolumeExodus::Point(const HalfVoxels& point) {
  for (int a = 0; a < 3; ++a) {
    char bytes[8];
    // NetCDF classic data is big-endian, and a separate spool per axis lets coordx, coordy and
    // coordz each be copied whole.
    PutBigEndian(bytes, coordinates_->At(a, point[static_cast<std::size_t>(a)]));
    axes_[static_cast<std::size_t>(a)]->Write(std::string_view(bytes, sizeof bytes));
  }
}

void VolumeExodus::Cell(CellShape shape, const PointIndex* points, int material) {
  elements_->AddCell(shape, points, material);
}

void VolumeExodus::Face(CellShape shape, const PointIndex* points, int tag, std::int64_t cell,
                        int cell_face) {
  elements_->AddFace(shape, points, tag, cell, cell_face);
}

void VolumeExodus::FlushIfFull() {
  // A record can push text_ a little past the megabyte before the flush.
  if (text_.size() >= kPieceSize) Flush();
}

void VolumeExodus::Flush() {
  file_.Write(text_);
  text_.clear();
}

// Pads a variable's data as NetcdfClassic requires, so the next variable starts where the header
// expects it.
void VolumeExodus::EndVariable(std::uint64_t bytes) { text_ += NetcdfClassic::PaddingAfter(bytes); }

std::vector<VolumeExodus::Block> VolumeExodus::Blocks() const {
  std::vector<Block> blocks;
  // first is the count of cells in earlier blocks. For example, blocks of 10, 4 and 7 cells start
  // at 0, 10 and 14.
  std::int64_t first = 0;
  for (std::size_t m = 0; m < Header().materials.size(); ++m)
    for (int k = 0; k < kSolidShapeCount; ++k) {
      const std::int64_t cells = elements_->CellsOf(static_cast<int>(m), k);
      if (cells == 0) continue;
      blocks.push_back({static_cast<int>(m), k, cells, first});
      first += cells;
    }
  return blocks;
}

// Each tag's distinct owners' faces and points, the marks cleared again.
std::vector<VolumeExodus::TagSets> VolumeExodus::CountTagSets(ItemMarks& sides, ItemMarks& nodes) {
  std::vector<TagSets> sets;
  for (std::size_t t = 0; t < Header().boundary_tags.size(); ++t) {
    const int tag = static_cast<int>(t);
    if (FacesOf(tag) == 0) continue;
    TagSets set{tag, 0, 0};
    elements_->ForEachFaceOf(tag, [&](const VolumeElements::Face& face) {
      // The key 6 * cell + cell_face gives each cell six slots. Mark adds 1 only for a slot or
      // node not yet marked, so a repeated side or a shared node counts once per tag.
      set.sides += sides.Mark(6 * face.cell + face.cell_face);
      for (int i = 0; i < face.corners; ++i) set.nodes += nodes.Mark(face.points[i]);
    });
    // Clearing the marks lets the next tag count from empty; different tags may share sides and
    // nodes.
    elements_->ForEachFaceOf(tag, [&](const VolumeElements::Face& face) {
      sides.Clear(6 * face.cell + face.cell_face);
      for (int i = 0; i < face.corners; ++i) nodes.Clear(face.points[i]);
    });
    sets.push_back(set);
  }
  return sets;
}

std::size_t VolumeExodus::NameRoom() const {
  std::size_t longest = 0;
  for (const VolumeMaterial& material : Header().materials)
    longest = std::max(longest, material.name.size());
  for (const std::string& tag : Header().boundary_tags) longest = std::max(longest, tag.size());
  // A longest name of 40 gives room for 41. Shorter names keep 33, and anything past 255 is capped
  // at 256 and later truncated by WriteNames.
  return std::clamp(longest + 1, kNameRoom, kLargestNameRoom);
}

// The file's layout: what the Exodus library's readers look for, by its names.
NetcdfClassic VolumeExodus::Declare(const std::vector<Block>& blocks,
                                    const std::vector<TagSets>& sets) const {
  NetcdfClassic nc;
  const std::size_t name_room = NameRoom();
  LineText title;
  title << "quadmesh-export: " << Cells() << " elements, " << Points() << " nodes";
  nc.AddFloat(-1, "api_version", kExodusVersion);
  nc.AddFloat(-1, "version", kExodusVersion);
  nc.AddInt(-1, "floating_point_word_size", 8);
  nc.AddInt(-1, "file_size", 1);  // coordinates an array an axis
  // The room minus one, leaving space for the terminating NUL.
  nc.AddInt(-1, "maximum_name_length", static_cast<std::int32_t>(name_room - 1));
  nc.AddInt(-1, "int64_status", 0);
  nc.AddText(-1, "title", title.View());
  nc.AddDimension("len_string", 33);
  nc.AddDimension("len_line", 81);
  nc.AddDimension("four", 4);
  const int len_name = nc.AddDimension("len_name", static_cast<std::int64_t>(name_room));
  const int time_step = nc.AddDimension("time_step", 0);
  const int num_dim = nc.AddDimension("num_dim", 3);
  // A count of zero declares no dimension; -1 marks it absent, and the variables on it are skipped
  // below.
  const int num_nodes = Points() > 0 ? nc.AddDimension("num_nodes", Points()) : -1;
  const int num_elem = Cells() > 0 ? nc.AddDimension("num_elem", Cells()) : -1;
  const auto count = [&](const char* name, std::size_t n) {
    return n > 0 ? nc.AddDimension(name, static_cast<std::int64_t>(n)) : -1;
  };
  const int num_el_blk = count("num_el_blk", blocks.size());
  const int num_node_sets = count("num_node_sets", sets.size());
  // Node sets and side sets both come one per tag with faces, so their counts are the same.
  const int num_side_sets = count("num_side_sets", sets.size());
  nc.AddVariable("time_whole", Type::kDouble, {time_step});
  for (const auto& [prefix, dimension] :
       {std::pair{"eb", num_el_blk}, std::pair{"ns", num_node_sets},
        std::pair{"ss", num_side_sets}}) {
    if (dimension < 0) continue;
    nc.AddVariable(std::string(prefix) + "_status", Type::kInt, {dimension});
    nc.AddText(nc.AddVariable(std::string(prefix) + "_prop1", Type::kInt, {dimension}), "name",
               "ID");
  }
  if (num_nodes >= 0)
    for (const char* axis : {"coordx", "coordy", "coordz"})
      nc.AddVariable(axis, Type::kDouble, {num_nodes});
  for (const auto& [name, dimension] :
       {std::pair{"eb_names", num_el_blk}, std::pair{"ns_names", num_node_sets},
        std::pair{"ss_names", num_side_sets}})
    if (dimension >= 0) nc.AddVariable(name, Type::kChar, {dimension, len_name});
  nc.AddVariable("coor_names", Type::kChar, {num_dim, len_name});
  if (num_elem >= 0) nc.AddVariable("elem_num_map", Type::kInt, {num_elem});
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    const std::string i = std::to_string(b + 1);
    const SolidShape& kind = kSolidShapes[static_cast<std::size_t>(blocks[b].kind)];
    const int elements = nc.AddDimension("num_el_in_blk" + i, blocks[b].cells);
    const int nodes = nc.AddDimension("num_nod_per_el" + i, kind.points);
    nc.AddText(nc.AddVariable("connect" + i, Type::kInt, {elements, nodes}), "elem_type",
               kind.exodus_type);
  }
  for (std::size_t s = 0; s < sets.size(); ++s) {
    const std::string i = std::to_string(s + 1);
    const int sides = nc.AddDimension("num_side_ss" + i, sets[s].sides);
    nc.AddVariable("elem_ss" + i, Type::kInt, {sides});
    nc.AddVariable("side_ss" + i, Type::kInt, {sides});
  }
  for (std::size_t s = 0; s < sets.size(); ++s) {
    const std::string i = std::to_string(s + 1);
    nc.AddVariable("node_ns" + i, Type::kInt, {nc.AddDimension("num_nod_ns" + i, sets[s].nodes)});
  }
  return nc;
}

void VolumeExodus::Close() {
  elements_->Finish();
  const std::vector<Block> blocks = Blocks();
  // Six mark slots per cell, matching the 6 * cell + cell_face keys.
  ItemMarks sides(6 * Cells());
  ItemMarks nodes(Points());
  // The set sizes become dimensions in the header, so they must be counted before Declare.
  const std::vector<TagSets> sets = CountTagSets(sides, nodes);
  text_ = Declare(blocks, sets).Header();
  WriteIds(blocks, sets);
  // The header and ids must reach the file before the coordinate spools are copied after them.
  Flush();
  if (Points() > 0)
    for (auto& axis : axes_) axis->CopyTo(file_);
  WriteNames(blocks, sets);
  WriteElements(blocks);
  WriteSets(blocks, sets, sides, nodes);
  Flush();
}

// Every block and set active (status 1), with its id.
void VolumeExodus::WriteIds(const std::vector<Block>& blocks, const std::vector<TagSets>& sets) {
  // Material ids serve as block ids only when no material has two blocks and IdsFitInt32 agrees;
  // blocks of one material are adjacent, so comparing neighbours is enough. Otherwise the blocks
  // are numbered 1, 2, 3 and so on.
  bool one_kind_each = IdsFitInt32();
  for (std::size_t b = 1; b < blocks.size(); ++b)
    one_kind_each = one_kind_each && blocks[b].material != blocks[b - 1].material;
  for (std::size_t b = 0; b < blocks.size(); ++b) AppendBigEndian(text_, std::int32_t{1});
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    const auto material = static_cast<std::size_t>(blocks[b].material);
    AppendBigEndian(text_, one_kind_each
                               ? static_cast<std::int32_t>(Header().materials[material].id)
                               : static_cast<std::int32_t>(b + 1));
  }
  // The node sets' statuses and ids come first, then the side sets'; a set's id is its tag plus 1.
  for (int twice = 0; twice < 2; ++twice) {  // the node sets', then the side sets'
    for (std::size_t s = 0; s < sets.size(); ++s) AppendBigEndian(text_, std::int32_t{1});
    for (const TagSets& set : sets) AppendBigEndian(text_, set.tag + 1);
  }
}

void VolumeExodus::WriteNames(const std::vector<Block>& blocks, const std::vector<TagSets>& sets) {
  const std::size_t room = NameRoom();
  const auto put = [&](std::string_view name) {
    // A name is cut to room - 1 and padded with NULs up to room, so it always ends in at least one
    // NUL.
    name = name.substr(0, room - 1);
    text_ += name;
    text_.append(room - name.size(), '\0');
  };
  for (const Block& block : blocks)
    put(Header().materials[static_cast<std::size_t>(block.material)].name);
  EndVariable(blocks.size() * room);
  // ns_names and ss_names carry the same tag names.
  for (int twice = 0; twice < 2; ++twice) {
    for (const TagSets& set : sets) put(Header().boundary_tags[static_cast<std::size_t>(set.tag)]);
    EndVariable(sets.size() * room);
  }
  for (const char* axis : {"x", "y", "z"}) put(axis);
  EndVariable(3 * room);
}

// The cells' numbers in the order they came, then each block's nodes.
void VolumeExodus::WriteElements(const std::vector<Block>& blocks) {
  for (const Block& block : blocks)
    elements_->ForEachCellOf(block.material, block.kind, [&](const VolumeElements::Cell& cell) {
      // elem_num_map gives each element in file order its 1-based arrival number.
      AppendBigEndian(text_, static_cast<std::int32_t>(cell.number + 1));
      FlushIfFull();
    });
  for (const Block& block : blocks) {
    const SolidShape& kind = kSolidShapes[static_cast<std::size_t>(block.kind)];
    elements_->ForEachCellOf(block.material, block.kind, [&](const VolumeElements::Cell& cell) {
      for (int i = 0; i < kind.points; ++i)
        AppendBigEndian(text_, static_cast<std::int32_t>(cell.points[kind.FileNode(i)] + 1));
      FlushIfFull();
    });
  }
}

// Each side set's elements, then its sides; then each node set's nodes. A
// face's element is its owner's place in the block order.
void VolumeExodus::WriteSets(const std::vector<Block>& blocks, const std::vector<TagSets>& sets,
                             ItemMarks& sides, ItemMarks& nodes) {
  // first[m][k] is the 0-based position in the file of the first element of material m and kind k.
  std::vector<std::array<std::int64_t, kSolidShapeCount>> first(Header().materials.size());
  for (const Block& block : blocks)
    first[static_cast<std::size_t>(block.material)][static_cast<std::size_t>(block.kind)] =
        block.first;
  const auto each_side_once = [&](int tag, const auto& put) {
    elements_->ForEachFaceOf(tag, [&](const VolumeElements::Face& face) {
      // This is the same once-per-side rule CountTagSets used, so the values written match the
      // declared num_side_ss.
      if (!sides.Mark(6 * face.cell + face.cell_face)) return;
      put(face);
      FlushIfFull();
    });
    elements_->ForEachFaceOf(tag, [&](const VolumeElements::Face& face) {
      sides.Clear(6 * face.cell + face.cell_face);
    });
  };
  for (const TagSets& set : sets) {
    each_side_once(set.tag, [&](const VolumeElements::Face& face) {
      // For a block starting at 10, an owner of rank 3 is element 10 + 3 + 1 = 14.
      const std::int64_t element = first[static_cast<std::size_t>(face.owner_material)]
                                        [static_cast<std::size_t>(face.owner_kind)] +
                                   face.owner_rank + 1;
      AppendBigEndian(text_, static_cast<std::int32_t>(element));
    });
    // A second pass is needed because elem_ss is written whole before side_ss.
    each_side_once(set.tag, [&](const VolumeElements::Face& face) {
      const SolidShape& kind = kSolidShapes[static_cast<std::size_t>(face.owner_kind)];
      // exodus_side maps the owner's VTK face number to its Exodus side number.
      AppendBigEndian(text_, kind.exodus_side[static_cast<std::size_t>(face.cell_face)]);
    });
  }
  for (const TagSets& set : sets) {
    elements_->ForEachFaceOf(set.tag, [&](const VolumeElements::Face& face) {
      for (int i = 0; i < face.corners; ++i)
        if (nodes.Mark(face.points[i]))
          AppendBigEndian(text_, static_cast<std::int32_t>(face.points[i] + 1));
      FlushIfFull();
    });
    elements_->ForEachFaceOf(set.tag, [&](const VolumeElements::Face& face) {
      // Clearing the marks lets the next set mark its nodes afresh.
      for (int i = 0; i < face.corners; ++i) nodes.Clear(face.points[i]);
    });
  }
}

}  // namespace quadmesh::writers
