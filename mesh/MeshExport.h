#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "mesh/WrittenText.h"
#include "platform/OutputFile.h"
#include "vtk/MeshFileOptions.h"

inline constexpr const char* kMeshFileName = "paratest.vtk";
inline constexpr const char* kSizeMessage =
    "obrazok nieje stvorcovity alebo nema rozmer mocniny dvojky";
inline constexpr const char* kPointsPlaceholder = "---tu bude pocet bodovo---";

namespace quadmesh {

struct MeshExportOptions {
  std::string output = kMeshFileName;
  // For a caller with no window to show the text in: once the picture is
  // accepted, this opens the output (`output` is then unused), and the export
  // neither commits it nor shows it in Memo2. The caller commits the output, so
  // that it can commit other files together with it.
  std::function<quadmesh::OutputFile&()> stream_to;
  // Without stream_to: up to this size Memo2 shows a copy of the text written,
  // beyond it the file itself (see kTextCopyLimit).
  std::uint64_t text_copy_limit = kTextCopyLimit;
  // With stream_to only: the file's format and what it holds besides the cells
  // (the defaults write the window's file).
  quadmesh::MeshFileOptions file;
};

// What an export did. Errors (a file that cannot be written) are not here: they
// end the command and reach the user through the standard error report.
struct MeshExportResult {
  bool refused = true;  // the picture is not square with a side 2^k
  std::int64_t pixels_visited = 0;
  std::int64_t cells = 0;
};

}  // namespace quadmesh

// The "rekurzia" command: checks the picture, paints the preview, scans the
// picture into blocks and writes them to paratest.vtk, then shows the file's text.
quadmesh::MeshExportResult ExportMesh();
quadmesh::MeshExportResult ExportMesh(const quadmesh::MeshExportOptions& options);

// The exponent k of an acceptable picture side 2^k (square, k from 1 to 16).
std::optional<int> AcceptedSideExponent(std::int32_t width, std::int32_t height);
