#pragma once

#include <string>

#include "arguments/ExportArguments.h"

namespace quadmesh {

// The options that mean nothing for the input's kind: given, they are a
// mistake worth a word rather than silence. Each returns the complaint, empty
// when the options fit; `shown` is the input's name as messages show it.

// A picture: a format that holds volumes only (Exodus II), or a pixel size of
// three numbers or an origin of three, which are a volume's.
std::string PictureRefusal(const ExportArguments& a, const std::string& shown);

// Whether the caller meshes a volume with a material table (a label or
// colour table): the command and the Python module both do.
enum class VolumeTables { kRefused, kTaken };

// A volume: the picture-only options (the preview, conforming cuts, cell
// colours, element families, a two-number origin), and a material table
// where the caller does not take one.
std::string VolumeRefusal(const ExportArguments& a, VolumeTables tables = VolumeTables::kRefused);

}  // namespace quadmesh
