#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/CellSink.h"
#include "core/MeshFileOptions.h"
#include "forms/IndexedText.h"
#include "forms/PictureNames.h"
#include "platform/FileError.h"
#include "platform/OutputFile.h"
#include "window/WrittenText.h"
#include "writers/ByteSink.h"

// The window's mesh file, written while the scan runs. The scan always runs to
// its end, drawing the whole preview and counting every pixel, whatever becomes
// of the file: when the file cannot be created, or a write fails (a full disk,
// a file size limit), the file is dropped with nothing left of it, the cells
// that follow go nowhere, and Finish() raises the first failure once the scan
// is done. The earlier file, if any, stays as it was.
class WindowMeshFile final : public quadmesh::CellSink {
 public:
  // `cells`: how many the scan of a picture of side 2^side_exponent will write.
  WindowMeshFile(const std::string& path, std::int64_t cells, int side_exponent,
                 std::uint64_t text_copy_limit);
  ~WindowMeshFile() override;
  WindowMeshFile(const WindowMeshFile&) = delete;
  WindowMeshFile& operator=(const WindowMeshFile&) = delete;

  void AddCell(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
               forms::TColor colour) override;

  // Writes the rest and saves the file; returns its text for Memo2. Throws
  // quadmesh::FileError: the first failure met, or one met now.
  std::shared_ptr<const forms::IndexedText> Finish();

 private:
  void Drop(const quadmesh::FileError& error);

  std::optional<quadmesh::OutputFile> file_;
  std::optional<quadmesh::writers::BytesTo<quadmesh::OutputFile>>
      bytes_;  // the writer's way to file_
  std::optional<WrittenText> text_;
  std::unique_ptr<quadmesh::MeshFileSink> stream_;  // null once the file failed
  std::optional<quadmesh::FileError> failure_;
};
