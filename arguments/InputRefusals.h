#pragma once

#include <string>

#include "arguments/ExportArguments.h"

namespace quadmesh {

// The options that mean nothing for the input's kind: given, they are a
// mistake worth a word rather than silence. Each returns the complaint, empty
// when the options fit; `shown` is the input's name as messages show it.

// A picture: a pixel size of three numbers or an origin of three is a volume's.
std::string PictureRefusal(const ExportArguments& a, const std::string& shown);

// A volume: the picture-only options (the preview, conforming cuts, cell
// colours, a material table, element families, a two-number origin).
std::string VolumeRefusal(const ExportArguments& a);

}  // namespace quadmesh
