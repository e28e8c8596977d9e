#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/MeshFileOptions.h"
#include "writers/AppendedArray.h"
#include "writers/BlockCompressor.h"
#include "writers/ByteSink.h"
#include "writers/SpoolFile.h"
#include "writers/VolumeWriter.h"

namespace quadmesh::writers {

// A volume mesh as a VTK XML UnstructuredGrid (.vtu, file version 1.0), as the
// 2-D .vtu is written: binary arrays with 64-bit headers, compressed in blocks
// (zlib or LZ4) on every core, inline as base64 or appended raw after the
// XML. Points are Float32, or Float64 where a float cannot hold every
// coordinate; connectivity and offsets Int32, or Int64 where the mesh could
// pass 2^31 - 1 of them. The cells come in the order they came, then the
// boundary faces (quadrilaterals, type 9, or triangles, type 5); the cell
// data are `material` (each cell's material id, 0 on the faces; Int32, or
// UInt32 where an id passes 2^31 - 1) and, with boundary tags, `boundary`
// (each face's tag place + 1, 0 on the cells), the tags' names given as field
// data (an Int32 array a tag, named by it, holding that value); with the box's
// sides told apart `side` (each face's side 1..6, 0 elsewhere) and the sides'
// names as field data; a table's properties as field data and, when asked,
// as Float64 cell arrays (NaN on the faces). Every array fills a spool file
// while the events come: memory stays bounded.
class VolumeVtu final : public VolumeWriter {
 public:
  // `property_arrays`: a table's properties as cell arrays too.
  VolumeVtu(ByteSink& file, const SpoolPlace& spools, Compression compression, bool appended,
            bool property_arrays = false);
  ~VolumeVtu() override;

 private:
  void Open() override;
  void Point(const HalfVoxels& point) override;
  void Cell(CellShape shape, const PointIndex* points, int material) override;
  void Face(CellShape shape, const PointIndex* points, int tag, std::int64_t cell,
            int cell_face) override;
  void Close() override;

  template <class Real>
  void PutPoint(const HalfVoxels& point);
  // A cell of either kind: its connectivity, offset and type.
  void PutTopology(CellShape shape, const PointIndex* points);
  void PutFaces();
  std::vector<AppendedArray*> ArraysInFileOrder();
  void WriteXml(const std::function<void(AppendedArray&)>& element);
  std::string FieldData() const;
  void OpenPropertyArrays(BlockCompressor* compressor);
  void WriteAppended();

  ByteSink& file_;
  SpoolPlace spools_;
  Compression compression_;
  bool appended_;
  bool property_arrays_;
  std::optional<VolumeCoordinates> coordinates_;
  bool wide_points_ = false;
  bool wide_indices_ = false;
  std::int64_t connectivity_size_ = 0;
  std::unique_ptr<BlockCompressor> compressor_;
  std::unique_ptr<AppendedArray> points_;
  std::unique_ptr<AppendedArray> connectivity_;
  std::unique_ptr<AppendedArray> offsets_;
  std::unique_ptr<AppendedArray> types_;
  std::unique_ptr<AppendedArray> materials_;
  std::unique_ptr<AppendedArray> tags_;   // with boundary tags only
  std::unique_ptr<AppendedArray> sides_;  // with the box's sides told apart
  struct PropertyArray {
    Property property;
    std::unique_ptr<AppendedArray> array;
  };
  std::vector<PropertyArray> properties_;  // with --property-arrays
  std::optional<SpoolFile> faces_;         // each face waits for the cells' end
};

}  // namespace quadmesh::writers
