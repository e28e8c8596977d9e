#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/MeshFileOptions.h"
#include "core/SideRule.h"
#include "platform/OutputFile.h"
#include "window/WrittenText.h"

inline constexpr const char* kMeshFileName = "paratest.vtk";
inline constexpr const char* kSizeMessage = quadmesh::kSizeMessage;
inline constexpr const char* kPointsPlaceholder = "---tu bude pocet bodovo---";

namespace quadmesh {

struct MeshExportOptions {
  std::string output = kMeshFileName;
  // Up to this size Memo2 shows a copy of the text written, beyond it the file
  // itself (see kTextCopyLimit).
  std::uint64_t text_copy_limit = kTextCopyLimit;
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
