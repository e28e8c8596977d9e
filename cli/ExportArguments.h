#pragma once

#include <optional>
#include <string>
#include <vector>

#include "vtk/MeshFileOptions.h"

namespace quadmesh {

// What the command line asks for.
struct ExportArguments {
  std::string input = "test.bmp";
  std::string output = "paratest.vtk";  // paratest.vtu with --format vtu
  std::optional<std::string> preview;
  MeshFileOptions file;
  bool help = false;
  bool version = false;
};

struct ParsedArguments {
  ExportArguments arguments;
  std::string error;  // empty when the command line is fine
};

ParsedArguments ParseExportArguments(const std::vector<std::string>& words);

extern const char* const kExportUsage;

}  // namespace quadmesh
