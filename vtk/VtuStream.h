#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/OutputFile.h"
#include "vtk/AppendedArray.h"
#include "vtk/BlockCompressor.h"
#include "vtk/CornerNumbering.h"
#include "vtk/MeshFileOptions.h"

namespace quadmesh {

// The mesh as a VTK XML UnstructuredGrid (.vtu, file version 1.0): binary
// arrays with 64-bit headers, compressed in blocks on every core, either inline
// as base64 text in their elements (the default, which every VTK reader reads)
// or as appended raw data after an XML header that gives their offsets. The
// arrays fill spool files as the scan runs, and the file is assembled at
// Finish(), when their sizes are known: memory stays bounded at any picture size.
class VtuStream : public MeshFileSink {
 public:
  VtuStream(OutputFile& file, std::int64_t cells, int side_exponent,
            const MeshFileOptions& options);
  ~VtuStream() override;

  void AddCell(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
               forms::TColor colour) override;
  void Finish() override;
  std::int64_t Points() const override;

 private:
  void PutIndices(const std::int64_t (&indices)[4]);
  std::vector<AppendedArray*> ArraysInFileOrder();
  // The XML from its start to the end of the VTKFile element's content, each
  // array's element written by `element` where it belongs.
  void WriteXml(const std::function<void(AppendedArray&)>& element);
  void WriteAppended();

  OutputFile& file_;
  std::int64_t announced_;
  std::int64_t written_ = 0;
  std::int64_t flip_height_;  // y_up: y' = flip_height_ - y
  MeshFileOptions options_;
  bool wide_indices_;  // Int64 connectivity and offsets, only where Int32 cannot hold them
  std::optional<CornerNumbering> numbering_;
  std::unique_ptr<BlockCompressor> compressor_;
  // The order of the appended data.
  AppendedArray points_;
  AppendedArray connectivity_;
  AppendedArray offsets_;
  AppendedArray types_;
  std::optional<AppendedArray> rgb_;
  std::optional<AppendedArray> colour_;
  std::optional<AppendedArray> material_;
};

}  // namespace quadmesh
