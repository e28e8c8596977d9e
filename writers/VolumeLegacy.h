#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "writers/ByteSink.h"
#include "writers/SpoolFile.h"
#include "writers/VolumeWriter.h"

namespace quadmesh::writers {

// A volume mesh as a VTK legacy ASCII file (.vtk), in the 2-D legacy file's
// dialect (CR LF lines, `# vtk DataFile Version 2.0`, UNSTRUCTURED_GRID):
// POINTS (float, or double where a float cannot hold every coordinate), CELLS
// and CELL_TYPES (the cells in the order they came, hexahedra type 12, then
// the boundary faces as quadrilaterals, type 9, or triangles, type 5), and
// CELL_DATA: `material`, each cell's material id (0 on the faces; unsigned_int
// where an id passes 2^31 - 1), and with boundary tags `boundary`, each face's
// tag place + 1 (0 on the cells), the tags' names given as field data (an int
// array a tag, named by it, holding that value); with the box's sides told
// apart `side`, each face's side 1..6 (left, right, top, bottom, front, back;
// 0 elsewhere), the sides' names as field data the same way; and a table's
// properties as field data (writers/PropertyFields.h). The sections wait in
// spool files until End, when their counts are known.
class VolumeLegacy final : public VolumeWriter {
 public:
  VolumeLegacy(ByteSink& file, const SpoolPlace& spools);

 private:
  void Open() override;
  void Point(const HalfVoxels& point) override;
  void Cell(CellShape shape, const PointIndex* points, int material) override;
  void Face(CellShape shape, const PointIndex* points, int tag, std::int64_t cell,
            int cell_face) override;
  void Close() override;

  void Line(std::string_view text);
  void WriteFieldData();
  void RepeatLine(std::string_view text, std::int64_t count);
  // "n p0 p1 ..." CR LF to `spool`; returns the numbers written.
  static std::int64_t PutConnectivity(SpoolFile& spool, const PointIndex* points, int count);

  ByteSink& file_;
  SpoolPlace spools_;
  std::optional<VolumeCoordinates> coordinates_;
  std::optional<SpoolFile> points_;
  std::optional<SpoolFile> cells_;
  std::optional<SpoolFile> cell_types_;
  std::optional<SpoolFile> materials_;
  std::optional<SpoolFile> faces_;
  std::optional<SpoolFile> face_types_;
  std::optional<SpoolFile> face_tags_;
  std::optional<SpoolFile> face_sides_;  // with the box's sides told apart
  std::int64_t connectivity_size_ = 0;   // the numbers the CELLS lines hold
};

}  // namespace quadmesh::writers
