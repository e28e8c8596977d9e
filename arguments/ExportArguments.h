#pragma once

#include <optional>
#include <string>
#include <vector>

#include "arguments/RefinementArguments.h"
#include "core/BorderNaming.h"
#include "core/Defeature.h"
#include "core/MeshFileOptions.h"
#include "core/VolumeMesher.h"

namespace quadmesh {

// What the command line asks for.
struct ExportArguments {
  std::string input = "test.bmp";
  std::string output = "paratest.vtk";  // the format's default name (paratest.vtu for vtu)
  std::optional<std::string> preview;
  // None: the window's 834 x 812 drawing; else the whole picture at this scale.
  std::optional<int> preview_scale;
  bool quality = false;                    // --quality: the cells' quality on stderr
  std::optional<std::string> quality_csv;  // --quality FILE.csv: and as CSV
  bool pad = false;        // any picture size, placed in the smallest square of side 2^k
  bool materials = false;  // each cell's material from the picture's distinct colours
  std::optional<std::string> material_table;  // --materials=FILE: the materials a table lists
  bool unmatched_void = false;                // a pixel the table does not match is empty
  std::optional<BorderNaming> boundaries;     // --boundaries: the boundary segments too
  int phases = 0;                             // --phases N: the colours clustered into N
  DefeatureRequest defeature;                 // --defeature N, --defeature-void
  bool elements_named = false;                // --elements: file.element_family was asked for
  MeshFileOptions file;
  MeshRefinement refinement;  // --max-cell, --balance, --conforming
  // What a volume takes of the same options: --balance's reach in 3-D
  // (plain --balance is across faces), --pixel-size and --origin as the
  // numbers given (one or three; two or three), --raw WxHxD:TYPE.
  VolumeBalance volume_balance = VolumeBalance::kNone;
  VolumeConforming volume_conforming = VolumeConforming::kNone;  // --conforming tet|hex|mixed
  std::vector<double> pixel_size_given;
  std::vector<double> origin_given;
  std::optional<std::string> raw;
  bool help = false;
  bool version = false;
};

struct ParsedArguments {
  ExportArguments arguments;
  std::string error;  // empty when the command line is fine
};

ParsedArguments ParseExportArguments(const std::vector<std::string>& words);

// The --help text.
std::string ExportUsage();

}  // namespace quadmesh
