#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/CornerNumbering.h"
#include "core/MeshFileOptions.h"
#include "writers/AppendedArray.h"
#include "writers/BlockCompressor.h"
#include "writers/ByteSink.h"
#include "writers/PlacedText.h"
#include "writers/SpoolFile.h"
#include "writers/VtuCellArrays.h"

namespace quadmesh::writers {

// The mesh as a VTK XML UnstructuredGrid (.vtu, file version 1.0): binary
// arrays with 64-bit headers, compressed in blocks on every core, either inline
// as base64 text in their elements (the default, which every VTK reader reads)
// or as appended raw data after an XML header that gives their offsets. The
// arrays fill spool files as the scan runs, and the file is assembled at
// Finish(), when their sizes are known: memory stays bounded at any picture size.
class VtuStream : public MeshFileSink {
 public:
  VtuStream(ByteSink& file, const SpoolPlace& spools, std::int64_t cells, int side_exponent,
            const MeshFileOptions& options);
  ~VtuStream() override;

  void AddCell(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
               Colour colour) override;
  void AddPiece(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                const Corner* corners, int count, Colour colour) override;
  // A line cell; the lines wait in a spool and follow the area cells.
  void AddBoundary(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, int tag,
                   const SegmentOwner& owner) override;
  void Finish() override;
  std::int64_t Points() const override;

 private:
  void PutIndices(const std::int64_t* indices, int count);
  // The point index of a corner in the numbering's units, its point appended
  // when it is new.
  std::int64_t NumberCorner(const Corner& corner);
  // Appends the points of these corners (in the numbering's units) in the
  // file's coordinates, as Float32 or Float64.
  void PutPoints(const Corner* corners, int count);
  template <class Real>
  void PutPointsAs(const Corner* corners, int count);
  // After the area cells: the spooled lines, as cells of every array.
  void PutBoundaryLines();
  void PutLine(const std::int64_t ends[2], std::int32_t tag);
  std::string FieldData() const;
  // One cell whose corners are in the file's order.
  void PutCell(const Corner* corners, int count, Colour colour);
  std::vector<AppendedArray*> ArraysInFileOrder();
  // The XML from its start to the end of the VTKFile element's content, each
  // array's element written by `element` where it belongs.
  void WriteXml(const std::function<void(AppendedArray&)>& element);
  void WriteAppended();

  ByteSink& file_;
  std::int64_t announced_;
  std::int64_t written_ = 0;
  std::int64_t connectivity_size_ = 0;  // the corners listed so far: the next offset
  std::int64_t flip_height_;            // y_up: y' = flip_height_ - y
  MeshFileOptions options_;
  PlacedCoordinates placed_;  // in half pixels for pieces
  bool wide_points_;          // Float64 points, where a Float32 cannot hold them exactly
  bool wide_indices_;         // Int64 connectivity and offsets, only where Int32 cannot hold them
  std::optional<CornerNumbering> numbering_;
  std::unique_ptr<BlockCompressor> compressor_;
  // The order of the appended data.
  AppendedArray points_;
  AppendedArray connectivity_;
  AppendedArray offsets_;
  AppendedArray types_;
  // The cell arrays this file has, in kVtuCellArrays' order.
  struct CellData {
    const VtuCellArray* kind;
    std::unique_ptr<AppendedArray> array;
  };
  std::vector<CellData> cell_data_;
  // Boundaries only: each line as two point indices and its tag.
  std::optional<SpoolFile> lines_;
  std::int64_t line_count_ = 0;
};

}  // namespace quadmesh::writers
