#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "writers/ByteSink.h"
#include "writers/ItemMarks.h"
#include "writers/NetcdfClassic.h"
#include "writers/SpoolFile.h"
#include "writers/VolumeElements.h"
#include "writers/VolumeWriter.h"

namespace quadmesh::writers {

// A volume mesh as an Exodus II file (.exo, .e), which VTK, ParaView, meshio,
// MOOSE and the Sierra tools read: netCDF's 64-bit offset format, written
// here without the Exodus library (writers/NetcdfClassic.h), so that it
// streams to a byte sink like every other format.
//   Title, 3 dimensions, 8-byte reals, names of up to 32 characters (longer
//   ones up to 255 widen every name's room). coordx, coordy, coordz: the
//   points in the order they came, each the double nearest to the exact
//   decimal. One element block a material and kind (the materials in
//   ascending id, within one TETRA, HEX8, WEDGE, PYRAMID in that order: the
//   names meshio reads too; nodes as writers/SolidShapes.h orders them),
//   named by the material's name
//   (eb_names); its id the material's id where every material has one kind
//   and the ids fit a signed 32-bit integer, else its place + 1. Elements are
//   numbered 1.. in block order; elem_num_map gives each the number of its
//   cell in the order cells came, + 1. One side set a boundary tag that has
//   faces (id its place + 1, named by the tag in ss_names): each owner's face
//   once (the pieces of one face where a larger cell meets smaller ones are
//   that face), as the element's number and its side as Exodus numbers each
//   kind's sides; one node set a tag likewise (ns_names), its faces' points,
//   each once, in the order the faces reach them. No time steps, no results.
// The format numbers elements and nodes in signed 32-bit integers and holds
// at most 4 GiB in an array: a mesh past that is refused (std::length_error)
// before its file is done.
class VolumeExodus final : public VolumeWriter {
 public:
  VolumeExodus(ByteSink& file, const SpoolPlace& spools);

 private:
  struct Block {
    int material;
    int kind;  // its place in kSolidShapes
    std::int64_t cells;
    std::int64_t first;  // the element number of its first cell - 1
  };
  struct TagSets {
    int tag;
    std::int64_t sides;  // distinct owners' faces
    std::int64_t nodes;  // distinct points
  };

  void Open() override;
  void Point(const HalfVoxels& point) override;
  void Cell(CellShape shape, const PointIndex* points, int material) override;
  void Face(CellShape shape, const PointIndex* points, int tag, std::int64_t cell,
            int cell_face) override;
  void Close() override;

  std::vector<Block> Blocks() const;
  std::vector<TagSets> CountTagSets(ItemMarks& sides, ItemMarks& nodes);
  NetcdfClassic Declare(const std::vector<Block>& blocks, const std::vector<TagSets>& sets) const;
  std::size_t NameRoom() const;
  void WriteIds(const std::vector<Block>& blocks, const std::vector<TagSets>& sets);
  void WriteNames(const std::vector<Block>& blocks, const std::vector<TagSets>& sets);
  void WriteElements(const std::vector<Block>& blocks);
  void WriteSets(const std::vector<Block>& blocks, const std::vector<TagSets>& sets,
                 ItemMarks& sides, ItemMarks& nodes);
  // Puts `text` out once it holds a piece's worth.
  void FlushIfFull();
  void Flush();
  void EndVariable(std::uint64_t bytes);

  ByteSink& file_;
  SpoolPlace spools_;
  std::optional<VolumeCoordinates> coordinates_;
  std::array<std::optional<SpoolFile>, 3> axes_;  // coordx, coordy, coordz, big-endian
  std::optional<VolumeElements> elements_;
  std::string text_;  // what goes out next
};

}  // namespace quadmesh::writers
